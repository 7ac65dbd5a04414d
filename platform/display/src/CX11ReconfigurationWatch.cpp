/*
 * Reports RandR screen changes from a thread that owns a separate connection. The thread waits on
 * the connection's socket and on a wake pipe. Each wake-up drains the queued events and calls the
 * callback once per screen change, always with id 0 and no flags. The destructor writes to the
 * pipe and joins the thread before the pipe is closed and the connection goes.
 */
#include "CX11ReconfigurationWatch.h"

#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <base/CErrnoException.h>

#include <cerrno>
#include <stdexcept>

namespace display_platform {

CX11ReconfigurationWatch::CX11ReconfigurationWatch(const std::string& displayName, ReconfigurationCallback callback)
    : m_Display(OpenDisplay(displayName.empty() ? nullptr : displayName.c_str())), m_Callback(std::move(callback))
{
    int errorBase = 0;
    if (!XRRQueryExtension(m_Display.get(), &m_EventBase, &errorBase))
        throw std::runtime_error("the X server has no RandR extension");
    XRRSelectInput(m_Display.get(), DefaultRootWindow(m_Display.get()), RRScreenChangeNotifyMask);
    // The event selection is sent before the thread starts, so changes made after construction are
    // reported.
    XSync(m_Display.get(), False);
    if (pipe2(m_Wake, O_CLOEXEC) != 0)
        throw base::CErrnoException("pipe2 failed", errno);
    try {
        m_Thread.Start(Loop, this);
    } catch (...) {
        close(m_Wake[0]);
        close(m_Wake[1]);
        throw;
    }
}

CX11ReconfigurationWatch::~CX11ReconfigurationWatch()
{
    const char stop = 0;
    while (write(m_Wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
    m_Thread.Join();
    close(m_Wake[0]);
    close(m_Wake[1]);
}

void CX11ReconfigurationWatch::Loop(void* argument)
{
    auto* self = static_cast<CX11ReconfigurationWatch*>(argument);
    pollfd fds[2] = {{ConnectionNumber(self->m_Display.get()), POLLIN, 0}, {self->m_Wake[0], POLLIN, 0}};
    for (;;) {
        // Draining before every poll handles events that Xlib has already read into its queue,
        // because those would not wake poll on the socket.
        self->Drain();
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0 || (fds[0].revents & (POLLHUP | POLLERR)) != 0)
            return;
    }
}

void CX11ReconfigurationWatch::Drain()
{
    Display* display = m_Display.get();
    int changes = 0;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == m_EventBase + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);
            ++changes;
        }
    }
    for (int i = 0; i < changes; ++i)
        m_Callback(0, 0);
}

} // namespace display_platform
