/*
 * Watches netlink for device events of one subsystem and passes each device to a callback on a
 * worker thread. The constructor creates the udev context, the monitor and an eventfd used for
 * stopping. Start stores the callback and launches Run, which polls the monitor and the eventfd
 * together. The destructor writes to the eventfd, joins the thread, then releases all three.
 */
#include "udev_platform/CUdevMonitor.h"

#include <libudev.h>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace udev_platform {

CUdevMonitor::CUdevMonitor(const char* subsystem) : m_Stop(eventfd(0, EFD_CLOEXEC)), m_Udev(udev_new())
{
    if (!m_Udev || m_Stop < 0) {
        Release();
        throw std::runtime_error("udev_new failed");
    }
    // If the udevd control socket exists, the monitor reads udevd's processed events; otherwise it
    // reads the raw kernel events.
    const bool udevd = access("/run/udev/control", F_OK) == 0;
    m_Monitor = udev_monitor_new_from_netlink(m_Udev, udevd ? "udev" : "kernel");
    if (!m_Monitor || udev_monitor_filter_add_match_subsystem_devtype(m_Monitor, subsystem, nullptr) < 0 ||
        udev_monitor_enable_receiving(m_Monitor) < 0) {
        Release();
        throw std::runtime_error("udev_monitor_enable_receiving failed");
    }
}

CUdevMonitor::~CUdevMonitor()
{
    if (m_Thread.joinable()) {
        // Any nonzero write wakes the poll in Run. The thread is joined before Release frees the
        // objects it reads.
        const uint64_t one = 1;
        (void)!write(m_Stop, &one, sizeof one);
        m_Thread.join();
    }
    Release();
}

void CUdevMonitor::Start(std::function<void(udev_device&)> onDevice)
{
    m_OnDevice = std::move(onDevice);
    m_Thread = std::thread([this] { Run(); });
}

void CUdevMonitor::Release()
{
    if (m_Monitor)
        udev_monitor_unref(m_Monitor);
    if (m_Udev)
        udev_unref(m_Udev);
    if (m_Stop >= 0)
        close(m_Stop);
}

void CUdevMonitor::Run()
{
    pollfd fds[2] = {{udev_monitor_get_fd(m_Monitor), POLLIN, 0}, {m_Stop, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // A stop signal takes priority over any pending device event.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        if (udev_device* device = udev_monitor_receive_device(m_Monitor)) {
            m_OnDevice(*device);
            udev_device_unref(device);
        }
    }
}

} // namespace udev_platform
