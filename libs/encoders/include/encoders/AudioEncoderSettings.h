#pragma once

#include "encoders/AudioEncoder.h"

#include <media/MediaAudioFormat.h>

#include <utils/CRetainableBase.h>

#include <cstdint>

// The settings records of the audio encoders; a record is not changed after it is handed over.
class AudioEncoder::Setting : public utils::CRetainableBase {
public:
    Setting(const MediaAudioFormat& format, int32_t tag) : format(format), tag(tag) {}

    MediaAudioFormat format;
    int32_t tag; // the codec tag of the encoded frames
};

class AudioEncoder::SettingAac : public AudioEncoder::Setting {
public:
    SettingAac(const MediaAudioFormat& format, int32_t tag, int32_t kbps) : Setting(format, tag), kbps(kbps) {}

    int32_t kbps;
};

// Sound asked of the platform's encoder, which this system does not have.
class AudioEncoder::SettingMf : public AudioEncoder::Setting {
public:
    SettingMf(const MediaAudioFormat& format, int32_t tag, int32_t first, int32_t second)
        : Setting(format, tag), first(first), second(second)
    {
    }

    int32_t first;
    int32_t second;
};

class AudioEncoder::SettingAacMulti : public AudioEncoder::Setting {
public:
    static constexpr int32_t MAX_STREAMS = 8;

    explicit SettingAacMulti(const MediaAudioFormat& format) : Setting(format, 0) {}

    int32_t stream_count = 0;
    MediaAudioFormat stream_formats[MAX_STREAMS] = {};
    int32_t stream_kbps[MAX_STREAMS] = {};
};
