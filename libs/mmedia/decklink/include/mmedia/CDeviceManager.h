#pragma once

#include "mmedia/IDeviceManager.h"

#include <base/NoCopy.h>
#include <base/SharedComObj.h>

#include <map>
#include <string>

namespace mmedia {

// The device layer's entry point: one reference-counted manager per URI scheme (only
// "decklink"), each create request routed to the manager of the URI's scheme with the whole URI.
// Single owner: Release destroys it.
class CDeviceManager final : public IDeviceManager, private base::CNoCopy {
public:
    // The managers report their devices to `observer` while they are being built.
    explicit CDeviceManager(IObserver* observer);

    void Release() override;
    // Throw CDeviceNotExist for a URI without "://" or with a scheme no manager serves.
    ICaptureDevice* CreateCaptureDevice(const char* uri) override;
    IStreamingDevice* CreateStreamingDevice(const char* uri) override;

private:
    ~CDeviceManager() = default;
    ISharedDeviceManager& ManagerOf(const char* uri);

    std::map<std::string, base::CSharedComObj<ISharedDeviceManager>> m_Managers;
};

// Builds the registry; the caller releases it.
IDeviceManager* CreateDeviceManager(IDeviceManager::IObserver* observer);

} // namespace mmedia
