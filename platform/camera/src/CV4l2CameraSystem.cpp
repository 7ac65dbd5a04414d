/*
 * Implements the camera system on V4L2 device nodes. Node opens, ioctls, mappings and polls go
 * through V4l2Calls(), and paths are taken under its Root(), so tests can replace both. Cameras
 * are the /dev/videoN nodes that report single-planar streaming capture. Each is named by
 * UidOfNode, and the other calls map a uid back to its node through NodeOfUid. Open builds a
 * CV4l2Session, which sets format and rate, maps and queues buffers, starts streaming and reads
 * pictures on its own thread. Watch builds a CUdevWatch that records the present cameras and then
 * reports libudev add and remove events.
 */
#include "CV4l2CameraSystem.h"

#include "camera/V4l2Calls.h"

#include <base/TextConv.h>
#include <utils/CWLogManager.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <libudev.h>
#include <linux/videodev2.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <thread>
#include <udev_platform/CUdevMonitor.h>
#include <unistd.h>

namespace camera {

namespace {

// A device node opened through the device calls, closed when the owner goes.
class CDeviceFd {
public:
    // The node is opened non-blocking, which is why VIDIOC_DQBUF can report EAGAIN. A failed open
    // leaves a negative fd, which Get returns and the destructor skips.
    CDeviceFd(IV4l2Calls& calls, const std::string& node)
        : m_Calls(calls), m_Fd(calls.Open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~CDeviceFd()
    {
        if (m_Fd >= 0)
            m_Calls.Close(m_Fd);
    }
    CDeviceFd(const CDeviceFd&) = delete;
    CDeviceFd& operator=(const CDeviceFd&) = delete;
    int Get() const { return m_Fd; }

private:
    IV4l2Calls& m_Calls;
    int m_Fd;
};

// Owns an eventfd used to wake the capture thread's poll. It is created directly, not through the
// device calls, and is negative when creation fails.
class CEventFd {
public:
    CEventFd() : m_Fd(eventfd(0, EFD_CLOEXEC)) {}
    ~CEventFd()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    CEventFd(const CEventFd&) = delete;
    CEventFd& operator=(const CEventFd&) = delete;
    int Get() const { return m_Fd; }

private:
    int m_Fd;
};

// Memory-mapped capture buffers, unmapped when the owner goes.
class CMappings {
public:
    explicit CMappings(IV4l2Calls& calls) : m_Calls(calls) {}
    // Each mapping is unmapped with the length it was mapped with.
    ~CMappings()
    {
        for (const auto& mapping : m_Mappings)
            m_Calls.Munmap(mapping.first, mapping.second);
    }
    CMappings(const CMappings&) = delete;
    CMappings& operator=(const CMappings&) = delete;

