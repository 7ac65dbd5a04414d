/*
 * Runs the screen-sharing service. It finds a free TCP port, starts the listener on it, and then
 * announces the service over Bonjour with a TXT record. Device requests from the shell go to the
 * session's capture frame source, and session events go back to the shell through Notify.
 * StopMonitoring clears the shell pointer under m_Mutex. Power assertions are taken in the
 * constructor and released last in the destructor.
 */
#include "vl_fieldcast/CFieldcast.h"

#include <cerrno>
#include <limits>
#include <stdexcept>

#include "base/FmtTxt.h"
#include "base/TextConv.h"
#include "utils/CWLogManager.h"
#include "vl_fieldcast/CBonjourPublisher.h"
#include "vl_fieldcast/CSocket.h"
#include "vl_fieldcast/EFieldcastErrors.h"

namespace vl_fieldcast {
namespace {

using Fmt = base::CFmtTxt<char>;

constexpr std::uint16_t kLastPort = std::numeric_limits<std::uint16_t>::max();

// The first port from `port` up that can be bound; a socket error other than the port being in
// use ends the search on the port it happened at.
std::uint16_t FindFreePort(std::uint16_t port)
{
    for (;; ++port) {
        try {
            // false means the port is taken and the search moves on to the next one.
            if (AllocateTcpPort(port, false))
                return port;
        } catch (const CSocket::CSocketError& error) {
            base::LogRecord(
                Fmt("[CFieldcast::Start] AllocateTcpPort Error With Code %0%").Arg(std::to_string(error.GetCode())),
                utils::LogInfo);
            return port;
        }
        // Checked before the increment, so the 16-bit counter never wraps back to 0 after 65535.
        if (port == kLastPort)
            throw std::runtime_error("[CFieldcast::Start] no free TCP port up to 65535");
    }
}

// A TXT entry holds at most 255 bytes: key, "=" and value.
constexpr std::size_t kTxtEntryBytes = 255;
const std::string kAliasKey = "alias";

// The longest prefix of the UTF-8 `text` within `bytes` that ends on a character boundary.
std::string Utf8Prefix(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // A byte of the form 10xxxxxx continues a character rather than starting one.
    const auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    // A character has at most three continuation bytes.
    for (int back = 0; back < 3 && bytes > 0 && continuation(bytes); ++back)
        --bytes;
    // The cut steps back while the first dropped byte is a continuation byte, so a split character
    // is dropped whole. For "aé" (61 C3 A9) and 2 bytes, byte 2 is A9, the cut moves to 1, and the
    // result is "a".
    return text.substr(0, bytes);
}

// The computer name as the TXT record can carry it.
std::string PublishedAlias(const std::string& alias)
{
    // 255 bytes less the 5-byte key and the '=' leave 249 bytes for the name.
    const std::string published = Utf8Prefix(alias, kTxtEntryBytes - kAliasKey.size() - 1);
    if (published.size() != alias.size())
        base::LogRecord(Fmt("[CFieldcast::Start] the computer name is published shortened to %0% of its %1% bytes")
                            .Arg(std::to_string(published.size()))
                            .Arg(std::to_string(alias.size())),
                        utils::LogInfo);
    return published;
}

std::map<std::string, std::string> ServiceText(const std::string& alias)
{
    // The alias entry is added only for a non-empty name; the other entries are fixed.
    std::map<std::string, std::string> txt = {{"version", "1.0.3"},
                                              {"features", "47"},
                                              {"client", "1"},
                                              {"protocol", kProtocolVersion},
                                              {"heartbeat", "1000"}};
    if (!alias.empty())
        txt[kAliasKey] = PublishedAlias(alias);
    return txt;
}

} // namespace

CFieldcast::CFieldcast(std::string serviceType, IControl* control, const SFieldcastConfig& config)
    : m_Control(control), m_ServiceType(std::move(serviceType)), m_ScreenSharing(this, config)
{
    // Held for the object's whole life and released as the destructor's last step.
    TakePowerAssertions(m_PowerAssertions);
}

CFieldcast::~CFieldcast()
{
    m_ScreenSharing.ResetControl();
    utils::LogText(utils::LogInfo, "~CFieldcast() done");
    m_Publisher.reset();
    ReleasePowerAssertions(m_PowerAssertions);
}

void CFieldcast::Start(const std::string& alias, std::uint16_t basePort)
{
    std::uint16_t port = FindFreePort(basePort);
    for (;;) {
        base::LogRecord(Fmt("[CFieldcast::Start] start with port %0%").Arg(std::to_string(port)), utils::LogInfo);
        try {
            // The listener is bound before the service is announced.
            m_ScreenSharing.Start(port);
            break;
        } catch (const CSocket::CSocketError& error) {
            // Another program took the port since it was found free: search on from the next one.
            if (error.GetCode() != EADDRINUSE || port == kLastPort)
                throw;
            port = FindFreePort(port + 1);
        }
    }
    // m_Port and the publisher are set only once the listener runs, so a failed Start announces
    // nothing.
    m_Port = port;
    m_Publisher = std::make_unique<dns_service::CBonjourPublisher>(m_ServiceType, port, ServiceText(alias));
}

void CFieldcast::StopMonitoring()
{
    utils::LogText(utils::LogInfo, "[CFieldcast::StopMonitoring()]");
    std::lock_guard<std::mutex> lock(m_Mutex);
    // After this the shell hears no further events, while device requests still go to the capture
    // frame source.
    m_Control = nullptr;
}

void CFieldcast::GetDevices(DeviceMap& devices) { Source().GetDevices(devices); }

// Always returns FieldcastOk, as do ChangeMonitoringParams and UpdateDeviceSettings.
int CFieldcast::UpdateDevices(const DeviceMap& devices)
{
    Source().UpdateDevices(devices);
    return FieldcastOk;
}

void CFieldcast::StartMonitoringSession(const DeviceMap& devices) { Source().StartMonitoringSession(devices); }

void CFieldcast::AttachMonitoringDevice(const std::shared_ptr<SDeviceInfo>& device)
{
    Source().AttachMonitoringDevice(device);
}

void CFieldcast::StopMonitoringSession() { Source().StopMonitoringSession(); }

int CFieldcast::ChangeMonitoringParams(const std::shared_ptr<SDeviceInfo>& device)
{
    Source().ChangeMonitoringParams(device);
    return FieldcastOk;
}

int CFieldcast::UpdateDeviceSettings(const std::shared_ptr<SDeviceInfo>& device)
{
    Source().UpdateDeviceSettings(device);
    return FieldcastOk;
}

void CFieldcast::SetSettings(const vl_fieldcast_settings::SFieldcastSettings& settings)
{
    Source().SetSettings(settings);
}

void CFieldcast::SendSystemStopPacket() { Source().SendSystemStopPacket(); }

// Every device request goes through here to the session controller's capture frame source.
CCaptureFrameSource& CFieldcast::Source() { return m_ScreenSharing.GetSessionController().GetCaptureFrameSource(); }

void CFieldcast::OnClientConnected(const std::string& clientName)
{
    Notify([&](IControl& shell) { shell.OnClientConnected(clientName); });
}

void CFieldcast::OnClientDisconnected()
{
    Notify([](IControl& shell) { shell.OnClientDisconnected(); });
}

void CFieldcast::OnStreamingError()
{
    Notify([](IControl& shell) { shell.OnStreamingError(); });
}

void CFieldcast::OnCaptureFrameSourceStopped()
{
    Notify([](IControl& shell) { shell.OnCaptureFrameSourceStopped(); });
}

void CFieldcast::OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                           const std::set<int>& detected)
{
    Notify([&](IControl& shell) { shell.OnMonitoringDeviceChanged(deviceId, input, audioSource, detected); });
}

