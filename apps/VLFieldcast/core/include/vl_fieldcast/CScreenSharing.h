/*
 * Joins the control server and the session controller by implementing the callback interface of
 * each, and owns one of each through unique pointers. Requests from the server are served through
 * the session controller. The controller's notifications reach the owner only through Notify,
 * which holds m_Mutex for the whole call and skips it once the owner pointer is null.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/SharedObj.h"
#include "vl_fieldcast/CFieldcastPreviewVideoFrame.h"
#include "vl_fieldcast/CHttpServer.h"
#include "vl_fieldcast/CSessionController.h"
#include "vl_fieldcast/ControlProtocol.h"
#include "vl_fieldcast/SDeviceInfo.h"
#include "vl_fieldcast/SFieldcastConfig.h"
#include "vl_fieldcast/SSessionStats.h"

namespace vl_fieldcast {

// Joins the control server to the sessions: answers the server's requests through the session
// controller and passes the core's notifications on to its owner.
class CScreenSharing : public CHttpServer::IControl, public CSessionController::IControl {
public:
    // Implemented by the core controller; called under the facade's mutex while attached.
    class IControl {
    public:
        virtual void OnClientConnected(const std::string& clientName) = 0;
        virtual void OnClientDisconnected() = 0;
        virtual void OnStreamingError() = 0;
        virtual void OnCaptureFrameSourceStopped() = 0;
        virtual void OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                               const std::set<int>& detected) = 0;
        virtual void OnDeviceConfigurationChanged(std::shared_ptr<SDeviceInfo> device, bool plugged) = 0;
        virtual void OnSessionStarted(const std::set<std::string>& deviceIds) = 0;
        virtual void OnSessionStopped() = 0;
        virtual void OnDeviceCaptureSessionError(const std::string& deviceId) = 0;
        virtual void OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>& frame) = 0;
        virtual void OnCurrentDevicesChanged(const std::string& videoDeviceId, const std::string& audioDeviceId) = 0;
        virtual void OnAudioPreview(const std::string& deviceId, const std::int32_t* samples, std::uint32_t frames) = 0;
        virtual void OnMonitorSettingsAreaChanged(const SPreviewArea& area) = 0;
        virtual void OnDeviceIsAvailable(const std::string& deviceId) = 0;
        virtual void OnDeviceStopped(const std::string& deviceId, std::int64_t stopTime) = 0;
        virtual void OnSystemStopSent() = 0;

    protected:
        ~IControl() = default;
    };

    // Takes `owner` as a plain pointer with no ownership; it must outlive this object or be
    // detached first with ResetControl.
    CScreenSharing(IControl* owner, const SFieldcastConfig& config);
    ~CScreenSharing();
    // Copying is deleted; the mutex and unique_ptr members could not be copied anyway.
    CScreenSharing(const CScreenSharing&) = delete;
    CScreenSharing& operator=(const CScreenSharing&) = delete;

    // Binds the control server's listener on `port` and starts serving; throws when it cannot.
    void Start(std::uint16_t port);
    // Detaches the owner: once this returns no notification reaches it.
    void ResetControl();

    // Dereferences m_SessionController without a check, so it must not be called while that
    // pointer is empty.
    CSessionController& GetSessionController() noexcept { return *m_SessionController; }

    // CHttpServer::IControl
    void OnHttpServerError() override;
    int IsSessionRunning() override;
    std::string SessionRequest(const SSessionParams& params) override;
    int StartSession(const std::string& sessionId, const SNetworkParams& params) override;
    int StopSession(const std::string& sessionId) override;
    void GetComputerInfo(std::string& info) override;
    std::optional<SSessionStats> GetStatsInfo() override;
    void SetPreviewArea(const SPreviewArea& area) override;
    void GetChangeTimestamps(std::uint64_t& changeInfo, std::uint64_t& forceRestart) override;
    void UpdateSessionParams(const SSessionParams& params) override;

    // CSessionController::IControl
    void OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                   const std::set<int>& detected) override;
    void OnDeviceConfigurationChanged(std::shared_ptr<SDeviceInfo> device, bool plugged) override;
    void OnSessionStarted(const std::set<std::string>& deviceIds) override;
    void OnSessionStopped() override;
    void OnDeviceCaptureSessionError(const std::string& deviceId) override;
    void OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>& frame) override;
    void OnCurrentDevicesChanged(const std::string& videoDeviceId, const std::string& audioDeviceId) override;
    void OnAudioPreview(const std::string& deviceId, const std::int32_t* samples, std::uint32_t frames) override;
    void OnDeviceIsAvailable(const std::string& deviceId) override;
    void OnDeviceStopped(const std::string& deviceId, std::int64_t stopTime) override;
    void OnClientConnected(const std::string& clientName) override;
    void OnClientDisconnected() override;
    void OnCaptureFrameSourceStopped() override;
    void OnSystemStopSent() override;

private:
    // The lock is held for the whole callback, so notifications from different threads reach the
    // owner one at a time. An owner callback that calls back on the same thread into anything
    // using Notify would deadlock, since std::mutex is not recursive.
    template <class F>
    void Notify(F&& notify)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A null owner turns every notification into a no-op rather than an error.
        if (m_Owner)
            notify(*m_Owner);
    }

    // Read only inside Notify while m_Mutex is held, so a change made under the same mutex takes
    // effect before the next notification.
    IControl* m_Owner;
    std::mutex m_Mutex;
    // Declared before m_Server, so the members are destroyed in reverse order after the destructor
    // body: the server first, then the session controller, and the mutex after both. The server's
    // callbacks into this object end before the controller they use is gone.
    std::unique_ptr<CSessionController> m_SessionController;
    std::unique_ptr<CHttpServer> m_Server;
};

} // namespace vl_fieldcast
