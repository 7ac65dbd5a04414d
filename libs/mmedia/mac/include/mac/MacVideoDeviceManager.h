#pragma once

#include "mac/MacDeviceManagerBase.h"

// The manager of the "macvideo" scheme: lists the cameras when it is built, reports cameras
// that appear and disappear, and creates their capture devices.
class MacVideoDeviceManager final : public MacDeviceManagerBase {
public:
    struct VideoCaptureDevice {
        std::wstring name;
        std::wstring uid;
    };

    // Reports every camera to the observer (which may be null) before it returns.
    explicit MacVideoDeviceManager(mmedia::IDeviceManager::IObserver* observer);

private:
    ~MacVideoDeviceManager() override = default;
};
