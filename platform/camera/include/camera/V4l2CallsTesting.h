#pragma once

#include "camera/V4l2Calls.h"

// Test-only replacement of the V4L2 backend's device calls.
namespace camera_testing {

void SetV4l2Calls(camera::IV4l2Calls* calls); // null restores the system's
camera::IV4l2Calls* CurrentV4l2Calls();

// Replaces the calls for one scope.
class CScopedV4l2Calls {
public:
    explicit CScopedV4l2Calls(camera::IV4l2Calls& calls) : m_Previous(CurrentV4l2Calls()) { SetV4l2Calls(&calls); }
    ~CScopedV4l2Calls() { SetV4l2Calls(m_Previous); }
    CScopedV4l2Calls(const CScopedV4l2Calls&) = delete;
    CScopedV4l2Calls& operator=(const CScopedV4l2Calls&) = delete;

private:
    camera::IV4l2Calls* m_Previous;
};

} // namespace camera_testing
