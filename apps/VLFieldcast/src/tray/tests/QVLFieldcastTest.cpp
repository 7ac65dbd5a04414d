/*
 * Runs the tray object under gtest in a private home, checking its menu, icon, tooltip, settings
 * saving, close handshake, update check, loopback driver and, with simulated devices, the
 * program's own settings window and the core's /info reply. Each TrayTest resets HOME and the XDG
 * folders and seeds the settings store so the update check fails at once. The tray is then built
 * through MakeTray with a fake window or through StartedWindowTray with the real one, and most
 * tests wait for the core to start. Calls made on the core's side run on a short-lived thread and
 * only post events to the tray; tests deliver them with sendPostedEvents or by pumping events in
 * WaitUntil.
 */
#include "tray/QVLFieldcastTesting.h"

#include "../../../windows/tests/AudioDialogSteps.h"
#include "CSettingsSaver.h"
#include "TestBuildOptions.h"

#include <QtTestApp.h>
#include <desktop/LoginItem.h>
#include <plist/CPlist.h>
#include <render/RenderThread.h>
#include <vl_fieldcast/CBonjourPublisherTesting.h>
#include <vl_fieldcast_settings/QVLFieldcastSettings.h>
#include <widgets/QVLMessageWindow.h>
#include <windows/QVLCompNameSettingsWidget.h>
#include <windows/QVLSettingsWnd.h>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QMovie>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

#include <net/if.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

using vl_fieldcast_settings::SFieldcastSettings;
using Access = SFieldcastTrayTestAccess;

namespace {

// Default wait in milliseconds for conditions, socket connects and child processes.
const int kWaitMs = 20000;

// Polls the condition while pumping events for up to 20 ms a round, so posted events and timers
// run between checks. The final call decides, so a condition met just as time runs out still
// counts; with ms 0 nothing is pumped.
bool WaitUntil(const std::function<bool()>& condition, int ms = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The settings window's stand-in: records what reaches it.
class CFakeWindow : public ISettingsWindow {
public:
    // Each call appends a line to the vector the fixture owns, which must outlive the window.
    explicit CFakeWindow(std::vector<std::string>& calls) : m_Calls(calls) {}
    void SetSettings(const SFieldcastSettings&) override { m_Calls.push_back("SetSettings"); }
    void SetDevices(const DeviceMap&) override { m_Calls.push_back("SetDevices"); }
    void SetCurrentDevices(const std::string& v, const std::string& a) override
    {
        m_Calls.push_back("SetCurrentDevices " + v + " " + a);
    }
    void SetMonitorSettingsArea(const vl_fieldcast::SPreviewArea& area) override
    {
        // Only the width is recorded, enough to tell which area arrived.
        m_Calls.push_back("SetMonitorSettingsArea " + std::to_string(area.areaWidth));
    }
    void OnMonitoringDeviceChanged(const std::string& id, int input, int audio, const std::set<int>& formats) override
    {
        // The format set is recorded by its size alone.
        m_Calls.push_back("OnMonitoringDeviceChanged " + id + " " + std::to_string(input) + " " +
                          std::to_string(audio) + " " + std::to_string(formats.size()));
    }
    void OnSessionStarted(const std::set<std::string>& ids) override
    {
        m_Calls.push_back("OnSessionStarted " + std::to_string(ids.size()));
    }
    void OnSessionStopped() override { m_Calls.push_back("OnSessionStopped"); }
    void OnDeviceCaptureSessionError(const std::string& id) override
    {
        m_Calls.push_back("OnDeviceCaptureSessionError " + id);
    }
    void OnDeviceStopped(const std::string& id, std::int64_t time) override
    {
        m_Calls.push_back("OnDeviceStopped " + id + " " + std::to_string(time));
    }
    void SetTitle(const QString&) override {}
    bool IsVisible() const override { return visible; }
    // Exec records itself and runs onExec inside, so a test acts while the window counts as open.
    int Exec() override
    {
        m_Calls.push_back("Exec");
        if (onExec)
            onExec();
        return 0;
    }
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>&) override {}
    void OnAudioPreview(const std::string&, const std::int32_t*, std::uint32_t) override {}

    std::function<void()> onExec;
    // Set by a test to make the tray treat the window as open.
    bool visible = false;

private:
    std::vector<std::string>& m_Calls;
};

// Closes every message box that shows, remembering its texts.
class CBoxCloser {
public:
    // Every 20 ms it looks at the active modal widget; only the program's message windows are read
    // and rejected, other dialogs are left open.
    CBoxCloser()
    {
        QObject::connect(&m_Timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QVLMessageWindow*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // All label texts are kept, so a test can match a message with contains or filter.
            for (QLabel* label : box->findChildren<QLabel*>())
                texts << label->text();
            box->reject();
        });
        m_Timer.start(20);
    }
    QStringList texts;

private:
    QTimer m_Timer;
};

