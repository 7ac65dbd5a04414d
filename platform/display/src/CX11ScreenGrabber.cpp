/*
 * Reads screen pictures for one thread over a connection of its own. It keeps a screen list,
 * refreshed from queued RandR change events and re-read whenever an id is unknown. Grab tries a
 * shared-memory image first and falls back to a plain image request; once shared memory cannot be
 * set up, it is not tried again. The returned image points into m_SharedImage or m_PlainImage, so
 * it is valid only until the next Grab or the grabber's destruction. The cursor position is given
 * relative to the main screen, which is the front of the list.
 */
#include "CX11ScreenGrabber.h"

#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <memory>

namespace display_platform {

CX11ScreenGrabber::CX11ScreenGrabber(const std::string& displayName)
    : m_Display(OpenDisplay(displayName.empty() ? nullptr : displayName.c_str())),
      m_Root(DefaultRootWindow(m_Display.get()))
{
    Display* display = m_Display.get();
    int errorBase = 0;
    if (XRRQueryExtension(display, &m_RandrEventBase, &errorBase))
        XRRSelectInput(display, m_Root, RRScreenChangeNotifyMask);
    m_HasShm = XShmQueryExtension(display);
    int fixesEvent = 0, fixesError = 0;
    m_HasFixes = XFixesQueryExtension(display, &fixesEvent, &fixesError);
    // Passing false skips names and refresh rates, which grabbing does not need.
    m_Screens = ReadScreens(display, false);
}

CX11ScreenGrabber::~CX11ScreenGrabber()
{
    DropSharedImage();
    DropPlainImage();
}

bool CX11ScreenGrabber::Grab(std::uint32_t id, SScreenImage& image)
{
    RefreshScreensIfChanged();
    const SX11Screen* screen = Find(id);
    if (screen == nullptr)
        return false;
    const bool shared = m_HasShm && GrabShared(*screen);
    if (!shared && !GrabPlain(*screen))
        return false;
    const XImage* got = shared ? m_SharedImage : m_PlainImage;
    image = {reinterpret_cast<const std::uint8_t*>(got->data), got->bytes_per_line, got->width, got->height,
             got->bits_per_pixel};
    return true;
}

bool CX11ScreenGrabber::GetCursor(SCursorImage& cursor)
{
    if (!m_HasFixes || m_Screens.empty())
        return false;
    std::unique_ptr<XFixesCursorImage, int (*)(void*)> got(XFixesGetCursorImage(m_Display.get()), XFree);
    if (!got)
        return false;
    RootToScreenPoint(m_Screens.front(), got->x, got->y, cursor.pointerX, cursor.pointerY);
    cursor.hotX = got->xhot;
    cursor.hotY = got->yhot;
    cursor.width = got->width;
    cursor.height = got->height;
    // Xlib hands the 32-bit ARGB words in unsigned longs.
    cursor.pixels.assign(got->pixels, got->pixels + static_cast<std::size_t>(got->width) * got->height);
    return true;
}

void CX11ScreenGrabber::RefreshScreensIfChanged()
{
    Display* display = m_Display.get();
    bool changed = false;
    // Every queued event is consumed, but only screen changes count, and several changes lead to a
    // single re-read.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == m_RandrEventBase + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);
            changed = true;
        }
    }
    if (changed)
        m_Screens = ReadScreens(display, false);
}

const SX11Screen* CX11ScreenGrabber::Find(std::uint32_t id)
{
    // Monitors can change without a screen change report: an unknown id reads the list again.
    for (int pass = 0; pass < 2; ++pass) {
        // The returned pointer points into m_Screens and is valid until the list is read again.
        for (const SX11Screen& s : m_Screens)
            if (s.screen.id == id)
                return &s;
        if (pass == 0)
            m_Screens = ReadScreens(m_Display.get(), false);
    }
    return nullptr;
}

bool CX11ScreenGrabber::GrabShared(const SX11Screen& screen)
{
    const int width = screen.screen.width, height = screen.screen.height;
    // The shared image is reused while the screen size stays the same; a new size replaces it.
    if (!m_SharedImage || m_SharedImage->width != width || m_SharedImage->height != height) {
        DropSharedImage();
        if (!MakeSharedImage(width, height)) {
            m_HasShm = false; // the server cannot share memory with us: plain requests from now on
            return false;
        }
    }
    CErrorTrap trap(m_Display.get());
    // A failure here, for example a region no longer inside the root window, leaves m_HasShm set,
    // and Grab then tries a plain request.
    const Bool got = XShmGetImage(m_Display.get(), m_Root, m_SharedImage, screen.rootX, screen.rootY, AllPlanes);
    return got && !trap.Failed();
}

bool CX11ScreenGrabber::GrabPlain(const SX11Screen& screen)
{
    // Each call builds a new image and frees the previous one first.
    DropPlainImage();
    CErrorTrap trap(m_Display.get());
    m_PlainImage = XGetImage(m_Display.get(), m_Root, screen.rootX, screen.rootY, screen.screen.width,
                             screen.screen.height, AllPlanes, ZPixmap);
    if (trap.Failed())
        DropPlainImage();
    return m_PlainImage != nullptr;
}

bool CX11ScreenGrabber::MakeSharedImage(int width, int height)
{
    Display* display = m_Display.get();
    const int screen = DefaultScreen(display);
    m_SharedImage = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                    nullptr, &m_Segment, width, height);
    if (!m_SharedImage)
        return false;
    // The segment is sized from the bytes_per_line that XShmCreateImage computed. For example, a
    // 1920-pixel row of 32-bit pixels gives 7680 bytes per line, times height.
    m_Segment.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(m_SharedImage->bytes_per_line) * height, IPC_CREAT | 0600);
    if (m_Segment.shmid < 0) {
        XDestroyImage(m_SharedImage);
        m_SharedImage = nullptr;
        return false;
    }
    void* address = shmat(m_Segment.shmid, nullptr, 0);
    // shmat reports failure as (void*)-1, which is mapped to null here.
    m_Segment.shmaddr = m_SharedImage->data =
        address == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(address);
    m_Segment.readOnly = False;
    bool attached = false;
    if (m_Segment.shmaddr) {
        CErrorTrap trap(display);
        attached = XShmAttach(display, &m_Segment) && !trap.Failed();
    }
    // Marking the segment for removal right after the attach attempt keeps it from outliving both
    // processes, while the existing mappings stay usable.
    shmctl(m_Segment.shmid, IPC_RMID, nullptr); // freed once both sides detach
    if (!attached) {
        if (m_Segment.shmaddr)
            shmdt(m_Segment.shmaddr);
        // data is cleared before XDestroyImage so that Xlib does not free the shared memory
        // itself.
        m_SharedImage->data = nullptr;
        XDestroyImage(m_SharedImage);
        m_SharedImage = nullptr;
        return false;
    }
    return true;
}

void CX11ScreenGrabber::DropSharedImage()
{
    if (!m_SharedImage)
        return;
    XShmDetach(m_Display.get(), &m_Segment);
    // XSync lets the server detach before this side does.
    XSync(m_Display.get(), False);
    shmdt(m_Segment.shmaddr);
    m_SharedImage->data = nullptr;
    XDestroyImage(m_SharedImage);
    m_SharedImage = nullptr;
}

void CX11ScreenGrabber::DropPlainImage()
{
    if (m_PlainImage)
        XDestroyImage(m_PlainImage);
    m_PlainImage = nullptr;
}

} // namespace display_platform
