#pragma once

#include "camera/CameraSystem.h"

// Test-only selection of the camera system.
namespace camera_testing {

void SetSystem(camera::ICameraSystem* system); // null restores V4L2
camera::ICameraSystem* CurrentOverride();

// Selects a camera system for one scope.
class CScopedCameraSystem {
public:
    explicit CScopedCameraSystem(camera::ICameraSystem& system) : m_Previous(CurrentOverride()) { SetSystem(&system); }
    ~CScopedCameraSystem() { SetSystem(m_Previous); }
    CScopedCameraSystem(const CScopedCameraSystem&) = delete;
    CScopedCameraSystem& operator=(const CScopedCameraSystem&) = delete;

private:
    camera::ICameraSystem* m_Previous;
};

} // namespace camera_testing
