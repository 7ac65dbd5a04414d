/*
 * Drives QVLDeviceItemWnd, the panel shown for one device, through its child widgets, which are
 * found by object name. A fake owner records each IControl callback in order, so the tests can
 * check which reports a change makes and in what sequence. The tests cover the caption and check
 * box, how combos are filled from the record's maps, how user choices are written back by key, the
 * channel and gain calls from the settings dialog, preview sizing, the settings toggle, detection
 * reports and choosing a format on the first picture.
 */
#include "windows/QVLDeviceItemWnd.h"

#include "DeviceRecords.h"
#include "QtTestApp.h"

#include <render/QRenderForm.h>

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace window_tests;

namespace {

// Stores each callback as "kind id", so a test can compare the exact sequence of reports.
class FakePanelOwner : public QVLDeviceItemWnd::IControl {
public:
    void OnSettingsChanged(const std::string& id) override { calls.push_back("settings " + id); }
    void OnMonitoringParamsChanged(const std::string& id) override { calls.push_back("monitoring " + id); }
    void OnDeviceSettingsChanged(const std::string& id) override { calls.push_back("device " + id); }

    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// The combo's item texts in display order, so whole lists can be compared in one check.
QStringList Rows(const QComboBox* combo)
{
    QStringList rows;
    for (int i = 0; i < combo->count(); ++i)
        rows << combo->itemText(i);
    return rows;
}

// Each test gets a panel whose owner is m_Owner, with three null pointers, and an inactive,
// available two-input card.
class DevicePanel : public testing::Test {
protected:
    template <class T>
    T* Child(const char* name)
    {
        // findChild searches all descendants and returns null when no child has that name.
        return m_Panel.findChild<T*>(QString::fromLatin1(name));
    }
    QComboBox* Combo(const char* name) { return Child<QComboBox>(name); }
    // Chooses the row with this text as a user would.
    void Choose(const char* combo, const QString& text)
    {
        QComboBox* box = Combo(combo);
        const int row = box->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        // Changing the index programmatically emits the same change signal as a user pick, so the
        // panel's handlers run.
        box->setCurrentIndex(row);
    }
    // The audio input on show for a fresh Card: input 0, audio key 0.
    SDeviceAudioInput& Embedded() { return m_Card->inputs[0].audio_inputs[0]; }

