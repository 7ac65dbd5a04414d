/*
 * Simulates USB V4L2 cameras in memory for tests. Plug builds a fake /dev and sysfs tree under a
 * temporary folder, Open hands out an eventfd as the descriptor, and Ioctl, Mmap, Munmap and Poll
 * answer on that descriptor like a capture driver. Once a format and buffers are set, StreamOn
 * starts a generator thread that wakes once per frame interval, paints colour bars carrying the
 * sequence number into the next queued buffer, moves it to the done queue and makes the eventfd
 * readable. One mutex guards cameras, handles and buffers, and stopping a stream hands its thread
 * back so it is joined only after that mutex is released. Descriptors, paths and addresses the
 * fake does not own fall through to the real system calls.
 */
#include "camera_fake/CFakeV4l2Devices.h"

#include <utils/CommandLine.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace camera_testing {

namespace {

// Y, U, V of the bars: red, green, blue, grey.
const uint8_t kBars[4][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {180, 128, 128}};
// Mmap recovers the buffer index by division. For example, offset 33554432 is buffer 2.
const uint32_t kOffsetStep = 1u << 24; // mmap offset of buffer i: i x this

size_t PageSize() { return size_t(sysconf(_SC_PAGESIZE)); }

void MakeDirectories(const std::string& path)
{
    // Creates each ancestor in turn, starting past the leading slash. mkdir failures, such as a
    // folder that already exists, are ignored.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text << "\n"; }

void RemoveTree(const std::string& path)
{
    const std::string command = "rm -rf '" + path + "'";
    (void)!std::system(command.c_str());
}

bool IsPacked(uint32_t fourcc) { return fourcc == V4L2_PIX_FMT_YUYV || fourcc == V4L2_PIX_FMT_UYVY; }

} // namespace

std::array<uint8_t, 4> FakeYuyvPair(uint64_t sequence, uint32_t width, uint32_t pair, uint32_t row)
{
    // Splits the width into four equal bars by pair index, and the min clamps to the last bar
    // while the max avoids dividing by zero. For width 640, pairs 0 to 79 are bar 0 and pairs 80
    // to 159 are bar 1.
    const uint8_t* bar = kBars[std::min<uint32_t>(3, pair * 2 * 4 / std::max<uint32_t>(width, 1))];
    // Row 0's first pair stores the sequence's low and high bytes in its Y slots, so only 16 bits
    // of the sequence survive.
    if (row == 0 && pair == 0)
        return {uint8_t(sequence), bar[1], uint8_t(sequence >> 8), bar[2]};
    return {bar[0], bar[1], uint8_t(bar[0] + 2), bar[2]};
}

std::vector<uint8_t> FakeUyvyPicture(uint64_t sequence, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> picture;
    // Two bytes per pixel with no row padding. An odd width drops its last pixel, since only
    // width/2 pairs are written.
    picture.reserve(size_t(width) * 2 * height);
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t pair = 0; pair < width / 2; ++pair) {
            const std::array<uint8_t, 4> yuyv = FakeYuyvPair(sequence, width, pair, row);
            // Reorders Y0 U Y1 V into U Y0 V Y1.
            picture.insert(picture.end(), {yuyv[1], yuyv[0], yuyv[3], yuyv[2]});
        }
    return picture;
}

// In UYVY the Y bytes sit at offsets 1 and 3. For example, sequence 300 is stored as bytes 44 and
// 1.
uint64_t SequenceOfUyvy(const uint8_t* picture) { return uint64_t(picture[1]) | uint64_t(picture[3]) << 8; }

