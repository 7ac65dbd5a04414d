#pragma once

#include "windows/DefaultSelection.h"
#include "windows/QVLDeviceItemWnd.h"

#include <media/MediaBufferBlock.h>
#include <mmedia/DeviceFormats.h>
#include <posix/CMutexGuard.h>
#include <vl_fieldcast/ControlProtocol.h>
#include <vl_fieldcast/SDeviceInfo.h>
#include <vl_fieldcast_settings/SFieldcastSettings.h>

#include <QtCore/QEvent>
#include <QtWidgets/QDialog>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class QVLCompNameSettingsWidget;
class QVLEncoderSettingsWidget;
class QVLKeyPressedFilter;
class RenderThread;
class Ui_QVLSettingsWnd;

// The settings dialog: computer name, one panel per camera, display and capture card, and the
// encoder settings. Every change is handed to the owner at once; OK only closes. While shown it
// relays the core's pictures and audio to the panels.
class QVLSettingsWnd : public QDialog, public QVLDeviceItemWnd::IControl {
    Q_OBJECT

public:
    using DeviceMap = FieldcastDeviceMap;

    class IControl {
    public:
        virtual void SaveSettings(const vl_fieldcast_settings::SFieldcastSettings& settings,
                                  const DeviceMap& devices) = 0;
        virtual void ChangeMonitoringParams(const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device) = 0;
        virtual void UpdateDeviceSettings(const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device) = 0;

    protected:
        ~IControl() = default;
    };

    // Values that core threads hand over, applied on the GUI thread.
    class SetCurrentDevicesEvent : public QEvent {
    public:
        static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1001);
        SetCurrentDevicesEvent(const std::string& video, const std::string& audio)
            : QEvent(kType), m_Video(video), m_Audio(audio)
        {
        }
        const std::string m_Video;
        const std::string m_Audio;
    };

    class SetMonitorSettingsAreaEvent : public QEvent {
    public:
        static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1002);
        explicit SetMonitorSettingsAreaEvent(const vl_fieldcast::SPreviewArea& area) : QEvent(kType), m_Area(area) {}
        const vl_fieldcast::SPreviewArea m_Area;
    };

    QVLSettingsWnd(IControl* control, RenderThread* renderThread, QWidget* parent = nullptr);
    ~QVLSettingsWnd() override;

    // GUI thread.
    void SetSettings(const vl_fieldcast_settings::SFieldcastSettings& settings);
    void SetDevices(const DeviceMap& devices);
    void OnMonitoringDeviceChanged(const std::string& id, int input, int audioInput, const std::set<int>& detected);
    void OnSessionStarted(const std::set<std::string>& ids);
    void OnSessionStopped();
    void OnDeviceCaptureSessionError(const std::string& id);
    void OnDeviceStopped(const std::string& id, std::int64_t time);

    // Core threads: reach the panels only while the window is shown.
    void OnPreviewFrame(const std::string& id, const MediaBufferRef& block, const mmedia::SVideoChannelParams& params,
                        std::int64_t time);
    // The core's preview record as it arrives: its device id, pixels, parameters and time.
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>& frame);
    void OnAudioPreview(const std::string& id, const std::int32_t* samples, int frames);
    // Core threads: posted to the GUI thread.
    void SetCurrentDevices(const std::string& videoId, const std::string& audioId);
    void SetMonitorSettingsArea(const vl_fieldcast::SPreviewArea& area);

    // The panels' reports.
    void OnSettingsChanged(const std::string& id) override;
    void OnMonitoringParamsChanged(const std::string& id) override;
    void OnDeviceSettingsChanged(const std::string& id) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private slots:
    void on_btnOK_clicked();
    void on_btnSave_clicked();
    void OnComputerNameReturnKeyPressed();
    void OnComputerNameChanged();
    void OnQualityChanged();
    void OnFramerateChanged();

private:
    void AddDevicePanel(const std::string& id, vl_fieldcast::SDeviceInfo* device);
    void RemoveAllDevicePanels();
    void ApplySessionDevices();
    void ApplyAllSelections();
    using DeviceRequest = void (IControl::*)(const std::shared_ptr<vl_fieldcast::SDeviceInfo>&);
    // Derives the device's flat selection, then hands the map's record to the owner.
    void PassDevice(const std::string& id, DeviceRequest request);
    void Save();
    // Calls `call` with the id's panel under the window lock; nothing when it has none.
    template <class F>
    void WithPanel(const std::string& id, F&& call);

    Ui_QVLSettingsWnd* m_Ui;
    IControl* m_Control;
    std::unique_ptr<QVLKeyPressedFilter> m_KeyFilter;
    DeviceMap m_Devices;
    vl_fieldcast_settings::SFieldcastSettings m_Settings;
    std::atomic<bool> m_Shown{false};
    RenderThread* m_RenderThread;
    posix::CMutexGuard m_Mutex;
    std::map<std::string, QVLDeviceItemWnd*> m_Panels;
    std::set<std::string> m_SessionDevices;
    QVLEncoderSettingsWidget* m_EncoderWidget = nullptr;
    QVLCompNameSettingsWidget* m_CompNameWidget = nullptr;
};
