/*
 * Routes a device URI to the manager registered for its scheme. Only the "decklink" scheme is
 * registered, and each request passes the full URI on to that manager.
 */
#include "mmedia/CDeviceManager.h"

#include "CBlackMagicDeviceManager.h"
#include "mmedia/DeviceExceptions.h"
#include "mmedia/DeviceUri.h"

namespace mmedia {

CDeviceManager::CDeviceManager(IObserver* observer)
{
    base::CSharedComObj<ISharedDeviceManager> decklink(new CBlackMagicDeviceManager(observer, "decklink://"));
    m_Managers.emplace("decklink", std::move(decklink));
}

void CDeviceManager::Release() { delete this; }

// A URI that doesn't split into a scheme and an identifier, or whose scheme has no manager, raises
// CDeviceNotExist.
ISharedDeviceManager& CDeviceManager::ManagerOf(const char* uri)
{
    std::string scheme;
    std::string identifier;
    if (!SplitDeviceUri(uri, scheme, identifier))
        throw CDeviceNotExist();
    auto manager = m_Managers.find(scheme);
    if (manager == m_Managers.end())
        throw CDeviceNotExist();
    return *manager->second.Get();
}

ICaptureDevice* CDeviceManager::CreateCaptureDevice(const char* uri) { return ManagerOf(uri).CreateCaptureDevice(uri); }

IStreamingDevice* CDeviceManager::CreateStreamingDevice(const char* uri)
{
    return ManagerOf(uri).CreateStreamingDevice(uri);
}

// The manager lives on the heap, and the caller ends it with Release, which deletes it.
IDeviceManager* CreateDeviceManager(IDeviceManager::IObserver* observer) { return new CDeviceManager(observer); }

} // namespace mmedia
