#pragma once

#include <camera/CameraSystem.h>
#include <media/MediaVideoFormat.h>
#include <utils/CMutex.h>

#include <memory>
#include <string>
#include <vector>

class AVFVideoCaptureDevice;

// One camera's capture: its usable formats, fixed when it is made, and a capture session from
// Start to Stop whose pictures it copies and hands to its owner with their times.
class VideoCaptureDeviceController final : private camera::IPictureSink {
public:
    explicit VideoCaptureDeviceController(const std::wstring& uid);
    ~VideoCaptureDeviceController();

    int getFormatsCount() const { return int(m_filtered_formats.size()); }
    // Throws std::out_of_range for an index that names no usable format.
    MediaVideoFormat getFormatAtIndex(int index) const;

    void setupAVCapture(const std::wstring& uid, AVFVideoCaptureDevice* obj, int formatNumber);
    // Throws camera::CCameraBusy or std::runtime_error when the camera does not open.
    void start();
    // Returns once no picture is being delivered.
    void stop();
    void teardownAVCapture();

    // The formats whose width : height is 4:3, 16:9, 8:5 or 2:1, in the camera's order.
    static std::vector<camera::SCameraFormat> getFilteredFormats(const std::wstring& uid);
    static MediaVideoFormat FormatRecord(const camera::SCameraFormat& format);
    // A host time in 100-ns units as ticks of 1/240000 s, exactly.
    static int64_t HostTimeToTicks(int64_t hostTime);

private:
    void OnPicture(const camera::SPicture& picture) override;
    void OnStreamEnded() override;
    AVFVideoCaptureDevice* Owner();

    std::wstring m_Uid;
    AVFVideoCaptureDevice* m_obj = nullptr; // under m_mutex
    std::unique_ptr<camera::ICaptureSession> m_session;
    camera::SCameraFormat m_selected_format;
    const std::vector<camera::SCameraFormat> m_filtered_formats;
    utils::CMutex m_mutex;
};