// One capture buffer, with an inaccessible page right after its last byte.
struct CFakeV4l2Devices::SBuffer {
    // Places the data at the end of its pages, so a write one byte past length hits the PROT_NONE
    // page. For example, with 4096-byte pages, 5000 bytes take 8192 bytes plus a guard page, and
    // data starts 3192 bytes in.
    SBuffer(uint32_t bytes) : length(bytes)
    {
        const size_t page = PageSize(), used = (bytes + page - 1) / page * page;
        regionSize = used + page;
        region = static_cast<uint8_t*>(
            mmap(nullptr, regionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (region == MAP_FAILED)
            throw std::runtime_error("fake camera: no memory for a buffer");
        mprotect(region + used, page, PROT_NONE);
        data = region + used - bytes;
    }
    // Unmaps the whole region, guard page included.
    ~SBuffer() { munmap(region, regionSize); }
    SBuffer(const SBuffer&) = delete;
    SBuffer& operator=(const SBuffer&) = delete;

    uint8_t* region = nullptr;
    size_t regionSize = 0;
    uint8_t* data = nullptr;
    uint32_t length;
    // Set by Mmap and cleared by Munmap. RequestBuffers refuses to reallocate while any buffer is
    // still mapped.
    bool mapped = false;
    // True from QBUF until DQBUF or stream off, so the same buffer cannot be queued twice.
    bool queued = false;
    // The descriptor Produce filled in, which DequeueBuffer copies out whole.
    v4l2_buffer done{};
};

struct CFakeV4l2Devices::SCamera {
    SFakeCamera config;
    std::string node;
    // Cleared on unplug, or when another camera is plugged at the same index. Open descriptors
    // keep the object, since m_Plugged is never shrunk, and their calls then fail with ENODEV.
    bool present = true;
    bool held = false;
    // The descriptor whose last buffer request granted a nonzero count. Other descriptors get
    // EBUSY through HeldByOther.
    int owner = -1; // the descriptor that holds buffers
    v4l2_fract interval{};
    // One-shot faults that the next picture Produce delivers consumes.
    bool flagError = false;
    uint32_t nextBytesUsed = 0;
    std::vector<uint64_t> faulted;
};

struct CFakeV4l2Devices::SHandle {
    SCamera* camera = nullptr;
    int fd = -1;
    v4l2_pix_format format{};
    std::vector<std::unique_ptr<SBuffer>> buffers;
    // Indexes queued by the application and waiting to be filled, in queue order.
    std::deque<uint32_t> queue;
    // Indexes that have been filled and are waiting for DQBUF.
    std::deque<uint32_t> done;
    bool streaming = false;
    bool stop = false;
    // Tracks whether the eventfd counter is nonzero, so Signal writes at most once and Unsignal
    // reads at most once.
    bool signalled = false;
    // Counts every generator tick since StreamOn, including pictures lost for lack of a queued
    // buffer.
    uint64_t sequence = 0;
    std::unique_ptr<std::thread> generator;
};

CFakeV4l2Devices::CFakeV4l2Devices()
{
    // mkdtemp replaces the Xs in place and creates the folder.
    char pattern[] = "/tmp/vl-fake-v4l2-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("fake camera: no temporary folder");
    m_Root = pattern;
    MakeDirectories(m_Root + "/dev/v4l/by-id");
    MakeDirectories(m_Root + "/sys/class/video4linux");
}

CFakeV4l2Devices::~CFakeV4l2Devices()
{
    // Descriptors are gathered under the lock and closed after it, because Close takes the lock
    // itself and joins generator threads.
    std::vector<int> open;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& handle : m_Handles)
            open.push_back(handle.first);
    }
    for (int fd : open)
        Close(fd);
    RemoveTree(m_Root);
}

