#pragma once

#include "mac/BaseDeviceNotifier.h"

#include <mmedia/IDeviceManager.h>

#include <atomic>
#include <memory>

class CMacDeviceMap;

// The manager of the "was" scheme: lists the audio inputs when it is built, reports inputs that
// appear and disappear, and creates their capture devices.
class MacAudioDeviceManager final : public mmedia::ISharedDeviceManager, private BaseDeviceNotifier::IObserver {
public:
    struct AudioCaptureDevice {
        std::wstring name;
        std::wstring uid;
    };

    // Reports every input to the observer (which may be null) before it returns.
    explicit MacAudioDeviceManager(mmedia::IDeviceManager::IObserver* observer);

    void Release() override;
    mmedia::ICaptureDevice* CreateCaptureDevice(const char* uri) override;
    mmedia::IStreamingDevice* CreateStreamingDevice(const char* uri) override;
    void AddRef() override;

    // Whether the input of a known URI belongs to a capture card.
    bool IsBlackmagicDevice(const char* uri) const;

private:
    void OnDeviceDisconnected(const std::wstring& uid) override;
    void OnDeviceConnected(const std::wstring& uid) override;
    virtual ~MacAudioDeviceManager();

    std::atomic<int64_t> m_RefCount{1};
    std::unique_ptr<CMacDeviceMap> m_Devices;
    std::unique_ptr<BaseDeviceNotifier> m_Notifier;
};
