#pragma once

#include <array>
#include <map>
#include <set>
#include <string>

#include "media/MediaAudioFormat.h"
#include "media/MediaVideoFormat.h"
#include "mmedia/DeviceFormats.h"

namespace vl_fieldcast {

enum EDeviceKind : int {
    DeviceKindDisplay = 0,
    DeviceKindAudioInput = 1,
    DeviceKindCamera = 2,
    DeviceKindDeckLink = 3,
};

// One media type of one input and audio source.
struct SDeviceAudioInputFormat {
    std::wstring name;
    mmedia::STimescale timescale;
    MediaVideoFormat video_format;
    MediaAudioFormat audio_format;
    int default_left_audio_channel = 0;
    int default_right_audio_channel = 0;
};

// One audio source under one input; key -1 of an input stands for no audio.
struct SDeviceAudioInput {
    std::wstring name;
    std::map<int, SDeviceAudioInputFormat> formats;
    std::set<int> detected_formats;
    int default_format_index = 0;
    bool auto_default_format_index = true;
};

struct SDeviceInput {
    std::wstring name;
    std::map<int, SDeviceAudioInput> audio_inputs;
    int default_audio_input_index = -1;
};

// Run-time description of one capture device: what it offers, what is selected, and the audio
// channel choice and gains that apply to it. A plain value without a lock of its own.
struct SDeviceInfo {
    static constexpr size_t kChannels = 16;

    SDeviceInfo();

    // The video format of the selected media type; with format detection a selection outside a
    // non-empty detected set falls back to the smallest detected media type. Throws
    // std::runtime_error "invalid input index", "invalid audio input index" or
    // "invalid format index".
    MediaVideoFormat GetDefaultVideoFormat() const;

    bool is_active = false;
    bool is_available = false;
    std::string id;
    std::wstring name;
    std::string linked_id;
    int kind = DeviceKindDisplay;
    std::map<int, SDeviceInput> inputs;
    bool audio_only = false;
    bool main_display = false;
    int default_input_index = 0;
    int default_audio_input_index = 0;
    int default_format_index = 0;
    bool format_detection = false;
    int left_audio_channel = 0;
    int right_audio_channel = 0;
    std::array<std::set<unsigned long>, kChannels> channel_sets;
    std::array<double, kChannels> audio_gain;
};

} // namespace vl_fieldcast
