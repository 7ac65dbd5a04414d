#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace display_platform {

// Makes Xlib safe to use from several threads and turns protocol errors into a per-thread code
// instead of ending the process. Call before the first connection is opened.
void PrepareXlib();

// An open connection; throws std::runtime_error when the server does not answer.
struct SDisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using CDisplayPtr = std::unique_ptr<Display, SDisplayCloser>;
CDisplayPtr OpenDisplay(const char* name);

// Collects the protocol errors of the calling thread's requests made during its life.
class CErrorTrap {
public:
    explicit CErrorTrap(Display* display);
    ~CErrorTrap();
    CErrorTrap(const CErrorTrap&) = delete;
    CErrorTrap& operator=(const CErrorTrap&) = delete;

    // Waits for the server to handle every request sent so far; true when one failed.
    bool Failed();

private:
    Display* m_Display;
    int m_Previous;
};

} // namespace display_platform
