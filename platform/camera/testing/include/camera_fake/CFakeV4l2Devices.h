#pragma once

#include <camera/V4l2Calls.h>
#include <camera/V4l2CallsTesting.h>

#include <linux/videodev2.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// For test programs: V4L2 cameras that exist only in memory, answering the backend's device calls
// the way a USB camera driver does.
namespace camera_testing {

struct SFakeFormat {
    uint32_t fourcc = V4L2_PIX_FMT_YUYV;
    std::vector<std::pair<uint32_t, uint32_t>> sizes; // width, height
};

struct SFakeCamera {
    std::string card = "Fake Camera";
    std::string byId;            // link name under /dev/v4l/by-id; empty: none
    std::string usbPort = "1-1"; // the USB device below the fake bus
    std::string serial;          // the USB device's serial; empty: none
    std::vector<SFakeFormat> formats;
    std::vector<v4l2_fract> intervals = {{1, 30}}; // offered for every size, shortest first
    size_t defaultInterval = 0;                    // the one streaming starts at until set
    uint32_t padding = 0;                          // bytes per line beyond 2 x width
    uint32_t bufferLimit = 4;                      // most buffers granted
    uint32_t shortBuffers = 0;                     // bytes each buffer lacks of the picture
    bool capture = true;                           // a video capture node that streams
};

// Y, U, Y, V of the pixel pair at (2 * pair, row) of picture `sequence`: four vertical bars, red,
// green, blue and grey; row 0's first pair carries the sequence number in its two Y bytes.
std::array<uint8_t, 4> FakeYuyvPair(uint64_t sequence, uint32_t width, uint32_t pair, uint32_t row);
// The picture as packed UYVY without padding, which the backend is to deliver.
std::vector<uint8_t> FakeUyvyPicture(uint64_t sequence, uint32_t width, uint32_t height);
// The sequence number a delivered UYVY picture carries.
uint64_t SequenceOfUyvy(const uint8_t* picture);

class CFakeV4l2Devices final : public camera::IV4l2Calls {
public:
    // Makes a private /dev and /sys tree under a temporary folder; removes it when destroyed.
    CFakeV4l2Devices();
    ~CFakeV4l2Devices() override;
    CFakeV4l2Devices(const CFakeV4l2Devices&) = delete;
    CFakeV4l2Devices& operator=(const CFakeV4l2Devices&) = delete;

    // Adds the camera as /dev/video<index>, with its by-id link and its USB device in sysfs.
    void Plug(int index, const SFakeCamera& camera);
    // The node goes; open descriptors fail with ENODEV and poll reports POLLERR | POLLHUP.
    void Unplug(int index);
    // Another process holds the camera: setting a format or asking for buffers fails with EBUSY.
    void SetHeldElsewhere(int index, bool held);
    // Faults of the camera's next picture.
    void FlagNextPictureError(int index);
    void SetNextBytesUsed(int index, uint32_t bytes);
    // The next poll fails with this error.
    void FailNextPoll(int error);

    // Sequence numbers of the pictures the faults went to, in order.
    std::vector<uint64_t> FaultedPictures(int index) const;
    // The frame interval the camera streams at now (or would start at).
    v4l2_fract CurrentInterval(int index) const;
    int OpenCount() const;
    int MappedCount() const;
    int StreamingCount() const;

    std::string Root() override { return m_Root; }
    int Open(const char* path, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* argument) override;
    void* Mmap(size_t length, int protection, int flags, int fd, off_t offset) override;
    int Munmap(void* start, size_t length) override;
    int Poll(pollfd* fds, nfds_t count, int timeout) override;

private:
    struct SBuffer;
    struct SCamera;
    struct SHandle;

    int Fail(int error);
    int Control(SHandle& handle, unsigned long request, void* argument);
    int Capability(SHandle& handle, v4l2_capability& caps);
    int EnumFormat(SHandle& handle, v4l2_fmtdesc& description);
    int EnumSize(SHandle& handle, v4l2_frmsizeenum& size);
    int EnumInterval(SHandle& handle, v4l2_frmivalenum& interval);
    int SetFormat(SHandle& handle, v4l2_format& format);
    int Parameters(SHandle& handle, v4l2_streamparm& parameters, bool set);
    int RequestBuffers(SHandle& handle, v4l2_requestbuffers& request);
    int QueryBuffer(SHandle& handle, v4l2_buffer& buffer);
    int QueueBuffer(SHandle& handle, v4l2_buffer& buffer);
    int DequeueBuffer(SHandle& handle, v4l2_buffer& buffer);
    int StreamOn(SHandle& handle);
    // Ends the handle's streaming; the generator is joined once the lock is released.
    std::unique_ptr<std::thread> StreamOff(SHandle& handle);
    void Generate(SHandle* handle);
    void Produce(SHandle& handle);
    void Signal(SHandle& handle);
    void Unsignal(SHandle& handle);
    bool HeldByOther(const SHandle& handle) const;

    std::string m_Root;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::vector<std::unique_ptr<SCamera>> m_Plugged;   // every camera ever plugged in
    std::map<int, SCamera*> m_Cameras;                 // those plugged in now, by node index
    std::map<int, std::unique_ptr<SHandle>> m_Handles; // by descriptor
    int m_NextPollError = 0;
};

// Two fake cameras for test programs: "Fake Camera" (/dev/video0: YUYV 640x480 and 1280x720, UYVY
// 1280x720, padded rows) and "Fake Motion JPEG" (/dev/video1: nothing the backend takes). Selected
// while the object lives.
class CFakeCameras {
public:
    CFakeCameras();
    CFakeV4l2Devices& Devices() { return m_Devices; }

private:
    CFakeV4l2Devices m_Devices;
    CScopedV4l2Calls m_Scope;
};

constexpr const char* kFakeCameraOption = "--fake-camera";

// Takes the option out of the command line; when it was there, selects the fake cameras for the
// rest of the program and returns them.
std::unique_ptr<CFakeCameras> SelectFakeCameras(int& argc, char** argv);

} // namespace camera_testing