// Under the mutex like every other notification, so that a detached shell never hears of a device.
void CFieldcast::OnDeviceConfigurationChanged(std::shared_ptr<SDeviceInfo> device, bool plugged)
{
    Notify([&](IControl& shell) { shell.OnDeviceConfigurationChanged(device, plugged); });
}

void CFieldcast::OnSessionStarted(const std::set<std::string>& deviceIds)
{
    Notify([&](IControl& shell) { shell.OnSessionStarted(deviceIds); });
}

void CFieldcast::OnSessionStopped()
{
    Notify([](IControl& shell) { shell.OnSessionStopped(); });
}

void CFieldcast::OnDeviceCaptureSessionError(const std::string& deviceId)
{
    Notify([&](IControl& shell) { shell.OnDeviceCaptureSessionError(deviceId); });
}

void CFieldcast::OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>& frame)
{
    Notify([&](IControl& shell) { shell.OnPreviewFrame(frame); });
}

void CFieldcast::OnCurrentDevicesChanged(const std::string& videoDeviceId, const std::string& audioDeviceId)
{
    Notify([&](IControl& shell) { shell.OnCurrentDevicesChanged(videoDeviceId, audioDeviceId); });
}

void CFieldcast::OnAudioPreview(const std::string& deviceId, const std::int32_t* samples, std::uint32_t frames)
{
    Notify([&](IControl& shell) { shell.OnAudioPreview(deviceId, samples, frames); });
}

void CFieldcast::OnMonitorSettingsAreaChanged(const SPreviewArea& area)
{
    Notify([&](IControl& shell) { shell.OnMonitorSettingsAreaChanged(area); });
}

void CFieldcast::OnDeviceIsAvailable(const std::string& deviceId)
{
    Notify([&](IControl& shell) { shell.OnDeviceIsAvailable(deviceId); });
}

void CFieldcast::OnDeviceStopped(const std::string& deviceId, std::int64_t stopTime)
{
    Notify([&](IControl& shell) { shell.OnDeviceStopped(deviceId, stopTime); });
}

void CFieldcast::OnSystemStopSent()
{
    Notify([](IControl& shell) { shell.OnSystemStopSent(); });
}

// Converts each wchar_t unit on its own as one code point. Values above U+10FFFF and any surrogate
// value become U+FFFD, e.g. 0xD800 gives EF BF BD. reserve uses the unit count as a lower bound,
// since each code point takes at least one UTF-8 byte.
std::string WStringToUtf8(const std::wstring& text)
{
    std::string utf8;
    utf8.reserve(text.size());
    for (const wchar_t unit : text) {
        const auto point = static_cast<std::uint32_t>(unit);
        const bool valid = point <= 0x10ffff && (point < 0xd800 || point > 0xdfff);
        const wchar_t character = valid ? unit : static_cast<wchar_t>(0xfffd);
        base::Utf32ToUtf8(utf8, &character, 1);
    }
    return utf8;
}

} // namespace vl_fieldcast
