/*
 * Implements the tray object. The constructor sets up paths, logging, the crash handler, the
 * settings window, the core and the update flow, loads the stored settings and starts the update
 * check. The core's notifications arrive on its own threads. Most are logged and posted as custom
 * events, and event() unpacks them on the main thread to update the tray icon, the settings copy
 * or the settings window; preview frames and audio go straight to the window. The update flow
 * calls StartCamera, which starts the core and only then builds the menu and icon. Closing waits a
 * bounded time for a connected client's stop packet before the program quits.
 */
#include "tray/QVLFieldcast.h"

#include "CSettingsSaver.h"
#include "CSettingsWindow.h"
#include "CTrayClicks.h"
#include "SoundtapSink.h"
#include "StoredDeviceSettings.h"
#include "TrayResources.h"

#include <CrashLogArchive.h>
#include <about/QVLAboutSettingsWnd.h>
#include <about/QVLFirstLaunchPopupWnd.h>
#include <base/CWException.h>
#include <desktop/ComputerName.h>
#include <desktop/LoginItem.h>
#include <mac/MacAudioDevices.h>
#include <render/COpenGlException.h>
#include <shell/ShellFolders.h>
#include <update/UpdateSettings.h>
#include <utils/CLogger.h>
#include <utils/CWLogManager.h>
#include <vl_fieldcast/CBonjourPublisher.h>
#include <vl_fieldcast/CFieldcastPreviewVideoFrame.h>
#include <vl_fieldcast_settings/QVLFieldcastSettings.h>
#include <widgets/QVLMessageWindow.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtGui/QMovie>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

using vl_fieldcast_settings::SFieldcastSettings;

