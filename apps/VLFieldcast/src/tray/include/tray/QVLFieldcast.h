#pragma once

#include "tray/ISettingsWindow.h"

#include <QtVLMixdeskBreakpad.h>
#include <update/QVLFieldcastUpdateFlow.h>
#include <utils/CWaitableCondition.h>
#include <vl_fieldcast/CFieldcast.h>

#include <QtCore/QEvent>
#include <QtGui/QIcon>
#include <QtWidgets/QDialog>
#include <QtWidgets/QSystemTrayIcon>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class CrashLogArchive;
class CSettingsSaver;
class CTrayClicks;
class QAction;
class QMenu;
class QMovie;
class RenderThread;
struct SFieldcastTrayTestAccess;

namespace utils {
class CWLogManager;
}
namespace vl_screen_sharing_log {
class CLogger;
}

// What the tray object is built with beyond the render thread; the program takes the defaults.
struct SFieldcastTrayOptions {
    using WindowFactory =
        std::function<std::unique_ptr<ISettingsWindow>(ISettingsWindow::IOwner& owner, RenderThread* renderThread)>;
    // The settings window; the program's own when empty.
    WindowFactory makeSettingsWindow;
    // The crash-handler wrapper is installed (tests inside a test runner leave it out).
    bool installCrashHandler = true;
    // How long the close waits for the stop packet to reach a connected switcher.
    int stopPacketWaitMs = 5000;
};

// The program's central object: owns the log sink, the crash-handler wrapper, the settings, the
// core controller, the settings window, the update flow and the tray icon with its menu. A hidden
// dialog on the main thread; the core reports to it on its own threads, and all that must reach
// the main thread arrives as the custom events below.
class QVLFieldcast : public QDialog,
                     public vl_fieldcast::CFieldcast::IControl,
                     public QtVLMixdeskBreakpad::CrashObserver,
                     public QVLSettingsWnd::IControl,
                     public QVLFieldcastUpdateFlow::IOwner {
    Q_OBJECT

public:
    // Custom events, types 1001 upward, each carrying its payload by value.
    class ChangeTrayIconEvent : public QEvent {
    public:
        static constexpr Type kType = static_cast<Type>(1001);
        ChangeTrayIconEvent(int state, const QString& clientName)
            : QEvent(kType), m_State(state), m_ClientName(clientName)
        {
        }
        int m_State;
        QString m_ClientName;
    };
    class StartStreamingError : public QEvent {
    public:
        static constexpr Type kType = static_cast<Type>(1002);
        StartStreamingError() : QEvent(kType) {}
    };
    class OnMonitoringDeviceChangedEvent : public QEvent {
    public:
        static constexpr Type kType = static_cast<Type>(1003);
        OnMonitoringDeviceChangedEvent(const std::string& id, int input, int audioInput, const std::set<int>& formats)
            : QEvent(kType), m_Id(id), m_Input(input), m_AudioInput(audioInput), m_Formats(formats)
        {
        }
        std::string m_Id;
        int m_Input;
        int m_AudioInput;
        std::set<int> m_Formats;
    };
    class OnDeviceConfigurationChangedEvent : public QEvent {
    public:
        static constexpr Type kType = static_cast<Type>(1004);
        OnDeviceConfigurationChangedEvent(bool plugged, const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device)
            : QEvent(kType), m_Plugged(plugged), m_Device(device)
        {
        }
        bool m_Plugged;
        std::shared_ptr<vl_fieldcast::SDeviceInfo> m_Device;
    };
    class OnSessionStartedEvent : public QEvent {
    public:
        static constexpr Type kType = static_cast<Type>(1005);
        explicit OnSessionStartedEvent(const std::set<std::string>& ids) : QEvent(kType), m_Ids(ids) {}
        std::set<std::string> m_Ids;
    };
    class OnSessionStoppedEvent : public QEvent {
    public:
        static constexpr Type kType = static_cast<Type>(1006);
        OnSessionStoppedEvent() : QEvent(kType) {}
    };
    class OnDeviceCaptureSessionErrorEvent : public QEvent {
    public:
        static constexpr Type kType = static_cast<Type>(1007);
        explicit OnDeviceCaptureSessionErrorEvent(const std::string& id) : QEvent(kType), m_Id(id) {}
        std::string m_Id;
    };
    class OnDeviceIsAvailableEvent : public QEvent {
    public:
        static constexpr Type kType = static_cast<Type>(1008);
        explicit OnDeviceIsAvailableEvent(const std::string& id) : QEvent(kType), m_Id(id) {}
        std::string m_Id;
    };
    class OnDeviceStoppedEvent : public QEvent {
    public:
        static constexpr Type kType = static_cast<Type>(1009);
        OnDeviceStoppedEvent(const std::string& id, std::int64_t time) : QEvent(kType), m_Id(id), m_Time(time) {}
        std::string m_Id;
        std::int64_t m_Time;
    };
    // Writes of core threads to the settings copy, handed to the main thread.
    class OnCurrentDevicesChangedEvent : public QEvent {
    public:
        static constexpr Type kType = static_cast<Type>(1010);
        OnCurrentDevicesChangedEvent(const std::string& videoId, const std::string& audioId)
            : QEvent(kType), m_VideoId(videoId), m_AudioId(audioId)
        {
        }
        std::string m_VideoId;
        std::string m_AudioId;
    };
    class OnMonitorSettingsAreaChangedEvent : public QEvent {
    public:
        static constexpr Type kType = static_cast<Type>(1011);
        explicit OnMonitorSettingsAreaChangedEvent(const vl_fieldcast::SPreviewArea& area) : QEvent(kType), m_Area(area)
        {
        }
        vl_fieldcast::SPreviewArea m_Area;
    };

    // Throws std::runtime_error "Can't create local resources config dir", std::logic_error
    // "logging already active" and what the core's construction throws.
    explicit QVLFieldcast(RenderThread* renderThread, const SFieldcastTrayOptions& options = SFieldcastTrayOptions());
    ~QVLFieldcast() override;

    bool event(QEvent* event) override;

    // The update flow's owner: the core's start and the menu bar; later calls only enable
    // "Check for Updates..." again.
    void StartCamera() override;
    void SetCheckForUpdatesEnabled(bool enabled) override;
    void QuitForUpdate() override;

    // The menu and the tray icon as the core's start puts them up, without the start itself; once.
    void ShowTrayIcon();
    // True when the program is a login item.
    bool IsLaunchOnStartup() const;
    // Disable or enable "&Settings...", "&About", "Check for Updates..." and "&Close".
    void DisableMenuActions();
    void EnableMenuActions();

    // The core's notifications, on core threads.
    void OnClientConnected(const std::string& clientName) override;
    void OnClientDisconnected() override;
    void OnCaptureFrameSourceStopped() override;
    void OnStreamingError() override;
    void OnMonitoringDeviceChanged(const std::string& id, int input, int audioInput,
                                   const std::set<int>& detectedFormats) override;
    void OnDeviceIsAvailable(const std::string& id) override;
    void OnDeviceConfigurationChanged(const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device, bool plugged) override;
    void OnSessionStarted(const std::set<std::string>& ids) override;
    void OnSessionStopped() override;
    void OnDeviceCaptureSessionError(const std::string& id) override;
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>& frame) override;
    void OnCurrentDevicesChanged(const std::string& videoId, const std::string& audioId) override;
    void OnAudioPreview(const std::string& id, const std::int32_t* samples, std::uint32_t frames) override;
    void OnMonitorSettingsAreaChanged(const vl_fieldcast::SPreviewArea& area) override;
    void OnDeviceStopped(const std::string& id, std::int64_t time) override;
    void OnSystemStopSent() override;

    // The crash archive's part of the tray: the logs.
    void CrashEvent(QString& description, QString& dumpFilePath, QByteArray& archive) override;

    // The settings window's requests, on the main thread.
    void SaveSettings(const vl_fieldcast_settings::SFieldcastSettings& settings, const DeviceMap& devices) override;
    void ChangeMonitoringParams(const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device) override;
    void UpdateDeviceSettings(const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device) override;