    void Add(void* start, size_t length) { m_Mappings.emplace_back(start, length); }
    size_t Count() const { return m_Mappings.size(); }
    const uint8_t* Data(size_t index) const { return static_cast<const uint8_t*>(m_Mappings[index].first); }
    size_t Length(size_t index) const { return m_Mappings[index].second; }

private:
    IV4l2Calls& m_Calls;
    std::vector<std::pair<void*, size_t>> m_Mappings;
};

// Repeats the call while it is interrupted by a signal. errno then holds the result of the last
// attempt.
int Xioctl(IV4l2Calls& calls, int fd, unsigned long request, void* argument)
{
    int result;
    do
        result = calls.Ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

// Returns empty when the path cannot be resolved, so callers comparing results must rule out two
// empty strings.
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Returns the first line without its newline, or empty when the file is missing or empty.
std::string ReadLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Skips every name that begins with a dot, including "." and "..". Names are sorted so scans run
// in a stable order. A directory that cannot be opened yields no names.
std::vector<std::string> DirectoryEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "/dev/videoN" nodes in number order.
std::vector<std::string> VideoNodes()
{
    // The node number is parsed and sorted numerically, so video2 comes before video10, which
    // plain string order would reverse.
    const std::string dev = V4l2Calls().Root() + "/dev";
    std::vector<std::pair<long, std::string>> nodes;
    for (const std::string& name : DirectoryEntries(dev))
        if (name.compare(0, 5, "video") == 0 && name.size() > 5 && std::isdigit(static_cast<unsigned char>(name[5])))
            nodes.emplace_back(std::strtol(name.c_str() + 5, nullptr, 10), dev + "/" + name);
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::string> result;
    for (auto& node : nodes)
        result.push_back(std::move(node.second));
    return result;
}

// The card name of a node that captures single-planar video by streaming; empty otherwise.
std::string CaptureCardName(IV4l2Calls& calls, int fd)
{
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone. Otherwise the
    // device-wide capabilities are used. The card field is a fixed array that may lack a
    // terminator, so strnlen bounds it.
    v4l2_capability caps{};
    if (Xioctl(calls, fd, VIDIOC_QUERYCAP, &caps) < 0)
        return {};
    const uint32_t device = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(device & V4L2_CAP_VIDEO_CAPTURE) || !(device & V4L2_CAP_STREAMING))
        return {};
    return std::string(reinterpret_cast<const char*>(caps.card),
                       strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card));
}

// Only these two packed 4:2:2 layouts are offered, because the session can deliver both as UYVY.
bool IsUsablePixelFormat(uint32_t fourcc) { return fourcc == V4L2_PIX_FMT_YUYV || fourcc == V4L2_PIX_FMT_UYVY; }

// The card name of a node, opened for the question; empty when it is no camera.
std::string CardNameOfNode(const std::string& node)
{
    // A node that cannot be opened counts as no camera.
    IV4l2Calls& calls = V4l2Calls();
    CDeviceFd fd(calls, node);
    return fd.Get() >= 0 ? CaptureCardName(calls, fd.Get()) : std::string();
}

// A rate is the inverse of an interval, for example 1/30 gives 30. For a stepwise or continuous
// range only the shortest interval, the fastest rate, is taken, and enumeration stops after it.
// Zero fractions are skipped. Sorting fastest first makes front() the top rate that SetFormat and
// SetFrameRate use.
std::vector<double> FrameRates(IV4l2Calls& calls, int fd, uint32_t fourcc, uint32_t width, uint32_t height)
{
    std::vector<double> rates;
    v4l2_frmivalenum interval{};
    interval.pixel_format = fourcc;
    interval.width = width;
    interval.height = height;
    for (interval.index = 0; Xioctl(calls, fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        const v4l2_fract& step =
            interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
        if (step.numerator != 0 && step.denominator != 0)
            rates.push_back(double(step.denominator) / double(step.numerator));
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE)
            break;
    }
    std::sort(rates.rbegin(), rates.rend());
    return rates;
}

// A size already added for an earlier pixel format is not added again. A size with no rates is
// dropped.
void AddSizes(IV4l2Calls& calls, int fd, uint32_t fourcc, std::vector<SCameraFormat>& formats)
{
    v4l2_frmsizeenum size{};
    size.pixel_format = fourcc;
    for (size.index = 0; Xioctl(calls, fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
            break; // only native sizes
        const int32_t width = int32_t(size.discrete.width), height = int32_t(size.discrete.height);
        const bool known = std::any_of(formats.begin(), formats.end(),
                                       [&](const SCameraFormat& f) { return f.width == width && f.height == height; });
        std::vector<double> rates = FrameRates(calls, fd, fourcc, size.discrete.width, size.discrete.height);
        if (!known && !rates.empty())
            formats.push_back({width, height, std::move(rates)});
    }
}

// Starts a memory-mapped capture; one thread reads pictures until the session ends, or until the
// camera ends it (unplugged, failed), which is logged once and reported to the sink.
class CV4l2Session final : public ICaptureSession {
public:
    // Order matters. SetFormat computes m_PictureBytes, which MapBuffers checks each buffer
    // against. The thread starts only after STREAMON. When any step throws, the destructor does
    // not run; the member destructors unmap the buffers and close the fds.
    CV4l2Session(const std::string& node, const SCameraFormat& format, IPictureSink& sink)
        : m_Calls(V4l2Calls()), m_Node(node), m_Device(m_Calls, node), m_Sink(sink), m_Buffers(m_Calls)
    {
        if (m_Device.Get() < 0)
            Fail("open");
        if (m_Stop.Get() < 0)
            Fail("eventfd");
        SetFormat(format);
        SetFrameRate(format);
        MapBuffers();
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Xioctl(m_Calls, m_Device.Get(), VIDIOC_STREAMON, &type) < 0)
            Fail("VIDIOC_STREAMON");
        m_Thread = std::thread([this] { Run(); });
    }

    // The thread is joinable only when the constructor finished. Writing to the eventfd makes the
    // thread's poll return, and the join comes before STREAMOFF so the thread no longer touches
    // the buffers.
    ~CV4l2Session() override
    {
        if (m_Thread.joinable()) {
            const uint64_t one = 1;
            (void)!write(m_Stop.Get(), &one, sizeof one);
            m_Thread.join();
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Xioctl(m_Calls, m_Device.Get(), VIDIOC_STREAMOFF, &type);
        }
    }

private:
    // errno is saved before the message is built, since string work may change it. EBUSY becomes
    // CCameraBusy so callers can tell an occupied camera from other failures.
    [[noreturn]] static void Fail(const char* call)
    {
        const int error = errno;
        if (error == EBUSY)
            throw CCameraBusy(std::string(call) + " failed: device busy");
        throw std::runtime_error(std::string(call) + " failed: " + std::strerror(error));
    }

    void SetFormat(const SCameraFormat& format)
    {
        // UYVY is tried first because it can be handed on without conversion. A layout counts only
        // when the driver keeps the fourcc and the exact size, since S_FMT may adjust them. For
        // example, at 640x480 with bytesperline 1536, the row bytes are 1280 and the picture bytes
        // are 1536*479 + 1280 = 737024. The max with the row bytes covers a reported bytesperline
        // of 0. A 30 fps top rate gives a duration of 8000, and no rates give 0.
        for (uint32_t fourcc : {V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_YUYV}) {
            v4l2_format request{};
            request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            request.fmt.pix.width = uint32_t(format.width);
            request.fmt.pix.height = uint32_t(format.height);
            request.fmt.pix.pixelformat = fourcc;
            request.fmt.pix.field = V4L2_FIELD_NONE;
            if (Xioctl(m_Calls, m_Device.Get(), VIDIOC_S_FMT, &request) < 0)
                Fail("VIDIOC_S_FMT");
            if (request.fmt.pix.pixelformat == fourcc && int32_t(request.fmt.pix.width) == format.width &&
                int32_t(request.fmt.pix.height) == format.height) {
                m_Yuyv = fourcc == V4L2_PIX_FMT_YUYV;
                m_RowBytes = int64_t(format.width) * 2;
                m_Stride = std::max<int64_t>(request.fmt.pix.bytesperline, m_RowBytes);
                m_Height = format.height;
                m_PictureBytes = m_Stride * (m_Height - 1) + m_RowBytes;
                m_Duration = format.maxFrameRates.empty() ? 0 : int64_t(240000 / format.maxFrameRates.front());
                return;
            }
        }
        throw std::runtime_error("camera refuses the picture size or layout");
    }

    // Asks for the format's top rate where the camera lets its rate be set; otherwise it keeps
    // its own.
    void SetFrameRate(const SCameraFormat& format)
    {
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The negated comparison also rejects NaN. The rate is sent as 1000 over rate*1000, so
        // 29.97 becomes 1000/29970. The 1e6 cap keeps rate*1000 within uint32. The result of
        // S_PARM is ignored, so the camera's own choice stands.
        if (format.maxFrameRates.empty() || !(format.maxFrameRates.front() > 0) ||
            Xioctl(m_Calls, m_Device.Get(), VIDIOC_G_PARM, &parameters) < 0 ||
            !(parameters.parm.capture.capability & V4L2_CAP_TIMEPERFRAME))
            return;
        const double rate = std::min(format.maxFrameRates.front(), 1e6);
        parameters.parm.capture.timeperframe = {1000, uint32_t(std::lround(rate * 1000))};
        Xioctl(m_Calls, m_Device.Get(), VIDIOC_S_PARM, &parameters);
    }

    void MapBuffers()
    {
        v4l2_requestbuffers request{};
        // The driver may grant a different count, and the loop uses the granted one. Each buffer
        // is queued as soon as it is mapped so the camera can fill it. m_Converted is sized only
        // when a copy is needed, and Picture reads that as its signal.
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (Xioctl(m_Calls, m_Device.Get(), VIDIOC_REQBUFS, &request) < 0)
            Fail("VIDIOC_REQBUFS");
        for (uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (Xioctl(m_Calls, m_Device.Get(), VIDIOC_QUERYBUF, &buffer) < 0)
                Fail("VIDIOC_QUERYBUF");
            if (int64_t(buffer.length) < m_PictureBytes)
                throw std::runtime_error("camera buffers are smaller than the picture");
            void* start =
                m_Calls.Mmap(buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_Device.Get(), buffer.m.offset);
            if (start == MAP_FAILED)
                Fail("mmap");
            m_Buffers.Add(start, buffer.length);
            if (Xioctl(m_Calls, m_Device.Get(), VIDIOC_QBUF, &buffer) < 0)
                Fail("VIDIOC_QBUF");
        }
        if (m_Yuyv || m_Stride != m_RowBytes)
            m_Converted.resize(size_t(m_RowBytes * m_Height));
    }

    void Run()
    {
        // The one-second timeout only re-polls. The stop event is checked before the device.
        // Device error flags lead into TakePicture, and only EAGAIN together with those flags ends
        // the capture. After End the thread returns without waiting for the stop event.
        pollfd fds[2] = {{m_Device.Get(), POLLIN, 0}, {m_Stop.Get(), POLLIN, 0}};
        for (;;) {
            fds[0].revents = fds[1].revents = 0;
            if (m_Calls.Poll(fds, 2, 1000) < 0) {
                if (errno == EINTR)
                    continue;
                return End("poll failed", errno);
            }
            if (fds[1].revents)
                return;
            if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)))
                continue;
            const char* failed = nullptr;
            const int error = TakePicture(failed);
            if (error != 0 && error != EAGAIN)
                return End(failed, error);
            if (error == EAGAIN && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
                return End("the camera reports an error", 0);
        }
    }

