// The settings window with a capture card's panel under the real render thread: pictures and tones
// arrive on other threads as the core delivers them.
#include "windows/QVLSettingsWnd.h"

#include "AudioDialogSteps.h"
#include "DeviceRecords.h"
#include "QtTestApp.h"
#include "Shots.h"

#include <render/QRenderForm.h>
#include <render/QRenderPpm.h>
#include <render/RenderThread.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using namespace window_tests;

namespace {

// Owner whose callbacks do nothing, so the live tests run the window without recording saves.
class QuietOwner : public QVLSettingsWnd::IControl {
public:
    void SaveSettings(const vl_fieldcast_settings::SFieldcastSettings&, const QVLSettingsWnd::DeviceMap&) override {}
    void ChangeMonitoringParams(const std::shared_ptr<SDeviceInfo>&) override {}
    void UpdateDeviceSettings(const std::shared_ptr<SDeviceInfo>&) override {}
};

// A device thread: hands over work every few milliseconds until stopped.
class CFeeder {
public:
    // The thread starts in the initializer list; m_Stop is declared before m_Thread, so it is
    // initialised before the thread first reads it. The step is copied into the thread, which runs
    // at most 20000 steps of 10 ms, about 200 s.
    template <class F>
    explicit CFeeder(F&& step)
        : m_Thread([this, step] {
              for (int i = 0; i < 20000 && !m_Stop; ++i) {
                  step(i);
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    // Joining here means no step runs once the feeder is gone; Stop may also be called earlier,
    // since a joined thread is no longer joinable.
    ~CFeeder() { Stop(); }
    void Stop()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

class LiveSettingsWindow : public testing::Test {
protected:
    // Builds one active card, an inactive camera and an active display, lets adjust edit the card
    // before the window binds the devices, then shows the window and picks the card's panel by its
    // Blackmagic caption. With unfold false the settings part stays folded; the render form is
    // looked up either way.
    void Open(const std::function<void(SDeviceInfo&)>& adjust = nullptr, bool unfold = true)
    {
        m_Devices = {{"card", Card("card")},
                     {"cam", Plain("cam", vl_fieldcast::DeviceKindCamera, L"Desk camera")},
                     {"screen", Plain("screen", vl_fieldcast::DeviceKindDisplay, L"Main display")}};
        m_Devices["card"]->is_active = true;
        m_Devices["screen"]->is_active = true;
        if (adjust)
            adjust(*m_Devices["card"]);
        vl_fieldcast_settings::SFieldcastSettings settings;
        settings.encoder_hd = 1;
        settings.comp_name = "Studio A";
        m_Window.SetSettings(settings);
        m_Window.SetDevices(m_Devices);
        m_Window.show();
        MoveToCorner(m_Window, Qt::TopLeftCorner);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Window));
        for (auto* panel : m_Window.findChildren<QVLDeviceItemWnd*>()) {
            if (panel->findChild<QCheckBox*>("cbxDeviceName")->text().startsWith("Blackmagic"))
                m_Panel = panel;
        }
        ASSERT_NE(m_Panel, nullptr);
        if (unfold)
            QTest::mouseClick(m_Panel->findChild<QPushButton*>("btnShowSettings"), Qt::LeftButton);
        m_Form = m_Panel->findChild<QRenderForm*>("render_form");
    }
    bool FormShows(const std::function<bool(const QImage&)>& seen)
    {
        // Grabs the form again and again until the predicate accepts a shot, for at most 10 s.
        return QTest::qWaitFor([&] { return seen(ScreenOf(*m_Form)); }, 10000);
    }

    // Declared before m_Window, so the render thread exists when the window is built with a
    // pointer to it and is destroyed after the window.
    RenderThread m_RenderThread;
    QuietOwner m_Owner;
    QVLSettingsWnd m_Window{&m_Owner, &m_RenderThread};
    QVLSettingsWnd::DeviceMap m_Devices;
    QVLDeviceItemWnd* m_Panel = nullptr;
    QRenderForm* m_Form = nullptr;
};

bool IsBlack(const QColor& c) { return c.red() < 8 && c.green() < 8 && c.blue() < 8; }

// Whether the form shows the colour bars over the grey ramp of Bars().
bool ShowsBars(const QImage& shot)
{
    // Yellow and blue are searched along the row a third of the way down; the ramp is sampled at
    // mid-width, 15/16 down, and is grey when red exceeds 80 and green and blue lie within 6 of
    // it.
    bool yellow = false, blue = false;
    for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, shot.height() / 3);
        yellow |= c.red() > 150 && c.green() > 150 && c.blue() < 80;
        blue |= c.blue() > 150 && c.red() < 80 && c.green() < 80;
    }
    const QColor ramp = shot.pixelColor(shot.width() / 2, shot.height() * 15 / 16);
    const bool grey =
        ramp.red() > 80 && std::abs(ramp.red() - ramp.green()) < 6 && std::abs(ramp.red() - ramp.blue()) < 6;
    return yellow && blue && grey; // the grey ramp at the bottom: the whole picture fills the form
}

// Counts Qt's warnings of every thread while it lives; the messages still reach the log.
class CWarningCounter {
public:
    // The previous handler is kept per object, to restore it on destruction, and in a static,
    // since the static Handle has no object to read it from.
    CWarningCounter() : m_Previous(qInstallMessageHandler(&CWarningCounter::Handle)) { s_Previous = m_Previous; }
    ~CWarningCounter() { qInstallMessageHandler(m_Previous); }
    int Count() const { return s_Count; }
    std::string First() const
    {
        const std::lock_guard<std::mutex> lock(s_Mutex);
        return s_First.toStdString();
    }

private:
    // Only warnings and criticals are counted; the first text is stored under the mutex because
    // messages also come from the render and feeder threads. Every message, counted or not, is
    // passed on to the previous handler.
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            const std::lock_guard<std::mutex> lock(s_Mutex);
            if (s_Count++ == 0)
                s_First = text;
        }
        if (s_Previous)
            s_Previous(type, context, text);
    }

    // Atomic so Count can be read without taking the mutex.
    static inline std::atomic<int> s_Count{0};
    static inline std::mutex s_Mutex;
    static inline QString s_First;
    static inline QtMessageHandler s_Previous = nullptr;
    const QtMessageHandler m_Previous;
};

} // namespace