void CFakeV4l2Devices::Plug(int index, const SFakeCamera& camera)
{
    const std::string name = "video" + std::to_string(index);
    // A USB device folder under a fixed fake PCI path. The interface folder below it is the target
    // of the node's device link.
    const std::string usb = m_Root + "/sys/devices/pci0000:00/0000:00:14.0/usb1/" + camera.usbPort;
    const std::string interface = usb + "/" + camera.usbPort + ":1.0";
    MakeDirectories(interface);
    WriteFile(usb + "/idVendor", "1d6b");
    if (!camera.serial.empty())
        WriteFile(usb + "/serial", camera.serial);
    const std::string sysfs = m_Root + "/sys/class/video4linux/" + name;
    MakeDirectories(sysfs);
    // Removes a link left by an earlier Plug at this index, because symlink fails on an existing
    // name.
    unlink((sysfs + "/device").c_str());
    (void)!symlink(interface.c_str(), (sysfs + "/device").c_str());
    WriteFile(sysfs + "/index", "0");
    auto entry = std::make_unique<SCamera>();
    entry->config = camera;
    entry->node = m_Root + "/dev/" + name;
    // at throws when defaultInterval lies outside the intervals list.
    entry->interval = camera.intervals.at(camera.defaultInterval);
    // An empty regular file makes the node path exist. Open matches cameras by this path string.
    WriteFile(entry->node, "");
    if (!camera.byId.empty())
        (void)!symlink(("../../" + name).c_str(), (m_Root + "/dev/v4l/by-id/" + camera.byId).c_str());
    // The filesystem work above runs unlocked, and only the maps are guarded.
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Cameras.count(index))
        m_Cameras[index]->present = false; // replaced: its descriptors see it gone
    m_Cameras[index] = entry.get();
    m_Plugged.push_back(std::move(entry));
}

void CFakeV4l2Devices::Unplug(int index)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = m_Cameras.find(index);
    if (found == m_Cameras.end())
        return;
    SCamera& camera = *found->second;
    camera.present = false;
    m_Cameras.erase(found);
    unlink(camera.node.c_str());
    if (!camera.config.byId.empty())
        unlink((m_Root + "/dev/v4l/by-id/" + camera.config.byId).c_str());
    // Makes each descriptor on the camera readable, so a waiting poll returns and reports it gone.
    for (auto& handle : m_Handles)
        if (handle.second->camera == &camera)
            Signal(*handle.second);
}

void CFakeV4l2Devices::SetHeldElsewhere(int index, bool held)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // at throws for an index that is not plugged in now, and the same holds for the setters and
    // queries below.
    m_Cameras.at(index)->held = held;
}

void CFakeV4l2Devices::FlagNextPictureError(int index)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Cameras.at(index)->flagError = true;
}

void CFakeV4l2Devices::SetNextBytesUsed(int index, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Cameras.at(index)->nextBytesUsed = bytes;
}

void CFakeV4l2Devices::FailNextPoll(int error)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_NextPollError = error;
}

std::vector<uint64_t> CFakeV4l2Devices::FaultedPictures(int index) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Cameras.at(index)->faulted;
}

v4l2_fract CFakeV4l2Devices::CurrentInterval(int index) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Cameras.at(index)->interval;
}

int CFakeV4l2Devices::OpenCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return int(m_Handles.size());
}

int CFakeV4l2Devices::MappedCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int mapped = 0;
    for (const auto& handle : m_Handles)
        for (const auto& buffer : handle.second->buffers)
            mapped += buffer->mapped;
    return mapped;
}

int CFakeV4l2Devices::StreamingCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int streaming = 0;
    for (const auto& handle : m_Handles)
        streaming += handle.second->streaming;
    return streaming;
}

int CFakeV4l2Devices::Fail(int error)
{
    errno = error;
    return -1;
}

int CFakeV4l2Devices::Open(const char* path, int flags)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& camera : m_Cameras)
        if (camera.second->node == path) {
            // An eventfd stands in for the device because it can be polled and closed. It is
            // non-blocking, so Unsignal's read never waits.
            const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (fd < 0)
                return -1;
            auto handle = std::make_unique<SHandle>();
            handle->camera = camera.second;
            handle->fd = fd;
            m_Handles[fd] = std::move(handle);
            return fd;
        }
    // Paths that match no plugged camera go to the real open.
    return ::open(path, flags);
}