// A quit asked for while no loop runs (a close's, a failed start's) stays pending and ends every
// later loop at once, a modal window's included; running the application's loop once takes it.
void TakePendingQuit()
{
    // If a pending quit ends exec at once, the timer is still queued; the context dies with this
    // function and takes the timer along, so it cannot quit a later loop.
    const QObject context;
    QTimer::singleShot(0, &context, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Clicks the check box's mark, as a user does.
void ClickCheckMark(QCheckBox& box)
{
    // The indicator's rectangle comes from the widget's style, so the click lands on the mark
    // whatever the label's width.
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect mark = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    QTest::mouseClick(&box, Qt::LeftButton, {}, mark.center());
}

// Every tray object of this process lives under one private home; each test starts it empty.
QString TestHome()
{
    // Made once per process and removed at exit; the fixture empties and recreates it instead of
    // making new folders.
    static QTemporaryDir home;
    return home.path();
}

class TrayTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Emptied before each test so settings files and logs of earlier tests do not leak in.
        QDir(TestHome()).removeRecursively();
        QDir().mkpath(TestHome());
        // The paths the tests read back, such as the settings file and the log, lie under these
        // folders.
        qputenv("HOME", TestHome().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (TestHome() + "/config").toLocal8Bit());
        qputenv("XDG_STATE_HOME", (TestHome() + "/state").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (TestHome() + "/cache").toLocal8Bit());
        // The same organisation and application names the tests read back for the tray's flags, so
        // values set here are the ones it sees.
        QSettings store(QStringLiteral("Velmora"), QStringLiteral("Fieldcast"));
        store.clear();
        // Nothing answers there: the start-up check fails at once and the core starts.
        store.setValue(QStringLiteral("UpdateFeedAddress"), QStringLiteral("http://127.0.0.1:1/update.xml"));
        store.setValue(QStringLiteral("UpdateServerAddress"), QStringLiteral("http://127.0.0.1:1/"));
        // Keeps the first-launch popup away unless a test removes this key.
        store.setValue(QStringLiteral("DontShowAgain"), true);
        // DNS-SD publishing is bound to the loopback interface's index, so registration needs no
        // network.
        dns_service::CBonjourPublisherTestAccess::SetInterfaceIndex(if_nametoindex("lo"));
        // Saved because the tray may change it; TearDown puts it back.
        m_QuitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
    }
    // The application goes on as the test found it, whatever the tray did to it.
    void TearDown() override
    {
        // The tray goes first, so whatever it quits or schedules while closing happens before the
        // pending quit is taken.
        m_Tray.reset();
        QApplication::setQuitOnLastWindowClosed(m_QuitOnLastWindowClosed);
        TakePendingQuit();
    }

    QVLFieldcast& MakeTray(int stopWaitMs = 5000)
    {
        SFieldcastTrayOptions options;
        // No crash handler in tests; the stop wait sets how long a close waits for a switcher's
        // stop packet.
        options.installCrashHandler = false;
        options.stopPacketWaitMs = stopWaitMs;
        // Each window the tray asks for is a fresh fake recording into m_Calls; m_Window follows
        // the latest one made.
        options.makeSettingsWindow = [this](ISettingsWindow::IOwner&, RenderThread*) {
            auto window = std::make_unique<CFakeWindow>(m_Calls);
            m_Window = window.get();
            return window;
        };
        // No render thread, as the fake window draws nothing.
        m_Tray = std::make_unique<QVLFieldcast>(nullptr, options);
        return *m_Tray;
    }
    QVLFieldcast& StartedTray(int stopWaitMs = 5000) { return WithStartedCore(MakeTray(stopWaitMs)); }
    // A tray with the program's own settings window.
    QVLFieldcast& StartedWindowTray(RenderThread& renderThread)
    {
        SFieldcastTrayOptions options;
        options.installCrashHandler = false;
        // No window factory in these options, so the tray makes the program's own window over this
        // render thread, which must outlive the tray.
        m_Tray = std::make_unique<QVLFieldcast>(&renderThread, options);
        return WithStartedCore(*m_Tray);
    }
    QVLFieldcast& WithStartedCore(QVLFieldcast& tray)
    {
        // Ends the test when the core cannot start (no avahi-daemon, for one).
        if (!WaitUntil([&] { return Access::CoreStarted(tray) || !m_Boxes.texts.isEmpty(); }) ||
            !Access::CoreStarted(tray))
            throw std::runtime_error("the core did not start: " + m_Boxes.texts.join('|').toStdString());
        return tray;
    }
    // The settings file's place under XDG_CONFIG_HOME.
    QString SettingsFile() const { return TestHome() + "/config/Velmora Mixdesk Fieldcast/fieldcast_settings.xml"; }
    SFieldcastSettings SavedSettings() const
    {
        SFieldcastSettings saved;
        // Read anew on each call, so a poll sees each write as it lands.
        QVLFieldcastSettings(SettingsFile()).Load(saved);
        return saved;
    }
    bool Called(const std::string& call) const
    {
        // Matches a whole recorded line exactly.
        return std::find(m_Calls.begin(), m_Calls.end(), call) != m_Calls.end();
    }

    bool m_QuitOnLastWindowClosed = true;
    // Lives for the whole test, so any message box, start-up failures included, is closed and
    // recorded.
    CBoxCloser m_Boxes;
    std::vector<std::string> m_Calls;
    CFakeWindow* m_Window = nullptr;
    // Declared last, so it is destroyed first, while m_Calls and the box closer still exist.
    std::unique_ptr<QVLFieldcast> m_Tray;
};

// Ampersands mark shortcut letters; the two separators stand before Stop and before Close.
const QString kMenuEntries =
    QStringLiteral("&Launch on startup|Check for Updates...|&Settings...|&About|Install Soundtap...|-|&Stop|-|&Close");

// The menu's entry texts joined by "|", "-" for a separator.
QString MenuEntries(QMenu& menu)
{
    // Separators show as "-", so their places are checked along with the entries' texts.
    QStringList entries;
    for (QAction* action : menu.actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return entries.join('|');
}

// Runs the call on another thread, as the core does.
void OnCoreThread(const std::function<void()>& call) { std::thread(call).join(); }

TEST_F(TrayTest, FirstStartMakesFoldersAndLoginItemAndSavesWithoutTheSystemName)
{
    // Without this flag the run counts as the first, which adds the login item.
    QSettings(QStringLiteral("Velmora"), QStringLiteral("Fieldcast")).remove(QStringLiteral("AutostartWasChanged"));
    QVLFieldcast& tray = StartedTray();
    // The encoder configuration is written at first start, and the parameters the tray holds begin
    // with its first line.
    EXPECT_TRUE(QFileInfo(TestHome() + "/config/Velmora Mixdesk Fieldcast/Config/v4enc.cfg").isFile());
    EXPECT_TRUE(Access::EncoderParameters(tray).startsWith("profile_idc = 100\n"));
    EXPECT_TRUE(QFileInfo(TestHome() + "/state/Velmora Mixdesk Fieldcast/fieldcast.log").isFile());
    EXPECT_TRUE(IsLoginItem());
    EXPECT_TRUE(Access::LaunchOnStartupAction(tray)->isChecked());
    EXPECT_TRUE(QSettings(QStringLiteral("Velmora"), QStringLiteral("Fieldcast"))
                    .value(QStringLiteral("AutostartWasChanged"))
                    .toBool());
    // In memory the name is the system's own; only the stored form differs.
    EXPECT_EQ(Access::Settings(tray).comp_name, Access::SystemComputerName(tray));
    // The core's device reports reach the main thread, which stores each device seen first.
    const auto storedDisplay = [&] {
        for (const auto& entry : Access::Settings(tray).devices)
            if (entry.first.rfind("display://", 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(storedDisplay));
    // Destroying the tray writes the settings file.
    m_Tray.reset();
    ASSERT_TRUE(QFileInfo(SettingsFile()).isFile());
    EXPECT_EQ(SavedSettings().comp_name, "") << "the system's own name is stored empty";
    EXPECT_FALSE(SavedSettings().devices.empty());
    // The login item is removed so later tests start without it.
    SetLoginItem(false);
}

TEST_F(TrayTest, MenuHoldsTheEntriesInOrder)
{
    QVLFieldcast& tray = StartedTray();
    QMenu* menu = Access::TrayMenu(tray);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuEntries(*menu), kMenuEntries);
    EXPECT_TRUE(Access::LaunchOnStartupAction(tray)->isCheckable());
    // Stop stays off while no switcher is connected.
    EXPECT_FALSE(Access::StopAction(tray)->isEnabled());
    EXPECT_EQ(Access::TrayIcon(tray)->contextMenu(), menu);
    // Shown at a fixed point for the screenshot, whose path is printed into the test log.
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
    std::cout << "screenshot: " << SaveShot(*menu, QStringLiteral("fieldcast-tray-menu")).toStdString() << std::endl;
    menu->hide();
}

TEST_F(TrayTest, ConnectionEventsDriveIconToolTipAndStop)
{
    QVLFieldcast& tray = StartedTray();
    QSystemTrayIcon* icon = Access::TrayIcon(tray);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), "Velmora Mixdesk Fieldcast");
    EXPECT_FALSE(Access::StopAction(tray)->isEnabled());

    // The expected tooltip reads these same bytes as UTF-8, so the name must reach the tooltip
    // unchanged.
    OnCoreThread([&] { tray.OnClientConnected("Studio \xc3\xa9"); });
    ASSERT_TRUE(WaitUntil([&] { return Access::StopAction(tray)->isEnabled(); }));
    // The blink starts with the connection and must end on its own before the connected icon
    // shows.
    EXPECT_EQ(Access::BlinkAnimation(tray).state(), QMovie::Running);
    ASSERT_TRUE(WaitUntil([&] { return Access::BlinkAnimation(tray).state() == QMovie::NotRunning; }));
    ASSERT_TRUE(WaitUntil([&] { return icon->toolTip().contains("Connected"); }));
    EXPECT_EQ(icon->toolTip(), QString::fromUtf8("Velmora Mixdesk Fieldcast\nConnected to Studio \xc3\xa9"));
    // Icons are compared by cache key, which is equal only for the same icon data.
    EXPECT_EQ(icon->icon().cacheKey(), Access::ConnectedIcon(tray).cacheKey());

    OnCoreThread([&] { tray.OnClientDisconnected(); });
    ASSERT_TRUE(WaitUntil([&] { return !Access::StopAction(tray)->isEnabled(); }));
    EXPECT_EQ(icon->toolTip(), "Velmora Mixdesk Fieldcast");
    EXPECT_EQ(icon->icon().cacheKey(), Access::NormalIcon(tray).cacheKey());
}

