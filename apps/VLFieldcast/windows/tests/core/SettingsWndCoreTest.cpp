// The settings window over the real core: the simulated capture card delivers UYVY pictures and
// sound, the core monitors it, and the card's panel shows the picture and feeds the meters.
#include "windows/QVLSettingsWnd.h"

#include "../../../core/tests/QuietShell.h"
#include "../../../core/tests/device/DeviceEnvironment.h"
#include "../AudioDialogSteps.h"
#include "../Shots.h"
#include "QtTestApp.h"

#include <render/QRenderForm.h>
#include <render/QRenderPpm.h>
#include <render/RenderThread.h>
#include <vl_fieldcast/CFieldcast.h>

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using vl_fieldcast::CFieldcast;

// The shell's part: pictures and sound go to the window on the core's threads, everything else
// reaches it on the GUI thread.
class CWindowShell : public fieldcast_test::CQuietShell {
public:
    // Stores the window atomically, because the core's threads read it in the callbacks below.
    // Frames that arrive before this are dropped.
    void Attach(QVLSettingsWnd* window) { m_Window = window; }

    // Called on a core thread; the frame goes to the window directly, without a hop to the GUI
    // thread.
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>& frame) override
    {
        if (QVLSettingsWnd* window = m_Window)
            window->OnPreviewFrame(frame);
    }
    // The frame count is narrowed from unsigned to int for the window's interface.
    void OnAudioPreview(const std::string& id, const std::int32_t* samples, std::uint32_t frames) override
    {
        if (QVLSettingsWnd* window = m_Window)
            window->OnAudioPreview(id, samples, static_cast<int>(frames));
    }
    void OnMonitoringDeviceChanged(const std::string& id, int input, int audioSource,
                                   const std::set<int>& detected) override
    {
        // Reading the atomic once means the check and the call see the same pointer.
        QVLSettingsWnd* window = m_Window;
        // Queued to the window's thread. The lambda copies id and detected by value, so they
        // outlive this callback.
        if (window)
            QMetaObject::invokeMethod(
                window, [=] { window->OnMonitoringDeviceChanged(id, input, audioSource, detected); },
                Qt::QueuedConnection);
    }

private:
    // Written by Attach on the GUI thread and read on the core's threads.
    std::atomic<QVLSettingsWnd*> m_Window{nullptr};
};

// The tray's part: every change goes to the core at once.
class CCoreOwner : public QVLSettingsWnd::IControl {
public:
    void SaveSettings(const vl_fieldcast_settings::SFieldcastSettings& settings,
                      const QVLSettingsWnd::DeviceMap& devices) override
    {
        // Settings go to the core before the device list.
        core->SetSettings(settings);
        core->UpdateDevices(devices);
    }
    void ChangeMonitoringParams(const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device) override
    {
        core->ChangeMonitoringParams(device);
    }
    void UpdateDeviceSettings(const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device) override
    {
        core->UpdateDeviceSettings(device);
    }

    // Set by the test right after it creates the core. It must be set before the window reports
    // any change.
    CFieldcast* core = nullptr;
};

// A card whose one mode is 640 x 360 at 25 frames a second.
decklink_sim::SCardSpec CardSpec()
{
    // Starts from the shared test mode, so the frame rate and other fields come from it; only the
    // size is replaced.
    decklink_sim::SDisplayModeSpec mode = fieldcast_test::CardMode();
    mode.width = 640;
    mode.height = 360;
    decklink_sim::SCardSpec spec;
    spec.modelName = "DeckLink Sim";
    spec.displayModes = {mode};
    return spec;
}

// Members are built in declaration order and destroyed in reverse. m_Core, declared last, is
// destroyed first, while the window, owner, render thread, shell and card still exist.
class WindowOverCore : public testing::Test {
protected:
    void TearDown() override
    {
        // m_Core is null when a test fails before creating it.
        if (m_Core) {
            m_Core->StopMonitoringSession();
            m_Core->StopMonitoring();
        }
    }

    fieldcast_test::CDeviceEnvironment m_Environment{false};
    decklink_sim::CSimCard* m_Card = decklink_sim::CSimDeckLink::Instance().Plug(CardSpec());
    CWindowShell m_Shell;
    RenderThread m_RenderThread;
    CCoreOwner m_Owner;
    // The owner and the render thread are declared earlier, so both exist when the window is built
    // and outlive it.
    QVLSettingsWnd m_Window{&m_Owner, &m_RenderThread};
    std::unique_ptr<CFieldcast> m_Core;
};

// True when any listed device is of the card kind; an empty map gives false.
bool HasCard(const QVLSettingsWnd::DeviceMap& devices)
{
    for (const auto& device : devices) {
        if (device.second->kind == vl_fieldcast::DeviceKindDeckLink)
            return true;
    }
    return false;
}

