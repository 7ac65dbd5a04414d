/*
 * Hands out the process-wide camera system, which is the installed override when one is set and
 * otherwise a V4L2 backend built on first use. It also converts packed YUYV bytes to UYVY.
 */
#include "camera/CameraSystem.h"
#include "camera/CameraSystemTesting.h"

#include "CV4l2CameraSystem.h"

#include <atomic>

namespace {

std::atomic<camera::ICameraSystem*> g_Override{nullptr};

} // namespace

namespace camera {

ICameraSystem& System()
{
    if (ICameraSystem* selected = g_Override.load())
        return *selected;
    static CV4l2CameraSystem v4l2;
    return v4l2;
}

void YuyvToUyvy(uint8_t* destination, const uint8_t* source, size_t bytes)
{
    // Works in four-byte pixel pairs, and any remainder under four bytes is left unwritten. For
    // example, 10 bytes converts only the first 8.
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        const uint8_t y0 = source[i], u = source[i + 1], y1 = source[i + 2], v = source[i + 3];
        destination[i] = u;
        destination[i + 1] = y0;
        destination[i + 2] = v;
        destination[i + 3] = y1;
    }
}

} // namespace camera

namespace camera_testing {

void SetSystem(camera::ICameraSystem* system) { g_Override.store(system); }
camera::ICameraSystem* CurrentOverride() { return g_Override.load(); }

} // namespace camera_testing