    // Logs why the camera ended the capture and tells the sink; nothing is delivered after it.
    void End(const char* what, int error)
    {
        // Runs on the capture thread and is followed by its return, so OnStreamEnded comes after
        // the last picture.
        std::string text = "camera " + m_Node + ": capture ended: " + what;
        if (error)
            text += std::string(": ") + std::strerror(error);
        utils::LogWrite(utils::LogWarning, text.data(), text.size());
        m_Sink.OnStreamEnded();
    }

    // Hands on the picture of the next filled buffer and gives the buffer back: 0 when a buffer
    // was taken, EAGAIN when none is filled, otherwise the error that ends the capture, with the
    // call that failed. Buffers the camera marks as bad, and sizes that do not fit the picture and
    // the mapping, are dropped.
    int TakePicture(const char*& failed)
    {
        // failed is set before each ioctl so the caller names the call that failed. The picture
        // passed to OnPicture points into the mapping or m_Converted, and the buffer is requeued
        // right after, so the sink must use the data during the call. A buffer index beyond the
        // mapped ones is neither delivered nor requeued.
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        failed = "VIDIOC_DQBUF failed";
        if (Xioctl(m_Calls, m_Device.Get(), VIDIOC_DQBUF, &buffer) < 0)
            return errno;
        if (buffer.index >= m_Buffers.Count())
            return 0;
        if (!(buffer.flags & V4L2_BUF_FLAG_ERROR) && int64_t(buffer.bytesused) >= m_PictureBytes &&
            buffer.bytesused <= m_Buffers.Length(buffer.index))
            m_Sink.OnPicture(Picture(m_Buffers.Data(buffer.index)));
        failed = "VIDIOC_QBUF failed";
        return Xioctl(m_Calls, m_Device.Get(), VIDIOC_QBUF, &buffer) < 0 ? errno : 0;
    }

