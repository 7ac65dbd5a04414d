#pragma once

#include "display/DisplayCaptureMac.h"

// Test-only hook: one grab on the caller's thread, as the grab loop makes it.
namespace display_capture_testing {

inline base::CSharedObj<MediaFrame> GrabFrame(DisplayCaptureMac& grabber, int64_t hostTime, bool drawCursor)
{
    return grabber.GrabFrame(hostTime, drawCursor);
}

} // namespace display_capture_testing