int CFakeV4l2Devices::Close(int fd)
{
    // The handle is declared before the thread, so it is destroyed after the join. The generator
    // still points at the handle until the join.
    std::unique_ptr<SHandle> handle;
    std::unique_ptr<std::thread> generator;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Handles.find(fd);
        if (found == m_Handles.end())
            return ::close(fd);
        generator = StreamOff(*found->second);
        // Releases the camera for other descriptors if this descriptor held its buffers.
        if (found->second->camera->owner == fd)
            found->second->camera->owner = -1;
        handle = std::move(found->second);
        m_Handles.erase(found);
    }
    if (generator)
        generator->join();
    // Closes the eventfd itself.
    return ::close(fd);
}

int CFakeV4l2Devices::Ioctl(int fd, unsigned long request, void* argument)
{
    std::unique_ptr<std::thread> generator;
    int result;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Handles.find(fd);
        if (found == m_Handles.end())
            return ::ioctl(fd, request, argument);
        SHandle& handle = *found->second;
        // Once the camera is unplugged, every ioctl on the descriptor fails with ENODEV, STREAMOFF
        // included.
        if (!handle.camera->present)
            return Fail(ENODEV);
        // STREAMOFF is handled here rather than in Control, because its thread must be joined
        // after the lock is released. Generate needs that lock to notice stop.
        if (request == VIDIOC_STREAMOFF) {
            generator = StreamOff(handle);
            result = 0;
        } else {
            result = Control(handle, request, argument);
        }
    }
    if (generator)
        generator->join();
    return result;
}

int CFakeV4l2Devices::Control(SHandle& handle, unsigned long request, void* argument)
{
    switch (request) {
    case VIDIOC_QUERYCAP:
        return Capability(handle, *static_cast<v4l2_capability*>(argument));
    case VIDIOC_ENUM_FMT:
        return EnumFormat(handle, *static_cast<v4l2_fmtdesc*>(argument));
    case VIDIOC_ENUM_FRAMESIZES:
        return EnumSize(handle, *static_cast<v4l2_frmsizeenum*>(argument));
    case VIDIOC_ENUM_FRAMEINTERVALS:
        return EnumInterval(handle, *static_cast<v4l2_frmivalenum*>(argument));
    case VIDIOC_S_FMT:
        return SetFormat(handle, *static_cast<v4l2_format*>(argument));
    case VIDIOC_G_PARM:
        return Parameters(handle, *static_cast<v4l2_streamparm*>(argument), false);
    case VIDIOC_S_PARM:
        return Parameters(handle, *static_cast<v4l2_streamparm*>(argument), true);
    case VIDIOC_REQBUFS:
        return RequestBuffers(handle, *static_cast<v4l2_requestbuffers*>(argument));
    case VIDIOC_QUERYBUF:
        return QueryBuffer(handle, *static_cast<v4l2_buffer*>(argument));
    case VIDIOC_QBUF:
        return QueueBuffer(handle, *static_cast<v4l2_buffer*>(argument));
    case VIDIOC_DQBUF:
        return DequeueBuffer(handle, *static_cast<v4l2_buffer*>(argument));
    case VIDIOC_STREAMON:
        return StreamOn(handle);
    default:
        // Unsupported requests fail with ENOTTY.
        return Fail(ENOTTY);
    }
}

int CFakeV4l2Devices::Capability(SHandle& handle, v4l2_capability& caps)
{
    caps = v4l2_capability{};
    // Copies at most size-1 bytes into the zeroed struct, so names stay terminated and longer card
    // names are cut.
    std::strncpy(reinterpret_cast<char*>(caps.driver), "uvcvideo", sizeof caps.driver - 1);
    std::strncpy(reinterpret_cast<char*>(caps.card), handle.camera->config.card.c_str(), sizeof caps.card - 1);
    caps.device_caps = handle.camera->config.capture ? V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING
                                                     : V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    // device_caps describes this node, and capabilities adds DEVICE_CAPS and VIDEO_CAPTURE to it.
    caps.capabilities = caps.device_caps | V4L2_CAP_DEVICE_CAPS | V4L2_CAP_VIDEO_CAPTURE;
    return 0;
}

int CFakeV4l2Devices::EnumFormat(SHandle& handle, v4l2_fmtdesc& description)
{
    const auto& formats = handle.camera->config.formats;
    if (description.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || description.index >= formats.size())
        return Fail(EINVAL);
    description.pixelformat = formats[description.index].fourcc;
    return 0;
}

