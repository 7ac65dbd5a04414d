#pragma once

#include "media/MediaPixelType.h"
#include "media/VideoScan.h"

#include <mmedia/DeviceFormats.h>

#include <cstdint>

// Value record of a video stream.
struct MediaVideoFormat {
    int32_t pixelType = MPT_None;
    uint64_t timescale = 0;      // ticks per second of the frame duration
    int64_t devicePixelCode = 0; // 0 when built from parts
    uint64_t scan = 0;           // bits 0-3 the VideoScan code
    uint64_t width = 0;
    uint64_t height = 0;
    uint32_t displayAspect = 0; // numerator << 16 | denominator, 0 = not set
    uint64_t frameDuration = 0; // timescale ticks per frame

    MediaVideoFormat() = default;
    MediaVideoFormat(uint64_t timescale, const mmedia::SVideoChannelParams& params);
    MediaVideoFormat(int32_t pixelType, uint64_t timescale, const mmedia::SVideoChannelParams& params);
    MediaVideoFormat(int32_t pixelType, uint64_t scan, uint32_t displayAspect, uint64_t width, uint64_t height,
                     uint64_t timescale, uint64_t frameDuration);

    int32_t GetScan() const { return static_cast<int32_t>(scan & VIDEO_SCAN_MASK); }
    double GetPixelAspect() const;

    static MediaVideoFormat MergeDefaults(const MediaVideoFormat& defaults, const MediaVideoFormat& requested);
    static bool IsCompatible(const MediaVideoFormat& a, const MediaVideoFormat& b);

    bool operator==(const MediaVideoFormat& other) const;
    bool operator!=(const MediaVideoFormat& other) const { return !(*this == other); }
    bool operator<(const MediaVideoFormat& other) const;
};