    // UYVY rows without padding: the buffer itself when it is such, otherwise a copy made row by row.
    SPicture Picture(const uint8_t* data)
    {
        // The mapped buffer is returned directly only when it holds UYVY with no row padding.
        // Otherwise each row is copied without its padding, and YUYV rows are converted on the
        // way.
        if (m_Converted.empty())
            return {data, m_RowBytes, m_Height, m_Duration};
        for (int64_t row = 0; row < m_Height; ++row) {
            uint8_t* to = m_Converted.data() + row * m_RowBytes;
            const uint8_t* from = data + row * m_Stride;
            if (m_Yuyv)
                YuyvToUyvy(to, from, size_t(m_RowBytes));
            else
                std::memcpy(to, from, size_t(m_RowBytes));
        }
        return {m_Converted.data(), m_RowBytes, m_Height, m_Duration};
    }

    IV4l2Calls& m_Calls;
    const std::string m_Node;
    CDeviceFd m_Device;
    CEventFd m_Stop;
    IPictureSink& m_Sink;
    CMappings m_Buffers; // after the device: unmapped before it closes
    std::vector<uint8_t> m_Converted;
    bool m_Yuyv = false;
    int64_t m_RowBytes = 0;
    int64_t m_Stride = 0;
    int64_t m_Height = 0;
    int64_t m_PictureBytes = 0; // the rows, the last without its padding
    int64_t m_Duration = 0;
    // Last member, assigned only at the end of the constructor.
    std::thread m_Thread;
};