int CFakeV4l2Devices::EnumSize(SHandle& handle, v4l2_frmsizeenum& size)
{
    for (const SFakeFormat& format : handle.camera->config.formats)
        if (format.fourcc == size.pixel_format && size.index < format.sizes.size()) {
            size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size.discrete.width = format.sizes[size.index].first;
            size.discrete.height = format.sizes[size.index].second;
            return 0;
        }
    return Fail(EINVAL);
}

int CFakeV4l2Devices::EnumInterval(SHandle& handle, v4l2_frmivalenum& interval)
{
    const auto& intervals = handle.camera->config.intervals;
    // Lists the same intervals for any format and size, because the request's format and size are
    // not checked.
    if (interval.index >= intervals.size())
        return Fail(EINVAL);
    interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
    interval.discrete = intervals[interval.index];
    return 0;
}

bool CFakeV4l2Devices::HeldByOther(const SHandle& handle) const
{
    // Busy when the test marks the camera held, or when another descriptor owns its buffers.
    return handle.camera->held || (handle.camera->owner >= 0 && handle.camera->owner != handle.fd);
}

int CFakeV4l2Devices::SetFormat(SHandle& handle, v4l2_format& request)
{
    // The format stays fixed while this descriptor has buffers.
    if (HeldByOther(handle) || !handle.buffers.empty())
        return Fail(EBUSY);
    const auto& formats = handle.camera->config.formats;
    if (request.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || formats.empty())
        return Fail(EINVAL);
    // Like a driver: the nearest it has, never a refusal.
    auto format = std::find_if(formats.begin(), formats.end(),
                               [&](const SFakeFormat& f) { return f.fourcc == request.fmt.pix.pixelformat; });
    // An unknown format or size falls back to the first one listed. For example, YUYV 800x600 on
    // the stock camera yields YUYV 640x480.
    if (format == formats.end())
        format = formats.begin();
    auto size = std::find_if(format->sizes.begin(), format->sizes.end(), [&](const auto& s) {
        return s.first == request.fmt.pix.width && s.second == request.fmt.pix.height;
    });
    if (size == format->sizes.end())
        size = format->sizes.begin();
    v4l2_pix_format& pix = request.fmt.pix;
    pix.pixelformat = format->fourcc;
    pix.width = size->first;
    pix.height = size->second;
    pix.field = V4L2_FIELD_NONE;
    // Packed 4:2:2 uses two bytes per pixel plus padding, so 640 wide with padding 64 gives 1344
    // bytes per line and 645120 for 480 lines. Other formats get one byte per pixel and a line
    // length of 0.
    pix.bytesperline = IsPacked(pix.pixelformat) ? pix.width * 2 + handle.camera->config.padding : 0;
    pix.sizeimage = IsPacked(pix.pixelformat) ? pix.bytesperline * pix.height : pix.width * pix.height;
    handle.format = pix;
    // Setting a format restores the default interval, undoing an earlier S_PARM.
    handle.camera->interval = handle.camera->config.intervals.at(handle.camera->config.defaultInterval);
    return 0;
}

