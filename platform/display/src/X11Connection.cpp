/*
 * Sets up Xlib once per process and opens connections. Protocol errors are recorded in a
 * per-thread code, which CErrorTrap clears, saves and restores, so traps may nest on one thread.
 */
#include "X11Connection.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace display_platform {

namespace {

thread_local int t_LastError = 0;

int RecordError(Display*, XErrorEvent* event)
{
    // Returning instead of ending the process lets the thread that reads the error see it through
    // CErrorTrap::Failed.
    t_LastError = event->error_code;
    return 0;
}

} // namespace

void PrepareXlib()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(RecordError);
    });
}

CDisplayPtr OpenDisplay(const char* name)
{
    PrepareXlib();
    CDisplayPtr display(XOpenDisplay(name));
    if (!display)
        throw std::runtime_error(std::string("cannot open X display ") +
                                 (name ? name : (XDisplayName(nullptr) ? XDisplayName(nullptr) : "")));
    return display;
}

CErrorTrap::CErrorTrap(Display* display) : m_Display(display), m_Previous(t_LastError) { t_LastError = 0; }

CErrorTrap::~CErrorTrap() { t_LastError = m_Previous; }

bool CErrorTrap::Failed()
{
    XSync(m_Display, False);
    return t_LastError != 0;
}

} // namespace display_platform