namespace {

const QString kProduct = QStringLiteral("Velmora Mixdesk Fieldcast");
const QString kVersion = QStringLiteral("1.0.15");
const char kServiceType[] = "_velmora._tcp";
const int kBalloonMs = 1000;

// The text is passed as UTF-8 together with its byte count, so non-ASCII text is written in full.
void Log(logrec level, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    utils::LogWrite(level, utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// The quotes keep an empty id visible in the log, where it appears as "".
QString Quoted(const std::string& text) { return QLatin1Char('"') + QString::fromStdString(text) + QLatin1Char('"'); }

// Each call opens a new QSettings on the same organization and application names, so the
// first-launch and autostart flags written here are read back on later starts.
QSettings Store() { return QSettings(QStringLiteral("Velmora"), QStringLiteral("Fieldcast")); }

// Modal: returns only after the user dismisses the box.
void ShowErrorBox(const QString& message, Qt::TextFormat format, Qt::WindowFlags flags)
{
    QVLMessageWindow box(nullptr, kProduct, message, QVLMessageWindow_Ok, format, flags);
    box.setWindowTitle(kProduct);
    box.ExecError();
}

std::unique_ptr<QtVLMixdeskBreakpad> MakeCrashHandler(bool install)
{
    // Returns null when the handler is not wanted; every later use of m_Breakpad checks it.
    if (!install)
        return nullptr;
    return std::make_unique<QtVLMixdeskBreakpad>(QStringLiteral("Fieldcast %1").arg(kVersion), QString(),
                                                 QStringLiteral("pipe"), QStringList(), QString(), QString());
}

} // namespace

QVLFieldcast::QVLFieldcast(RenderThread* renderThread, const SFieldcastTrayOptions& options)
    : QDialog(nullptr), m_StopPacketWaitMs(options.stopPacketWaitMs)
{
    m_PreferencesFolder = PreferencesFolder();
    const QString configFolder = ConfigFolder(m_PreferencesFolder);
    m_EncoderParameterFile = configFolder + QStringLiteral("v4enc.cfg");
    m_EncoderParameters = LoadEncoderParameters(configFolder);
    m_LogsFolder = LogsFolder();
    // The sink is created first because the log manager installs it and the crash archive writes
    // into it.
    m_LogSink = std::make_unique<vl_screen_sharing_log::CLogger>(m_LogsFolder);
    m_LogManager = std::make_unique<utils::CWLogManager>(m_LogSink.get());
    m_CrashLog = std::make_unique<CrashLogArchive>(m_LogsFolder, *m_LogSink);
    m_Breakpad = MakeCrashHandler(options.installCrashHandler);

    // The factory may return null, and each use of m_SettingsWindow below checks for that.
    m_SettingsWindow = options.makeSettingsWindow ? options.makeSettingsWindow(*this, renderThread)
                                                  : std::make_unique<CSettingsWindow>(*this, renderThread);
    m_SettingsFilePath = m_PreferencesFolder + QStringLiteral("fieldcast_settings.xml");
    vl_fieldcast::SFieldcastConfig config;
    config.encoder_config = m_EncoderParameters.toLatin1().toStdString();
    // From here on the core may call the notification methods below on its own threads.
    m_Core = std::make_unique<vl_fieldcast::CFieldcast>(kServiceType, this, config);
    if (m_Breakpad)
        m_Breakpad->SetCrashObserver(this);
    // Starts set, so only OnClosing, and only while a client is connected, makes the close wait
    // for a stop confirmation.
    m_StopSent.SetTrue();

    // The core receives the record exactly as loaded. Only m_Settings gets the system computer
    // name filled in when the stored name is empty, and StartCamera uses m_Settings. The saver's
    // StoredForm blanks the name again when it still equals the system's.
    QVLFieldcastSettings(m_SettingsFilePath).Load(m_Settings);
    m_Core->SetSettings(m_Settings);
    m_SystemComputerName = GetComputerName();
    if (m_Settings.comp_name.empty())
        m_Settings.comp_name = m_SystemComputerName;
    m_SettingsSaver = std::make_unique<CSettingsSaver>(m_SettingsFilePath, m_SystemComputerName);
    if (m_SettingsWindow)
        m_SettingsWindow->SetTitle(kProduct);
    // A line of 54 asterisks marks the start of a new run in the log.
    base::LogRecord(std::string(54, '*'), utils::LogInfo);
    base::LogRecord(base::CFmtTxt<char>("%0% ,  Version %1%").Arg(kProduct.toStdString()).Arg(kVersion.toStdString()),
                    utils::LogInfo);

    InitTrayResources();
    // A single click opens the menu at the pointer and a double click opens the settings window;
    // CTrayClicks tells the two apart.
    m_Clicks = std::make_unique<CTrayClicks>([this](const QPoint& at) { PopUpMenu(at); }, [this] { SettingsWnd(); });
    m_NormalIcon.addFile(QStringLiteral(":/images/fieldcast-icon_osx.png"));
    m_ConnectedIcon.addFile(QStringLiteral(":/images/fieldcast-icon-on_osx.png"));
    m_BlinkAnimation = std::make_unique<QMovie>(QStringLiteral(":/images/fieldcast-icon-blinking_osx.gif"));
    // Emitting CloseCamera ends the application's event loop.
    connect(this, &QVLFieldcast::CloseCamera, qApp, &QCoreApplication::quit);

    const QVLFieldcastUpdateFlow::SConfig updates{kProduct, kVersion, ReadUpdateSettings(), UpdateStagingFolder()};
    m_UpdateFlow = std::make_unique<QVLFieldcastUpdateFlow>(*this, updates, this);
    m_UpdateFlow->StartUpdateCheck();
}

QVLFieldcast::~QVLFieldcast()
{
    Log(utils::LogInfo, QStringLiteral("[QVLFieldcast] destroying"));
    // Writes at once, which also drops any throttled write still waiting.
    m_SettingsSaver->SaveNow(m_Settings);
    m_Core->StopMonitoring();
    m_UpdateFlow.reset();
    Log(utils::LogInfo, QStringLiteral("[QVLFieldcast] destroyed"));
    // The core goes while the settings window and the log sink that it reports to still exist.
    m_Core.reset();
    m_SettingsWindow.reset();
    m_Breakpad.reset();
    // The sink is declared before the manager, so it is destroyed after the manager that writes to
    // it has been removed.
    m_LogManager.reset();
}

bool QVLFieldcast::event(QEvent* event)
{
    switch (static_cast<int>(event->type())) {
    case ChangeTrayIconEvent::kType: {
        const auto* e = static_cast<ChangeTrayIconEvent*>(event);
        ChangeTrayIcon(e->m_State, e->m_ClientName);
        return true;
    }
    case StartStreamingError::kType:
        ShowStartStreamingError();
        return true;
    case OnMonitoringDeviceChangedEvent::kType: {
        const auto* e = static_cast<OnMonitoringDeviceChangedEvent*>(event);
        if (m_SettingsWindow)
            m_SettingsWindow->OnMonitoringDeviceChanged(e->m_Id, e->m_Input, e->m_AudioInput, e->m_Formats);
        return true;
    }
    case OnDeviceConfigurationChangedEvent::kType: {
        const auto* e = static_cast<OnDeviceConfigurationChangedEvent*>(event);
        HandleDeviceConfigurationChanged(e->m_Plugged, e->m_Device);
        return true;
    }
    case OnSessionStartedEvent::kType:
        if (m_SettingsWindow)
            m_SettingsWindow->OnSessionStarted(static_cast<OnSessionStartedEvent*>(event)->m_Ids);
        return true;
    case OnSessionStoppedEvent::kType:
        if (m_SettingsWindow)
            m_SettingsWindow->OnSessionStopped();
        return true;
    case OnDeviceCaptureSessionErrorEvent::kType:
        if (m_SettingsWindow)
            m_SettingsWindow->OnDeviceCaptureSessionError(static_cast<OnDeviceCaptureSessionErrorEvent*>(event)->m_Id);
        return true;
    case OnDeviceIsAvailableEvent::kType:
        AttachAvailableDevice(static_cast<OnDeviceIsAvailableEvent*>(event)->m_Id);
        return true;
    case OnDeviceStoppedEvent::kType: {
        const auto* e = static_cast<OnDeviceStoppedEvent*>(event);
        if (m_SettingsWindow)
            m_SettingsWindow->OnDeviceStopped(e->m_Id, e->m_Time);
        return true;
    }
    // Settings changes from the core's threads reach m_Settings only here, on the main thread, and
    // are written to the file by the next save or by the destructor.
    case OnCurrentDevicesChangedEvent::kType: {
        const auto* e = static_cast<OnCurrentDevicesChangedEvent*>(event);
        m_Settings.video_current_device_id = e->m_VideoId;
        m_Settings.audio_current_device_id = e->m_AudioId;
        if (m_SettingsWindow)
            m_SettingsWindow->SetCurrentDevices(e->m_VideoId, e->m_AudioId);
        return true;
    }
    case OnMonitorSettingsAreaChangedEvent::kType: {
        const auto* e = static_cast<OnMonitorSettingsAreaChangedEvent*>(event);
        m_Settings.monitor_settings_area = e->m_Area;
        if (m_SettingsWindow)
            m_SettingsWindow->SetMonitorSettingsArea(e->m_Area);
        return true;
    }
    default:
        return QObject::event(event);
    }
}

// ---- the core's start, the menu and the close ----

void QVLFieldcast::StartCamera()
{
    // After the first successful start, later calls only re-enable "Check for Updates...".
    if (m_CoreStarted) {
        SetCheckForUpdatesEnabled(true);
        return;
    }
    Log(utils::LogInfo, QStringLiteral("StartCamera"));
    try {
        // The dialog itself stays hidden, so without this the program would quit when the about,
        // settings or first-launch window closes.
        QApplication::setQuitOnLastWindowClosed(false);
        // A Bonjour failure gets its own message and returns before m_CoreStarted is set. Any
        // other std::exception, from the start or from the steps after it, reaches the outer
        // handler.
        try {
            m_Core->Start(m_Settings.comp_name, vl_fieldcast::CFieldcast::kBasePort);
        } catch (const dns_service::CBonjourPublisher::dns_service_exception& e) {
            base::LogRecord(base::CFmtTxt<char>("[QVLFieldcast::QVLFieldcast] DNS Service Error %0%").Arg(e.what()),
                            utils::LogInfo);
            ShowStartError(tr("Cannot start  %1 . Bonjour service is not available. Please, install Bonjour service "
                              "and try again."));
            return;
        }
        m_CoreStarted = true;
        m_UpdateFlow->OnCoreStarted();
        ShowTrayIcon();
        ShowFirstLaunchPopup();
    } catch (const std::exception& e) {
        base::LogRecord(base::CFmtTxt<char>("[QVLFieldcast::QVLFieldcast] Client Error %0%").Arg(e.what()),
                        utils::LogInfo);
        ShowStartError(tr("Cannot start  %1 . Please, try to reboot your computer to resolve the issue."));
    }
}

// Fills the %1 in the message with the product name, then asks the event loop to exit with code 0
// once the box has closed.
void QVLFieldcast::ShowStartError(const QString& message)
{
    ShowErrorBox(message.arg(kProduct), Qt::RichText, Qt::Dialog | Qt::FramelessWindowHint);
    QCoreApplication::exit(0);
}

void QVLFieldcast::AddMenuAction(QAction*& action, const QString& text, void (QVLFieldcast::*slot)())
{
    // Parented to this object, so Qt deletes the action along with it.
    action = new QAction(text, this);
    connect(action, &QAction::triggered, this, slot);
}

void QVLFieldcast::CreateMenu()
{
    m_LaunchOnStartupAction = new QAction(tr("&Launch on startup"), this);
    m_LaunchOnStartupAction->setCheckable(true);
    // On the first run only, the program is made a login item and the flag is recorded, so a later
    // choice to uncheck the item is kept.
    if (!Store().contains(QStringLiteral("AutostartWasChanged"))) {
        AutoStartStatusChanging(true);
        Store().setValue(QStringLiteral("AutostartWasChanged"), true);
    }
    // The checked state is set before toggled is connected, so this setChecked does not call
    // SetLoginItem again.
    if (IsLoginItem())
        m_LaunchOnStartupAction->setChecked(true);
    connect(m_LaunchOnStartupAction, &QAction::toggled, this, &QVLFieldcast::AutoStartStatusChanging);
    AddMenuAction(m_CheckForUpdatesAction, tr("Check for Updates..."), &QVLFieldcast::CheckForUpdate);
    AddMenuAction(m_AboutAction, tr("&About"), &QVLFieldcast::About);
    AddMenuAction(m_SettingsAction, tr("&Settings..."), &QVLFieldcast::SettingsWnd);
    AddMenuAction(m_StopAction, tr("&Stop"), &QVLFieldcast::StopStreamClick);
    AddMenuAction(m_InstallSoundtapAction, tr("Install Soundtap..."), &QVLFieldcast::InstallAudioRedirector);
    AddMenuAction(m_CloseAction, tr("&Close"), &QVLFieldcast::OnClosing);

    m_TrayMenu = new QMenu(this);
    connect(m_TrayMenu, &QMenu::aboutToShow, this, &QVLFieldcast::OnTrayMenuShow);
    m_TrayMenu->addAction(m_LaunchOnStartupAction);
    m_TrayMenu->addAction(m_CheckForUpdatesAction);
    m_TrayMenu->addAction(m_SettingsAction);
    m_TrayMenu->addAction(m_AboutAction);
    m_TrayMenu->addAction(m_InstallSoundtapAction);
    // Enabled only while no Soundtap device is present. OnTrayMenuShow recomputes this each time
    // the menu opens.
    m_InstallSoundtapAction->setEnabled(!IsSoundtapDevicePresent());
    m_TrayMenu->addSeparator();
    m_TrayMenu->addAction(m_StopAction);
    // Stays disabled until ChangeTrayIcon handles state 2 for a connected client.
    m_StopAction->setEnabled(false);
    m_TrayMenu->addSeparator();
    m_TrayMenu->addAction(m_CloseAction);
}

void QVLFieldcast::ShowTray()
{
    // Must run after CreateMenu, which creates the menu attached here.
    m_TrayIcon = new QSystemTrayIcon(this);
    m_TrayIcon->setContextMenu(m_TrayMenu);
    connect(m_TrayIcon, &QSystemTrayIcon::activated, this, &QVLFieldcast::IconActivated);
    connect(m_BlinkAnimation.get(), &QMovie::frameChanged, this, &QVLFieldcast::AnimatedIconChanged);
    m_TrayIcon->setIcon(m_NormalIcon);
    m_TrayIcon->setToolTip(kProduct);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_TrayIcon->show();
    else
        Log(utils::LogWarning, QStringLiteral("[QVLFieldcast] no system tray runs: running without a tray icon"));
    // Only the tray icon is shown; the dialog itself never is.
    hide();
}

void QVLFieldcast::ShowFirstLaunchPopup()
{
    // The popup appears on each start until the user ticks its checkbox; the checkbox's state is
    // stored every time the popup closes.
    if (Store().value(QStringLiteral("DontShowAgain")).toBool())
        return;
    QVLFirstLaunchPopupWnd popup(this);
    popup.exec();
    Store().setValue(QStringLiteral("DontShowAgain"), popup.IsDontShowAgainChecked());
}

void QVLFieldcast::SetCheckForUpdatesEnabled(bool enabled)
{
    if (m_CheckForUpdatesAction)
        m_CheckForUpdatesAction->setEnabled(enabled);
}

void QVLFieldcast::QuitForUpdate() { OnClosing(); }

void QVLFieldcast::ShowTrayIcon()
{
    // ShowTray sets m_TrayIcon, so later calls return here and the menu is built only once.
    if (m_TrayIcon)
        return;
    CreateMenu();
    ShowTray();
}

bool QVLFieldcast::IsLaunchOnStartup() const { return IsLoginItem(); }

void QVLFieldcast::DisableMenuActions() { SetMenuActionsEnabled(false); }

void QVLFieldcast::EnableMenuActions() { SetMenuActionsEnabled(true); }

void QVLFieldcast::SetMenuActionsEnabled(bool enabled)
{
    // Null actions, which exist before CreateMenu has run, are skipped. Stop, Launch on startup
    // and Install Soundtap are not touched.
    for (QAction* action : {m_SettingsAction, m_AboutAction, m_CheckForUpdatesAction, m_CloseAction})
        if (action)
            action->setEnabled(enabled);
}

void QVLFieldcast::AutoStartStatusChanging(bool autostart)
{
    try {
        SetLoginItem(autostart);
    } catch (const std::exception& e) {
        base::LogRecord(base::CFmtTxt<char>("[QVLFieldcast::AutoStartStatusChanging] error %0%").Arg(e.what()),
                        utils::LogInfo);
    }
}

void QVLFieldcast::About()
{
    // exec runs a nested event loop, so without this guard a second About request could open a
    // second box.
    if (m_AboutBoxOpen)
        return;
    m_AboutBoxOpen = true;
    SetMenuActionsEnabled(false);
    {
        // The scope destroys the box before the menu actions are re-enabled.
        QVLAboutSettingsWnd about(nullptr);
        about.setWindowTitle(kProduct);
        about.SetProductName(kProduct);
        about.SetVersionText(QStringLiteral("Version %1").arg(kVersion));
        about.exec();
    }
    SetMenuActionsEnabled(true);
    m_AboutBoxOpen = false;
}

void QVLFieldcast::InstallAudioRedirector()
{
    QString why;
    if (!LoadSoundtapSink(&why)) {
        Log(utils::LogError, QStringLiteral("[QVLFieldcast] Soundtap not installed: %1").arg(why));
        ShowErrorBox(tr("Soundtap cannot be installed: no PulseAudio sound server answers.") +
                         (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)),
                     Qt::PlainText, Qt::Dialog | Qt::FramelessWindowHint);
    }
    // Recomputes the enabled state of Install Soundtap after the attempt, whether it succeeded or
    // failed.
    OnTrayMenuShow();
}

void QVLFieldcast::OnTrayMenuShow()
{
    if (m_InstallSoundtapAction)
        m_InstallSoundtapAction->setEnabled(!IsSoundtapDevicePresent());
}

void QVLFieldcast::IconActivated(QSystemTrayIcon::ActivationReason reason) { m_Clicks->Activated(reason); }

// A click opens the menu, as on a menu bar.
void QVLFieldcast::PopUpMenu(const QPoint& position)
{
    if (m_TrayMenu)
        m_TrayMenu->popup(position);
}

void QVLFieldcast::CheckForUpdate() { m_UpdateFlow->CheckForUpdate(); }

void QVLFieldcast::StopStreamClick()
{
    Log(utils::LogInfo, QStringLiteral("StopStreamClick"));
    // Does not wait for confirmation; only OnClosing waits.
    m_Core->SendSystemStopPacket();
}

// The connection mutex is not held while the core is asked for the stop packet (the core reports
// connections under its own locks); a connection seen as set is still stopped and awaited, for a
// bounded time.
void QVLFieldcast::OnClosing()
{
    // The Close action and QuitForUpdate both end up here, so a second call does nothing.
    if (m_Closing)
        return;
    m_Closing = true;
    Log(utils::LogInfo, QStringLiteral("[QVLFieldcast] Close event"));
    bool connected = false;
    {
        std::lock_guard<std::mutex> lock(m_ConnectionMutex);
        connected = m_Connected;
        // The flag is cleared before the packet is requested. If it were cleared afterwards, a
        // fast OnSystemStopSent on a core thread could be lost and the wait would run to its
        // timeout.
        if (connected)
            m_StopSent.SetFalse();
    }
    if (connected) {
        m_Core->SendSystemStopPacket();
        // This blocks the main thread for up to m_StopPacketWaitMs (5000 ms by default); a timeout
        // is logged and the close continues.
        if (!m_StopSent.Wait(static_cast<std::uint32_t>(m_StopPacketWaitMs)))
            Log(utils::LogWarning, QStringLiteral("[QVLFieldcast] stop packet not confirmed; closing anyway"));
    }
    emit CloseCamera();
}

void QVLFieldcast::OnSystemStopSent() { m_StopSent.SetTrue(); }

// Worked example with a 10-frame animation: frames 0 to 9 show and raise the count to 10. When the
// movie loops back to frame 0, 10 > 0, so the animation stops after one pass and a state-1 event
// restores the settled icon.
void QVLFieldcast::AnimatedIconChanged(int frame_number)
{
    if (m_BlinkFrameCount > frame_number) {
        m_BlinkFrameCount = 0;
        m_BlinkAnimation->stop();
        Post(new ChangeTrayIconEvent(1, m_ClientName));
        return;
    }
    if (m_TrayIcon)
        m_TrayIcon->setIcon(QIcon(m_BlinkAnimation->currentPixmap()));
    ++m_BlinkFrameCount;
}

// ---- the core's notifications ----

bool QVLFieldcast::IsConnected()
{
    std::lock_guard<std::mutex> lock(m_ConnectionMutex);
    return m_Connected;
}

void QVLFieldcast::Post(QEvent* event) { QCoreApplication::postEvent(this, event); }

// State 2 means a client connected (balloon, blink animation, Stop enabled). State 1 means the
// blink has ended and the settled icon is chosen. State 0 means disconnected. Other values are
// ignored.
void QVLFieldcast::ChangeTrayIcon(int state, const QString& clientName)
{
    switch (state) {
    case 2:
        // A connect event that a disconnect has overtaken is dropped, because m_Connected is
        // already false.
        if (!IsConnected())
            return;
        m_ClientName = clientName;
        if (m_TrayIcon)
            m_TrayIcon->showMessage(kProduct, tr("Connected to %1").arg(m_ClientName), QSystemTrayIcon::Information,
                                    kBalloonMs);
        m_BlinkFrameCount = 0;
        m_BlinkAnimation->start();
        if (m_StopAction)
            m_StopAction->setEnabled(true);
        return;
    case 1:
        if (!m_TrayIcon)
            return;
        // Checked again because the client may have left while the icon was blinking.
        if (IsConnected()) {
            m_TrayIcon->setIcon(m_ConnectedIcon);
            m_TrayIcon->setToolTip(QStringLiteral("%1\nConnected to %2").arg(kProduct, m_ClientName));
        } else {
            m_TrayIcon->setIcon(m_NormalIcon);
            m_TrayIcon->setToolTip(kProduct);
        }
        return;
    case 0:
        m_ClientName.clear();
        if (m_TrayIcon) {
            m_TrayIcon->setIcon(m_NormalIcon);
            m_TrayIcon->setToolTip(kProduct);
        }
        if (m_StopAction)
            m_StopAction->setEnabled(false);
        return;
    default:
        return;
    }
}

void QVLFieldcast::ShowStartStreamingError()
{
    ShowErrorBox(tr("Cannot start  %1 . Please, try to reboot your computer to resolve the issue.").arg(kProduct),
                 Qt::RichText, Qt::Dialog | Qt::FramelessWindowHint);
    // Unlike ShowStartError, this uses quit, which leaves the event loop with code 0.
    QCoreApplication::quit();
}

void QVLFieldcast::OnClientConnected(const std::string& clientName)
{
    {
        std::lock_guard<std::mutex> lock(m_ConnectionMutex);
        // Set before the event is posted, so ChangeTrayIcon's check in state 2 sees the
        // connection.
        m_Connected = true;
    }
    Post(new ChangeTrayIconEvent(2, QString::fromUtf8(clientName.c_str())));
}

void QVLFieldcast::OnClientDisconnected()
{
    {
        std::lock_guard<std::mutex> lock(m_ConnectionMutex);
        m_Connected = false;
    }
    Post(new ChangeTrayIconEvent(0, QString()));
}

// No action is taken for this notification.
void QVLFieldcast::OnCaptureFrameSourceStopped() {}

void QVLFieldcast::OnStreamingError()
{
    Log(utils::LogError, QStringLiteral("[QVLFieldcast] OnStreamingError"));
    Post(new StartStreamingError());
}

void QVLFieldcast::OnMonitoringDeviceChanged(const std::string& id, int input, int audioInput,
                                             const std::set<int>& detectedFormats)
{
    // For example, formats {3, 7} are logged as "3, 7, ", including the trailing separator.
    QString keys;
    for (int key : detectedFormats)
        keys += QString::number(key) + QStringLiteral(", ");
    Log(utils::LogInfo,
        QStringLiteral("[QVLFieldcast] OnMonitoringDeviceChanged  id=%1 [%2]").arg(QString::fromStdString(id), keys));
    Post(new OnMonitoringDeviceChangedEvent(id, input, audioInput, detectedFormats));
}

void QVLFieldcast::OnDeviceIsAvailable(const std::string& id)
{
    base::LogRecord(base::CFmtTxt<char>("[QVLFieldcast::OnDeviceIsAvailable] %0%").Arg(id), utils::LogInfo);
    Post(new OnDeviceIsAvailableEvent(id));
}

void QVLFieldcast::OnDeviceConfigurationChanged(const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device, bool plugged)
{
    Log(utils::LogInfo, QStringLiteral("[QVLFieldcast] OnDeviceConfigurationChanged"));
    Post(new OnDeviceConfigurationChangedEvent(plugged, device));
}

void QVLFieldcast::OnSessionStarted(const std::set<std::string>& ids)
{
    QString text = QStringLiteral("[QVLFieldcast] OnSessionStarted ");
    // For example, ids {a, b} are logged as "a","b",.
    for (const std::string& id : ids)
        text += Quoted(id) + QLatin1Char(',');
    Log(utils::LogInfo, text);
    Post(new OnSessionStartedEvent(ids));
}

void QVLFieldcast::OnSessionStopped()
{
    Log(utils::LogError, QStringLiteral("[QVLFieldcast] OnSessionStopped"));
    Post(new OnSessionStoppedEvent());
}

void QVLFieldcast::OnDeviceCaptureSessionError(const std::string& id)
{
    Log(utils::LogInfo, QStringLiteral("[QVLFieldcast] OnDeviceCaptureSessionError ") + Quoted(id));
    Post(new OnDeviceCaptureSessionErrorEvent(id));
}

void QVLFieldcast::OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>& frame)
{
    // Not posted: the frame goes straight to the window on the core's thread, and the window keeps
    // it under its own lock. Null frames are dropped.
    if (m_SettingsWindow && frame)
        m_SettingsWindow->OnPreviewFrame(frame);
}