int CFakeV4l2Devices::Parameters(SHandle& handle, v4l2_streamparm& parameters, bool set)
{
    if (parameters.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return Fail(EINVAL);
    if (set) {
        if (HeldByOther(handle) || handle.streaming)
            return Fail(EBUSY);
        // The offered interval nearest to the one asked for.
        const v4l2_fract asked = parameters.parm.capture.timeperframe;
        // A zero denominator asks for interval 0, which picks the smallest offered interval.
        const double wanted = asked.denominator ? double(asked.numerator) / asked.denominator : 0;
        double best = -1;
        for (const v4l2_fract& offered : handle.camera->config.intervals) {
            const double distance = std::abs(double(offered.numerator) / offered.denominator - wanted);
            // Strict less keeps the earlier entry on a tie. For example, asking 1/25 against 1/30
            // and 1/15 picks 1/30, which is 0.0067 away versus 0.0267.
            if (best < 0 || distance < best) {
                best = distance;
                handle.camera->interval = offered;
            }
        }
    }
    // Both G_PARM and S_PARM report the camera's current interval back.
    parameters.parm.capture = v4l2_captureparm{};
    parameters.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
    parameters.parm.capture.timeperframe = handle.camera->interval;
    return 0;
}

int CFakeV4l2Devices::RequestBuffers(SHandle& handle, v4l2_requestbuffers& request)
{
    if (request.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request.memory != V4L2_MEMORY_MMAP)
        return Fail(EINVAL);
    if (HeldByOther(handle) || handle.streaming)
        return Fail(EBUSY);
    // Buffers the application still has mapped block reallocation.
    for (const auto& buffer : handle.buffers)
        if (buffer->mapped)
            return Fail(EBUSY);
    handle.buffers.clear();
    handle.queue.clear();
    handle.done.clear();
    // Grants at most bufferLimit buffers. Asking for 0 frees all buffers and releases ownership.
    request.count = std::min(request.count, handle.camera->config.bufferLimit);
    const uint32_t bytes =
        handle.format.sizeimage - std::min(handle.format.sizeimage, handle.camera->config.shortBuffers);
    for (uint32_t i = 0; i < request.count; ++i)
        handle.buffers.push_back(std::make_unique<SBuffer>(bytes));
    handle.camera->owner = request.count ? handle.fd : -1;
    return 0;
}

int CFakeV4l2Devices::QueryBuffer(SHandle& handle, v4l2_buffer& buffer)
{
    if (buffer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer.index >= handle.buffers.size())
        return Fail(EINVAL);
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.length = handle.buffers[buffer.index]->length;
    // The offset the application must pass to Mmap for this buffer.
    buffer.m.offset = buffer.index * kOffsetStep;
    // The bool selects the flag, so MAPPED is set only while the buffer is mapped.
    buffer.flags = V4L2_BUF_FLAG_MAPPED * handle.buffers[buffer.index]->mapped;
    return 0;
}

int CFakeV4l2Devices::QueueBuffer(SHandle& handle, v4l2_buffer& buffer)
{
    if (buffer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer.index >= handle.buffers.size() ||
        handle.buffers[buffer.index]->queued)
        return Fail(EINVAL);
    handle.buffers[buffer.index]->queued = true;
    handle.queue.push_back(buffer.index);
    return 0;
}

int CFakeV4l2Devices::DequeueBuffer(SHandle& handle, v4l2_buffer& buffer)
{
    // DQBUF needs streaming. With nothing done it fails with EAGAIN, as on a non-blocking
    // descriptor.
    if (buffer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || !handle.streaming)
        return Fail(EINVAL);
    if (handle.done.empty())
        return Fail(EAGAIN);
    SBuffer& done = *handle.buffers[handle.done.front()];
    handle.done.pop_front();
    done.queued = false;
    buffer = done.done;
    // The eventfd is drained only when the last done buffer leaves, so poll stays ready while any
    // remain.
    if (handle.done.empty())
        Unsignal(handle);
    return 0;
}

int CFakeV4l2Devices::StreamOn(SHandle& handle)
{
    // STREAMON needs buffers. A repeated STREAMON keeps the running generator.
    if (handle.buffers.empty())
        return Fail(EINVAL);
    if (handle.streaming)
        return 0;
    handle.streaming = true;
    handle.stop = false;
    handle.sequence = 0;
    // The thread holds a raw pointer to the handle. Close and STREAMOFF join it before the handle
    // can be destroyed.
    handle.generator = std::make_unique<std::thread>([this, h = &handle] { Generate(h); });
    return 0;
}

std::unique_ptr<std::thread> CFakeV4l2Devices::StreamOff(SHandle& handle)
{
    // Runs with the lock held. stop plus notify_all ends Generate's wait, and every buffer returns
    // to the application unqueued.
    handle.streaming = false;
    handle.stop = true;
    m_Wake.notify_all();
    for (const auto& buffer : handle.buffers)
        buffer->queued = false;
    handle.queue.clear();
    handle.done.clear();
    Unsignal(handle);
    // Empty when not streaming. The caller joins a non-empty result after unlocking.
    return std::move(handle.generator);
}

void CFakeV4l2Devices::Generate(SHandle* handle)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The interval is read once, since S_PARM is refused while streaming.
    const v4l2_fract interval = handle->camera->interval;
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(interval.numerator) / interval.denominator));
    // Deadlines advance by a fixed period from the start, so a late tick does not shift later
    // ones. With 1/30, ticks fall at about 33, 67 and 100 ms.
    auto due = std::chrono::steady_clock::now() + period;
    // wait_until releases the mutex while waiting and returns true once stop is set. Each timeout
    // with stop false produces one picture.
    while (!m_Wake.wait_until(lock, due, [handle] { return handle->stop; })) {
        // While the camera is unplugged the thread keeps ticking, but it delivers nothing and the
        // sequence does not advance.
        if (handle->camera->present)
            Produce(*handle);
        due += period;
    }
}

