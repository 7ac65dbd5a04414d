#pragma once

#include "mac/BaseDeviceNotifier.h"

#include <mmedia/IDeviceManager.h>

#include <atomic>
#include <memory>

class CMacDeviceMap;

// The manager of the "macvideo" scheme: lists the cameras when it is built, reports cameras
// that appear and disappear, and creates their capture devices.
class MacVideoDeviceManager final : public mmedia::ISharedDeviceManager, private BaseDeviceNotifier::IObserver {
public:
    struct VideoCaptureDevice {
        std::wstring name;
        std::wstring uid;
    };

    // Reports every camera to the observer (which may be null) before it returns.
    explicit MacVideoDeviceManager(mmedia::IDeviceManager::IObserver* observer);

    void Release() override;
    mmedia::ICaptureDevice* CreateCaptureDevice(const char* uri) override;
    mmedia::IStreamingDevice* CreateStreamingDevice(const char* uri) override;
    void AddRef() override;

private:
    void OnDeviceDisconnected(const std::wstring& uid) override;
    void OnDeviceConnected(const std::wstring& uid) override;
    virtual ~MacVideoDeviceManager();

    std::atomic<int64_t> m_RefCount{1};
    std::unique_ptr<CMacDeviceMap> m_Devices;
    std::unique_ptr<BaseDeviceNotifier> m_Notifier;
};