    FakePanelOwner m_Owner;
    // Members are built in order, so m_Owner exists before the panel takes its address and is
    // destroyed after it.
    QVLDeviceItemWnd m_Panel{&m_Owner, nullptr, nullptr, nullptr};
    std::shared_ptr<SDeviceInfo> m_Card = Card("card");
};

} // namespace

// Binding an active record reports "settings" once. Binding an inactive one reports nothing.
// Unchecking the box writes is_active back and reports again.
TEST_F(DevicePanel, BindingAnActiveRecordReportsOnce)
{
    m_Card->is_active = true;
    m_Panel.SetDevice(m_Card.get());
    EXPECT_EQ(m_Owner.calls, Calls({"settings card"}));
    EXPECT_TRUE(Child<QCheckBox>("cbxDeviceName")->isChecked());
    EXPECT_EQ(Child<QCheckBox>("cbxDeviceName")->text(), "Blackmagic - Card card");

    FakePanelOwner quiet;
    QVLDeviceItemWnd other(&quiet, nullptr, nullptr, nullptr);
    auto inactive = Card("other");
    other.SetDevice(inactive.get());
    EXPECT_TRUE(quiet.calls.empty());
    Child<QCheckBox>("cbxDeviceName")->setChecked(false);
    EXPECT_FALSE(m_Card->is_active);
    EXPECT_EQ(m_Owner.calls.back(), "settings card");
}

// Cameras and displays get no combos and no settings button. SetDevice returns 50 for each. A
// device that is not available gets a suffix and a disabled box.
TEST_F(DevicePanel, CamerasAndDisplaysAreACheckBoxOnly)
{
    const struct {
        int kind;
        bool available;
        const char* caption;
        bool enabled;
    } rows[] = {{vl_fieldcast::DeviceKindCamera, true, "Web Cam - Cam", true},
                {vl_fieldcast::DeviceKindCamera, false, "Web Cam - Cam (Supported video format not found)", false},
                {vl_fieldcast::DeviceKindDisplay, true, "Desktop - Cam", true}};
    for (const auto& row : rows) {
        FakePanelOwner owner;
        QVLDeviceItemWnd panel(&owner, nullptr, nullptr, nullptr);
        auto device = Plain("dev", row.kind, L"Cam");
        device->is_available = row.available;
        EXPECT_EQ(panel.SetDevice(device.get()), 50);
        auto* box = panel.findChild<QCheckBox*>("cbxDeviceName");
        EXPECT_EQ(box->text(), row.caption);
        EXPECT_EQ(box->isEnabled(), row.enabled);
        EXPECT_TRUE(panel.findChild<QPushButton*>("btnShowSettings")->isHidden());
        EXPECT_EQ(panel.findChild<QComboBox*>("cbxVideoInput")->count(), 0);
    }
}

// Formats are listed by name, not by key ("4K" is key 3 but comes first), after a fixed no-signal
// Auto row. The current row is key 0, and two channels give the rows "1" and "2". Binding an
// inactive record reports nothing.
TEST_F(DevicePanel, CardRowsFollowTheRecord)
{
    m_Panel.SetDevice(m_Card.get());
    EXPECT_EQ(Rows(Combo("cbxVideoInput")), QStringList({"SDI", "HDMI"}));
    EXPECT_EQ(Rows(Combo("cbxAudioSource")), QStringList({"Disable", "Embedded", "Analog"}));
    EXPECT_EQ(Combo("cbxAudioSource")->currentText(), "Embedded");
    EXPECT_EQ(Rows(Combo("cbxVideoFormat")), QStringList({"Auto ( No signal detected )", "4K 2160p 25",
                                                          "HD 1080p 29.97", "HD 1080p 30", "HD 720p 60"}));
    EXPECT_EQ(Combo("cbxVideoFormat")->currentText(), "HD 1080p 30");
    EXPECT_EQ(Rows(Combo("cbxAudioChannelLeft")), QStringList({"1", "2"}));
    EXPECT_EQ(Combo("cbxAudioChannelRight")->currentIndex(), 1);
    EXPECT_TRUE(Child<QPushButton>("btnShowAudioInputs")->isEnabled());
    EXPECT_TRUE(m_Owner.calls.empty());
}

// Inputs are re-keyed to 4 and 9, and Analog moves to key 5. The shown texts prove the panel looks
// rows up by map key: input 9 gives "HDMI", audio 5 gives "Analog", and format 10 gives "HD 1080p
// 30".
TEST_F(DevicePanel, RowsAreChosenByKeyNotPosition)
{
    auto card = std::make_shared<SDeviceInfo>(*m_Card);
    card->inputs.clear();
    SDeviceInput input = m_Card->inputs[1];
    input.audio_inputs = {{-1, m_Card->inputs[0].audio_inputs[-1]}, {5, m_Card->inputs[0].audio_inputs[1]}};
    input.default_audio_input_index = 5;
    card->inputs.emplace(4, m_Card->inputs[0]);
    card->inputs.emplace(9, input);
    card->default_input_index = 9;
    m_Panel.SetDevice(card.get());
    EXPECT_EQ(Combo("cbxVideoInput")->currentText(), "HDMI");
    EXPECT_EQ(Combo("cbxAudioSource")->currentText(), "Analog");
    EXPECT_EQ(Combo("cbxVideoFormat")->currentText(), "HD 1080p 30");
    EXPECT_EQ(Rows(Combo("cbxAudioChannelLeft")).size(), 8);
}

// Detected key 9 has no entry in Embedded's formats, so it gets no Auto row. Of keys 3 and 1, the
// higher one is listed first, and the plain rows follow.
TEST_F(DevicePanel, DetectedFormatsComeFirstNewestKeyOnTop)
{
    Embedded().detected_formats = {1, 3, 9};
    m_Panel.SetDevice(m_Card.get());
    EXPECT_EQ(Rows(Combo("cbxVideoFormat")),
              QStringList({"Auto ( 4K 2160p 25)", "Auto ( HD 1080p 29.97)", "4K 2160p 25", "HD 1080p 29.97",
                           "HD 1080p 30", "HD 720p 60"}));
    EXPECT_EQ(Combo("cbxVideoFormat")->itemData(0).toInt(), 1003);
}

// Per row: the plain 4K row stores key 3 with no auto flag. The no-signal row stores key 0 with
// the flag cleared. The detected Auto row stores 3 with the flag set. Every choice reports
// monitoring, then settings.
TEST_F(DevicePanel, ChoosingAFormatRowStoresKeyAndAutoFlag)
{
    const struct {
        std::set<int> detected;
        const char* row;
        int key;
        bool autoFormat;
        int channels;
    } rows[] = {{{}, "4K 2160p 25", 3, false, 2},
                {{}, "Auto ( No signal detected )", 0, false, 2},
                {{3}, "Auto ( 4K 2160p 25)", 3, true, 2},
                {{3}, "HD 1080p 29.97", 1, false, 2}};
    for (const auto& row : rows) {
        auto card = Card("c");
        card->inputs[0].audio_inputs[0].detected_formats = row.detected;
        // Starting from key 2 means each row chosen is a real change, so the change handler runs.
        card->inputs[0].audio_inputs[0].default_format_index = 2; // none of the rows chosen below
        FakePanelOwner owner;
        QVLDeviceItemWnd panel(&owner, nullptr, nullptr, nullptr);
        panel.SetDevice(card.get());
        auto* box = panel.findChild<QComboBox*>("cbxVideoFormat");
        box->setCurrentIndex(box->findText(row.row));
        const SDeviceAudioInput& source = card->inputs[0].audio_inputs[0];
        EXPECT_EQ(source.default_format_index, row.key) << row.row;
        EXPECT_EQ(source.auto_default_format_index, row.autoFormat) << row.row;
        EXPECT_EQ(owner.calls, Calls({"monitoring c", "settings c"})) << row.row;
    }
}

// Switching Embedded to Analog keeps the same video format by matching, not by key. Embedded's key
// 1 (29.97) becomes Analog's 11, and the auto flag goes with it. Going from Analog's 10 to Disable
// gives key 0, the same "HD 1080p 30". Disable has no channels, so the channel controls empty and
// are disabled.
TEST_F(DevicePanel, AnotherAudioSourceKeepsTheSameVideo)
{
    Embedded().default_format_index = 1;
    Embedded().auto_default_format_index = true;
    m_Panel.SetDevice(m_Card.get());
    Choose("cbxAudioSource", "Analog");
    SDeviceAudioInput& analog = m_Card->inputs[0].audio_inputs[1];
    EXPECT_EQ(m_Card->inputs[0].default_audio_input_index, 1);
    EXPECT_EQ(analog.default_format_index, 11) << "29.97 is not 30";
    EXPECT_TRUE(analog.auto_default_format_index);
    EXPECT_EQ(Rows(Combo("cbxAudioChannelLeft")).size(), 8);
    EXPECT_EQ(m_Owner.calls, Calls({"monitoring card", "settings card"}));

    analog.default_format_index = 10;
    analog.auto_default_format_index = false;
    Choose("cbxAudioSource", "Disable");
    EXPECT_EQ(m_Card->inputs[0].audio_inputs[-1].default_format_index, 0);
    EXPECT_EQ(Combo("cbxAudioChannelLeft")->count(), 0);
    EXPECT_FALSE(Child<QPushButton>("btnShowAudioInputs")->isEnabled());
    EXPECT_FALSE(Combo("cbxAudioChannelLeft")->isEnabled());
}

TEST_F(DevicePanel, InputWithoutEntryIsStoredButNothingElse)
{
    m_Panel.SetDevice(m_Card.get());
    // A row whose data is 5 has no input entry: the key is stored, but nothing is refilled or
    // reported.
    Combo("cbxVideoInput")->addItem("ghost", 5);
    Choose("cbxVideoInput", "ghost");
    EXPECT_EQ(m_Card->default_input_index, 5);
    EXPECT_TRUE(m_Owner.calls.empty());
    Choose("cbxVideoInput", "HDMI");
    EXPECT_EQ(m_Card->default_input_index, 1);
    EXPECT_EQ(m_Owner.calls, Calls({"monitoring card", "settings card"}));
}

// Dialog choices go into the format on show (Embedded key 0), and -1 leaves the left combo with no
// selection. Both channels and gains report device, then settings. When the format on show (99) is
// missing, the channel call reports nothing.
TEST_F(DevicePanel, DialogChannelChoicesAndGains)
{
    m_Panel.SetDevice(m_Card.get());
    m_Panel.OnAudioChannelsChanged(-1, 1);
    const SDeviceAudioInputFormat& format = Embedded().formats[0];
    EXPECT_EQ(format.default_left_audio_channel, -1);
    EXPECT_EQ(format.default_right_audio_channel, 1);
    EXPECT_EQ(Combo("cbxAudioChannelLeft")->currentIndex(), -1);
    EXPECT_EQ(Combo("cbxAudioChannelRight")->currentIndex(), 1);
    EXPECT_EQ(m_Owner.calls, Calls({"device card", "settings card"}));

    QVLDeviceInputSettingsWnd::Gains gains;
    gains.fill(0.5);
    m_Owner.calls.clear();
    m_Panel.OnAudioGainsChanged(gains);
    // Index 15 is checked, so all sixteen gains are copied.
    EXPECT_EQ(m_Card->audio_gain[15], 0.5);
    EXPECT_EQ(m_Owner.calls, Calls({"device card", "settings card"})) << "gains are saved as routing is";

    m_Owner.calls.clear();
    Embedded().default_format_index = 99;
    m_Panel.OnAudioChannelsChanged(0, 0);
    EXPECT_TRUE(m_Owner.calls.empty());
}

TEST_F(DevicePanel, ChannelCountsAreClampedToSixteen)
{
    // A card whose formats have 40 channels still lists only 16 channel rows.
    auto card = Card("wide", 40);
    m_Panel.SetDevice(card.get());
    EXPECT_EQ(Combo("cbxAudioChannelLeft")->count(), 16);
}

// Fixing the button row at 300 makes the preview 298 wide. A 16:9 picture gives 298 × 9 / 16 =
// 167.6, so the height is 168. An aspect whose low half is zero leaves the earlier size.
TEST_F(DevicePanel, PreviewTakesTheAspectAtTheButtonRowsWidth)
{
    m_Panel.SetDevice(m_Card.get());
    Child<QWidget>("widget_audio_inputs")->setFixedWidth(300);
    auto* form = Child<QRenderForm>("render_form");
    EXPECT_EQ(form->size(), QSize(177, 100));
    mmedia::SVideoChannelParams params = Params(1920, 1080);
    QVLDeviceItemWnd::OnResizePreviewEvent resize(params);
    QCoreApplication::sendEvent(&m_Panel, &resize);
    EXPECT_EQ(form->minimumSize(), QSize(298, 168));
    EXPECT_EQ(form->maximumSize(), QSize(298, 168));
    params.aspect = 16 << 16;
    QVLDeviceItemWnd::OnResizePreviewEvent flat(params);
    QCoreApplication::sendEvent(&m_Panel, &flat);
    EXPECT_EQ(form->maximumSize(), QSize(298, 168));
}

// The settings part and the channel combos take turns: showing one hides the other. The button
// text follows the state.
TEST_F(DevicePanel, SettingsButtonTogglesThePart)
{
    m_Panel.SetDevice(m_Card.get());
    m_Panel.show();
    auto* button = Child<QPushButton>("btnShowSettings");
    EXPECT_EQ(button->text(), "SHOW SETTINGS");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), "HIDE SETTINGS");
    EXPECT_TRUE(Child<QWidget>("device_settings_widget")->isVisible());
    EXPECT_FALSE(Combo("cbxAudioChannelLeft")->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), "SHOW SETTINGS");
    EXPECT_FALSE(Child<QWidget>("device_settings_widget")->isVisible());
}

