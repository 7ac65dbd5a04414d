#pragma once

#include "encoders/VideoEncoder.h"

#include <media/MediaVideoFormat.h>

#include <utils/CRetainableBase.h>

#include <cstdint>
#include <string>

// The settings records of the video encoders; a record is not changed after it is handed over.
class VideoEncoder::Setting : public utils::CRetainableBase {
public:
    Setting(const MediaVideoFormat& format, int32_t kbps) : format(format), kbps(kbps) {}

    MediaVideoFormat format;
    int32_t kbps;
};

class VideoEncoder::SettingRaw : public VideoEncoder::Setting {
public:
    explicit SettingRaw(const MediaVideoFormat& format) : Setting(format, 0) {}
};

class VideoEncoder::SettingH264 : public VideoEncoder::Setting {
public:
    static constexpr int32_t MAX_LAYERS = 8;
    static constexpr int32_t LEVELS_OUT_SIZE = 32;

    enum EOutputMode : int32_t { LENGTH_PREFIXED = 0, START_CODES = 1, BOTH = 2 };

    SettingH264(const MediaVideoFormat& format, int32_t kbps);

    // Index 0 and 1 the effective profile and level; 2 + i and 17 + i those of extra layer i.
    int32_t* levels_out = nullptr;
    std::string dump_path;
    int32_t max_kbps = -1; // negative: 1.5 x kbps
    int32_t profile_idc = 66;
    int32_t speed = 0;
    int32_t keyframes = 100;
    bool rc_type3 = false;
    int32_t output_mode = LENGTH_PREFIXED;
    bool param_sets_in_stream = false;
    std::string settings_text;
    int32_t layer_count = 0;
    int32_t layer_widths[MAX_LAYERS] = {};
    int32_t layer_heights[MAX_LAYERS] = {};
    int32_t layer_kbps[MAX_LAYERS];
    int32_t layer_max_kbps[MAX_LAYERS];
    std::string layer_settings_texts[MAX_LAYERS];
    MediaVideoFormat source_format;
};

// H.264 asked of the platform's encoder, which this system does not have.
class VideoEncoder::SettingH264Mf : public VideoEncoder::SettingH264 {
public:
    using SettingH264::SettingH264;
};

class VideoEncoder::SettingMjpg : public VideoEncoder::Setting {
public:
    SettingMjpg(const MediaVideoFormat& format, int32_t kbps, int32_t min_quality, int32_t max_quality,
                bool multithread)
        : Setting(format, kbps), min_quality(min_quality), max_quality(max_quality), multithread(multithread)
    {
    }

    int32_t min_quality;
    int32_t max_quality;
    bool multithread;
};

class VideoEncoder::SettingDnxhd : public VideoEncoder::Setting {
public:
    using Setting::Setting;
};
