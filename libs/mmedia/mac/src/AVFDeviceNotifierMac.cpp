/*
 * Registers with the camera system for video, or with the audio system otherwise. It turns their
 * device notifications into reports to the MacDeviceNotifier, dropping notifications of the other
 * media kind and those of capture cards.
 */
#include "AVFDeviceNotifierMac.h"

#include "MacDeviceNotifier.h"

#include <utils/CWLogManager.h>

#include <stdexcept>
#include <string>

namespace {

// Capture cards publish their inputs under this name; their own manager serves them.
const wchar_t kCaptureCardName[] = L"Blackmagic";

} // namespace

AVFDeviceNotifierMac::AVFDeviceNotifierMac(MacDeviceNotifier& callback, camera::EMediaKind mediaType)
    : m_callback(callback), m_mediaType(mediaType)
{
    // A failed registration is logged and swallowed, so the manager is still built but gets no
    // hot-plug reports.
    try {
        if (m_mediaType == camera::EMediaKind::Video)
            m_Watch = camera::System().Watch(*this);
        else
            m_AudioWatch = audio::System().WatchDevices(*this);
    } catch (const std::exception& error) {
        const std::string text = std::string("[AVFDeviceNotifierMac] no hot-plug reports: ") + error.what();
        utils::LogWrite(utils::LogWarning, text.data(), text.size());
    }
}

AVFDeviceNotifierMac::~AVFDeviceNotifierMac() { StopObserving(); }

void AVFDeviceNotifierMac::StopObserving()
{
    m_Watch.reset();
    m_AudioWatch.reset();
}

void AVFDeviceNotifierMac::OnDeviceEvent(bool connected, const std::wstring& uid, const std::wstring& name,
                                         camera::EMediaKind kind)
{
    // The name is compared whole, so only devices named exactly kCaptureCardName are dropped.
    if (kind != m_mediaType || name == kCaptureCardName)
        return;
    m_callback.Report(connected, uid);
}

void AVFDeviceNotifierMac::OnDeviceEvent(bool connected, const std::wstring& uid, const std::wstring& name)
{
    // Audio notifications carry no kind, so they pass the filter only in a notifier built for
    // audio.
    OnDeviceEvent(connected, uid, name, camera::EMediaKind::Audio);
}
