#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The camera layer the capture devices call: listing, formats, capture sessions and hot-plug.
namespace camera {

// One native picture size with the top rate of each of its frame-rate ranges, highest first.
struct SCameraFormat {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<double> maxFrameRates;
};

struct SCameraInfo {
    std::wstring uid;
    std::wstring name;
};

enum class EMediaKind { Audio, Video };

// One captured picture, packed UYVY, valid during the call.
struct SPicture {
    const uint8_t* data = nullptr;
    int64_t bytesPerRow = 0;
    int64_t height = 0;
    int64_t duration = 0; // 1/240000 s
};

class IPictureSink {
public:
    // Runs on the session's own thread, one call at a time.
    virtual void OnPicture(const SPicture& picture) = 0;
    // Runs once on the session's thread when the camera ends the session by itself (unplugged,
    // failed); no picture follows.
    virtual void OnStreamEnded() = 0;

protected:
    ~IPictureSink() = default;
};

// A running capture. Destroying it stops delivery and returns once no call of the sink runs.
class ICaptureSession {
public:
    virtual ~ICaptureSession() = default;
};

class IHotplugObserver {
public:
    // Runs on the watch's thread.
    virtual void OnDeviceEvent(bool connected, const std::wstring& uid, const std::wstring& name, EMediaKind kind) = 0;

protected:
    ~IHotplugObserver() = default;
};

// Hot-plug reports flow while it lives; destroying it returns once no report runs.
class IWatch {
public:
    virtual ~IWatch() = default;
};

// The camera is used by another process.
class CCameraBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ICameraSystem {
public:
    virtual ~ICameraSystem() = default;
    // Cameras in the system's order.
    virtual std::vector<SCameraInfo> ListCameras() = 0;
    // The camera's native formats in its own order; empty for an unknown id.
    virtual std::vector<SCameraFormat> ListFormats(const std::wstring& uid) = 0;
    // The sysfs path (below /sys) of the USB device the camera belongs to; empty when unknown.
    // An audio input on the same device is the camera's linked audio device.
    virtual std::string BusPath(const std::wstring& uid) = 0;
    // Starts delivering pictures of the format's size. Throws CCameraBusy when another process
    // holds the camera, std::runtime_error when it cannot be opened.
    virtual std::unique_ptr<ICaptureSession> Open(const std::wstring& uid, const SCameraFormat& format,
                                                  IPictureSink& sink) = 0;
    virtual std::unique_ptr<IWatch> Watch(IHotplugObserver& observer) = 0;
};

// The camera system in use: V4L2 unless a test selected another.
ICameraSystem& System();

// Swaps the bytes of each pair of YUYV samples into UYVY order; `bytes` is a multiple of 4.
void YuyvToUyvy(uint8_t* destination, const uint8_t* source, size_t bytes);

} // namespace camera