void QVLFieldcast::OnCurrentDevicesChanged(const std::string& videoId, const std::string& audioId)
{
    // Posted so that m_Settings is written only on the main thread.
    Post(new OnCurrentDevicesChangedEvent(videoId, audioId));
}

void QVLFieldcast::OnAudioPreview(const std::string& id, const std::int32_t* samples, std::uint32_t frames)
{
    if (m_SettingsWindow)
        m_SettingsWindow->OnAudioPreview(id, samples, frames);
}

void QVLFieldcast::OnMonitorSettingsAreaChanged(const vl_fieldcast::SPreviewArea& area)
{
    Post(new OnMonitorSettingsAreaChangedEvent(area));
}

void QVLFieldcast::OnDeviceStopped(const std::string& id, std::int64_t time)
{
    Log(utils::LogInfo, QStringLiteral("[QVLFieldcast] OnDeviceStopped ") + Quoted(id));
    Post(new OnDeviceStoppedEvent(id, time));
}

void QVLFieldcast::CrashEvent(QString& description, QString& dumpFilePath, QByteArray& archive)
{
    m_CrashLog->CrashEvent(description, dumpFilePath, archive);
}

// ---- the settings window and the stored device choices ----

void QVLFieldcast::SettingsWnd()
{
    // Exec runs a nested event loop, so a second request while the window is open would otherwise
    // re-enter.
    if (m_SettingsWindowOpen || !m_SettingsWindow)
        return;
    m_SettingsWindowOpen = true;
    SetMenuActionsEnabled(false);
    // %1 receives the exception's text in each handler below.
    const QString prepared = tr("Initialization Settings error: %1.");
    const Qt::WindowFlags onTop = Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    try {
        RunSettingsWindow();
    } catch (const COpenGlException&) {
        ShowErrorBox(tr("Fieldcast requires OpenGl 2.0 or later to run. Make sure you have the correct drivers "
                        "installed."),
                     Qt::AutoText, onTop);
    } catch (const base::CWException& e) {
        ShowErrorBox(prepared.arg(QString::fromWCharArray(base::WhatWOrEmpty(e))), Qt::AutoText, onTop);
    } catch (const std::exception& e) {
        ShowErrorBox(prepared.arg(QString::fromLocal8Bit(e.what())), Qt::AutoText, onTop);
    } catch (...) {
        ShowErrorBox(prepared.arg(QStringLiteral("Unknown error")), Qt::AutoText, Qt::Dialog | Qt::FramelessWindowHint);
    }
    Log(utils::LogInfo, QStringLiteral("[QVLFieldcast] SettingsWnd Closed"));
    // Runs after every outcome, normal or thrown, so a monitoring session started by
    // RunSettingsWindow always ends.
    m_Core->StopMonitoringSession();
    Log(utils::LogInfo, QStringLiteral("[QVLFieldcast] StopMonitoringSession done"));
    SetMenuActionsEnabled(true);
    m_SettingsWindowOpen = false;
}