TEST_F(TrayTest, LeftClickOpensTheMenuAndDoubleClickTheSettings)
{
    QVLFieldcast& tray = StartedTray();
    QSystemTrayIcon* icon = Access::TrayIcon(tray);
    QMenu* menu = Access::TrayMenu(tray);
    ASSERT_NE(icon, nullptr);
    // A single click opens the menu only after this interval passes with no second click.
    const int interval = QApplication::doubleClickInterval();
    // The pointer is moved first so the menu's position can be checked against it.
    QCursor::setPos(300, 200);
    ASSERT_TRUE(WaitUntil([] { return QCursor::pos() == QPoint(300, 200); }, 5000));
    QElapsedTimer sinceClick;
    sinceClick.start();
    emit icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(menu->isVisible()) << "not at once: a second click may follow";
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }, 5000)) << "a left click opens the menu";
    EXPECT_GE(sinceClick.elapsed(), interval) << "once no second click came within the double-click interval";
    EXPECT_EQ(menu->pos(), QPoint(300, 200)) << "at the pointer";
    menu->hide();
    // Context, middle and unknown activations must open neither menu nor window.
    for (const auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown})
        emit icon->activated(reason);
    // Twice the interval leaves time for any late menu to appear.
    EXPECT_FALSE(WaitUntil([&] { return menu->isVisible(); }, 2 * interval)) << "other clicks open nothing";
    EXPECT_FALSE(Called("Exec"));
    // A tray host reports each press of a double click as a click, the second also as a double click.
    emit icon->activated(QSystemTrayIcon::Trigger);
    emit icon->activated(QSystemTrayIcon::Trigger);
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(Called("Exec")) << "a double click opens the settings window";
    // The two Trigger reports before the double click must not open the menu later either.
    EXPECT_FALSE(WaitUntil([&] { return menu->isVisible(); }, 2 * interval)) << "and no menu";
}

TEST_F(TrayTest, ConnectThenDisconnectBeforeHandlingShowsNothing)
{
    QVLFieldcast& tray = StartedTray();
    // Both calls are posted before the main thread handles either, so the tray sees them in order
    // and ends disconnected.
    OnCoreThread([&] {
        tray.OnClientConnected("gone");
        tray.OnClientDisconnected();
    });
    // Delivers only events already posted to the tray and runs no timers, so a blink started by
    // the connect would still be running here.
    QCoreApplication::sendPostedEvents(&tray);
    EXPECT_FALSE(Access::StopAction(tray)->isEnabled());
    EXPECT_EQ(Access::BlinkAnimation(tray).state(), QMovie::NotRunning);
    EXPECT_EQ(Access::TrayIcon(tray)->icon().cacheKey(), Access::NormalIcon(tray).cacheKey());
}

TEST_F(TrayTest, NotificationsReachTheWindowOnTheMainThread)
{
    QVLFieldcast& tray = StartedTray();
    OnCoreThread([&] {
        tray.OnMonitoringDeviceChanged("card", 1, 2, {3, 4});
        tray.OnSessionStarted({"a", "b"});
        tray.OnSessionStopped();
        tray.OnDeviceCaptureSessionError("cam");
        tray.OnDeviceStopped("cam", 42);
        tray.OnCurrentDevicesChanged("video-id", "audio-id");
        vl_fieldcast::SPreviewArea area;
        area.present = true;
        area.areaWidth = 640;
        tray.OnMonitorSettingsAreaChanged(area);
    });
    EXPECT_TRUE(m_Calls.empty()) << "nothing reaches the window on the core's thread";
    QCoreApplication::sendPostedEvents(&tray);
    // Delivered in the order posted; the format set {3, 4} shows as its size, 2.
    const std::vector<std::string> expected{"OnMonitoringDeviceChanged card 1 2 2",
                                            "OnSessionStarted 2",
                                            "OnSessionStopped",
                                            "OnDeviceCaptureSessionError cam",
                                            "OnDeviceStopped cam 42",
                                            "SetCurrentDevices video-id audio-id",
                                            "SetMonitorSettingsArea 640"};
    EXPECT_EQ(m_Calls, expected);
    // Besides passing them on, the tray keeps the current devices and the area in its own
    // settings.
    EXPECT_EQ(Access::Settings(tray).video_current_device_id, "video-id");
    EXPECT_EQ(Access::Settings(tray).audio_current_device_id, "audio-id");
    EXPECT_EQ(Access::Settings(tray).monitor_settings_area.areaWidth, 640);
}

