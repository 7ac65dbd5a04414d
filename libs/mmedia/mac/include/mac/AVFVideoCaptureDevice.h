#pragma once

#include <media/MediaVideoFormat.h>
#include <media/MediaVideoRawFrame.h>

#include <base/SharedObj.h>

#include <memory>
#include <string>

class VideoCaptureDeviceController;

// The holder of one camera's controller, through which its capture device reaches the camera.
class AVFVideoCaptureDevice {
public:
    class Observer {
    public:
        // Runs on the capture's delivery thread.
        virtual void OnVideoFrame(const base::CSharedObj<MediaVideoRawFrame>& frame, int64_t hostTime) = 0;
        // Runs once on the delivery thread when the camera ends the capture by itself (unplugged,
        // failed); no picture follows.
        virtual void OnCaptureEnded() = 0;

    protected:
        ~Observer() = default;
    };

    AVFVideoCaptureDevice(const std::wstring& uid, Observer* observer);
    ~AVFVideoCaptureDevice();
    AVFVideoCaptureDevice(const AVFVideoCaptureDevice&) = delete;
    AVFVideoCaptureDevice& operator=(const AVFVideoCaptureDevice&) = delete;

    int GetFormatsCount() const;
    // Throws std::out_of_range for an index that names no usable format.
    MediaVideoFormat GetFormatAtIndex(int index) const;
    // Throws mmedia::CDeviceBusy naming `uri` when another process holds the camera.
    void Start(int formatIndex, const std::string& uri);
    // Returns once no picture is being delivered.
    void Stop();
    const std::wstring& GetUid() const { return m_Uid; }

    // From the controller, on the delivery thread.
    void DeliverFrame(const base::CSharedObj<MediaVideoRawFrame>& frame, int64_t hostTime);
    void DeliverEnd();

private:
    Observer* const m_Observer;
    const std::wstring m_Uid;
    std::unique_ptr<VideoCaptureDeviceController> m_Controller;
};

// Routines of the camera unit.
std::wstring LocalizedNameOfCamera(const std::wstring& uid);
std::wstring LinkedDeviceUidOfCamera(const std::wstring& uid);
