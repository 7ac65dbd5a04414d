#pragma once

#include <cstddef>
#include <poll.h>
#include <string>
#include <sys/types.h>

namespace camera {

// The calls the V4L2 backend makes on camera device nodes, and the file tree it finds them in.
class IV4l2Calls {
public:
    virtual ~IV4l2Calls() = default;
    // Prefix of the /dev and /sys paths the backend reads; empty on a running system.
    virtual std::string Root() = 0;
    virtual int Open(const char* path, int flags) = 0;
    virtual int Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual void* Mmap(size_t length, int protection, int flags, int fd, off_t offset) = 0;
    virtual int Munmap(void* start, size_t length) = 0;
    virtual int Poll(pollfd* fds, nfds_t count, int timeout) = 0;
};

// The calls in use: the system's unless a test replaced them.
IV4l2Calls& V4l2Calls();

} // namespace camera