// Returns the first panel whose name box starts with the card's name prefix, or nullptr.
QVLDeviceItemWnd* CardPanel(QVLSettingsWnd& window)
{
    for (auto* panel : window.findChildren<QVLDeviceItemWnd*>()) {
        if (panel->findChild<QCheckBox*>("cbxDeviceName")->text().startsWith("Blackmagic"))
            return panel;
    }
    return nullptr;
}

// The card's input: pictures of a changing colour (every byte the same) with a packet of sound.
class CCardSignal {
public:
    // m_Stop is declared before m_Thread, so it is initialised before the thread starts reading
    // it. Up to 5000 pictures go out, one every 40 ms.
    explicit CCardSignal(decklink_sim::CSimCard* card)
        : m_Thread([this, card] {
              for (int i = 0; i < 5000 && !m_Stop; ++i) {
                  decklink_sim::SFrameSpec frame;
                  // The fill cycles through 0x40 to 0xBF in steps of 5: i=0 gives 0x40, i=1 gives
                  // 0x45, and i=26 gives 0x40 + 130 % 128 = 0x42.
                  frame.fill = static_cast<std::uint8_t>(0x40 + (i * 5) % 0x80);
                  frame.audioSamples = 1920;
                  card->Deliver(frame);
                  std::this_thread::sleep_for(std::chrono::milliseconds(40));
              }
          })
    {
    }
    ~CCardSignal()
    {
        // The flag is checked only between pictures, so join may wait for one 40 ms sleep.
        m_Stop = true;
        m_Thread.join();
    }

private:
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// A tolerance of 8 per channel still counts near-black output as black.
bool IsBlack(const QColor& c) { return c.red() < 8 && c.green() < 8 && c.blue() < 8; }

} // namespace

TEST_F(WindowOverCore, CardPicturesAndSoundReachThePanel)
{
    // The shell must know the window before the core exists, so the first callbacks find it.
    m_Shell.Attach(&m_Window);
    m_Core = std::make_unique<CFieldcast>("_velmora._tcp", &m_Shell, vl_fieldcast::SFieldcastConfig{});
    m_Owner.core = m_Core.get();
    QVLSettingsWnd::DeviceMap devices;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Clearing on each poll keeps entries from earlier polls out; the wait allows up to 10
            // s for the card to be listed.
            devices.clear();
            m_Core->GetDevices(devices);
            return HasCard(devices);
        },
        10000));
    vl_fieldcast_settings::SFieldcastSettings settings;
    settings.comp_name = "Studio B";
    // Settings and devices are given before show, so the window opens with the card's panel.
    m_Window.SetSettings(settings);
    m_Window.SetDevices(devices);
    m_Window.show();
    MoveToCorner(m_Window, Qt::TopRightCorner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Window));
    QVLDeviceItemWnd* panel = CardPanel(m_Window);
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->findChild<QPushButton*>("btnShowSettings"), Qt::LeftButton);
    auto* form = panel->findChild<QRenderForm*>("render_form");
    // Monitoring starts before the signal. The signal is a local, so its thread stops at the end
    // of the test body, before TearDown stops monitoring.
    m_Core->StartMonitoringSession(devices);
    CCardSignal signal(m_Card);

    // A picture of the card's colour fills the preview, and it changes.
    const auto centre = [form] {
        const QImage shot = ScreenOf(*form);
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    };
    // The preview must show something non-black at its centre and be wider than 177 pixels, within
    // 15 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !IsBlack(centre()) && form->width() > 177; }, 15000));
    const QColor first = centre();
    // The fill changes with every picture, so the centre colour should differ within 5 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return centre() != first; }, 5000)) << "the picture moves";

    // Starting at -100 makes the final check fail if the lambda never ran.
    double level = -100.0;
    WithAudioDialog(panel, [&](QVLDeviceInputSettingsWnd& dialog, QRenderPpm* meter) {
        // Places the dialog to the left of the window with a 12-pixel gap and 300 pixels lower.
        // For a window at x=1000 and a dialog 400 wide, the dialog goes to x=588 and ends at 988.
        dialog.move(m_Window.frameGeometry().topLeft() + QPoint(-12 - dialog.frameGeometry().width(), 300));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(QTest::qWaitFor([&] { return meter->GetLevel() > -60.0; }, 10000));
        level = meter->GetLevel();
        // The bar on screen: a yellow-green column in the meter.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage shot = ScreenOf(*meter);
                // Reads the meter three rows above its bottom, where a lit bar shows high green
                // and low blue.
                const QColor c = shot.pixelColor(shot.width() / 2, shot.height() - 3);
                return c.green() > 150 && c.blue() < 80;
            },
            5000));
        // The union covers both windows, so one grab shows the panel and the meters together.
        const QRect both = m_Window.frameGeometry().united(dialog.frameGeometry());
        SaveImage(
            QGuiApplication::primaryScreen()->grabWindow(0, both.x(), both.y(), both.width(), both.height()).toImage(),
            "settings-window-card-live");
    });
    EXPECT_GT(level, -60.0) << "the card's sound reaches the meters";
}