TEST_F(TrayTest, PluggedDeviceRefreshesAnOpenWindowOnly)
{
    QVLFieldcast& tray = StartedTray();
    // Flushes the start-up device reports, so the calls checked next come from this change alone.
    QCoreApplication::sendPostedEvents(&tray);
    auto device = std::make_shared<vl_fieldcast::SDeviceInfo>();
    device->id = "plugged";
    m_Calls.clear();
    OnCoreThread([&] { tray.OnDeviceConfigurationChanged(device, true); });
    QCoreApplication::sendPostedEvents(&tray);
    EXPECT_FALSE(Called("SetDevices")) << "a closed window is left alone";
    // Marks the fake window open; the same change is then passed again.
    m_Window->visible = true;
    OnCoreThread([&] { tray.OnDeviceConfigurationChanged(device, true); });
    QCoreApplication::sendPostedEvents(&tray);
    EXPECT_TRUE(Called("SetDevices")) << "an open window shows the new device table";
}

TEST_F(TrayTest, ShowTrayIconBuildsMenuAndIconWithoutTheCore)
{
    QSettings(QStringLiteral("Velmora"), QStringLiteral("Fieldcast")).remove(QStringLiteral("AutostartWasChanged"));
    QVLFieldcast& tray = MakeTray();
    const auto removeLoginItem = qScopeGuard([] { SetLoginItem(false); });
    // show() is called to check that the tray's own widget stays hidden anyway.
    tray.show();
    tray.ShowTrayIcon();
    // Menu and icon exist without waiting for the core.
    EXPECT_FALSE(Access::CoreStarted(tray));
    QMenu* menu = Access::TrayMenu(tray);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuEntries(*menu), kMenuEntries);
    EXPECT_FALSE(Access::StopAction(tray)->isEnabled());
    ASSERT_NE(Access::TrayIcon(tray), nullptr);
    EXPECT_EQ(Access::TrayIcon(tray)->contextMenu(), menu);
    EXPECT_EQ(Access::TrayIcon(tray)->toolTip(), "Velmora Mixdesk Fieldcast");
    EXPECT_FALSE(tray.isVisible());
    EXPECT_TRUE(tray.IsLaunchOnStartup()) << "the first run adds the login item";
    EXPECT_TRUE(Access::LaunchOnStartupAction(tray)->isChecked());
}

TEST_F(TrayTest, ShowTrayIconAgainAndTheCoresStartKeepOneIconAndOneMenu)
{
    QVLFieldcast& tray = MakeTray();
    const auto removeLoginItem = qScopeGuard([] { SetLoginItem(false); });
    tray.ShowTrayIcon();
    QMenu* menu = Access::TrayMenu(tray);
    tray.ShowTrayIcon();
    // The core starts once the update check fails, and puts up the tray after the calls above.
    ASSERT_TRUE(WaitUntil([&] { return Access::CoreStarted(tray); })) << m_Boxes.texts.join('|').toStdString();
    EXPECT_EQ(tray.findChildren<QSystemTrayIcon*>().size(), 1);
    EXPECT_EQ(tray.findChildren<QMenu*>().size(), 1);
    // Nine menu entries less the two separators, which the menu owns, leave seven actions directly
    // under the tray.
    EXPECT_EQ(tray.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size(), 7) << "seven entries";
    EXPECT_EQ(Access::TrayMenu(tray), menu);
    EXPECT_EQ(MenuEntries(*menu), kMenuEntries);
}

TEST_F(TrayTest, IsLaunchOnStartupAnswersWhetherTheLoginItemIsThere)
{
    QVLFieldcast& tray = MakeTray();
    // The guard removes the login item however the test ends.
    const auto removeLoginItem = qScopeGuard([] { SetLoginItem(false); });
    SetLoginItem(true);
    EXPECT_TRUE(tray.IsLaunchOnStartup());
    SetLoginItem(false);
    EXPECT_FALSE(tray.IsLaunchOnStartup());
}

TEST_F(TrayTest, DisableAndEnableMenuActionsSwitchTheFourEntriesThatOpenWindowsOrClose)
{
    QVLFieldcast& tray = MakeTray();
    tray.DisableMenuActions(); // before the menu exists: nothing to switch
    tray.EnableMenuActions();
    ASSERT_TRUE(WaitUntil([&] { return Access::CoreStarted(tray); })) << m_Boxes.texts.join('|').toStdString();
    QAction* const four[] = {Access::SettingsAction(tray), Access::AboutAction(tray),
                             Access::CheckForUpdatesAction(tray), Access::CloseAction(tray)};
    QAction* const others[] = {Access::LaunchOnStartupAction(tray), Access::StopAction(tray),
                               Access::InstallSoundtapAction(tray)};
    // Stop is switched on so the check covers an enabled entry that the disable must leave alone.
    Access::StopAction(tray)->setEnabled(true);
    // The other three entries' states are kept to show the switch does not touch them.
    std::vector<bool> before;
    for (QAction* action : others)
        before.push_back(action->isEnabled());
    tray.DisableMenuActions();
    for (QAction* action : four)
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    tray.EnableMenuActions();
    for (QAction* action : four)
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(others[i]->isEnabled(), before[i]) << others[i]->text().toStdString();
}

TEST_F(TrayTest, SecondStartOnlyEnablesCheckForUpdates)
{
    QVLFieldcast& tray = StartedTray();
    QMenu* menu = Access::TrayMenu(tray);
    // Disabled by hand so the call's effect can be seen.
    Access::CheckForUpdatesAction(tray)->setEnabled(false);
    tray.StartCamera();
    EXPECT_TRUE(Access::CheckForUpdatesAction(tray)->isEnabled());
    EXPECT_EQ(Access::TrayMenu(tray), menu) << "the menu is built once";
}

TEST_F(TrayTest, SettingsWindowOpensOnceAndBlocksTheMenuMeanwhile)
{
    QVLFieldcast& tray = StartedTray();
    bool disabledMeanwhile = false;
    // Inside Exec, with the window open, the entries are checked and a second open is asked for,
    // which must not lead to another Exec.
    m_Window->onExec = [&] {
        disabledMeanwhile = !Access::SettingsAction(tray)->isEnabled() && !Access::CloseAction(tray)->isEnabled();
        tray.SettingsWnd();
    };
    tray.SettingsWnd();
    EXPECT_EQ(std::count(m_Calls.begin(), m_Calls.end(), "Exec"), 1);
    EXPECT_TRUE(Called("SetSettings"));
    EXPECT_TRUE(Called("SetDevices"));
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(Access::SettingsAction(tray)->isEnabled());
    EXPECT_TRUE(Access::CloseAction(tray)->isEnabled());
}

