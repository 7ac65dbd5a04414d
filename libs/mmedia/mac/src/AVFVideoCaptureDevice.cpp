#include "mac/AVFVideoCaptureDevice.h"

#include "VideoCaptureDeviceController.h"

#include <audio/AudioSystem.h>
#include <mmedia/DeviceExceptions.h>

AVFVideoCaptureDevice::AVFVideoCaptureDevice(const std::wstring& uid, Observer* observer)
    : m_observer(observer), m_uid(uid), m_controller(new VideoCaptureDeviceController(uid)) {}

AVFVideoCaptureDevice::~AVFVideoCaptureDevice() = default;

int AVFVideoCaptureDevice::GetFormatsCount() const { return m_controller->getFormatsCount(); }

MediaVideoFormat AVFVideoCaptureDevice::GetFormatAtIndex(int index) const {
    return m_controller->getFormatAtIndex(index);
}

void AVFVideoCaptureDevice::Start(int formatIndex, const std::string& uri) {
    m_controller->setupAVCapture(m_uid, this, formatIndex);
    try {
        m_controller->start();
    } catch (const camera::CCameraBusy&) {
        m_controller->teardownAVCapture();
        throw mmedia::CDeviceBusy(uri);
    } catch (...) {
        m_controller->teardownAVCapture();
        throw;
    }
}

void AVFVideoCaptureDevice::Stop() {
    m_controller->stop();
    m_controller->teardownAVCapture();
}

void AVFVideoCaptureDevice::DeliverFrame(const base::CSharedObj<MediaVideoRawFrame>& frame, int64_t hostTime) {
    if (m_observer)
        m_observer->OnVideoFrame(frame, hostTime);
}

std::wstring LocalizedNameOfCamera(const std::wstring& uid) {
    for (const camera::SCameraInfo& info : camera::System().ListCameras())
        if (info.uid == uid)
            return info.name;
    return {};
}

std::wstring LinkedDeviceUidOfCamera(const std::wstring& uid) {
    const std::string bus = uid.empty() ? std::string() : camera::System().BusPath(uid);
    return bus.empty() ? std::wstring() : audio::System().InputOnBus(bus);
}