// Remembered per node so that a remove event, when the node can no longer be queried, reports the
// same uid and name as its add.
struct SKnownCamera {
    std::wstring uid;
    std::wstring name;
};

// libudev "video4linux" events, read on a thread of its own.
class CUdevWatch final : public IWatch {
public:
    // Cameras already present are recorded before the monitor starts, so their later removal is
    // reported. No connected events are sent for them. After Start, m_Known is touched only by the
    // monitor's thread.
    explicit CUdevWatch(IHotplugObserver& observer) : m_Observer(observer), m_Monitor("video4linux")
    {
        for (const std::string& node : VideoNodes()) {
            const std::string card = CardNameOfNode(node);
            if (!card.empty())
                m_Known[node] = {CV4l2CameraSystem::UidOfNode(node), base::Utf8ToWide(card)};
        }
        m_Monitor.Start([this](udev_device& device) {
            const char* action = udev_device_get_action(&device);
            const char* node = udev_device_get_devnode(&device);
            if (action && node)
                Report(action, node);
        });
    }

private:
    // An add for a node that is no camera is ignored. A repeated add overwrites the record and
    // reports again. A remove of an unknown node, and every other action, are ignored.
    void Report(const std::string& action, const std::string& node)
    {
        if (action == "add") {
            const std::string card = CardNameOfNode(node);
            if (card.empty())
                return;
            SKnownCamera camera{CV4l2CameraSystem::UidOfNode(node), base::Utf8ToWide(card)};
            m_Known[node] = camera;
            m_Observer.OnDeviceEvent(true, camera.uid, camera.name, EMediaKind::Video);
        } else if (action == "remove") {
            auto found = m_Known.find(node);
            if (found == m_Known.end())
                return;
            const SKnownCamera camera = found->second;
            m_Known.erase(found);
            m_Observer.OnDeviceEvent(false, camera.uid, camera.name, EMediaKind::Video);
        }
    }

    IHotplugObserver& m_Observer;
    std::map<std::string, SKnownCamera> m_Known; // node -> camera, touched by the monitor's thread only
    udev_platform::CUdevMonitor m_Monitor;       // last: its thread ends first
};

} // namespace

