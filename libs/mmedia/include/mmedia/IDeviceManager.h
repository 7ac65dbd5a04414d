#pragma once

#include "mmedia/ICaptureDevice.h"
#include "mmedia/IStreamingDevice.h"

namespace mmedia {

// Creates the devices of one URI scheme. Never deleted through this interface.
class IDeviceManager {
public:
    // Hot-plug reports; the texts are valid during the call only.
    class IObserver {
    public:
        virtual void OnDevicePlugged(IDeviceManager* manager, const char* uri, unsigned kind,
                                     const wchar_t* displayName) = 0;
        virtual void OnDeviceUnplugged(const char* uri) = 0;

    protected:
        ~IObserver() = default;
    };

    virtual void Release() = 0;
    // Each returns a device carrying one reference for the caller.
    virtual ICaptureDevice* CreateCaptureDevice(const char* uri) = 0;
    virtual IStreamingDevice* CreateStreamingDevice(const char* uri) = 0;

protected:
    ~IDeviceManager() = default;
};

// The reference-counted per-scheme manager: Release drops one reference, the last deletes it.
class ISharedDeviceManager : public IDeviceManager {
public:
    virtual void AddRef() = 0;

protected:
    ~ISharedDeviceManager() = default;
};

} // namespace mmedia
