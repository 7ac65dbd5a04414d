#pragma once

#include "media/MediaSampleType.h"

#include <mmedia/DeviceFormats.h>

#include <cstdint>

// Value record of an audio stream.
struct MediaAudioFormat {
    int32_t sampleType = MST_None;
    uint64_t timescale = 0;      // ticks per second of the sample duration
    uint32_t channels = 0;       // bits 0-7 the channel count; an mmedia::EAudioSampleFormat code
    uint64_t sampleDuration = 0; // timescale ticks per sample frame
    uint8_t flag = 1;

    // Bits 24-31 of the channel word of a record built from parts.
    static constexpr uint32_t FROM_PARTS = 0xff000000;

    MediaAudioFormat() = default;
    MediaAudioFormat(int32_t sampleType, uint32_t channelCount, uint64_t timescale, uint64_t sampleDuration);
    MediaAudioFormat(uint64_t timescale, const mmedia::SAudioFormat& device);
    MediaAudioFormat(int32_t sampleType, uint64_t timescale, const mmedia::SAudioFormat& device);

    uint8_t GetChannels() const { return static_cast<uint8_t>(channels & 0xff); }
    uint64_t GetSampleRate() const { return sampleDuration == 0 ? 0 : timescale / sampleDuration; }
    uint64_t GetByteCount(uint64_t frames) const { return SamplesToBytes(frames, GetChannels(), sampleType); }

    static MediaAudioFormat MergeDefaults(const MediaAudioFormat& defaults, const MediaAudioFormat& requested);

    bool operator==(const MediaAudioFormat& other) const;
    bool operator!=(const MediaAudioFormat& other) const { return !(*this == other); }
};
