#include "mac/MacVideoDeviceManager.h"

#include "mac/AVFVideoCaptureDevice.h"
#include "mac/MacVideoCaptureDevice.h"

#include "CMacDeviceMap.h"
#include "MacDeviceNotifier.h"

#include <stdexcept>

namespace {

std::vector<CMacDeviceMap::SRecord> ListCameras() {
    std::vector<CMacDeviceMap::SRecord> cameras;
    for (const camera::SCameraInfo& info : camera::System().ListCameras())
        cameras.push_back({info.name, info.uid});
    return cameras;
}

} // namespace

MacVideoDeviceManager::MacVideoDeviceManager(mmedia::IDeviceManager::IObserver* observer)
    : m_Devices(new CMacDeviceMap(*this, observer, {"macvideo://", L"MacVideoDeviceManager", ListCameras,
                                                    LocalizedNameOfCamera})) {
    m_Notifier.reset(new MacDeviceNotifier(this, 1));
    m_Devices->Scan();
}

MacVideoDeviceManager::~MacVideoDeviceManager() {
    // No hot-plug report runs once the notifier is gone.
    m_Notifier.reset();
}

void MacVideoDeviceManager::Release() {
    if (m_RefCount.fetch_sub(1) <= 1)
        delete this;
}

void MacVideoDeviceManager::AddRef() { m_RefCount.fetch_add(1); }

mmedia::ICaptureDevice* MacVideoDeviceManager::CreateCaptureDevice(const char* uri) {
    return new MacVideoCaptureDevice(m_Devices->Find(uri).uid);
}

mmedia::IStreamingDevice* MacVideoDeviceManager::CreateStreamingDevice(const char*) {
    throw std::runtime_error("MacVideoDeviceManager: cameras have no outputs");
}

void MacVideoDeviceManager::OnDeviceDisconnected(const std::wstring& uid) { m_Devices->OnDisconnected(uid); }

void MacVideoDeviceManager::OnDeviceConnected(const std::wstring& uid) { m_Devices->OnConnected(uid); }
