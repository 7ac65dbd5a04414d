/*
 * Builds the screen list from RandR monitors. Each monitor gives a root-window rectangle and an id
 * hashed from the screen number and the monitor's name. When details are asked for, the monitor's
 * first output supplies the EDID name and the refresh rate of its current mode. The list puts the
 * main screen first, falls back to one screen covering the whole root window when no monitor is
 * reported, and is then moved into coordinates with the main screen at (0, 0) and y upwards.
 */
#include "X11Monitors.h"

#include "display_platform/EdidProductName.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>

namespace display_platform {

namespace {

const char kUnnamed[] = "Monitor";

struct SXFree {
    void operator()(void* p) const { XFree(p); }
};

std::string AtomName(Display* display, Atom atom)
{
    std::unique_ptr<char, SXFree> name(atom != None ? XGetAtomName(display, atom) : nullptr);
    // A monitor without a name atom is hashed as "screen", the same name the whole-root fallback
    // uses.
    return name ? std::string(name.get()) : std::string("screen");
}

double ModeRate(const XRRModeInfo& mode)
{
    // Double scan doubles the lines per frame and interlace halves them. For a dot clock of
    // 148500000, hTotal 2200 and vTotal 1125, the rate is 148500000 / 2475000 = 60.
    double lines = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan)
        lines *= 2;
    if (mode.modeFlags & RR_Interlace)
        lines /= 2;
    if (mode.dotClock == 0 || mode.hTotal == 0 || lines == 0)
        return 0.0;
    return static_cast<double>(mode.dotClock) / (mode.hTotal * lines);
}

double OutputRate(Display* display, XRRScreenResources* resources, RROutput output)
{
    std::unique_ptr<XRROutputInfo, decltype(&XRRFreeOutputInfo)> info(XRRGetOutputInfo(display, resources, output),
                                                                      XRRFreeOutputInfo);
    if (!info || info->crtc == None)
        return 0.0;
    std::unique_ptr<XRRCrtcInfo, decltype(&XRRFreeCrtcInfo)> crtc(XRRGetCrtcInfo(display, resources, info->crtc),
                                                                  XRRFreeCrtcInfo);
    if (!crtc)
        return 0.0;
    for (int i = 0; i < resources->nmode; ++i)
        if (resources->modes[i].id == crtc->mode)
            return ModeRate(resources->modes[i]);
    return 0.0;
}

std::string OutputName(Display* display, RROutput output)
{
    // Passing True only looks the atom up and never creates it, so a server without the EDID
    // property yields the fallback name.
    const Atom edid = XInternAtom(display, RR_PROPERTY_RANDR_EDID, True);
    if (edid == None)
        return kUnnamed;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    // The length 128 is counted in 32-bit units, so up to 512 bytes are read, which covers the
    // 128-byte base block.
    if (XRRGetOutputProperty(display, output, edid, 0, 128, False, False, AnyPropertyType, &type, &format, &count,
                             &after, &bytes) != Success)
        return kUnnamed;
    std::unique_ptr<unsigned char, SXFree> owned(bytes);
    const std::string name = format == 8 ? EdidProductName(bytes, count) : std::string();
    return name.empty() ? kUnnamed : name;
}

void MapToMain(std::vector<SX11Screen>& screens)
{
    const SX11Screen main = screens.front();
    for (SX11Screen& s : screens) {
        // For example, a main screen at root (0, 0) that is 1080 high and another screen at root
        // (1920, 0) that is 1200 high give the other screen x 1920 and y 1080 - 1200 = -120, so
        // its bottom edge is 120 pixels below the main screen's.
        s.screen.x = s.rootX - main.rootX;
        s.screen.y = (main.rootY + main.screen.height) - (s.rootY + s.screen.height);
    }
}

} // namespace

std::uint32_t ScreenId(int screenNumber, const std::string& name)
{
    std::uint32_t hash = 2166136261u;
    // Each byte of "<number>:<name>", such as "0:DP-1", is XORed in and then multiplied, in 32-bit
    // arithmetic that wraps.
    for (char c : std::to_string(screenNumber) + ":" + name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::vector<SX11Screen> ReadScreens(Display* display, bool details)
{
    const int number = DefaultScreen(display);
    const Window root = RootWindow(display, number);
    std::vector<SX11Screen> screens;
    int count = 0;
    std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> monitors(XRRGetMonitors(display, root, True, &count),
                                                                         XRRFreeMonitors);
    std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)> resources(
        details && count > 0 ? XRRGetScreenResourcesCurrent(display, root) : nullptr, XRRFreeScreenResources);
    for (int i = 0; monitors && i < count; ++i) {
        const XRRMonitorInfo& m = monitors.get()[i];
        SX11Screen s;
        s.rootX = m.x;
        s.rootY = m.y;
        s.screen.width = m.width;
        s.screen.height = m.height;
        s.screen.id = ScreenId(number, AtomName(display, m.name));
        s.screen.name = kUnnamed;
        if (resources && m.noutput > 0) {
            s.screen.refreshHz = OutputRate(display, resources.get(), m.outputs[0]);
            s.screen.name = OutputName(display, m.outputs[0]);
        }
        s.primary = m.primary;
        s.hasOutputs = m.noutput > 0;
        screens.push_back(s);
    }
    // The main screen: the primary monitor, else the first one on an output.
    std::stable_sort(screens.begin(), screens.end(), [](const SX11Screen& a, const SX11Screen& b) {
        // Sorting descending on (primary, hasOutputs) puts the primary monitor first, then
        // monitors on an output, and stable_sort keeps the server's order among equals.
        return std::make_pair(a.primary, a.hasOutputs) > std::make_pair(b.primary, b.hasOutputs);
    });
    if (screens.empty()) {
        SX11Screen whole;
        whole.screen.id = ScreenId(number, "screen");
        whole.screen.name = kUnnamed;
        // Asked of the server: the connection's cached size lags behind a change.
        Window rootOfRoot = None;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(display, root, &rootOfRoot, &x, &y, &width, &height, &border, &depth);
        whole.screen.width = static_cast<std::int32_t>(width);
        whole.screen.height = static_cast<std::int32_t>(height);
        screens.push_back(whole);
    }
    MapToMain(screens);
    return screens;
}

void RootToScreenPoint(const SX11Screen& main, std::int32_t rootX, std::int32_t rootY, std::int32_t& x, std::int32_t& y)
{
    x = rootX - main.rootX;
    // The minus one maps the main screen's top row to y = height - 1. For example, a 1080-high
    // main screen at root y 0 maps root y 0 to 1079.
    y = (main.rootY + main.screen.height - 1) - rootY;
}

} // namespace display_platform
