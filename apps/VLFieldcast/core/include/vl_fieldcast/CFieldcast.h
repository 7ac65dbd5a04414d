#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/SharedObj.h"
#include "power/PowerAssertions.h"
#include "vl_fieldcast/CCaptureFrameSource.h"
#include "vl_fieldcast/CFieldcastPreviewVideoFrame.h"
#include "vl_fieldcast/CScreenSharing.h"
#include "vl_fieldcast/ControlProtocol.h"
#include "vl_fieldcast/SDeviceInfo.h"
#include "vl_fieldcast/SFieldcastConfig.h"
#include "vl_fieldcast_settings/SFieldcastSettings.h"

namespace dns_service {
class CBonjourPublisher;
}

namespace vl_fieldcast {

// The streaming core as the shell sees it: constructing it finds the devices, Start makes the
// program reachable (control server on a free port, DNS-SD service), and the core's notifications
// reach the shell through IControl.
class CFieldcast : public CScreenSharing::IControl {
public:
    // Implemented by the shell; called on core threads under the controller's mutex, never after
    // StopMonitoring has returned.
    class IControl {
    public:
        virtual void OnClientConnected(const std::string& clientName) = 0;
        virtual void OnClientDisconnected() = 0;
        virtual void OnCaptureFrameSourceStopped() = 0;
        virtual void OnStreamingError() = 0;
        virtual void OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                               const std::set<int>& detected) = 0;
        virtual void OnDeviceIsAvailable(const std::string& deviceId) = 0;
        // The record is the shell's own copy, not the device table's.
        virtual void OnDeviceConfigurationChanged(const std::shared_ptr<SDeviceInfo>& device, bool plugged) = 0;
        virtual void OnSessionStarted(const std::set<std::string>& deviceIds) = 0;
        virtual void OnSessionStopped() = 0;
        virtual void OnDeviceCaptureSessionError(const std::string& deviceId) = 0;
        virtual void OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>& frame) = 0;
        virtual void OnCurrentDevicesChanged(const std::string& videoDeviceId, const std::string& audioDeviceId) = 0;
        virtual void OnAudioPreview(const std::string& deviceId, const std::int32_t* samples, std::uint32_t frames) = 0;
        virtual void OnMonitorSettingsAreaChanged(const SPreviewArea& area) = 0;
        virtual void OnDeviceStopped(const std::string& deviceId, std::int64_t stopTime) = 0;
        virtual void OnSystemStopSent() = 0;

    protected:
        ~IControl() = default;
    };

    // Where the shell starts the port search.
    static constexpr std::uint16_t kBasePort = 14000;

    // Builds the whole core; devices may be reported to `control` before this returns.
    CFieldcast(std::string serviceType, IControl* control, const SFieldcastConfig& config);
    ~CFieldcast();
    CFieldcast(const CFieldcast&) = delete;
    CFieldcast& operator=(const CFieldcast&) = delete;

    // Serves on the first free port from `basePort` up, then publishes the service with `alias`
    // (empty: no alias; cut at a character boundary to fit its TXT entry). Throws std::runtime_error when no port up to 65535 is free,
    // CBonjourPublisher::dns_service_exception when DNS-SD refuses, other std::exception otherwise.
    void Start(const std::string& alias, std::uint16_t basePort);
    // The control server's port once Start has bound it, else 0.
    std::uint16_t GetPort() const noexcept { return m_Port; }
    // Detaches the shell: once this returns no notification reaches it.
    void StopMonitoring();

    // Requests of the shell, passed to the capture frame source; the monitoring ones run as tasks
    // and return at once. The shell's map receives copies of the table's records. The int results
    // are always 0.
    void GetDevices(DeviceMap& devices);
    int UpdateDevices(const DeviceMap& devices);
    void StartMonitoringSession(const DeviceMap& devices);
    void AttachMonitoringDevice(const std::shared_ptr<SDeviceInfo>& device);
    void StopMonitoringSession();
    int ChangeMonitoringParams(const std::shared_ptr<SDeviceInfo>& device);
    int UpdateDeviceSettings(const std::shared_ptr<SDeviceInfo>& device);
    void SetSettings(const vl_fieldcast_settings::SFieldcastSettings& settings);
    void SendSystemStopPacket();

    // CScreenSharing::IControl
    void OnClientConnected(const std::string& clientName) override;
    void OnClientDisconnected() override;
    void OnStreamingError() override;
    void OnCaptureFrameSourceStopped() override;
    void OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                   const std::set<int>& detected) override;
    void OnDeviceConfigurationChanged(std::shared_ptr<SDeviceInfo> device, bool plugged) override;
    void OnSessionStarted(const std::set<std::string>& deviceIds) override;
    void OnSessionStopped() override;
    void OnDeviceCaptureSessionError(const std::string& deviceId) override;
    void OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>& frame) override;
    void OnCurrentDevicesChanged(const std::string& videoDeviceId, const std::string& audioDeviceId) override;
    void OnAudioPreview(const std::string& deviceId, const std::int32_t* samples, std::uint32_t frames) override;
    void OnMonitorSettingsAreaChanged(const SPreviewArea& area) override;
    void OnDeviceIsAvailable(const std::string& deviceId) override;
    void OnDeviceStopped(const std::string& deviceId, std::int64_t stopTime) override;
    void OnSystemStopSent() override;

private:
    CCaptureFrameSource& Source();

    // Calls `notify` on the shell under the mutex while one is attached.
    template <class F>
    void Notify(F&& notify)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Control)
            notify(*m_Control);
    }

    IControl* m_Control;
    std::mutex m_Mutex;
    std::uint16_t m_Port = 0;
    std::string m_ServiceType;
    CScreenSharing m_ScreenSharing;
    SPowerAssertions m_PowerAssertions;
    std::unique_ptr<dns_service::CBonjourPublisher> m_Publisher;
};

// UTF-32 code units (as wchar_t holds them here) as UTF-8; a unit that is no code point becomes
// U+FFFD.
std::string WStringToUtf8(const std::wstring& text);

} // namespace vl_fieldcast
