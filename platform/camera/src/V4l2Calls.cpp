/*
 * Routes every V4L2 device call (open, close, ioctl, mmap, munmap, poll) through one replaceable
 * object. That object is the real system calls by default, or whatever a test installs with
 * SetV4l2Calls.
 */
#include "camera/V4l2Calls.h"
#include "camera/V4l2CallsTesting.h"

#include <atomic>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

class CSystemCalls final : public camera::IV4l2Calls {
public:
    // Empty, unlike the fake devices, which answer with their temporary folder.
    std::string Root() override { return {}; }
    int Open(const char* path, int flags) override { return open(path, flags); }
    int Close(int fd) override { return close(fd); }
    int Ioctl(int fd, unsigned long request, void* argument) override { return ioctl(fd, request, argument); }
    void* Mmap(size_t length, int protection, int flags, int fd, off_t offset) override
    {
        // The kernel always picks the address, because this interface takes no address hint.
        return mmap(nullptr, length, protection, flags, fd, offset);
    }
    int Munmap(void* start, size_t length) override { return munmap(start, length); }
    int Poll(pollfd* fds, nfds_t count, int timeout) override { return poll(fds, count, timeout); }
};

std::atomic<camera::IV4l2Calls*> g_Replacement{nullptr};

} // namespace

namespace camera {

IV4l2Calls& V4l2Calls()
{
    // The pointer is loaded atomically on every call, so installing or clearing a replacement
    // takes effect at the next call. The replacement is held as a raw pointer, so it must outlive
    // its installation.
    if (IV4l2Calls* replacement = g_Replacement.load())
        return *replacement;
    static CSystemCalls system;
    return system;
}

} // namespace camera

namespace camera_testing {

void SetV4l2Calls(camera::IV4l2Calls* calls) { g_Replacement.store(calls); }
camera::IV4l2Calls* CurrentV4l2Calls() { return g_Replacement.load(); }

} // namespace camera_testing
