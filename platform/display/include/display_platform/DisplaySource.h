#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace display_platform {

// One screen. The rectangle is in whole pixels with the origin at the lower-left corner of the
// main screen and y upwards, so the main screen is at (0, 0).
struct SScreen {
    std::uint32_t id = 0; // stable across restarts
    std::string name;     // product name, or "Monitor"
    std::int32_t x = 0;   // left edge
    std::int32_t y = 0;   // bottom edge
    std::int32_t width = 0;
    std::int32_t height = 0;
    double refreshHz = 0.0; // 0 when the screen reports none
};

// A screen's picture as the server delivers it: rows of bytesPerLine bytes, top row first;
// 32 bits per pixel are B, G, R, X in memory. Valid until the next grab.
struct SScreenImage {
    const std::uint8_t* data = nullptr;
    std::int64_t bytesPerLine = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
};

// The cursor: its picture (premultiplied alpha, B, G, R, A in memory, rows of width pixels),
// its hot spot from the picture's top-left corner, and the pointer in screen coordinates
// (y upwards; a pointer on a screen's top row has y = that screen's y + height - 1).
struct SCursorImage {
    std::int32_t pointerX = 0;
    std::int32_t pointerY = 0;
    std::int32_t hotX = 0;
    std::int32_t hotY = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

// Reads pictures of screens; used from one thread at a time.
class IScreenGrabber {
public:
    virtual ~IScreenGrabber() = default;
    // The whole picture of the screen `id`; false when the screen is gone or cannot be read.
    virtual bool Grab(std::uint32_t id, SScreenImage& image) = 0;
    // False when the cursor cannot be read.
    virtual bool GetCursor(SCursorImage& cursor) = 0;
};

// A change of the screen configuration. Bit 0 marks the begin of a change, reported before the
// screens change; the other reports follow once they have.
constexpr std::uint32_t kBeginConfigurationFlag = 0x1;
using ReconfigurationCallback = std::function<void(std::uint32_t id, std::uint32_t flags)>;

// Ends the delivery of reconfiguration reports when destroyed; no report runs after that.
class IReconfigurationWatch {
public:
    virtual ~IReconfigurationWatch() = default;
};

// The screens of the machine. Thread-safe.
class IDisplaySource {
public:
    virtual ~IDisplaySource() = default;
    // The main screen first. Throws std::runtime_error when the screens cannot be read.
    virtual std::vector<SScreen> GetScreens() = 0;
    // A grabber for the calling thread; throws std::runtime_error when none can be made.
    virtual std::unique_ptr<IScreenGrabber> OpenGrabber() = 0;
    // Reports run on a thread of the source. Throws std::runtime_error when no watch can start.
    virtual std::unique_ptr<IReconfigurationWatch> Watch(ReconfigurationCallback callback) = 0;
};

// The machine's screens (the X server named by the process's display; none when no server
// answers), or the source a test has installed (DisplaySourceTesting.h).
std::shared_ptr<IDisplaySource> DefaultDisplaySource();

// The X server's screens; `displayName` null for the process's display.
std::shared_ptr<IDisplaySource> CreateX11DisplaySource(const char* displayName = nullptr);

} // namespace display_platform