// A report for input 1 changes nothing while input 0 is on show. A report for the shown path
// rebuilds the Auto row from key 2 and makes no owner calls.
TEST_F(DevicePanel, DetectionReportsRefillOnlyThePathOnShow)
{
    m_Panel.SetDevice(m_Card.get());
    m_Card->inputs[1].audio_inputs[0].detected_formats = {2};
    m_Panel.OnMonitoringDeviceChanged(1, 0, {2});
    EXPECT_EQ(Combo("cbxVideoFormat")->itemText(0), "Auto ( No signal detected )") << "input 1 is not on show";
    Embedded().detected_formats = {2};
    m_Panel.OnMonitoringDeviceChanged(0, 0, {2});
    EXPECT_EQ(Combo("cbxVideoFormat")->itemText(0), "Auto ( HD 720p 60)");
    EXPECT_TRUE(m_Owner.calls.empty());
}

// Key 2 is stored as auto, but nothing is detected, so row 0 stays current. The first picture
// posts a set-format event, which is delivered here by type only. It selects the stored key
// without reporting.
TEST_F(DevicePanel, FirstPictureWithoutDetectionSelectsTheStoredFormat)
{
    Embedded().default_format_index = 2;
    Embedded().auto_default_format_index = true; // no Auto row for it: row 0 is taken
    m_Panel.SetDevice(m_Card.get());
    EXPECT_EQ(Combo("cbxVideoFormat")->currentIndex(), 0);
    m_Panel.OnPreviewFrame(Picture(16, 16, 16, 128, 128), Params(16, 16), 1);
    QCoreApplication::sendPostedEvents(&m_Panel, QVLDeviceItemWnd::OnSetVideoFormatEvent::kType);
    EXPECT_EQ(Combo("cbxVideoFormat")->currentText(), "HD 720p 60");
    EXPECT_TRUE(m_Owner.calls.empty());
}
