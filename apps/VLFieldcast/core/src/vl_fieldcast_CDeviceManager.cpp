/*
 * Routes device creation by the URI's scheme to one of three registered managers, for displays,
 * cameras and audio, and falls back to the general manager for any other URI. All managers share
 * the observer given at construction, and IsBlackmagicAudioDevice asks the audio manager directly.
 */
#include "vl_fieldcast/CDeviceManager.h"

#include <cstring>

#include "display/DisplayDeviceManager.h"
#include "mac/MacAudioDeviceManager.h"
#include "mac/MacVideoDeviceManager.h"
#include "mmedia/CDeviceManager.h"
#include "mmedia/DeviceUri.h"

namespace vl_fieldcast {
namespace {

constexpr const char* kCameraScheme = "macvideo";
constexpr const char* kAudioScheme = "was";

} // namespace

CDeviceManager::CDeviceManager(mmedia::IDeviceManager::IObserver* observer)
    : m_Base(mmedia::CreateDeviceManager(observer))
{
    Enter(DisplayDeviceManager::kScheme, new DisplayDeviceManager(observer, 30000, 1000, false, false));
    Enter(kCameraScheme, new MacVideoDeviceManager(observer));
    Enter(kAudioScheme, new MacAudioDeviceManager(observer));
}

// The raw manager goes into a shared holder before insertion; emplace keeps an existing entry for
// the same scheme.
void CDeviceManager::Enter(const char* scheme, mmedia::ISharedDeviceManager* created)
{
    base::CSharedComObj<mmedia::ISharedDeviceManager> manager(created);
    m_Managers.emplace(scheme, std::move(manager));
}

void CDeviceManager::Release() { delete this; }

// A URI that cannot be split, or whose scheme has no entry, goes to the base manager.
mmedia::IDeviceManager& CDeviceManager::Route(const char* uri) const
{
    std::string scheme, identifier;
    if (mmedia::SplitDeviceUri(uri, scheme, identifier)) {
        const auto found = m_Managers.find(scheme);
        if (found != m_Managers.end())
            return *found->second.Get();
    }
    return *m_Base;
}

mmedia::ICaptureDevice* CDeviceManager::CreateCaptureDevice(const char* uri)
{
    return Route(uri).CreateCaptureDevice(uri);
}

mmedia::IStreamingDevice* CDeviceManager::CreateStreamingDevice(const char* uri)
{
    return Route(uri).CreateStreamingDevice(uri);
}

bool CDeviceManager::IsBlackmagicAudioDevice(const char* uri) const
{
    const auto found = m_Managers.find(kAudioScheme);
    if (found == m_Managers.end())
        return false;
    const auto* audio = dynamic_cast<const MacAudioDeviceManager*>(found->second.Get());
    // False when the entry under the audio scheme is not a MacAudioDeviceManager.
    return audio != nullptr && audio->IsBlackmagicDevice(uri);
}

} // namespace vl_fieldcast
