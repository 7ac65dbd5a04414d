#pragma once

#include "X11Connection.h"
#include "X11Monitors.h"
#include "display_platform/DisplaySource.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <string>
#include <vector>

namespace display_platform {

// Grabs screens over a connection of its own: MIT-SHM when the server offers it, a plain
// image request otherwise; the cursor through XFixes.
class CX11ScreenGrabber final : public IScreenGrabber {
public:
    explicit CX11ScreenGrabber(const std::string& displayName);
    ~CX11ScreenGrabber() override;

    bool Grab(std::uint32_t id, SScreenImage& image) override;
    bool GetCursor(SCursorImage& cursor) override;

private:
    void RefreshScreensIfChanged();
    const SX11Screen* Find(std::uint32_t id);
    bool GrabShared(const SX11Screen& screen);
    bool GrabPlain(const SX11Screen& screen);
    bool MakeSharedImage(int width, int height);
    void DropSharedImage();
    void DropPlainImage();

    CDisplayPtr m_Display;
    Window m_Root;
    int m_RandrEventBase = 0;
    bool m_HasShm = false;
    bool m_HasFixes = false;
    std::vector<SX11Screen> m_Screens;
    XShmSegmentInfo m_Segment{};
    XImage* m_SharedImage = nullptr;
    XImage* m_PlainImage = nullptr;
};

} // namespace display_platform
