/*
 * Checks the settings window, built without a render thread, against an owner that records every
 * callback: how devices become panels in the devices column, when and with what the window calls
 * SaveSettings, ChangeMonitoringParams and UpdateDeviceSettings, and how preview pictures and
 * audio reach the panels. Each test binds the fixture's four device records or its own, drives the
 * window through SetSettings, SetDevices and its On... methods or through clicks and keys, then
 * inspects widgets found by object name and the owner's recorded calls. Buffer reference counts
 * show whether a panel kept a picture; a grabbed image shows the radio marks.
 */
#include "windows/QVLSettingsWnd.h"

#include "DeviceRecords.h"
#include "QtTestApp.h"
#include "Shots.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace window_tests;
using vl_fieldcast_settings::SFieldcastSettings;

namespace {

// Records every call in order. The maps hold shared_ptrs, so a recorded map shares its device
// records with m_Devices rather than freezing their values.
class FakeSettingsOwner : public QVLSettingsWnd::IControl {
public:
    void SaveSettings(const SFieldcastSettings& settings, const QVLSettingsWnd::DeviceMap& devices) override
    {
        saves.push_back(settings);
        maps.push_back(devices);
    }
    void ChangeMonitoringParams(const std::shared_ptr<SDeviceInfo>& device) override { monitoring.push_back(device); }
    void UpdateDeviceSettings(const std::shared_ptr<SDeviceInfo>& device) override { updates.push_back(device); }

    std::vector<SFieldcastSettings> saves;
    std::vector<QVLSettingsWnd::DeviceMap> maps;
    std::vector<std::shared_ptr<SDeviceInfo>> monitoring;
    std::vector<std::shared_ptr<SDeviceInfo>> updates;
};

class SettingsWindow : public testing::Test {
protected:
    // Ids are inserted out of order (cam-b before cam-a) so the column test can see panels sorted
    // by id. mic starts as a card record and is turned into an audio input; the expected column
    // holds no panel for it.
    SettingsWindow()
    {
        m_Devices = {{"cam-b", Plain("cam-b", vl_fieldcast::DeviceKindCamera, L"Second")},
                     {"cam-a", Plain("cam-a", vl_fieldcast::DeviceKindCamera, L"First")},
                     {"mic", Card("mic")},
                     {"card", Card("card")}};
        m_Devices["mic"]->kind = vl_fieldcast::DeviceKindAudioInput;
        m_Devices["mic"]->default_audio_input_index = 1; // the tree says 0: never re-derived
    }

    // The widgets of the devices column, top to bottom, by a short name.
    QStringList Column()
    {
        // Walks the layout top to bottom: an item without a widget is reported as spacer, a device
        // panel by its checkbox caption, anything else by its class name.
        auto* layout = m_Window.findChild<QVBoxLayout*>("verticalLayout_devices");
        QStringList names;
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* widget = layout->itemAt(i)->widget();
            if (!widget)
                names << "spacer";
            else if (auto* panel = qobject_cast<QVLDeviceItemWnd*>(widget))
                names << panel->findChild<QCheckBox*>("cbxDeviceName")->text();
            else
                names << widget->metaObject()->className();
        }
        return names;
    }
    // Returns null when no panel carries the caption; SettingsEnabled dereferences the result, so
    // callers pass captions that exist.
    QVLDeviceItemWnd* Panel(const QString& caption)
    {
        for (auto* panel : m_Window.findChildren<QVLDeviceItemWnd*>()) {
            if (panel->findChild<QCheckBox*>("cbxDeviceName")->text() == caption)
                return panel;
        }
        return nullptr;
    }
    bool SettingsEnabled(const QString& caption)
    {
        return Panel(caption)->findChild<QWidget*>("device_settings_widget")->isEnabled();
    }
    void Show()
    {
        // A failed ASSERT here only returns from Show; the calling test carries on.
        m_Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Window));
    }

    FakeSettingsOwner m_Owner;
    // Built without a render thread; picture delivery is observed through buffer reference counts
    // instead of drawing.
    QVLSettingsWnd m_Window{&m_Owner, nullptr};
    QVLSettingsWnd::DeviceMap m_Devices;
};

} // namespace

