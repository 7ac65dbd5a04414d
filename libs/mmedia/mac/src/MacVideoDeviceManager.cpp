#include "mac/MacVideoDeviceManager.h"

#include "mac/AVFVideoCaptureDevice.h"
#include "mac/MacVideoCaptureDevice.h"

#include <camera/CameraSystem.h>

namespace {

std::vector<std::pair<std::wstring, std::wstring>> ListCameras()
{
    std::vector<std::pair<std::wstring, std::wstring>> cameras;
    for (const camera::SCameraInfo& info : camera::System().ListCameras())
        cameras.emplace_back(info.uid, info.name);
    return cameras;
}

} // namespace

MacVideoDeviceManager::MacVideoDeviceManager(mmedia::IDeviceManager::IObserver* observer)
    : MacDeviceManagerBase(observer, {"macvideo://", L"MacVideoDeviceManager", 1, ListCameras, LocalizedNameOfCamera,
                                      [](const std::wstring& uid) { return new MacVideoCaptureDevice(uid); }})
{
}