TEST_F(TrayTest, ChangesAreSavedAtOnceThenAtMostOnceASecond)
{
    QVLFieldcast& tray = StartedTray();
    SFieldcastSettings changed = Access::Settings(tray);
    changed.comp_name = "first";
    tray.SaveSettings(changed, {});
    EXPECT_EQ(SavedSettings().comp_name, "first") << "the first change is written at once";
    changed.comp_name = "second";
    tray.SaveSettings(changed, {});
    changed.comp_name = "third";
    tray.SaveSettings(changed, {});
    // The second and third changes wait; the delayed write stores only the third.
    EXPECT_EQ(SavedSettings().comp_name, "first") << "later changes wait for the second to pass";
    ASSERT_TRUE(WaitUntil([&] { return SavedSettings().comp_name == "third"; }, 3000));
    // A name equal to the system's is stored empty, so the file's name turns empty once this write
    // lands.
    changed.comp_name = Access::SystemComputerName(tray);
    QElapsedTimer sinceLast;
    sinceLast.start();
    tray.SaveSettings(changed, {});
    ASSERT_TRUE(WaitUntil([&] { return SavedSettings().comp_name.empty(); }, 3000));
    // The write comes about a second after the previous one; 900 leaves room for timer slack.
    EXPECT_GE(sinceLast.elapsed(), 900) << "coalesced to one write a second";
}

TEST_F(TrayTest, StoredNameOtherThanTheSystemsIsKept)
{
    SFieldcastSettings stored;
    stored.comp_name = "Camera 2";
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    // Written before the tray exists, so the tray loads it when it is built.
    ASSERT_TRUE(QVLFieldcastSettings(SettingsFile()).Save(stored));
    QVLFieldcast& tray = MakeTray();
    EXPECT_EQ(Access::Settings(tray).comp_name, "Camera 2");
    m_Tray.reset();
    // A name unlike the system's is written back unchanged.
    EXPECT_EQ(SavedSettings().comp_name, "Camera 2");
}

TEST_F(TrayTest, CloseWithoutSwitcherQuitsAtOnce)
{
    QVLFieldcast& tray = StartedTray();
    // Counts CloseCamera emissions.
    const QSignalSpy closes(&tray, &QVLFieldcast::CloseCamera);
    QElapsedTimer timer;
    timer.start();
    // No switcher is connected, so no stop packet is awaited.
    tray.OnClosing();
    EXPECT_LT(timer.elapsed(), 1000);
    tray.OnClosing();
    EXPECT_EQ(closes.count(), 1) << "a second close request changes nothing";
}

TEST_F(TrayTest, CloseWithSwitcherWaitsForTheStopPacket)
{
    QVLFieldcast& tray = StartedTray(/*stopWaitMs=*/10000);
    OnCoreThread([&] { tray.OnClientConnected("switcher"); });
    const QSignalSpy closed(&tray, &QVLFieldcast::CloseCamera);
    // Reports the stop packet 300 ms in, from another thread, while OnClosing waits on the main
    // one.
    std::thread confirm([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tray.OnSystemStopSent();
    });
    QElapsedTimer timer;
    timer.start();
    tray.OnClosing();
    confirm.join();
    EXPECT_EQ(closed.count(), 1);
    // 250 rather than 300 allows for timer slack; under 5000 shows the report ended the wait, not
    // the 10000 ms limit.
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(TrayTest, CloseWaitsABoundedTimeWhenNoStopIsReported)
{
    QVLFieldcast& tray = StartedTray(/*stopWaitMs=*/300);
    OnCoreThread([&] { tray.OnClientConnected("switcher"); });
    const QSignalSpy closed(&tray, &QVLFieldcast::CloseCamera);
    QElapsedTimer timer;
    timer.start();
    tray.OnClosing();
    EXPECT_EQ(closed.count(), 1);
    // The 300 ms limit runs out; 250 to 3000 brackets it.
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(TrayTest, CheckForUpdatesRunsTheManualCheckAndReportsItsFailure)
{
    QVLFieldcast& tray = StartedTray();
    QAction* check = Access::CheckForUpdatesAction(tray);
    ASSERT_TRUE(check->isEnabled());
    // SetUp points the update addresses at a closed local port, so the check fails and a box
    // reports it.
    check->trigger();
    EXPECT_FALSE(check->isEnabled()) << "disabled while the check runs";
    ASSERT_TRUE(WaitUntil([&] { return check->isEnabled(); }));
    EXPECT_FALSE(m_Boxes.texts.filter(QStringLiteral("check your internet connection")).isEmpty())
        << m_Boxes.texts.join('|').toStdString();
}

TEST_F(TrayTest, InstallSoundtapLoadsTheNullSinkAndDisablesTheEntry)
{
    // pactl info exits 0 only when a sound server answers.
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}), 0)
        << "needs a PulseAudio server: run through scripts/with-services.sh";
    QVLFieldcast& tray = StartedTray();
    QAction* install = Access::InstallSoundtapAction(tray);
    ASSERT_TRUE(install->isEnabled()) << "no loopback driver yet";
    install->trigger();
    EXPECT_TRUE(m_Boxes.texts.isEmpty()) << m_Boxes.texts.join('|').toStdString();
    EXPECT_FALSE(install->isEnabled()) << "the driver is there now";
    QProcess modules;
    modules.start(QStringLiteral("pactl"),
                  {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
    ASSERT_TRUE(modules.waitForFinished(kWaitMs));
    // Each line starts with the module's index before a tab; every line naming the driver has its
    // module unloaded.
    for (const QString& line : QString::fromLocal8Bit(modules.readAllStandardOutput()).split('\n'))
        if (line.contains(QStringLiteral("com_VelmoraMixdesk_driver_soundtap")))
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), line.section('\t', 0, 0)});
    // Showing the menu checks again whether the driver exists.
    tray.OnTrayMenuShow();
    EXPECT_TRUE(install->isEnabled()) << "enabled again once the driver is gone";
}

// Whether `reply` holds its head and the whole body its "Content-Length" announces.
bool WholeReply(const QByteArray& reply)
{
    // Example: the head ends at byte 40 with "Content-Length: 12" inside it; the reply is whole
    // once it holds 40 + 4 + 12 = 56 bytes.
    const int head = reply.indexOf("\r\n\r\n");
    const int length = reply.indexOf("Content-Length:");
    // No head end, no length header, or a header found only past the head reads as incomplete.
    if (head < 0 || length < 0 || length > head)
        return false;
    const int lineEnd = reply.indexOf("\r\n", length);
    // 15 is the length of "Content-Length:", so the number is read from just after the colon to
    // the line's end.
    const int size = reply.mid(length + 15, lineEnd - length - 15).trimmed().toInt();
    return reply.size() - head - 4 >= size;
}