TEST_F(SettingsWindow, PanelsInIdOrderBetweenNameAndEncoder)
{
    // Before SetDevices the column holds only the name widget, the encoder widget and a trailing
    // spacer.
    EXPECT_EQ(Column(), QStringList({"QVLCompNameSettingsWidget", "QVLEncoderSettingsWidget", "spacer"}));
    m_Window.SetDevices(m_Devices);
    // Panels go between the name and encoder widgets in id order (cam-a, cam-b, card); the
    // audio-input mic gets none.
    EXPECT_EQ(Column(), QStringList({"QVLCompNameSettingsWidget", "Web Cam - First", "Web Cam - Second",
                                     "Blackmagic - Card card", "QVLEncoderSettingsWidget", "spacer"}));
    EXPECT_FALSE(Panel("Web Cam - First")->findChild<QLabel*>("lbl_capture_device")->isVisibleTo(&m_Window));
    // Binding devices with none active saves nothing.
    EXPECT_TRUE(m_Owner.saves.empty());
    EXPECT_EQ(m_Window.windowTitle(), "VL Fieldcast Settings");
    // Masking with both flags and comparing to both requires each to be set while ignoring any
    // other flags.
    EXPECT_EQ(m_Window.windowFlags() & (Qt::FramelessWindowHint | Qt::Dialog), Qt::FramelessWindowHint | Qt::Dialog);
    EXPECT_TRUE(m_Window.findChild<QPushButton*>("btnSave")->isHidden());

    // Checking a device's name box activates it and saves at once, with cam-a marked active in the
    // handed-over map.
    Panel("Web Cam - First")->findChild<QCheckBox*>("cbxDeviceName")->setChecked(true);
    ASSERT_EQ(m_Owner.saves.size(), 1u);
    EXPECT_TRUE(m_Owner.maps.back().at("cam-a")->is_active);
    // The save leaves mic's stored index 1 although its tree says 0.
    EXPECT_EQ(m_Devices["mic"]->default_audio_input_index, 1);
}

TEST_F(SettingsWindow, EncoderChoicesAreHandedBackAtOnce)
{
    SFieldcastSettings settings;
    settings.encoder_hd = 0;
    settings.encoder_speed = 0;
    settings.comp_name = "Studio";
    m_Window.SetSettings(settings);
    // SetSettings, like the widget setters, saves nothing.
    EXPECT_TRUE(m_Owner.saves.empty());
    Show();
    QTest::mouseClick(m_Window.findChild<QRadioButton*>("rbtnNormalQuality"), Qt::LeftButton);
    ASSERT_EQ(m_Owner.saves.size(), 1u);
    // encoder_hd 2 is rbtnNormalQuality; the other settings, such as the name, travel along
    // unchanged.
    EXPECT_EQ(m_Owner.saves.back().encoder_hd, 2);
    EXPECT_EQ(m_Owner.saves.back().comp_name, "Studio");
    QTest::mouseClick(m_Window.findChild<QRadioButton*>("rbtnFullSpeed"), Qt::LeftButton);
    ASSERT_EQ(m_Owner.saves.size(), 2u);
    EXPECT_EQ(m_Owner.saves.back().encoder_speed, 1);
}