TEST_F(LiveSettingsWindow, RenderThreadDrawsThePlaceholderThenMovingPictures)
{
    Open();
    // Before any picture the corner is black while a point just above the centre is not: the
    // no-signal sign.
    ASSERT_TRUE(FormShows([](const QImage& shot) {
        return IsBlack(shot.pixelColor(2, 2)) && !IsBlack(shot.pixelColor(shot.width() / 2, shot.height() / 2 - 5));
    })) << "the no-signal sign on black";

    // Frame i is a 320x180 bar picture shifted by i*6 with timestamp 1000+i, so successive
    // pictures differ.
    CFeeder camera(
        [this](int i) { m_Window.OnPreviewFrame(Record("card", Bars(320, 180, i * 6), 320, 180, 1000 + i)); });
    // Colour bars over a grey ramp: yellow and blue across the upper part, grey at the bottom.
    ASSERT_TRUE(FormShows(ShowsBars));
    // The form must take the picture's shape: for 320x180, 320*9 and 180*16 are both 2880; a
    // difference under 16 allows for rounding.
    EXPECT_LT(std::abs(m_Form->width() * 9 - m_Form->height() * 16), 16) << "16:9 once the first picture came";
    EXPECT_GT(m_Form->width(), 177);
    const QImage first = ScreenOf(*m_Form);
    // A later shot must differ from the first, showing that pictures keep arriving.
    ASSERT_TRUE(FormShows([&first](const QImage& shot) { return shot != first; })) << "the bar moves";
    SaveImage(ScreenOf(m_Window), "settings-window-card-preview");
    // Stopped here so no step calls into the window after the test body.
    camera.Stop();
}