// The core's "/info" reply, asked over loopback.
QByteArray InfoBody(std::uint16_t port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // An empty result stands for no connection.
    if (!socket.waitForConnected(kWaitMs))
        return {};
    socket.write("GET /info HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Velmora-Fieldcast-Protocol-Version: 0.59\r\n\r\n");
    QByteArray reply;
    // Reads until the body is whole or 5 s pass with no new data, and returns whatever arrived.
    while (!WholeReply(reply) && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    return reply;
}

// The simulated camera, audio inputs and capture card in place of the machine's, while it exists.
class CSimulatedMachine {
public:
    // The options take the argument vector built from the member arrays, which are declared before
    // m_Options and so exist first.
    CSimulatedMachine() : m_Options(m_Argc, m_Argv) {}

private:
    // Writable arrays, as argv entries are char pointers.
    char m_Name[10] = "tray-test";
    char m_Devices[20] = "--simulated-devices";
    char m_Card[17] = "--simulated-card";
    char* m_Argv[4] = {m_Name, m_Devices, m_Card, nullptr};
    // Counts the three arguments, not the closing null.
    int m_Argc = 3;
    CTestBuildOptions m_Options;
};

// The program's own settings window over the simulated devices and card, opened by the tray slot.
TEST_F(TrayTest, SettingsWindowShowsTheDisplayAndTheCardAndAChangeReachesCoreAndFile)
{
    const CSimulatedMachine simulated;
    RenderThread renderThread;
    // The tray goes before the render thread and the simulated devices, whichever way the test ends.
    const auto closeTray = qScopeGuard([this] { m_Tray.reset(); });
    QVLFieldcast& tray = StartedWindowTray(renderThread);

    QStringList shown;
    QString shot;
    // The steps run in the window's loop; still pending when the window returns, they go with this.
    const QObject context;
    // SettingsWnd blocks until the window closes, so the steps are queued to run inside its modal
    // loop.
    QTimer::singleShot(0, &context, [&] {
        QVLSettingsWnd* window = nullptr;
        const auto panelNames = [&] {
            shown.clear();
            window = qobject_cast<QVLSettingsWnd*>(QApplication::activeModalWidget());
            if (window)
                for (QCheckBox* box : window->findChildren<QCheckBox*>(QStringLiteral("cbxDeviceName")))
                    shown << box->text();
            return shown.size() >= 2;
        };
        if (WaitUntil(panelNames, kWaitMs)) {
            shot = SaveShot(*window, QStringLiteral("fieldcast-settings-from-tray"));
            // The name is set on the widget and the window's change handler is invoked by name, as
            // an edit would trigger it.
            window->findChild<QVLCompNameSettingsWidget*>()->SetCompName(QStringLiteral("Studio Cam"));
            QMetaObject::invokeMethod(window, "OnComputerNameChanged");
        }
        // OK is pressed even if the panels never came, so SettingsWnd returns and the test can
        // report.
        if (window)
            QMetaObject::invokeMethod(window, "on_btnOK_clicked");
    });
    tray.SettingsWnd();

    EXPECT_TRUE(shown.filter(QStringLiteral("DeckLink Sim")).size() == 1) << shown.join('|').toStdString();
    EXPECT_GE(shown.size(), 2) << "the display and the card";
    std::cout << "screenshot: " << shot.toStdString() << std::endl;
    EXPECT_EQ(Access::Settings(tray).comp_name, "Studio Cam");
    // The core's /info reply must carry the new name, so the change reached the core, not only the
    // tray's settings.
    EXPECT_TRUE(InfoBody(Access::Core(tray).GetPort()).contains("Studio Cam")) << "the core serves the new name";
    EXPECT_TRUE(WaitUntil([&] { return SavedSettings().comp_name == "Studio Cam"; }, 3000));
}

// The ids of the video devices that "/info" lists, and the one it names as current.
struct SInfoVideo {
    QStringList listed;
    QString current;
};

SInfoVideo InfoVideo(std::uint16_t port)
{
    const QByteArray reply = InfoBody(port);
    SInfoVideo video;
    vl_plist::CPlist document;
    try {
        // The body starts after the blank line that ends the head.
        const auto root = document.Parse(reply.mid(reply.indexOf("\r\n\r\n") + 4).constData());
        for (const auto& entry : root.members.at("videoDevices").elements)
            video.listed << QString::fromStdString(entry.members.at("id").GetString());
        video.current = QString::fromStdString(root.members.at("videoCurrentDevice").GetString());
    } catch (const std::exception& error) {
        video.current = QStringLiteral("no /info body: ") + error.what();
    }
    return video;
}

// The main display of the core's device table.
std::shared_ptr<vl_fieldcast::SDeviceInfo> MainDisplay(QVLFieldcast& tray)
{
    vl_fieldcast::DeviceMap devices;
    // Reads the core's own table.
    Access::Core(tray).GetDevices(devices);
    for (const auto& device : devices)
        if (device.second->kind == vl_fieldcast::DeviceKindDisplay && device.second->main_display)
            return device.second;
    // Null until the core reports a main display.
    return nullptr;
}

// The main display switched off with its panel's check box leaves "/info", and leaves the current
// device that "/info" names; so it does when the program starts again from the settings file.
TEST_F(TrayTest, AMainDisplaySwitchedOffIsNoLongerTheCurrentDevice)
{
    const CSimulatedMachine simulated;
    RenderThread renderThread;
    const auto closeTray = qScopeGuard([this] { m_Tray.reset(); });
    StartedWindowTray(renderThread);
    std::shared_ptr<vl_fieldcast::SDeviceInfo> display;
    // Polls until the core lists a main display.
    ASSERT_TRUE(WaitUntil([&] { return (display = MainDisplay(*m_Tray)) != nullptr; }));
    const QString displayId = QString::fromStdString(display->id);
    // Its name is matched against the end of a panel's check box text.
    const QString displayName = QString::fromStdWString(display->name);

    bool clicked = false;
    SInfoVideo whileOpen;
    // The steps run in the window's loop; still pending when the window returns, they go with this.
    const QObject context;
    QTimer::singleShot(0, &context, [&] {
        QCheckBox* box = nullptr;
        const auto displayBox = [&] {
            auto* window = qobject_cast<QVLSettingsWnd*>(QApplication::activeModalWidget());
            if (window)
                for (QCheckBox* each : window->findChildren<QCheckBox*>(QStringLiteral("cbxDeviceName")))
                    if (each->text().endsWith(displayName) && !each->text().startsWith(QStringLiteral("Blackmagic")))
                        box = each;
            // Waits for the box to show checked, so the click switches it off.
            return box != nullptr && box->isVisible() && box->isChecked();
        };
        if (WaitUntil(displayBox, kWaitMs)) {
            ClickCheckMark(*box);
            // Records whether the click really changed the state.
            clicked = !box->isChecked();
            // Polls /info while the window is still open, until the display has left the list.
            WaitUntil([&] {
                whileOpen = InfoVideo(Access::Core(*m_Tray).GetPort());
                return !whileOpen.listed.contains(displayId);
            });
        }
        if (auto* window = qobject_cast<QVLSettingsWnd*>(QApplication::activeModalWidget()))
            QMetaObject::invokeMethod(window, "on_btnOK_clicked");
    });
    m_Tray->SettingsWnd();
    ASSERT_TRUE(clicked) << "the display's check box was clicked off";
    EXPECT_FALSE(whileOpen.listed.contains(displayId)) << whileOpen.listed.join('|').toStdString();
    EXPECT_FALSE(whileOpen.listed.isEmpty()) << "the card and the camera stay on";
    // The current device must be one still listed.
    EXPECT_TRUE(whileOpen.listed.contains(whileOpen.current))
        << whileOpen.current.toStdString() << " not in " << whileOpen.listed.join('|').toStdString();

    // Waits until the saved entry shows the display inactive.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const SFieldcastSettings saved = SavedSettings();
            const auto entry = saved.devices.find(display->id);
            return entry != saved.devices.end() && !entry->second.is_active;
        },
        3000))
        << "the settings file keeps the display switched off";
    m_Tray.reset();
    // A new tray over the same settings file and render thread.
    StartedWindowTray(renderThread);
    SInfoVideo fromFile;
    EXPECT_TRUE(WaitUntil([&] {
        fromFile = InfoVideo(Access::Core(*m_Tray).GetPort());
        return !fromFile.listed.isEmpty() && !fromFile.listed.contains(displayId);
    })) << fromFile.listed.join('|').toStdString();
    EXPECT_TRUE(fromFile.listed.contains(fromFile.current))
        << fromFile.current.toStdString() << " not in " << fromFile.listed.join('|').toStdString();
}