void QVLFieldcast::RunSettingsWindow()
{
    // The window gets the settings and devices before monitoring starts. Exec then blocks until
    // the window closes, and the window's requests arrive at the methods below while it is open.
    DeviceMap devices;
    m_Core->GetDevices(devices);
    m_SettingsWindow->SetSettings(m_Settings);
    m_SettingsWindow->SetDevices(devices);
    Log(utils::LogInfo, QStringLiteral("[QVLFieldcast] StartMonitoringSession"));
    m_Core->StartMonitoringSession(devices);
    Log(utils::LogInfo, QStringLiteral("[QVLFieldcast] SettingsWnd Opened"));
    m_SettingsWindow->Exec();
}

void QVLFieldcast::SaveSettings(const SFieldcastSettings& settings, const DeviceMap& devices)
{
    m_Settings = settings;
    // Audio-input devices are skipped; each of the other devices has its choices written into
    // m_Settings before the core and the saver see the record.
    for (const auto& entry : devices)
        if (entry.second->kind != vl_fieldcast::DeviceKindAudioInput)
            StoreDeviceSettings(m_Settings, *entry.second);
    m_Core->SetSettings(m_Settings);
    // Throttled by CSettingsSaver, so several saves within one interval become a single write.
    m_SettingsSaver->Request(m_Settings);
    m_Core->UpdateDevices(devices);
}

