#pragma once

#include <cstdint>
#include <memory>

#include "vl_fieldcast/SDeviceInfo.h"

namespace vl_fieldcast {

// The start parameters of one capture device.
struct SCaptureDeviceParams {
    std::shared_ptr<SDeviceInfo> device;
    int64_t timescale = 240000;
    int64_t start_time = 0; // host 100-ns time of session time 0
    uint8_t output_channels = 2;
    int64_t display_interval_scale = 0;
    int64_t display_interval = 0;
    bool capture_mouse_cursor = false;
    bool display_option = false;
};

} // namespace vl_fieldcast