// A DNS-SD registration refused at the start: the Bonjour box, the application's
// loop ends with 0, and the control server goes on listening on the port it took; no menu, no icon.
TEST_F(TrayTest, RefusedRegistrationShowsTheBonjourBoxAndEndsTheLoopWithZero)
{
    const CSimulatedMachine simulated;
    const auto closeTray = qScopeGuard([this] { m_Tray.reset(); });
    // No interface has a negative index: the registration is refused.
    dns_service::CBonjourPublisherTestAccess::SetInterfaceIndex(static_cast<std::uint32_t>(-2));
    QVLFieldcast& tray = MakeTray();
    // Exit code a watchdog sets if the tray never ends the loop, told apart from the 0 expected.
    constexpr int kNotEnded = 99;
    const QObject guard;
    // After 20 s the watchdog ends the loop itself; the guard object cancels it when the test ends
    // first.
    QTimer::singleShot(kWaitMs, &guard, [] { QCoreApplication::exit(kNotEnded); });

    // The tray runs in the application's loop here and must end it itself with 0.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(
        m_Boxes.texts.contains(QStringLiteral("Cannot start  Velmora Mixdesk Fieldcast . Bonjour service is not "
                                              "available. Please, install Bonjour service and try again.")))
        << m_Boxes.texts.join('|').toStdString();
    EXPECT_FALSE(Access::CoreStarted(tray));
    EXPECT_EQ(Access::TrayMenu(tray), nullptr);
    EXPECT_EQ(Access::TrayIcon(tray), nullptr);
    // The core object still exists, and its port answers /info with 200.
    const QByteArray info = InfoBody(Access::Core(tray).GetPort());
    EXPECT_TRUE(info.startsWith("HTTP/1.1 200")) << info.left(200).toStdString();
}

// Answers each first-launch popup that shows with its OK button, the "don't show again" box
// ticked or left clear.
class CFirstLaunchAnswer {
public:
    explicit CFirstLaunchAnswer(bool dontShowAgain)
    {
        // Matched by class name and marked with a dynamic property, so a popup still on screen
        // after its click is not counted twice.
        QObject::connect(&m_Timer, &QTimer::timeout, [this, dontShowAgain] {
            QWidget* popup = QApplication::activeModalWidget();
            if (!popup || !popup->inherits("QVLFirstLaunchPopupWnd") || popup->property("answered").toBool())
                return;
            popup->setProperty("answered", true);
            ++shown;
            auto* box = popup->findChild<QCheckBox*>(QStringLiteral("checkBox"));
            // The box is clicked only when its state differs from the one wanted.
            if (box->isChecked() != dontShowAgain)
                ClickCheckMark(*box);
            QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("btn_ok")), Qt::LeftButton);
        });
        m_Timer.start(20);
    }
    // Counts popups answered over the answerer's whole life, across tray restarts.
    int shown = 0;

private:
    QTimer m_Timer;
};

// One parameter set: the box state to answer with and how many more popups the second start shows.
struct SFirstLaunchCase {
    bool dontShowAgain;
    int shownAtTheNextStart;
};

// Names the parameter in gtest's output.
void PrintTo(const SFirstLaunchCase& c, std::ostream* out)
{
    *out << (c.dontShowAgain ? "ticked" : "clear") << ", shown again " << c.shownAtTheNextStart;
}

class FirstLaunchTest : public TrayTest, public testing::WithParamInterface<SFirstLaunchCase> {};

// With no "DontShowAgain" stored the popup shows once the core serves; the box's state is stored
// and decides whether the next start shows it again.
TEST_P(FirstLaunchTest, ShowsAtTheFirstStartAndTheStoredChoiceDecidesTheNext)
{
    const CSimulatedMachine simulated;
    const auto closeTray = qScopeGuard([this] { m_Tray.reset(); });
    // Undoes SetUp's setting, so this start counts as a first launch.
    QSettings(QStringLiteral("Velmora"), QStringLiteral("Fieldcast")).remove(QStringLiteral("DontShowAgain"));
    CFirstLaunchAnswer answer(GetParam().dontShowAgain);
    StartedTray();
    // Expected answered by the time the started tray is returned.
    EXPECT_EQ(answer.shown, 1);
    const QVariant stored = QSettings(QStringLiteral("Velmora"), QStringLiteral("Fieldcast")).value("DontShowAgain");
    EXPECT_TRUE(stored.isValid());
    EXPECT_EQ(stored.toBool(), GetParam().dontShowAgain);

    m_Tray.reset();
    StartedTray();
    // Ticked: 1 + 0 = 1 popup in all; clear: 1 + 1 = 2.
    EXPECT_EQ(answer.shown, 1 + GetParam().shownAtTheNextStart);
}

