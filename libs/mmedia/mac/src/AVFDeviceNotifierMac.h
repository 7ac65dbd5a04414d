#pragma once

#include <audio/AudioSystem.h>
#include <camera/CameraSystem.h>

#include <memory>

class MacDeviceNotifier;

// Receives the device notifications of one media kind and passes on those the managers serve.
class AVFDeviceNotifierMac final : private camera::IHotplugObserver, private audio::IDeviceObserver {
public:
    // Registers at once; a registration that fails leaves the manager without hot-plug reports.
    AVFDeviceNotifierMac(MacDeviceNotifier& callback, camera::EMediaKind mediaType);
    ~AVFDeviceNotifierMac();

    // Ends the registrations; returns once no notification runs.
    void StopObserving();

private:
    void OnDeviceEvent(bool connected, const std::wstring& uid, const std::wstring& name,
                       camera::EMediaKind kind) override;
    void OnDeviceEvent(bool connected, const std::wstring& uid, const std::wstring& name) override;

    MacDeviceNotifier& m_callback;
    const camera::EMediaKind m_mediaType;
    std::unique_ptr<camera::IWatch> m_Watch;
    std::unique_ptr<audio::IWatch> m_AudioWatch;
};
