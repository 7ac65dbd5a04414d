#pragma once

#include "camera/CameraSystem.h"

#include <string>

namespace camera {

// V4L2 capture devices that deliver YUYV or UYVY by memory-mapped streaming; ids from
// /dev/v4l/by-id, or from sysfs where udevd does not run; hot-plug from libudev.
class CV4l2CameraSystem final : public ICameraSystem {
public:
    std::vector<SCameraInfo> ListCameras() override;
    std::vector<SCameraFormat> ListFormats(const std::wstring& uid) override;
    std::string BusPath(const std::wstring& uid) override;
    std::unique_ptr<ICaptureSession> Open(const std::wstring& uid, const SCameraFormat& format,
                                          IPictureSink& sink) override;
    std::unique_ptr<IWatch> Watch(IHotplugObserver& observer) override;

    // The device node ("/dev/videoN") of a unique id; empty when no camera has it.
    static std::string NodeOfUid(const std::wstring& uid);
    // The unique id of a device node: its /dev/v4l/by-id name, else one made from sysfs.
    static std::wstring UidOfNode(const std::string& node);
};

} // namespace camera
