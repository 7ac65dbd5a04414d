#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/SharedObj.h"
#include "vl_fieldcast/CCaptureFrameSource.h"
#include "vl_fieldcast/CFieldcastPreviewVideoFrame.h"
#include "vl_fieldcast/CSession.h"
#include "vl_fieldcast/ControlProtocol.h"
#include "vl_fieldcast/EFieldcastErrors.h"
#include "vl_fieldcast/SDeviceInfo.h"
#include "vl_fieldcast/SFieldcastConfig.h"
#include "vl_fieldcast/SSessionStats.h"

namespace vl_fieldcast {

// Keeps the sessions switchers asked for and runs the one capture frame source on their behalf;
// the source's notifications go on to the owner.
class CSessionController : public CCaptureFrameSource::IControl {
public:
    // Implemented by the facade: the capture frame source's notifications, passed on unchanged.
    using IControl = CCaptureFrameSource::IControl;

    // A session that does not stream (never started, or its stream ended without "/stop") is
    // dropped by the next request once it is this old.
    static constexpr std::int64_t kMaxPendingAgeSeconds = 120;
    // At most this many sessions that do not stream are kept; the oldest goes first.
    static constexpr std::size_t kMaxPendingSessions = 32;

    CSessionController(IControl* owner, const SFieldcastConfig& config);
    ~CSessionController() override;
    CSessionController(const CSessionController&) = delete;
    CSessionController& operator=(const CSessionController&) = delete;

    // A new session's id.
    std::string SessionRequest(const SSessionParams& params);
    // 0 once the session streams (also when it already did), 22 while another session streams
    // or any session is being stopped, else the capture frame source's code; a failed start may be repeated. Throws
    // std::runtime_error "Session is not found" for an unknown id.
    int StartSession(const std::string& sessionId, const SNetworkParams& params);
    // Removes the session and stops the stream when it is that session's; 0, or throws like
    // StartSession.
    int StopSession(const std::string& sessionId);
    // Detaches the owner: once this returns no notification reaches it.
    void ResetControl();

    void SetPreviewArea(const SPreviewArea& area);
    void GetComputerInfo(std::string& info);
    SSessionStats GetStats();
    CCaptureFrameSource& GetCaptureFrameSource() noexcept { return m_Source; }

    // CCaptureFrameSource::IControl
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
    template <class F>
    void Notify(F&& notify)
    {
        std::lock_guard<std::mutex> lock(m_NotificationMutex);
        if (m_Owner)
            notify(*m_Owner);
    }

    std::list<CSession>::iterator Find(const std::string& sessionId, const char* notFoundLog);
    void PruneRequests();
    std::string StreamingId();
    void SetStartingId(const std::string& sessionId);

    std::mutex m_ListMutex;
    std::list<CSession> m_Sessions;
    // The session whose start made the capture frame source stream, set when the source reports
    // the start and cleared when it reports its stop; the session being started meanwhile.
    std::mutex m_StreamingMutex;
    std::string m_StreamingId;
    std::string m_StartingId;
    IControl* m_Owner;
    std::mutex m_NotificationMutex;
    CCaptureFrameSource m_Source;
};

} // namespace vl_fieldcast