void QVLFieldcast::ChangeMonitoringParams(const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device)
{
    m_Core->ChangeMonitoringParams(device);
}

void QVLFieldcast::UpdateDeviceSettings(const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device)
{
    m_Core->UpdateDeviceSettings(device);
}

void QVLFieldcast::HandleDeviceConfigurationChanged(bool plugged,
                                                    const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device)
{
    Log(utils::LogInfo, QStringLiteral("[QVLFieldcast] OnDeviceConfigurationChanged (device_plugged = %1)")
                            .arg(plugged ? QStringLiteral("true") : QStringLiteral("false")));
    DeviceMap devices;
    m_Core->GetDevices(devices);
    // The stored choices are applied to this copy of the device table before it goes back to the
    // core.
    RefreshStoredSelection(m_Settings, devices);
    m_Core->UpdateDevices(devices);
    // While the window is hidden, only the core's device table is updated.
    if (!m_SettingsWindow || !m_SettingsWindow->IsVisible())
        return;
    m_SettingsWindow->SetDevices(devices);
    // Monitoring restarts only for a plugged device with a non-null record; an unplug only
    // refreshes the list.
    if (plugged && device) {
        Log(utils::LogInfo, QStringLiteral("[QVLFieldcast] OnDeviceConfigurationChanged restart plugged device: %1")
                                .arg(QString::fromStdString(device->id)));
        m_Core->ChangeMonitoringParams(device);
    }
}

void QVLFieldcast::AttachAvailableDevice(const std::string& id)
{
    // Devices are attached only while the settings window is open; an id missing from the core's
    // table is ignored.
    if (!m_SettingsWindowOpen)
        return;
    DeviceMap devices;
    m_Core->GetDevices(devices);
    const auto found = devices.find(id);
    if (found != devices.end())
        m_Core->AttachMonitoringDevice(found->second);
}