void CFakeV4l2Devices::Produce(SHandle& handle)
{
    const uint64_t sequence = handle.sequence++;
    if (handle.queue.empty())
        return; // no buffer: the picture is lost, as a driver loses it
    SBuffer& buffer = *handle.buffers[handle.queue.front()];
    const uint32_t index = handle.queue.front();
    handle.queue.pop_front();
    const v4l2_pix_format& pix = handle.format;
    // Non-packed formats leave the buffer contents untouched and deliver only the descriptor.
    for (uint32_t row = 0; row < pix.height && IsPacked(pix.pixelformat); ++row)
        for (uint32_t pair = 0; pair < pix.width / 2; ++pair) {
            const size_t at = size_t(row) * pix.bytesperline + pair * 4;
            // Stops a row at the buffer's end for short buffers. The padding bytes of each line
            // are never written.
            if (at + 4 > buffer.length)
                break;
            std::array<uint8_t, 4> bytes = FakeYuyvPair(sequence, pix.width, pair, row);
            if (pix.pixelformat == V4L2_PIX_FMT_UYVY)
                bytes = {bytes[1], bytes[0], bytes[3], bytes[2]};
            std::memcpy(buffer.data + at, bytes.data(), 4);
        }
    SCamera& camera = *handle.camera;
    buffer.done = v4l2_buffer{};
    buffer.done.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.done.memory = V4L2_MEMORY_MMAP;
    buffer.done.index = index;
    buffer.done.length = buffer.length;
    buffer.done.m.offset = index * kOffsetStep;
    buffer.done.sequence = uint32_t(sequence);
    buffer.done.field = V4L2_FIELD_NONE;
    // The full image size is reported unless SetNextBytesUsed gave another value.
    buffer.done.bytesused = camera.nextBytesUsed ? camera.nextBytesUsed : pix.sizeimage;
    buffer.done.flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC |
                        (camera.flagError ? V4L2_BUF_FLAG_ERROR : 0u);
    // Records the sequence of any picture that carried a fault, then clears both one-shot faults.
    if (camera.flagError || camera.nextBytesUsed)
        camera.faulted.push_back(sequence);
    camera.flagError = false;
    camera.nextBytesUsed = 0;
    handle.done.push_back(index);
    Signal(handle);
}

void CFakeV4l2Devices::Signal(SHandle& handle)
{
    // Writes 1 at most once, so the counter stays at 1 however many pictures are ready.
    if (handle.signalled)
        return;
    const uint64_t one = 1;
    (void)!write(handle.fd, &one, sizeof one);
    handle.signalled = true;
}

void CFakeV4l2Devices::Unsignal(SHandle& handle)
{
    // An unplugged camera's eventfd is left readable, so poll keeps returning at once.
    if (!handle.signalled || !handle.camera->present)
        return;
    uint64_t count;
    (void)!read(handle.fd, &count, sizeof count);
    handle.signalled = false;
}

