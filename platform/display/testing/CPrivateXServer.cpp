/*
 * Starts a private Xvfb server for one test and holds a client connection to it. The constructor
 * learns the display number through a pipe given to Xvfb's -displayfd and then opens the display;
 * every later method acts through that connection and ends with XSync, so the server has applied
 * the change before the call returns. Stop closes the connection, then terminates and reaps the
 * server; the constructor calls it when start-up fails and the destructor calls it otherwise.
 */
#include "display_platform/CPrivateXServer.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

extern char** environ;

namespace display_platform {

namespace {

// The display number Xvfb writes to `fd`, or empty after ten seconds.
std::string ReadDisplayNumber(int fd)
{
    // Xvfb writes the number followed by a newline, for example "3\n", which gives "3" and later
    // the name ":3".
    std::string number;
    pollfd p{fd, POLLIN, 0};
    // Each try waits up to 100 ms and a timed-out poll also counts, so 100 tries bound the wait at
    // about ten seconds.
    for (int tries = 0; tries < 100; ++tries) {
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        // Zero or a negative result means end of file or an error, as when Xvfb exits without
        // writing; the number is then dropped.
        if (got <= 0)
            break;
        if (c == '\n')
            return number;
        number += c;
    }
    return {};
}

} // namespace

CPrivateXServer::CPrivateXServer(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // The write end's descriptor number goes on the command line, and the child inherits that
    // descriptor because the spawn actions leave it open.
    const std::string fd = std::to_string(fds[1]);
    // Screen 0 is width x height at depth 24, for example "640x480x24".
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {"Xvfb",      "-displayfd", fd,           "-screen", "0",          screen,
                                     "-nolisten", "tcp",        "+extension", "RANDR",   "+extension", "MIT-SHM"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child does not need the read end, so only the parent holds it.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Standard output and error go to /dev/null so the server's messages do not mix with the test
    // output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_Pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copy of the write end so that a read sees end of file once Xvfb closes
    // or exits, instead of waiting out every try.
    close(fds[1]);
    const std::string number = spawned == 0 ? ReadDisplayNumber(fds[0]) : std::string();
    close(fds[0]);
    if (!number.empty()) {
        m_Name = ":" + number;
        m_Display = XOpenDisplay(m_Name.c_str());
    }
    // This covers a failed spawn, an empty number and a failed XOpenDisplay alike.
    if (m_Display == nullptr) {
        Stop();
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
}

CPrivateXServer::~CPrivateXServer() { Stop(); }

void CPrivateXServer::Stop()
{
    // The connection is closed while the server still runs, before the kill below.
    if (m_Display)
        XCloseDisplay(m_Display);
    m_Display = nullptr;
    if (m_Pid > 0) {
        kill(m_Pid, SIGTERM);
        // Waiting reaps the child, so no zombie is left behind.
        waitpid(m_Pid, nullptr, 0);
    }
    // After the reset a second call only closes nothing and kills nothing.
    m_Pid = -1;
}

void CPrivateXServer::Draw(int x, int y, int width, int height, const std::function<std::uint32_t(int, int)>& word)
{
    const int screen = DefaultScreen(m_Display);
    // A null data pointer with bytes_per_line 0 lets Xlib compute the row length from the width
    // and the 32-bit pad; the pixel buffer is then sized from it.
    XImage* image = XCreateImage(m_Display, DefaultVisual(m_Display, screen), DefaultDepth(m_Display, screen), ZPixmap,
                                 0, nullptr, width, height, 32, 0);
    image->data = static_cast<char*>(calloc(static_cast<size_t>(image->bytes_per_line), height));
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            XPutPixel(image, col, row, word(x + col, y + row));
    GC gc = XCreateGC(m_Display, DefaultRootWindow(m_Display), 0, nullptr);
    XPutImage(m_Display, DefaultRootWindow(m_Display), gc, image, 0, 0, x, y, width, height);
    XFreeGC(m_Display, gc);
    // XDestroyImage frees the calloc'd buffer together with the image.
    XDestroyImage(image);
    XSync(m_Display, False);
}

void CPrivateXServer::WarpPointer(int x, int y)
{
    XWarpPointer(m_Display, None, DefaultRootWindow(m_Display), 0, 0, 0, 0, x, y);
    XSync(m_Display, False);
}

void CPrivateXServer::DefineSquareCursor(int size, int hotX, int hotY)
{
    const Window root = DefaultRootWindow(m_Display);
    // Rows are padded to whole bytes: size 16 gives 2 bytes times 16 rows, all bits set.
    std::vector<char> bits(static_cast<size_t>((size + 7) / 8) * size, static_cast<char>(0xFF));
    // The same all-set bitmap serves as source and mask, so every pixel is drawn in the foreground
    // colour, white.
    Pixmap shape = XCreateBitmapFromData(m_Display, root, bits.data(), size, size);
    XColor white{}, black{};
    white.red = white.green = white.blue = 0xFFFF;
    white.flags = black.flags = DoRed | DoGreen | DoBlue;
    Cursor cursor = XCreatePixmapCursor(m_Display, shape, shape, &white, &black, hotX, hotY);
    XDefineCursor(m_Display, root, cursor);
    // The server keeps its own copy in the cursor, so the pixmap can go right after the cursor is
    // created.
    XFreePixmap(m_Display, shape);
    XSync(m_Display, False);
}

void CPrivateXServer::AddMonitor(const char* name, int x, int y, int width, int height)
{
    // No outputs are attached, so the monitor is only a named rectangle.
    XRRMonitorInfo* monitor = XRRAllocateMonitor(m_Display, 0);
    monitor->name = XInternAtom(m_Display, name, False);
    monitor->x = x;
    monitor->y = y;
    monitor->width = width;
    monitor->height = height;
    // The physical size is taken as a quarter of the pixels in millimetres: 640 pixels give 160
    // mm.
    monitor->mwidth = width / 4;
    monitor->mheight = height / 4;
    XRRSetMonitor(m_Display, DefaultRootWindow(m_Display), monitor);
    XRRFreeMonitors(monitor);
    XSync(m_Display, False);
}

void CPrivateXServer::DeleteMonitor(const char* name)
{
    XRRDeleteMonitor(m_Display, DefaultRootWindow(m_Display), XInternAtom(m_Display, name, False));
    XSync(m_Display, False);
}

void CPrivateXServer::Shrink(int width, int height)
{
    const Window root = DefaultRootWindow(m_Display);
    XRRScreenResources* resources = XRRGetScreenResources(m_Display, root);
    // Turning off each CRTC first frees the screen from the current mode's size so that it can be
    // made smaller.
    for (int i = 0; resources && i < resources->ncrtc; ++i)
        XRRSetCrtcConfig(m_Display, resources, resources->crtcs[i], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    if (resources)
        XRRFreeScreenResources(resources);
    // The millimetre size follows the same quarter rule: 320 x 240 gives 80 x 60 mm.
    XRRSetScreenSize(m_Display, root, width, height, width / 4, height / 4);
    XSync(m_Display, False);
}

} // namespace display_platform
