#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/NoCopy.h"
#include "base/SharedComObj.h"
#include "mmedia/IDeviceManager.h"

namespace vl_fieldcast {

// The pipeline's one device factory: routes each URI by its scheme to the display, camera or
// audio manager, and every other URI to the base registry (capture cards).
class CDeviceManager final : public mmedia::IDeviceManager, private base::CNoCopy {
public:
    // Builds the base registry, then the display, camera and audio managers, in that order; each
    // reports its devices to `observer` before the next is made.
    explicit CDeviceManager(mmedia::IDeviceManager::IObserver* observer);

    void Release() override;
    mmedia::ICaptureDevice* CreateCaptureDevice(const char* uri) override;
    mmedia::IStreamingDevice* CreateStreamingDevice(const char* uri) override;

    // Whether an audio input URI is the audio side of a capture card.
    bool IsBlackmagicAudioDevice(const char* uri) const;

private:
    struct SBaseRelease {
        void operator()(mmedia::IDeviceManager* manager) const { manager->Release(); }
    };

    void Enter(const char* scheme, mmedia::ISharedDeviceManager* created);
    mmedia::IDeviceManager& Route(const char* uri) const;

    std::unique_ptr<mmedia::IDeviceManager, SBaseRelease> m_Base; // goes after the managers
    std::map<std::string, base::CSharedComObj<mmedia::ISharedDeviceManager>> m_Managers;
};

} // namespace vl_fieldcast