TEST_F(SettingsWindow, NamesTravelAsUtf8AndReturnMovesOn)
{
    SFieldcastSettings settings;
    // A UTF-8 byte string that must appear decoded in the edit.
    settings.comp_name = "Kamera \xc3\x9c\xe2\x82\xac";
    m_Window.SetSettings(settings);
    Show();
    auto* edit = m_Window.findChild<QLineEdit*>("edt_comp_name");
    EXPECT_EQ(edit->text(), QString::fromUtf8("Kamera \xc3\x9c\xe2\x82\xac"));
    m_Window.activateWindow();
    edit->setFocus();
    // Activation is asynchronous, so the test waits up to 2 s for the edit to hold focus before
    // pressing Return.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));
    edit->setText(QString::fromUtf8("B\xc3\xbchne 2"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_FALSE(m_Owner.saves.empty());
    // Return saves the new name as UTF-8 bytes and takes focus from the edit while the window
    // stays open.
    EXPECT_EQ(m_Owner.saves.back().comp_name, "B\xc3\xbchne 2");
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_TRUE(m_Window.isVisible()) << "Return does not close the dialog";
}

TEST_F(SettingsWindow, SessionDevicesStayDisabledAcrossRebuilds)
{
    // The session starts before any panel exists; its ids must still disable those panels when
    // SetDevices builds them, and again after a second rebuild.
    m_Window.OnSessionStarted({"cam-a", "card"});
    m_Window.SetDevices(m_Devices);
    EXPECT_FALSE(SettingsEnabled("Blackmagic - Card card"));
    EXPECT_FALSE(SettingsEnabled("Web Cam - First"));
    EXPECT_TRUE(SettingsEnabled("Web Cam - Second"));
    m_Window.SetDevices(m_Devices);
    EXPECT_FALSE(SettingsEnabled("Blackmagic - Card card"));
    // Stopping the session enables every panel again.
    m_Window.OnSessionStopped();
    EXPECT_TRUE(SettingsEnabled("Blackmagic - Card card"));
    EXPECT_TRUE(SettingsEnabled("Web Cam - First"));
    // A capture error disables only that device's settings; an error and a stop for unknown ids
    // must pass without effect.
    m_Window.OnDeviceCaptureSessionError("card");
    EXPECT_FALSE(SettingsEnabled("Blackmagic - Card card"));
    m_Window.OnDeviceCaptureSessionError("nobody");
    m_Window.OnDeviceStopped("nobody", 5);
}

TEST_F(SettingsWindow, PicturesReachPanelsOnlyWhileShown)
{
    m_Window.SetDevices(m_Devices);
    // At first only the test holds the buffer, so RefCount 1 means no panel keeps it.
    const MediaBufferRef block = Picture(32, 18, 80, 90, 100);
    const auto relay = [&] { m_Window.OnPreviewFrame("card", block, Params(32, 18), 10); };
    // Before the window is shown the picture is not kept.
    relay();
    EXPECT_EQ(block.Get()->RefCount(), 1) << "not shown yet";
    Show();
    relay();
    EXPECT_EQ(block.Get()->RefCount(), 2) << "queued in the card's panel";
    m_Window.OnPreviewFrame("cam-a", block, Params(32, 18), 10);
    // A camera panel keeps a reference too, so each delivery to a known id adds one; an unknown id
    // adds none.
    EXPECT_EQ(block.Get()->RefCount(), 3) << "every panel queues, only cards draw";
    m_Window.OnPreviewFrame("ghost", block, Params(32, 18), 10);
    EXPECT_EQ(block.Get()->RefCount(), 3);
    // OK hides the window and destroys the panels, releasing their references back to 1;
    // afterwards neither pictures nor audio are kept, and nothing was saved.
    QTest::mouseClick(m_Window.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    EXPECT_FALSE(m_Window.isVisible());
    EXPECT_TRUE(m_Window.findChildren<QVLDeviceItemWnd*>().isEmpty());
    EXPECT_EQ(block.Get()->RefCount(), 1);
    relay();
    std::vector<std::int32_t> tone = Tone(2, 100, 1 << 30);
    m_Window.OnAudioPreview("card", tone.data(), 100);
    EXPECT_EQ(block.Get()->RefCount(), 1);
    EXPECT_TRUE(m_Owner.saves.empty()) << "OK saves nothing";
}

TEST_F(SettingsWindow, EscapeLeavesTheWindowRelaying)
{
    m_Window.SetDevices(m_Devices);
    Show();
    // Escape hides the window but keeps the panels, so a picture still queues (count 2) until
    // SetDevices replaces them.
    QTest::keyClick(&m_Window, Qt::Key_Escape);
    EXPECT_FALSE(m_Window.isVisible());
    const MediaBufferRef block = Picture(32, 18, 80, 90, 100);
    m_Window.OnPreviewFrame("card", block, Params(32, 18), 10);
    EXPECT_EQ(block.Get()->RefCount(), 2);
    m_Window.SetDevices(m_Devices);
    EXPECT_EQ(block.Get()->RefCount(), 1) << "a rebuild drops the old panels";
}

TEST_F(SettingsWindow, CoreThreadValuesArriveThroughTheEventQueue)
{
    // These setters run on another thread; sendPostedEvents then delivers whatever the window
    // queued before the next save is checked.
    std::thread core([this] {
        m_Window.SetCurrentDevices("card", "mic");
        vl_fieldcast::SPreviewArea area;
        area.present = true;
        area.areaX = 10;
        area.areaY = 20;
        area.areaWidth = 640;
        area.areaHeight = 360;
        m_Window.SetMonitorSettingsArea(area);
    });
    core.join();
    QCoreApplication::sendPostedEvents(&m_Window);
    Show();
    // The values were stored without saving and show up only in the next save, which this click
    // triggers.
    QTest::mouseClick(m_Window.findChild<QRadioButton*>("rbtnHighQuality"), Qt::LeftButton);
    ASSERT_EQ(m_Owner.saves.size(), 1u);
    const SFieldcastSettings& saved = m_Owner.saves.back();
    EXPECT_EQ(saved.video_current_device_id, "card");
    EXPECT_EQ(saved.audio_current_device_id, "mic");
    EXPECT_TRUE(saved.monitor_settings_area.present);
    EXPECT_EQ(saved.monitor_settings_area.areaWidth, 640);
}

TEST_F(SettingsWindow, PanelChangesReachTheOwnerWithTheFlatSelection)
{
    m_Window.SetDevices(m_Devices);
    QVLDeviceItemWnd* panel = Panel("Blackmagic - Card card");
    auto* input = panel->findChild<QComboBox*>("cbxVideoInput");
    // Set before the input change, so the window takes input 1's audio index when HDMI is chosen.
    m_Devices["card"]->inputs[1].default_audio_input_index = 1;
    // Choosing HDMI calls ChangeMonitoringParams once with the map's own record and saves once,
    // after the record's flat indices were updated to input 1, audio input 1 and format 10.
    input->setCurrentIndex(input->findText("HDMI"));
    ASSERT_EQ(m_Owner.monitoring.size(), 1u);
    EXPECT_EQ(m_Owner.monitoring[0], m_Devices["card"]) << "the map's own record";
    EXPECT_EQ(m_Devices["card"]->default_input_index, 1);
    EXPECT_EQ(m_Devices["card"]->default_audio_input_index, 1);
    EXPECT_EQ(m_Devices["card"]->default_format_index, 10);
    ASSERT_EQ(m_Owner.saves.size(), 1u);

    // A channel pair change goes through UpdateDeviceSettings and a second save.
    panel->OnAudioChannelsChanged(6, 7);
    ASSERT_EQ(m_Owner.updates.size(), 1u);
    EXPECT_EQ(m_Devices["card"]->left_audio_channel, 6);
    EXPECT_EQ(m_Devices["card"]->right_audio_channel, 7);
    EXPECT_EQ(m_Owner.saves.size(), 2u);
}

TEST_F(SettingsWindow, DetectedFormatsAreStoredThenShown)
{
    m_Window.SetDevices(m_Devices);
    auto* formats = Panel("Blackmagic - Card card")->findChild<QComboBox*>("cbxVideoFormat");
    // Arguments are device id, input index, audio input index and the detected formats; a valid
    // call stores the set in that audio input and rewrites the first format entry's text.
    m_Window.OnMonitoringDeviceChanged("card", 0, 0, {2});
    EXPECT_EQ(m_Devices["card"]->inputs[0].audio_inputs[0].detected_formats, std::set<int>({2}));
    EXPECT_EQ(formats->itemText(0), "Auto ( HD 720p 60)");
    // Input 7, audio input 9 and an unknown device match no record, so these calls change neither
    // the stored set nor the text.
    m_Window.OnMonitoringDeviceChanged("card", 7, 0, {1});
    m_Window.OnMonitoringDeviceChanged("card", 0, 9, {1});
    m_Window.OnMonitoringDeviceChanged("ghost", 0, 0, {1});
    EXPECT_EQ(m_Devices["card"]->inputs[0].audio_inputs[0].detected_formats, std::set<int>({2}));
    EXPECT_EQ(formats->itemText(0), "Auto ( HD 720p 60)");
    // Storing detected formats saves nothing.
    EXPECT_TRUE(m_Owner.saves.empty());
}

TEST_F(SettingsWindow, EveryStoredChoiceSurvivesAnActiveDeviceBoundBeforeIt)
{
    auto first = Card("card-1");
    first->is_active = true; // binding it saves, which derives every selection
    auto second = Card("card-2");
    second->default_audio_input_index = 1; // the tree still says 0
    second->default_format_index = 12;
    QVLSettingsWnd::DeviceMap devices = {{"card-1", first}, {"card-2", second}};
    // Binding card-1 active saves during SetDevices; the checks show this save kept card-2's
    // stored audio input 1 and format 12 and wrote the audio index into its first input.
    m_Window.SetDevices(devices);
    ASSERT_EQ(m_Owner.saves.size(), 1u);
    EXPECT_EQ(second->inputs[0].default_audio_input_index, 1);
    EXPECT_EQ(second->default_audio_input_index, 1);
    EXPECT_EQ(second->default_format_index, 12);
}

TEST_F(SettingsWindow, ChosenQualityAndFramerateArePlainlyMarked)
{
    SFieldcastSettings settings;
    settings.encoder_hd = 1;
    settings.encoder_speed = 1;
    m_Window.SetSettings(settings);
    m_Window.SetDevices(m_Devices);
    QCursor::setPos(0, 0); // hovers nothing
    Show();
    MoveToCorner(m_Window, Qt::BottomRightCorner);
    QCoreApplication::sendPostedEvents();
    // Converted to RGB32 so pixels compare with the background image of the same format.
    const QImage shot = m_Window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveImage(shot, "settings-window");
    QImage background(20, 20, QImage::Format_RGB32);
    // A 20x20 patch of the window colour 0x242424, the size of one indicator.
    background.fill(QColor(0x24, 0x24, 0x24));
    const auto radio = [&](const char* name) {
        return RadioIndicator(shot, m_Window, m_Window.findChild<QRadioButton*>(QString::fromLatin1(name)));
    };
    // Each pair is a chosen button and an unchosen one of the same group; quality 1 and speed 1
    // check rbtnHighQuality and rbtnFullSpeed.
    const std::pair<const char*, const char*> pairs[] = {{"rbtnHighQuality", "rbtnHighQuality1080"},
                                                         {"rbtnHighQuality", "rbtnNormalQuality"},
                                                         {"rbtnFullSpeed", "rbtnHalfSpeed"}};
    for (const auto& pair : pairs) {
        const QImage chosen = radio(pair.first), other = radio(pair.second);
        ASSERT_EQ(chosen.size(), QSize(20, 20));
        // An indicator has 20x20 = 400 pixels, so 80 differing pixels is a fifth of it.
        EXPECT_GE(PixelsApart(chosen, other, 96), 80) << pair.first << ": the mark covers a fifth of the indicator";
        // The unchosen ball must still differ from plain background in 30 pixels at tolerance 40.
        EXPECT_GE(PixelsApart(other, background, 40), 30) << pair.second << ": the empty ball shows";
        EXPECT_GE(PixelsApart(chosen, background, 96), 80) << pair.first << ": the mark stands out of the window";
    }
}