signals:
    void CloseCamera();

public slots:
    void AutoStartStatusChanging(bool autostart);
    void About();
    void SettingsWnd();
    void StopStreamClick();
    void CheckForUpdate();
    void IconActivated(QSystemTrayIcon::ActivationReason reason);
    void OnTrayMenuShow();
    void InstallAudioRedirector();
    void OnClosing();
    void AnimatedIconChanged(int frame_number);

private:
    friend struct SFieldcastTrayTestAccess;

    void CreateMenu();
    void AddMenuAction(QAction*& action, const QString& text, void (QVLFieldcast::*slot)());
    void ShowTray();
    void PopUpMenu(const QPoint& position);
    void ShowFirstLaunchPopup();
    void ShowStartError(const QString& message);
    void SetMenuActionsEnabled(bool enabled);
    void ChangeTrayIcon(int state, const QString& clientName);
    void ShowStartStreamingError();
    void HandleDeviceConfigurationChanged(bool plugged, const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device);
    void AttachAvailableDevice(const std::string& id);
    void RunSettingsWindow();
    bool IsConnected();
    void Post(QEvent* event);

    QString m_PreferencesFolder;
    QString m_EncoderParameterFile;
    QString m_LogsFolder;
    QString m_EncoderParameters;
    // The sink opens before the manager installs it and is closed after the manager removed it.
    std::unique_ptr<vl_screen_sharing_log::CLogger> m_LogSink;
    std::unique_ptr<utils::CWLogManager> m_LogManager;
    std::unique_ptr<CrashLogArchive> m_CrashLog;
    std::unique_ptr<QtVLMixdeskBreakpad> m_Breakpad;

    QAction* m_LaunchOnStartupAction = nullptr;
    QAction* m_AboutAction = nullptr;
    QAction* m_SettingsAction = nullptr;
    QAction* m_CloseAction = nullptr;
    QAction* m_CheckForUpdatesAction = nullptr;
    QAction* m_StopAction = nullptr;
    QAction* m_InstallSoundtapAction = nullptr;
    QSystemTrayIcon* m_TrayIcon = nullptr;
    QMenu* m_TrayMenu = nullptr;
    std::unique_ptr<CTrayClicks> m_Clicks;
    std::unique_ptr<QMovie> m_BlinkAnimation;
    int m_BlinkFrameCount = 0;
    bool m_CoreStarted = false;
    QIcon m_NormalIcon;
    QIcon m_ConnectedIcon;

    std::unique_ptr<ISettingsWindow> m_SettingsWindow;
    QString m_SettingsFilePath;
    vl_fieldcast_settings::SFieldcastSettings m_Settings;
    std::string m_SystemComputerName;
    std::unique_ptr<CSettingsSaver> m_SettingsSaver;
    std::unique_ptr<vl_fieldcast::CFieldcast> m_Core;

    std::mutex m_ConnectionMutex;
    bool m_Connected = false;
    QString m_ClientName; // main thread
    utils::CWaitableCondition m_StopSent;
    const int m_StopPacketWaitMs;
    bool m_AboutBoxOpen = false;
    bool m_SettingsWindowOpen = false;
    bool m_Closing = false;

    std::unique_ptr<QVLFieldcastUpdateFlow> m_UpdateFlow;
};
