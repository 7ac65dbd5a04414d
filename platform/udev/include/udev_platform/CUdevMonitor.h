#pragma once

#include <functional>
#include <thread>

struct udev;
struct udev_device;
struct udev_monitor;

namespace udev_platform {

// A libudev monitor of one subsystem, read on a thread of its own from Start until destruction.
// Without udevd the kernel's own events are the only source.
class CUdevMonitor {
public:
    // Throws std::runtime_error when the monitor cannot be set up.
    explicit CUdevMonitor(const char* subsystem);
    ~CUdevMonitor();
    CUdevMonitor(const CUdevMonitor&) = delete;
    CUdevMonitor& operator=(const CUdevMonitor&) = delete;

    // Calls `onDevice` with each event's device, on the monitor's thread. Once only.
    void Start(std::function<void(udev_device&)> onDevice);

private:
    void Release();
    void Run();

    int m_Stop = -1;
    udev* m_Udev = nullptr;
    udev_monitor* m_Monitor = nullptr;
    std::function<void(udev_device&)> m_OnDevice;
    std::thread m_Thread;
};

} // namespace udev_platform