// The first by-id link that resolves to the same target as the node wins. Otherwise the code walks
// up from the device directory reading "serial" until one is found or the path is five characters
// or fewer. For example, /dev/video2 with device directory 1-2:1.0, no serial and index 0 gives
// "v4l-1-2:1.0-index0". With no device link it gives "v4l-video2-index0", and a missing index
// reads as 0.
std::wstring CV4l2CameraSystem::UidOfNode(const std::string& node)
{
    const std::string root = V4l2Calls().Root();
    const std::string target = RealPath(node);
    for (const std::string& link : DirectoryEntries(root + "/dev/v4l/by-id"))
        if (!target.empty() && RealPath(root + "/dev/v4l/by-id/" + link) == target)
            return base::Utf8ToWide(link);
    // Where udevd does not run: the USB serial (when there is one), the bus path and the index.
    const std::string name = node.substr(node.rfind('/') + 1);
    const std::string sysfs = root + "/sys/class/video4linux/" + name;
    std::string parent = RealPath(sysfs + "/device");
    std::string serial;
    for (std::string dir = parent; serial.empty() && dir.size() > 5; dir = dir.substr(0, dir.rfind('/')))
        serial = ReadLine(dir + "/serial");
    std::string uid = "v4l-" + (serial.empty() ? std::string() : serial + "-") +
                      (parent.empty() ? name : parent.substr(parent.rfind('/') + 1));
    const std::string index = ReadLine(sysfs + "/index");
    return base::Utf8ToWide(uid + "-index" + (index.empty() ? "0" : index));
}

// Recomputes the uid of every node, in number order, and returns the first match.
std::string CV4l2CameraSystem::NodeOfUid(const std::wstring& uid)
{
    for (const std::string& node : VideoNodes())
        if (UidOfNode(node) == uid)
            return node;
    return {};
}

// Every node is opened and queried on each call.
std::vector<SCameraInfo> CV4l2CameraSystem::ListCameras()
{
    std::vector<SCameraInfo> cameras;
    for (const std::string& node : VideoNodes()) {
        const std::string card = CardNameOfNode(node);
        if (!card.empty())
            cameras.push_back({UidOfNode(node), base::Utf8ToWide(card)});
    }
    return cameras;
}

// Pixel formats are taken in the driver's order, and the first format that offers a size supplies
// its rates.
std::vector<SCameraFormat> CV4l2CameraSystem::ListFormats(const std::wstring& uid)
{
    const std::string node = NodeOfUid(uid);
    if (node.empty())
        return {};
    IV4l2Calls& calls = V4l2Calls();
    CDeviceFd fd(calls, node);
    if (fd.Get() < 0)
        return {};
    std::vector<SCameraFormat> formats;
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (description.index = 0; Xioctl(calls, fd.Get(), VIDIOC_ENUM_FMT, &description) == 0; ++description.index)
        if (IsUsablePixelFormat(description.pixelformat))
            AddSizes(calls, fd.Get(), description.pixelformat, formats);
    return formats;
}

// The sys root is resolved so that prefix comparison works when Root() is a symlinked tree. The
// walk stops before reaching the root itself. The found directory is returned relative to the
// root, for example "/devices/.../usb1/1-2".
std::string CV4l2CameraSystem::BusPath(const std::wstring& uid)
{
    const std::string node = NodeOfUid(uid);
    if (node.empty())
        return {};
    // The USB device is the nearest parent with a vendor id.
    const std::string sys = RealPath(V4l2Calls().Root() + "/sys");
    for (std::string dir = RealPath(sys + "/class/video4linux/" + node.substr(node.rfind('/') + 1) + "/device");
         dir.size() > sys.size() + 1; dir = dir.substr(0, dir.rfind('/')))
        if (access((dir + "/idVendor").c_str(), F_OK) == 0)
            return dir.compare(0, sys.size(), sys) == 0 ? dir.substr(sys.size()) : dir;
    return {};
}

// An unknown uid throws runtime_error. Failures while the session is set up propagate from its
// constructor, with EBUSY as CCameraBusy.
std::unique_ptr<ICaptureSession> CV4l2CameraSystem::Open(const std::wstring& uid, const SCameraFormat& format,
                                                         IPictureSink& sink)
{
    const std::string node = NodeOfUid(uid);
    if (node.empty())
        throw std::runtime_error("camera not found");
    return std::make_unique<CV4l2Session>(node, format, sink);
}

std::unique_ptr<IWatch> CV4l2CameraSystem::Watch(IHotplugObserver& observer)
{
    return std::make_unique<CUdevWatch>(observer);
}

} // namespace camera
