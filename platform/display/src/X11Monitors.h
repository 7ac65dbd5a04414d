#pragma once

#include "display_platform/DisplaySource.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace display_platform {

// A screen with its rectangle in the server's root window (origin top left, y downwards).
struct SX11Screen {
    SScreen screen;
    std::int32_t rootX = 0;
    std::int32_t rootY = 0;
    bool primary = false;
    bool hasOutputs = false;
};

// The id of the output `name` of X screen `screenNumber` (FNV-1a of "<number>:<name>").
std::uint32_t ScreenId(int screenNumber, const std::string& name);

// The monitors of the connection's default screen, the primary one first, with their
// rectangles mapped to the main screen's system (SScreen); the whole root window when RandR
// names no monitor. Names and rates only when `details`.
std::vector<SX11Screen> ReadScreens(Display* display, bool details);

// A root-window point in the main screen's system, for the primary screen `main`.
void RootToScreenPoint(const SX11Screen& main, std::int32_t rootX, std::int32_t rootY, std::int32_t& x,
                       std::int32_t& y);

} // namespace display_platform
