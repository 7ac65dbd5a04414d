/*
 * Picks the lowest H.264 level whose limits admit a stream's frame size, luma sample rate and
 * bitrate. The table is in increasing level order, so the first row that fits wins. Sizes are luma
 * samples, that is macroblock counts × 256, and the bitrate column used depends on the profile.
 */
#include "encoders/H264Level.h"

#include <stdexcept>

namespace {

struct SLevelLimits {
    int32_t levelIdc;
    int32_t maxLumaRate;    // MaxMBPS x 256
    int32_t maxFrameSize;   // MaxFS x 256
    int32_t maxBitRate;     // MaxBR in kbit/s
    int32_t maxBitRateHigh; // MaxBR x 1.25
    int32_t maxBitRateHi10; // MaxBR x 3
};

// Rows must stay in ascending level order for the first-match search.
const SLevelLimits kLevels[] = {
    {10, 1485 * 256, 99 * 256, 64, 80, 192},
    {11, 3000 * 256, 396 * 256, 192, 240, 576},
    {12, 6000 * 256, 396 * 256, 384, 480, 1152},
    {13, 11880 * 256, 396 * 256, 768, 960, 2304},
    {20, 11880 * 256, 396 * 256, 2000, 2500, 6000},
    {21, 19800 * 256, 792 * 256, 4000, 5000, 12000},
    {22, 20250 * 256, 1620 * 256, 4000, 5000, 12000},
    {30, 40500 * 256, 1620 * 256, 10000, 12500, 30000},
    {31, 108000 * 256, 3600 * 256, 14000, 17500, 42000},
    {32, 216000 * 256, 5120 * 256, 20000, 25000, 60000},
    {40, 245760 * 256, 8192 * 256, 20000, 25000, 60000},
    {41, 245760 * 256, 8192 * 256, 50000, 62500, 150000},
    {42, 522240 * 256, 8704 * 256, 50000, 62500, 150000},
    {50, 589824 * 256, 22080 * 256, 135000, 168750, 405000},
    {51, 983040 * 256, 36864 * 256, 240000, 300000, 720000},
    {52, 2073600 * 256, 36864 * 256, 240000, 300000, 720000},
};

// profile_idc 110 and up uses the ×3 column, 100..109 the ×1.25 column, and lower profiles the
// base value.
int32_t BitRateLimit(const SLevelLimits& level, int32_t profileIdc)
{
    if (profileIdc >= 110)
        return level.maxBitRateHi10;
    if (profileIdc >= 100)
        return level.maxBitRateHigh;
    return level.maxBitRate;
}

} // namespace

int32_t H264Level(int32_t profile_idc, int32_t width, int32_t height, int32_t timescale, int32_t frame_duration,
                  int32_t kbps, int32_t scan)
{
    if (frame_duration <= 0)
        throw std::runtime_error("H264Level: Invalid format");
    // Width is rounded up to 16-pixel macroblocks; for interlaced scan (nonzero) height is rounded
    // up to 32 so each field gets whole macroblock rows. Both 1080 progressive and 1080 interlaced
    // give 68 rows.
    const int64_t widthMbs = (static_cast<int64_t>(width) + 15) / 16;
    const int64_t heightMbs =
        scan == 0 ? (static_cast<int64_t>(height) + 15) / 16 : (static_cast<int64_t>(height) + 31) / 32 * 2;
    const int64_t frameSize = widthMbs * heightMbs * 256;
    // Luma samples per second: 1920x1080 has 120 × 68 × 256 = 2088960 per frame, and at timescale
    // 25 with duration 1 that is 52224000. At 8000 kbps Main this first fits level 40.
    const int64_t lumaRate = static_cast<int64_t>(timescale) * frameSize / frame_duration;
    for (const SLevelLimits& level : kLevels) {
        if (level.maxFrameSize >= frameSize && level.maxLumaRate >= lumaRate &&
            BitRateLimit(level, profile_idc) >= kbps)
            return level.levelIdc;
    }
    // Thrown when even level 52 is too small.
    throw std::runtime_error("H264Level: Invalid format");
}
