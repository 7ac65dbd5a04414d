/*
 * Holds one camera's controller. Formats are read straight from it, Start sets up the capture for
 * a format and starts it, and Stop stops it and tears it down. The controller's deliveries pass
 * through DeliverFrame and DeliverEnd to the observer.
 */
#include "mac/AVFVideoCaptureDevice.h"

#include "VideoCaptureDeviceController.h"

#include <audio/AudioSystem.h>
#include <mmedia/DeviceExceptions.h>

AVFVideoCaptureDevice::AVFVideoCaptureDevice(const std::wstring& uid, Observer* observer)
    : m_Observer(observer), m_Uid(uid), m_Controller(new VideoCaptureDeviceController(uid))
{
}

AVFVideoCaptureDevice::~AVFVideoCaptureDevice() = default;

int AVFVideoCaptureDevice::GetFormatsCount() const { return m_Controller->getFormatsCount(); }

MediaVideoFormat AVFVideoCaptureDevice::GetFormatAtIndex(int index) const
{
    return m_Controller->getFormatAtIndex(index);
}

void AVFVideoCaptureDevice::Start(int formatIndex, const std::string& uri)
{
    m_Controller->setupAVCapture(m_Uid, this, formatIndex);
    // Any failure to start tears the capture down again before rethrowing, so a failed Start
    // leaves nothing set up. A busy camera is reported as CDeviceBusy naming the URI.
    try {
        m_Controller->start();
    } catch (const camera::CCameraBusy&) {
        m_Controller->teardownAVCapture();
        throw mmedia::CDeviceBusy(uri);
    } catch (...) {
        m_Controller->teardownAVCapture();
        throw;
    }
}

void AVFVideoCaptureDevice::Stop()
{
    m_Controller->stop();
    m_Controller->teardownAVCapture();
}

void AVFVideoCaptureDevice::DeliverFrame(const base::CSharedObj<MediaVideoRawFrame>& frame, int64_t hostTime)
{
    if (m_Observer)
        m_Observer->OnVideoFrame(frame, hostTime);
}

void AVFVideoCaptureDevice::DeliverEnd()
{
    if (m_Observer)
        m_Observer->OnCaptureEnded();
}

std::wstring LocalizedNameOfCamera(const std::wstring& uid)
{
    for (const camera::SCameraInfo& info : camera::System().ListCameras())
        if (info.uid == uid)
            return info.name;
    return {};
}

std::wstring LinkedDeviceUidOfCamera(const std::wstring& uid)
{
    // Empty when the uid is empty or the camera has no bus path; otherwise the audio input on the
    // same bus.
    const std::string bus = uid.empty() ? std::string() : camera::System().BusPath(uid);
    return bus.empty() ? std::wstring() : audio::System().InputOnBus(bus);
}
