/*
 * Checks which level H264Level picks from the profile, picture size, frame timing as timescale
 * over duration, bitrate and scan mode. A parameterised suite holds one expected level per row. A
 * second test covers input that must throw: no level fits, the timing is unusable, or the bitrate
 * is above every limit.
 */
#include "encoders/H264Level.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// One table row, in the argument order of H264Level, followed by the level the call must return.
struct SLevelCase {
    int32_t profile, width, height, timescale, duration, kbps, scan;
    int32_t level;
};

class H264LevelTest : public testing::TestWithParam<SLevelCase> {};

TEST_P(H264LevelTest, PicksLowestFittingLevel)
{
    const SLevelCase& c = GetParam();
    EXPECT_EQ(H264Level(c.profile, c.width, c.height, c.timescale, c.duration, c.kbps, c.scan), c.level);
}

// The first four rows keep 1920x1080 at 5000 kbps and raise the frame rate, 240000 / 8000 = 30 up
// to 240000 / 1667 ≈ 144, so the expected level climbs from 40 to 52. For 1280x720 at 60 fps, 80 x
// 45 = 3600 macroblocks give 216000 per second. The same 640x480 at 21000 kbps expects 41 under
// profile 66 but 32 under profile 100, so the bitrate limit depends on the profile. At 176x144 and
// 15 fps, 64 kbps is the last rate that still gives 10.
INSTANTIATE_TEST_SUITE_P(Examples, H264LevelTest,
                         testing::Values(SLevelCase{100, 1920, 1080, 240000, 8000, 5000, 0, 40},
                                         SLevelCase{100, 1920, 1080, 240000, 4000, 5000, 0, 42},
                                         SLevelCase{100, 1920, 1080, 240000, 2000, 5000, 0, 51},
                                         SLevelCase{100, 1920, 1080, 240000, 1667, 5000, 0, 52},
                                         // Both limits of level 32 reached exactly still fit.
                                         SLevelCase{100, 1280, 720, 240000, 4000, 5000, 0, 32},
                                         SLevelCase{100, 1920, 1080, 1200000, 48000, 5000, 1, 40},
                                         SLevelCase{66, 640, 480, 240000, 8000, 21000, 0, 41},
                                         SLevelCase{100, 640, 480, 240000, 8000, 21000, 0, 32},
                                         // The x3 column from profile 110 on.
                                         SLevelCase{110, 640, 480, 240000, 8000, 59000, 0, 32},
                                         SLevelCase{66, 176, 144, 15, 1, 64, 0, 10},
                                         SLevelCase{66, 176, 144, 15, 1, 65, 0, 11},
                                         // Interlaced heights round up to whole macroblock pairs: 1088 / 32 = 34 pairs.
                                         SLevelCase{100, 1920, 1088, 1200000, 48000, 5000, 2, 40}));

TEST(H264LevelErrors, NoFittingLevelOrNoTiming)
{
    // Duration 2000 pairs with a 4096x2304 picture at 120 fps, which no level fits. Durations 0
    // and -1 use 640x2304 and give no usable frame rate. All three must throw the same message.
    for (int32_t duration : {2000, 0, -1}) {
        const int32_t width = duration == 2000 ? 4096 : 640;
        try {
            H264Level(100, width, 2304, 240000, duration, 5000, 0);
            ADD_FAILURE() << "no exception for duration " << duration;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "H264Level: Invalid format");
        }
    }
    // A bitrate of 300001 kbps is above every level for this profile; only the exception type is
    // checked here.
    EXPECT_THROW(H264Level(100, 640, 480, 240000, 8000, 300001, 0), std::runtime_error);
}

} // namespace
