#include "vl_fieldcast/CCaptureFrameSource.h"

#include <stdexcept>

namespace vl_fieldcast {
namespace {

[[noreturn]] void NotBuilt() { throw std::runtime_error("not built yet"); }

} // namespace

CCaptureFrameSource::CCaptureFrameSource(IControl* owner, const std::string& encoderConfig)
    : m_Context(encoderConfig), m_Owner(owner)
{
}

CCaptureFrameSource::~CCaptureFrameSource() = default;

int CCaptureFrameSource::Start(const SNetworkParams&, const SSessionParams&) { NotBuilt(); }
void CCaptureFrameSource::Stop() { NotBuilt(); }
void CCaptureFrameSource::ResetControl() { m_Owner = nullptr; }
void CCaptureFrameSource::SendSystemStopPacket() { NotBuilt(); }
int CCaptureFrameSource::IsSessionRunning() const { return 0; }
std::string CCaptureFrameSource::RunningInstanceId() { return std::string(); }
void CCaptureFrameSource::GetStats(SSessionStats&) { NotBuilt(); }
void CCaptureFrameSource::GetComputerInfo(std::string&) { NotBuilt(); }
void CCaptureFrameSource::GetDevices(DeviceMap&) { NotBuilt(); }
void CCaptureFrameSource::UpdateDevices(const DeviceMap&) { NotBuilt(); }
void CCaptureFrameSource::GetChangeTimestamps(uint64_t&, uint64_t&) { NotBuilt(); }
void CCaptureFrameSource::StartMonitoringSession(const DeviceMap&) { NotBuilt(); }
void CCaptureFrameSource::AttachMonitoringDevice(const std::shared_ptr<SDeviceInfo>&) { NotBuilt(); }
void CCaptureFrameSource::StopMonitoringSession() { NotBuilt(); }
void CCaptureFrameSource::ChangeMonitoringParams(const std::shared_ptr<SDeviceInfo>&) { NotBuilt(); }
void CCaptureFrameSource::UpdateDeviceSettings(const std::shared_ptr<SDeviceInfo>&) { NotBuilt(); }
void CCaptureFrameSource::SetSettings(const vl_fieldcast_settings::SFieldcastSettings&) { NotBuilt(); }
void CCaptureFrameSource::SetPreviewArea(const SPreviewArea&) { NotBuilt(); }
void CCaptureFrameSource::UpdateSessionParams(const SSessionParams&) { NotBuilt(); }

void CCaptureFrameSource::OnProcessedFrame(base::CSharedObj<MediaFrame>&) {}
void CCaptureFrameSource::OnEncodeComplete(base::CSharedObj<MediaEncodedAudio>&) {}
void CCaptureFrameSource::OnFrameEncodeComplete(base::CSharedObj<MediaFrame>&, base::CSharedObj<MediaEncodedVideo>&) {}
void CCaptureFrameSource::OnH264Avcc(base::CSharedObj<VideoEncoder::Avcc>&, int32_t) {}
void CCaptureFrameSource::OnNetworkThreadError() {}
void CCaptureFrameSource::OnFrameSent(const base::CSharedObj<MediaFrame>&, int) {}
void CCaptureFrameSource::OnBytesSent(uint64_t, int) {}
void CCaptureFrameSource::OnStopStream() {}
void CCaptureFrameSource::OnServicePacketSent() {}
void CCaptureFrameSource::OnFirstPacketSent() {}
void CCaptureFrameSource::OnDevicePlugged(SDeviceInfo) {}
void CCaptureFrameSource::OnDeviceUnplugged(SDeviceInfo) {}
void CCaptureFrameSource::OnVideo(const base::CSharedObj<MediaFrame>&, const std::string&) {}
void CCaptureFrameSource::OnPreviewVideo(const base::CSharedObj<MediaFrame>&, const std::string&) {}
void CCaptureFrameSource::OnAudio(const base::CSharedObj<MediaFrame>&, const std::string&) {}
void CCaptureFrameSource::OnMonitoringDeviceChanged(const std::string&, int, int, const std::set<int>&) {}
bool CCaptureFrameSource::OnInputMediaTypeDetected(const std::string&, int, int, const std::set<int>&) { return false; }
void CCaptureFrameSource::OnDeviceCaptureSessionError(const std::string&) {}
void CCaptureFrameSource::OnAudioPreview(const std::string&, const int32_t*, uint32_t) {}
void CCaptureFrameSource::OnDeviceIsAvailable(const std::string&, CDeviceHandler::EDevicePollMode) {}
void CCaptureFrameSource::OnDeviceStopped(const std::string&, int64_t) {}
void CCaptureFrameSource::OnAudioConvert(const base::CSharedObj<MediaFrame>&, const base::CSharedObj<MediaFrame>&) {}
void CCaptureFrameSource::OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>&) {}
void CCaptureFrameSource::OnDefaultInputDeviceChanged() {}

void CCaptureFrameSource::BuildAdtsHeader(uint8_t*, uint64_t, uint64_t, uint64_t) { NotBuilt(); }

} // namespace vl_fieldcast