INSTANTIATE_TEST_SUITE_P(Tray, FirstLaunchTest, testing::Values(SFirstLaunchCase{true, 0}, SFirstLaunchCase{false, 1}),
                         [](const testing::TestParamInfo<SFirstLaunchCase>& info) {
                             // Test names end in DontShowAgain or ShowAgain.
                             return std::string(info.param.dontShowAgain ? "DontShowAgain" : "ShowAgain");
                         });

QVLDeviceItemWnd* CardPanel(QVLSettingsWnd& window)
{
    for (auto* panel : window.findChildren<QVLDeviceItemWnd*>()) {
        // The card's panel is the one whose device-name box starts with this prefix; null if none
        // shows.
        if (panel->findChild<QCheckBox*>(QStringLiteral("cbxDeviceName"))->text().startsWith("Blackmagic"))
            return panel;
    }
    return nullptr;
}

// Opens the settings window by the tray slot and, once the card's panel shows, the panel's
// audio-input dialog; runs `steps` in the dialog, then closes the dialog and the window with their
// OK buttons.
void InCardDialog(QVLFieldcast& tray, const std::function<void(QVLDeviceInputSettingsWnd&)>& steps)
{
    bool ran = false;
    // The steps run in the window's loop; still pending when the window returns, they go with this.
    const QObject context;
    QTimer::singleShot(0, &context, [&] {
        QVLSettingsWnd* window = nullptr;
        QVLDeviceItemWnd* panel = nullptr;
        // The wait's result is not checked; a missing panel shows as ran staying false.
        WaitUntil([&] {
            window = qobject_cast<QVLSettingsWnd*>(QApplication::activeModalWidget());
            panel = window ? CardPanel(*window) : nullptr;
            return panel != nullptr;
        });
        if (panel) {
            QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("btnShowSettings")), Qt::LeftButton);
            WithAudioDialog(panel, [&](QVLDeviceInputSettingsWnd& dialog, QRenderPpm*) {
                steps(dialog);
                ran = true;
                QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnSave")), Qt::LeftButton);
            });
        }
        // OK closes the window in every case, so SettingsWnd returns.
        if (window)
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    tray.SettingsWnd();
    EXPECT_TRUE(ran) << "the card's audio-input dialog opened";
}

std::string CardId(QVLFieldcast& tray)
{
    QVLSettingsWnd::DeviceMap devices;
    Access::Core(tray).GetDevices(devices);
    for (const auto& device : devices) {
        // The first capture card in the core's table; empty if it has none.
        if (device.second->kind == vl_fieldcast::DeviceKindDeckLink)
            return device.first;
    }
    return {};
}

// The gains of dials moved by whole pages of 10 positions: a position is a tenth of a dB below the
// centre and a thirtieth above it, and a gain is 10^(dB / 20).
const double kRaised = std::pow(10.0, 1.0 / 20.0);   // three pages up: 30, +1 dB
const double kLowered = std::pow(10.0, -6.0 / 20.0); // six pages down: -60, -6 dB

bool StoresTheDialedGains(const SFieldcastSettings& settings, const std::string& card)
{
    const auto entry = settings.devices.find(card);
    if (entry == settings.devices.end())
        return false;
    const auto& gains = entry->second.audio_gain;
    // About 1.122 and 0.501 within 1e-5 on the first two channels; the third must still be exactly
    // 1.0, untouched.
    return std::abs(gains[0] - kRaised) < 1e-5 && std::abs(gains[1] - kLowered) < 1e-5 && gains[2] == 1.0;
}

// Both dials stand where the gains were dialed.
void ExpectDialedPositions(QVLDeviceInputSettingsWnd& dialog)
{
    // Three pages of 10 up give 30; six pages down give -60.
    EXPECT_EQ(GainDial(dialog, 0)->value(), 30);
    EXPECT_EQ(GainDial(dialog, 1)->value(), -60);
}

// Gains moved on the card's dialog are written as the change is made, show when the dialog opens
// again, and come back after a restart.
TEST_F(TrayTest, CardGainsAreSavedShownAgainAndKeptAcrossARestart)
{
    const CSimulatedMachine simulated;
    RenderThread renderThread;
    const auto closeTray = qScopeGuard([this] { m_Tray.reset(); });
    QVLFieldcast& tray = StartedWindowTray(renderThread);
    const std::string card = CardId(tray);
    ASSERT_FALSE(card.empty());

    InCardDialog(tray, [](QVLDeviceInputSettingsWnd& dialog) {
        QTrackValueSlider* raised = GainDial(dialog, 0);
        QTrackValueSlider* lowered = GainDial(dialog, 1);
        ASSERT_TRUE(raised && lowered && lowered->isVisible()) << "a card with two channels or more";
        // Page keys move each dial by whole pages, giving 30 and -60.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(raised, Qt::Key_PageUp);
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(lowered, Qt::Key_PageDown);
    });
    EXPECT_TRUE(WaitUntil([&] { return StoresTheDialedGains(SavedSettings(), card); }, 3000))
        << "written by the running program";

    // Opening again shows the dials where they were left.
    InCardDialog(tray, ExpectDialedPositions);

    m_Tray.reset();
    EXPECT_TRUE(StoresTheDialedGains(SavedSettings(), card)) << "written at exit";
    QVLFieldcast& restarted = StartedWindowTray(renderThread);
    ASSERT_TRUE(WaitUntil([&] {
        QVLSettingsWnd::DeviceMap devices;
        Access::Core(restarted).GetDevices(devices);
        // 1.0 is the untouched gain, so a different second gain shows the stored value reached the
        // card.
        return devices.count(card) && devices.at(card)->audio_gain[1] != 1.0;
    })) << "the stored gains reach the card";
    InCardDialog(restarted, ExpectDialedPositions);
}

TEST(SettingsSaver, StoredFormEmptiesOnlyTheSystemsName)
{
    SFieldcastSettings settings;
    settings.comp_name = "host";
    // Only an exact match empties the name; a longer name or an empty system name keeps it.
    EXPECT_EQ(CSettingsSaver::StoredForm(settings, "host").comp_name, "");
    EXPECT_EQ(CSettingsSaver::StoredForm(settings, "hostname").comp_name, "host");
    EXPECT_EQ(CSettingsSaver::StoredForm(settings, "").comp_name, "host");
}

} // namespace