void* CFakeV4l2Devices::Mmap(size_t length, int protection, int flags, int fd, off_t offset)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = m_Handles.find(fd);
    if (found == m_Handles.end())
        return ::mmap(nullptr, length, protection, flags, fd, offset);
    SHandle& handle = *found->second;
    // The offset must be an exact multiple of the step, the length must equal the buffer's, and
    // the mapping must be shared.
    const size_t index = size_t(offset) / kOffsetStep;
    if (!handle.camera->present || size_t(offset) % kOffsetStep != 0 || index >= handle.buffers.size() ||
        length != handle.buffers[index]->length || !(flags & MAP_SHARED)) {
        errno = handle.camera->present ? EINVAL : ENODEV;
        return MAP_FAILED;
    }
    handle.buffers[index]->mapped = true;
    // Returns the buffer's own memory rather than a new mapping, so repeated calls give the same
    // address.
    return handle.buffers[index]->data;
}

int CFakeV4l2Devices::Munmap(void* start, size_t length)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& handle : m_Handles)
        for (auto& buffer : handle.second->buffers)
            if (buffer->data == start) {
                // Buffers are matched by start address. A known buffer given a wrong length, or
                // one already unmapped, fails with EINVAL.
                if (!buffer->mapped || length != buffer->length)
                    return Fail(EINVAL);
                buffer->mapped = false;
                return 0;
            }
    return ::munmap(start, length);
}

int CFakeV4l2Devices::Poll(pollfd* fds, nfds_t count, int timeout)
{
    bool gone = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // An injected error is consumed by one call before any descriptor is examined.
        if (m_NextPollError) {
            const int error = m_NextPollError;
            m_NextPollError = 0;
            return Fail(error);
        }
        for (nfds_t i = 0; i < count; ++i) {
            auto found = m_Handles.find(fds[i].fd);
            gone = gone || (found != m_Handles.end() && !found->second->camera->present);
        }
    }
    // If any descriptor's camera is gone, poll does not wait. Those entries are then forced to
    // POLLERR | POLLHUP | POLLPRI.
    int ready = ::poll(fds, count, gone ? 0 : timeout);
    if (ready < 0 || !gone)
        return ready;
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (nfds_t i = 0; i < count; ++i) {
        auto found = m_Handles.find(fds[i].fd);
        if (found != m_Handles.end() && !found->second->camera->present) {
            // ready counts descriptors with events, so an entry poll already reported is not
            // counted twice.
            ready += fds[i].revents == 0;
            fds[i].revents = POLLERR | POLLHUP | POLLPRI;
        }
    }
    return ready;
}

// Members are built in declaration order, so m_Devices exists before m_Scope receives it.
CFakeCameras::CFakeCameras() : m_Scope(m_Devices)
{
    SFakeCamera camera;
    camera.card = "Fake Camera";
    camera.byId = "usb-Fake_Camera_0001-video-index0";
    camera.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}, {1280, 720}}}, {V4L2_PIX_FMT_UYVY, {{1280, 720}}}};
    camera.intervals = {{1, 30}, {1, 15}};
    // Adds 64 bytes to each row beyond 2 × width, so rows are not tightly packed.
    camera.padding = 64;
    m_Devices.Plug(0, camera);
    SFakeCamera jpeg;
    jpeg.card = "Fake Motion JPEG";
    jpeg.usbPort = "1-2";
    // Offers only MJPEG, whose buffers Produce never fills.
    jpeg.formats = {{V4L2_PIX_FMT_MJPEG, {{1280, 720}}}};
    m_Devices.Plug(1, jpeg);
}

std::unique_ptr<CFakeCameras> SelectFakeCameras(int& argc, char** argv)
{
    // Without the option nothing is selected and nullptr is returned.
    if (!TakeCommandLineFlag(argc, argv, kFakeCameraOption))
        return nullptr;
    return std::make_unique<CFakeCameras>();
}

} // namespace camera_testing
