#pragma once

#include <string>

namespace vl_fieldcast {

// The core's start-up configuration.
struct SFieldcastConfig {
    // H.264 encoder settings, one "name = value" a line, applied after the encoder's defaults.
    std::string encoder_config;
};

} // namespace vl_fieldcast
