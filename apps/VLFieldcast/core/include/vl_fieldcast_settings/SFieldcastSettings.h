#pragma once

#include <vl_fieldcast/ControlProtocol.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace vl_fieldcast_settings {

// Left and right source channels routed out for one input format.
struct SDeviceAudioInputFormat {
    std::int32_t default_left_audio_channel = 0;
    std::int32_t default_right_audio_channel = 0;
};

struct SDeviceAudioInput {
    std::map<std::int32_t, SDeviceAudioInputFormat> formats;
    std::int32_t default_format_index = 0;
    bool auto_default_format_index = false;
};

struct SDeviceInput {
    std::map<std::int32_t, SDeviceAudioInput> audio_inputs;
    std::int32_t default_audio_input_index = 0;
};

constexpr int kAudioGainChannels = 16;

// The stored choices of one capture device; its id is the key of the map that holds it.
struct SDeviceInfo {
    bool is_active = false;
    std::map<std::int32_t, SDeviceInput> inputs;
    std::int32_t default_input_index = 0;
    std::array<double, kAudioGainChannels> audio_gain = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
                                                         1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
};

// The user's choices: the core applies them, QVLFieldcastSettings persists them.
struct SFieldcastSettings {
    std::int32_t encoder_hd = 1;
    std::int32_t encoder_speed = 0;
    std::map<std::string, SDeviceInfo> devices;
    std::string video_current_device_id;
    std::string audio_current_device_id;
    std::string comp_name; // UTF-8; empty stands for the computer's own name
    vl_fieldcast::SPreviewArea monitor_settings_area;
};

} // namespace vl_fieldcast_settings