TEST_F(LiveSettingsWindow, AFoldedPreviewIsNotPresentedAndShowsThePictureOnceUnfolded)
{
    // Created first so warnings raised while opening the window are counted too.
    const CWarningCounter warnings;
    Open(nullptr, /*unfold=*/false);
    std::atomic<int> fed{0};
    CFeeder camera([this, &fed](int i) {
        m_Window.OnPreviewFrame(Record("card", Bars(320, 180, i * 6), 320, 180, 1000 + i));
        ++fed;
    });
    // The render thread took a picture (the panel sizes its form to it), then drew many more.
    const QSize folded = m_Form->minimumSize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Form->minimumSize() != folded; }, 10000));
    const int taken = fed;
    // Waits for 50 more frames, or stops at the first warning so the failure reports its text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fed >= taken + 50 || warnings.Count() > 0; }, 10000));
    EXPECT_EQ(warnings.Count(), 0) << "first: " << warnings.First();

    QTest::mouseClick(m_Panel->findChild<QPushButton*>("btnShowSettings"), Qt::LeftButton);
    // Once unfolded, the form must show the bars while frames keep coming.
    EXPECT_TRUE(FormShows(ShowsBars)) << "the newest picture once the preview shows";
    camera.Stop();
    EXPECT_EQ(warnings.Count(), 0) << "first: " << warnings.First();
}

TEST_F(LiveSettingsWindow, MetersRiseWithToneAndFallWhenItStops)
{
    Open();
    double loud = -100.0, after = 0.0;
    QString caption;
    WithAudioDialog(m_Panel, [&](QVLDeviceInputSettingsWnd& dialog, QRenderPpm* meter) {
        caption = dialog.findChild<QLabel*>("label_caption")->text();
        {
            CFeeder tone([this](int) {
                // Amplitude 1<<30 is half of the 32-bit full scale 1<<31, so the meter should read
                // 20*log10(0.5), about -6.02 dB.
                const std::vector<std::int32_t> samples = Tone(2, 480, 1 << 30);
                m_Window.OnAudioPreview("card", samples.data(), 480);
            });
            EXPECT_TRUE(QTest::qWaitFor([&] { return meter->GetLevel() > -20.0; }, 5000));
            loud = meter->GetLevel();
            SaveShot(dialog, "audio-input-dialog-live");
        }
        // After the tone stops the level must fall to the -71.9 floor within 5 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return meter->GetLevel() <= -71.9; }, 5000));
        after = meter->GetLevel();
    });
    EXPECT_EQ(caption, "Card card audio inputs settings");
    EXPECT_NEAR(loud, -6.02, 0.5) << "half of full scale";
    EXPECT_LE(after, -71.9) << "the floor 300 ms after the last block";
}

TEST_F(LiveSettingsWindow, SamplesOfAnotherFormatAreNotMetered)
{
    // Shown: the stored 2-channel format; monitored: the detected 8-channel one.
    Open([](SDeviceInfo& card) {
        // Format 3 becomes the only detected format, with 8 channels.
        SDeviceAudioInput& embedded = card.inputs[0].audio_inputs[0];
        card.format_detection = true; // the flat choice the window stores into the tree
        embedded.detected_formats = {3};
        embedded.formats[3].audio_format.channels = 8;
    });
    double level = 0.0;
    int strips = 0;
    WithAudioDialog(m_Panel, [&](QVLDeviceInputSettingsWnd& dialog, QRenderPpm* meter) {
        // One block of 2400 samples per channel in the detected 8-channel shape rather than the
        // shown one.
        const std::vector<std::int32_t> wide = Tone(8, 2400, 1 << 30);
        m_Window.OnAudioPreview("card", wide.data(), 2400);
        // Delivers what was posted to the panel now, so the level is read after the block was
        // handled.
        QCoreApplication::sendPostedEvents(m_Panel);
        level = meter->GetLevel();
        // Counts visible meter strips: 2, one per channel of the shown format.
        for (auto* strip : dialog.findChildren<QRenderPpm*>("ppm"))
            strips += strip->isVisible();
    });
    EXPECT_EQ(strips, 2);
    // The 8-channel samples must leave the meter at its floor.
    EXPECT_LE(level, -71.9);
}
