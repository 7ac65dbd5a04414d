/*
 * Connects an owning IControl to an HTTP server and to a session controller that drives the
 * capture frame source. Session and capture queries are delegated to the controller. Events the
 * controller raises back on this object are passed on to the owner through Notify with the same
 * arguments, and the server's error is reported as OnStreamingError. The constructor creates the
 * controller and the server, Start hands the server this object and opens the port, and the
 * destructor detaches both before releasing them, server first.
 */
#include "vl_fieldcast/CScreenSharing.h"

#include "base/FmtTxt.h"
#include "utils/CWLogManager.h"

namespace vl_fieldcast {

// The controller gets this object as its owner, which is how its capture events reach the On*
// methods below.
CScreenSharing::CScreenSharing(IControl* owner, const SFieldcastConfig& config)
    : m_Owner(owner), m_SessionController(std::make_unique<CSessionController>(this, config)),
      m_Server(std::make_unique<CHttpServer>())
{
}

CScreenSharing::~CScreenSharing()
{
    // Detach in this order: the server stops calling back before it is stopped, and the controller
    // stops calling this object before either member is destroyed.
    m_Server->ClearControl();
    m_Server->Stop();
    m_SessionController->ResetControl();
    m_Server.reset();
    m_SessionController.reset();
    utils::LogText(utils::LogInfo, "~CScreenSharing() done");
}

void CScreenSharing::Start(std::uint16_t port)
{
    // The server gets this object as its control here, before it starts listening on `port`, not
    // in the constructor.
    m_Server->SetControl(this);
    m_Server->Start(port);
}

void CScreenSharing::ResetControl()
{
    // m_Owner is cleared under m_Mutex, so a reader holding that lock sees either the old owner or
    // null.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Owner = nullptr;
}

void CScreenSharing::OnHttpServerError()
{
    Notify([](IControl& owner) { owner.OnStreamingError(); });
}

// Returns the capture source's status code, not a bool; the controller treats any value other than
// FieldcastOk as a running session.
int CScreenSharing::IsSessionRunning() { return m_SessionController->GetCaptureFrameSource().IsSessionRunning(); }

std::string CScreenSharing::SessionRequest(const SSessionParams& params)
{
    return m_SessionController->SessionRequest(params);
}

int CScreenSharing::StartSession(const std::string& sessionId, const SNetworkParams& params)
{
    return m_SessionController->StartSession(sessionId, params);
}

int CScreenSharing::StopSession(const std::string& sessionId) { return m_SessionController->StopSession(sessionId); }

void CScreenSharing::GetComputerInfo(std::string& info) { m_SessionController->GetComputerInfo(info); }

// The controller's GetStats always returns a value, so the optional is always engaged.
std::optional<SSessionStats> CScreenSharing::GetStatsInfo() { return m_SessionController->GetStats(); }

void CScreenSharing::SetPreviewArea(const SPreviewArea& area)
{
    // The area is applied to the capture source first, then reported to the owner with the same
    // value.
    m_SessionController->SetPreviewArea(area);
    Notify([&](IControl& owner) { owner.OnMonitorSettingsAreaChanged(area); });
}

void CScreenSharing::GetChangeTimestamps(std::uint64_t& changeInfo, std::uint64_t& forceRestart)
{
    m_SessionController->GetCaptureFrameSource().GetChangeTimestamps(changeInfo, forceRestart);
}

void CScreenSharing::UpdateSessionParams(const SSessionParams& params)
{
    m_SessionController->GetCaptureFrameSource().UpdateSessionParams(params);
}

void CScreenSharing::OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                               const std::set<int>& detected)
{
    Notify([&](IControl& owner) { owner.OnMonitoringDeviceChanged(deviceId, input, audioSource, detected); });
}

void CScreenSharing::OnDeviceConfigurationChanged(std::shared_ptr<SDeviceInfo> device, bool plugged)
{
    Notify([&](IControl& owner) { owner.OnDeviceConfigurationChanged(device, plugged); });
}

void CScreenSharing::OnSessionStarted(const std::set<std::string>& deviceIds)
{
    Notify([&](IControl& owner) { owner.OnSessionStarted(deviceIds); });
}

void CScreenSharing::OnSessionStopped()
{
    Notify([](IControl& owner) { owner.OnSessionStopped(); });
}

void CScreenSharing::OnDeviceCaptureSessionError(const std::string& deviceId)
{
    Notify([&](IControl& owner) { owner.OnDeviceCaptureSessionError(deviceId); });
}

void CScreenSharing::OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>& frame)
{
    Notify([&](IControl& owner) { owner.OnPreviewFrame(frame); });
}

void CScreenSharing::OnCurrentDevicesChanged(const std::string& videoDeviceId, const std::string& audioDeviceId)
{
    Notify([&](IControl& owner) { owner.OnCurrentDevicesChanged(videoDeviceId, audioDeviceId); });
}

void CScreenSharing::OnAudioPreview(const std::string& deviceId, const std::int32_t* samples, std::uint32_t frames)
{
    Notify([&](IControl& owner) { owner.OnAudioPreview(deviceId, samples, frames); });
}

void CScreenSharing::OnDeviceIsAvailable(const std::string& deviceId)
{
    Notify([&](IControl& owner) { owner.OnDeviceIsAvailable(deviceId); });
}

void CScreenSharing::OnDeviceStopped(const std::string& deviceId, std::int64_t stopTime)
{
    Notify([&](IControl& owner) { owner.OnDeviceStopped(deviceId, stopTime); });
}

void CScreenSharing::OnClientConnected(const std::string& clientName)
{
    Notify([&](IControl& owner) { owner.OnClientConnected(clientName); });
}

void CScreenSharing::OnClientDisconnected()
{
    Notify([](IControl& owner) { owner.OnClientDisconnected(); });
}

void CScreenSharing::OnCaptureFrameSourceStopped()
{
    Notify([](IControl& owner) { owner.OnCaptureFrameSourceStopped(); });
}

void CScreenSharing::OnSystemStopSent()
{
    Notify([](IControl& owner) { owner.OnSystemStopSent(); });
}

} // namespace vl_fieldcast
