/*
 * Covers the video and audio format values and the helpers around them. This includes building
 * formats from device parameters, filling a requested format from defaults, comparisons, standard
 * frame-rate lookup, stride and aspect arithmetic, 30-bit timestamp unwrapping and zero-padded
 * text. The stride and timestamp tests also feed in extreme inputs just to see the calls return.
 * The timestamp tests depend on call order, because each unwrap state remembers the previous
 * timestamp.
 */
#include "media/FrameGeometry.h"
#include "media/MediaAudioFormat.h"
#include "media/MediaText.h"
#include "media/MediaVideoFormat.h"
#include "media/StandardFrameRate.h"
#include "media/TimestampUnwrap30.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// Every video format built here has timescale 240000 and frame duration 8000, so only type, scan,
// aspect and size vary between tests.
MediaVideoFormat Video(int32_t type, uint64_t scan, uint32_t aspect, uint64_t w, uint64_t h)
{
    return MediaVideoFormat(type, scan, aspect, w, h, 240000, 8000);
}

TEST(MediaVideoFormat, BuiltFromDeviceParameters)
{
    // The whole scan word 0x81000001 is stored, while GetScan returns only its low index, 1.
    const mmedia::SVideoChannelParams params{0x20500011, 0x81000001, 1920, 1080, 0x100009, 8008};
    const MediaVideoFormat f(240000, params);
    EXPECT_EQ(MPT_Uyvy, f.pixelType);
    EXPECT_EQ(240000u, f.timescale);
    EXPECT_EQ(0x20500011, f.devicePixelCode);
    EXPECT_EQ(0x81000001u, f.scan);
    EXPECT_EQ(1, f.GetScan());
    EXPECT_EQ(1920u, f.width);
    EXPECT_EQ(1080u, f.height);
    EXPECT_EQ(0x100009u, f.displayAspect);
    EXPECT_EQ(8008u, f.frameDuration);

    // A separately given pixel type replaces the one derived from the device code, but the device
    // code itself is still kept.
    const MediaVideoFormat working(MPT_Rgb32, 240000, params);
    EXPECT_EQ(MPT_Rgb32, working.pixelType);
    EXPECT_EQ(0x20500011, working.devicePixelCode);
}

TEST(MediaVideoFormat, PixelAspect)
{
    // The aspect is packed as width << 16 | height. 4:3 over 720×576 gives (4/3) / (720/576) ≈
    // 1.0667, while 16:9 over 1920×1080 is exactly square.
    EXPECT_NEAR(1.0666666, Video(MPT_Uyvy, 0, 4 << 16 | 3, 720, 576).GetPixelAspect(), 1e-6);
    EXPECT_DOUBLE_EQ(1.0, Video(MPT_Uyvy, 0, 0, 720, 576).GetPixelAspect());
    EXPECT_DOUBLE_EQ(1.0, Video(MPT_Uyvy, 0, 16 << 16 | 9, 1920, 1080).GetPixelAspect());
}

TEST(MediaVideoFormat, PixelAspectOfDegenerateShapesIsSquare)
{
    // A zero width, a zero height, or either half of the packed aspect being zero gives 1.0 rather
    // than a division by zero.
    EXPECT_DOUBLE_EQ(1.0, Video(MPT_Uyvy, 0, 4 << 16 | 3, 0, 576).GetPixelAspect());
    EXPECT_DOUBLE_EQ(1.0, Video(MPT_Uyvy, 0, 4 << 16 | 3, 720, 0).GetPixelAspect());
    EXPECT_DOUBLE_EQ(1.0, Video(MPT_Uyvy, 0, 4 << 16, 720, 576).GetPixelAspect());
    EXPECT_DOUBLE_EQ(1.0, Video(MPT_Uyvy, 0, 3, 720, 576).GetPixelAspect());
}

TEST(MediaVideoFormat, MergeDefaults)
{
    MediaVideoFormat defaults = Video(MPT_Uyvy, 0x81000002, 0x100009, 1920, 1080);
    defaults.devicePixelCode = 0x20500010;
    MediaVideoFormat requested = Video(0, 15, 0, 1280, 0);
    requested.timescale = 90000;
    requested.frameDuration = 1;

    // Zero fields of the request take the defaults' values, and the unknown scan 15 takes the
    // defaults' whole scan word. Timescale and frame duration come from the defaults even though
    // the request set 90000 and 1. The device pixel code ends up 0.
    const MediaVideoFormat merged = MediaVideoFormat::MergeDefaults(defaults, requested);
    EXPECT_EQ(MPT_Uyvy, merged.pixelType);
    EXPECT_EQ(0x81000002u, merged.scan); // the defaults' whole word
    EXPECT_EQ(0x100009u, merged.displayAspect);
    EXPECT_EQ(1280u, merged.width);
    EXPECT_EQ(1080u, merged.height);
    EXPECT_EQ(240000u, merged.timescale);
    EXPECT_EQ(8000u, merged.frameDuration);
    EXPECT_EQ(0, merged.devicePixelCode);

    requested.scan = 0x11;
    // A known requested scan wins, but it is reduced to its low index: 0x11 becomes 1.
    EXPECT_EQ(1u, MediaVideoFormat::MergeDefaults(defaults, requested).scan);
}

TEST(MediaVideoFormat, EqualityCompatibilityAndOrder)
{
    MediaVideoFormat a = Video(MPT_Uyvy, 0, 0x100009, 1920, 1080);
    MediaVideoFormat b = a;
    b.devicePixelCode = 0x20500010;
    // Equality ignores the device pixel code.
    EXPECT_TRUE(a == b);

    b = a;
    b.timescale = 90000;
    EXPECT_TRUE(a != b);
    // Formats that differ only in timescale are unequal yet compatible. A zero display aspect is
    // compatible with 16:9, while two different non-zero aspects are not.
    EXPECT_TRUE(MediaVideoFormat::IsCompatible(a, b));

    b = a;
    b.displayAspect = 0;
    EXPECT_TRUE(MediaVideoFormat::IsCompatible(a, b));
    b.displayAspect = 0x40003;
    EXPECT_FALSE(MediaVideoFormat::IsCompatible(a, b));

    EXPECT_FALSE(a < a);
    // The order depends on width (1280 sorts before 1920), frame duration, pixel type and display
    // aspect; here Rgb32 sorts before Uyvy.
    EXPECT_TRUE(Video(MPT_Uyvy, 0, 0, 1280, 1080) < a);
    b = a;
    b.frameDuration = 8008;
    EXPECT_TRUE(a < b);
    b = a;
    b.pixelType = MPT_Rgb32;
    EXPECT_TRUE(b < a);
    b = a;
    b.displayAspect = 0x80000001; // compared as a signed word
    EXPECT_TRUE(b < a);
}

TEST(MediaAudioFormat, BuiltFromParts)
{
    const MediaAudioFormat f(MST_Pcm16, 2, 48000, 1);
    // The constructor puts 0xff in the top byte of the channel word, and GetChannels reads the
    // count from the low part.
    EXPECT_EQ(0xff000002u, f.channels);
    EXPECT_EQ(2, f.GetChannels());
    EXPECT_EQ(1, f.flag);
    // The rate is timescale over sample duration: 48000 / 1 here and 240000 / 5 below. A zero
    // duration or a default format gives 0 instead of dividing by zero. GetByteCount(1024) is 1024
    // × 2 channels × 2 bytes.
    EXPECT_EQ(48000u, f.GetSampleRate());
    EXPECT_EQ(4096u, f.GetByteCount(1024));

    EXPECT_EQ(48000u, MediaAudioFormat(MST_Pcm32f, 2, 240000, 5).GetSampleRate());
    EXPECT_EQ(0u, MediaAudioFormat(MST_Pcm32f, 2, 240000, 0).GetSampleRate());
    EXPECT_EQ(0u, MediaAudioFormat().GetSampleRate());
}

TEST(MediaAudioFormat, BuiltFromDeviceFormat)
{
    const mmedia::SAudioFormat device{0x44000002, 5};
    const MediaAudioFormat f(240000, device);
    // The sample type comes from the device word's top byte, 0x44. The channel word is stored
    // whole, and the rate is 240000 / 5.
    EXPECT_EQ(MST_Pcm32f, f.sampleType);
    EXPECT_EQ(0x44000002u, f.channels);
    EXPECT_EQ(2, f.GetChannels());
    EXPECT_EQ(48000u, f.GetSampleRate());

    const MediaAudioFormat given(MST_Pcm16, 240000, device);
    EXPECT_EQ(MST_Pcm16, given.sampleType);
    EXPECT_EQ(0x44000002u, given.channels);
}

TEST(MediaAudioFormat, MergeDefaultsNormalises)
{
    const MediaAudioFormat defaults(240000, mmedia::SAudioFormat{0x04000006, 5});
    // Merging with an empty request normalises the result: the channel word is rebuilt as
    // 0xff000006, and the rate is expressed as timescale 48000 with duration 1.
    const MediaAudioFormat merged = MediaAudioFormat::MergeDefaults(defaults, MediaAudioFormat());
    EXPECT_EQ(MST_Pcm32, merged.sampleType);
    EXPECT_EQ(6, merged.GetChannels());
    EXPECT_EQ(0xff000006u, merged.channels);
    EXPECT_EQ(48000u, merged.timescale);
    EXPECT_EQ(1u, merged.sampleDuration);

    const MediaAudioFormat requested(MST_Pcm16, 2, 44100, 1);
    const MediaAudioFormat chosen = MediaAudioFormat::MergeDefaults(defaults, requested);
    // Non-zero parts of a request replace the defaults.
    EXPECT_EQ(MST_Pcm16, chosen.sampleType);
    EXPECT_EQ(2, chosen.GetChannels());
    EXPECT_EQ(44100u, chosen.GetSampleRate());

    // A rate of 2^32 is 0 as a signed 32-bit value: the defaults' rate wins.
    const MediaAudioFormat huge(MST_Pcm16, 2, uint64_t(1) << 32, 1);
    EXPECT_EQ(48000u, MediaAudioFormat::MergeDefaults(defaults, huge).GetSampleRate());
}

TEST(MediaAudioFormat, Equality)
{
    const MediaAudioFormat a(MST_Pcm16, 2, 48000, 1);
    // Equality compares sample type, channel count and the derived rate, not the raw words.
    // Timescale 240000 with duration 5 equals 48000 with 1, and the device word's top byte is
    // ignored when the type is given.
    EXPECT_TRUE(a == MediaAudioFormat(240000, mmedia::SAudioFormat{0x02000002, 5}));
    EXPECT_TRUE(a != MediaAudioFormat(MST_Pcm32, 2, 48000, 1));
    EXPECT_TRUE(a == MediaAudioFormat(MST_Pcm16, 240000, mmedia::SAudioFormat{0x44000002, 5}));
    EXPECT_TRUE(a != MediaAudioFormat(MST_Pcm16, 1, 48000, 1));
    EXPECT_TRUE(a != MediaAudioFormat(MST_Pcm16, 2, 44100, 1));
}

TEST(StandardFrameRate, Searches)
{
    // Matching is by ratio, so 50/2 finds index 2, the 25/1 entry. A rate with no entry, such as
    // 48, returns 8, the index of the all-zero end entry.
    EXPECT_EQ(3, FindStandardFrameRate(30000, 1001));
    EXPECT_EQ(7, FindStandardFrameRate(60, 1));
    EXPECT_EQ(2, FindStandardFrameRate(50, 2));
    EXPECT_EQ(8, FindStandardFrameRate(48, 1));
    // 29.97 differs from 30000/1001 by about 0.00003. That is inside a tolerance of 0.01 but
    // outside 0.00001, and a zero denominator never matches.
    EXPECT_EQ(3, FindNearestStandardFrameRate(2997, 100, 0.01));
    EXPECT_EQ(8, FindNearestStandardFrameRate(2997, 100, 0.00001));
    EXPECT_EQ(8, FindNearestStandardFrameRate(30, 0, 0.01));
}

TEST(StandardFrameRate, TableEntries)
{
    const uint64_t numerators[] = {24000, 24, 25, 30000, 30, 50, 60000, 60, 0};
    const uint64_t denominators[] = {1001, 1, 1, 1001, 1, 1, 1001, 1, 0};
    // Index 8 is the all-zero end entry, and indexes past either end also return 0.
    for (int i = 0; i <= 8; ++i) {
        EXPECT_EQ(numerators[i], GetStandardFrameRateNumerator(i));
        EXPECT_EQ(denominators[i], GetStandardFrameRateDenominator(i));
    }
    EXPECT_EQ(0u, GetStandardFrameRateNumerator(9));
    EXPECT_EQ(0u, GetStandardFrameRateDenominator(-1));
}

// One stride case: the proposed stride, width, signed height, pixel type, buffer size in bytes and
// the stride expected back.
struct SStrideCase {
    uint64_t proposed;
    uint32_t width;
    int32_t height;
    int32_t type;
    uint64_t size;
    uint64_t expected;
};

// A 721-pixel uyvy line needs 1442 bytes, and its stride follows the buffer: 1448 bytes per line
// gives 1448, and 1444 per line gives 1444. A negative bottom-up height is treated like its
// magnitude.
TEST(FrameGeometry, GetFrameStride)
{
    // H264 gets stride 1, while types 0 and 15, which have no line size, keep the proposed 99. A
    // proposed stride below 2 becomes the buffer over the lines (15000 / 10 = 1500). 1496 with a
    // 15040-byte buffer gives 1504. A stride that would overrun the buffer is cut back to that
    // quotient, and one that fits a larger buffer is kept.
    const SStrideCase cases[] = {
        {1440, 720, 576, MPT_Uyvy, 720 * 576 * 2, 1440},
        {0, 720, 576, MPT_Uyvy, 720 * 576 * 2, 1440}, // first candidate
        {0, 721, 576, MPT_Uyvy, 1448 * 576, 1448},
        {0, 721, 576, MPT_Uyvy, 1444 * 576, 1444},        // second candidate
        {1440, 720, -576, MPT_Uyvy, 720 * 576 * 2, 1440}, // bottom-up height
        {1280, 1280, 720, MPT_Yuv12, 1280 * 720 * 3 / 2, 1280},
        {0, 1278, 720, MPT_Nv12, 1280 * 720 * 3 / 2, 1280},
        {0, 1920, 1080, MPT_Uyvy10, 5120 * 1080, 5120},
        {99, 1920, 1080, MPT_H264, 12345, 1},
        {99, 1920, 1080, 0, 12345, 99},
        {99, 1920, 1080, 15, 12345, 99},
        {0, 700, 10, MPT_Uyvy, 15000, 1500},    // proposed below 2: the quotient
        {1496, 700, 10, MPT_Uyvy, 15040, 1504}, // near multiple of 8
        {2000, 700, 10, MPT_Uyvy, 15000, 1500}, // proposed would overrun the buffer
        {1400, 700, 10, MPT_Uyvy, 20000, 1400}, // the buffer is larger: keep it
    };
    for (const SStrideCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.proposed << " " << c.width << "x" << c.height << " t" << c.type);
        EXPECT_EQ(c.expected, GetFrameStride(c.proposed, c.width, c.height, c.type, c.size));
    }
}

TEST(FrameGeometry, GetFrameStrideOfDeviceExtremesIsDefined)
{
    // Zero lines keep the proposed stride, and a zero width with an empty buffer gives 0.
    EXPECT_EQ(1440u, GetFrameStride(1440, 720, 0, MPT_Uyvy, 1000)); // no lines: kept
    EXPECT_EQ(0u, GetFrameStride(0, 0, 576, MPT_Uyvy, 0));
    // These calls have no expected value; they only exercise the most extreme device inputs.
    GetFrameStride(UINT64_MAX, UINT32_MAX, INT32_MIN, MPT_Uyvy, UINT64_MAX);
    GetFrameStride(UINT64_MAX, UINT32_MAX, INT32_MIN, MPT_Yuv12, 7);
    GetFrameStride(3, UINT32_MAX, 1, MPT_Uyvy10, UINT64_MAX);
}

TEST(FrameGeometry, ReduceAspectRatio)
{
    // The pair is reduced by its common divisor, so 1920:1080 becomes 16:9.
    EXPECT_EQ(16u << 16 | 9, ReduceAspectRatio(1920, 1080));
    EXPECT_EQ(4u << 16 | 3, ReduceAspectRatio(720 * 4, 540 * 4));
    // A first term above 0x7fff is halved together with the second until it fits below 0x8000:
    // 40000:3 becomes 20000:1, and 65536:3 becomes 16384:0.
    EXPECT_EQ(20000u << 16 | 1, ReduceAspectRatio(40000, 3));
    EXPECT_EQ(16384u << 16 | 0, ReduceAspectRatio(65536, 3));
    // A zero term on either side gives 0.
    EXPECT_EQ(0u, ReduceAspectRatio(0, 9));
    EXPECT_EQ(0u, ReduceAspectRatio(16, 0));
    EXPECT_EQ(1u << 16 | 1, ReduceAspectRatio(UINT32_MAX, UINT32_MAX));
    const uint32_t big = ReduceAspectRatio(UINT32_MAX, 1);
    EXPECT_LT(big >> 16, 0x8000u);
}

TEST(FrameGeometry, RoundUp16)
{
    EXPECT_EQ(0u, RoundUp16(0));
    EXPECT_EQ(16u, RoundUp16(1));
    // 1708 rounds up to the next multiple of 16, 1712; exact multiples and 0 stay unchanged.
    EXPECT_EQ(1712u, RoundUp16(1708));
    EXPECT_EQ(2560u, RoundUp16(2560));
}

TEST(TimestampUnwrap30, WrapAndJump)
{
    TimestampUnwrap30 state;
    int64_t t = (int64_t(1) << 30) - 16;
    // A fresh state passes its first timestamp through unchanged and reports no wrap.
    EXPECT_FALSE(UnwrapTimestamp30(state, t));
    EXPECT_EQ((int64_t(1) << 30) - 16, t);
    t = 16;
    // Falling from just below 2^30 to 16 counts as a wrap, so 2^30 is added and true is returned.
    EXPECT_TRUE(UnwrapTimestamp30(state, t));
    EXPECT_EQ((int64_t(1) << 30) + 16, t);

    TimestampUnwrap30 jump;
    t = 1000;
    UnwrapTimestamp30(jump, t);
    t = 2000000;
    // A forward leap from 1000 to 2000000 is treated as a jump. True is returned and the output
    // continues at 4600; later steps then add the raw difference, 1000, on top of that.
    EXPECT_TRUE(UnwrapTimestamp30(jump, t));
    EXPECT_EQ(4600, t);
    t = 2001000; // steady again from the new place
    UnwrapTimestamp30(jump, t);
    EXPECT_EQ(5600, t);
}

TEST(TimestampUnwrap30, MasksAndSurvivesExtremeInput)
{
    TimestampUnwrap30 state;
    // Bits above the low 30 are dropped, leaving 7.
    int64_t t = (int64_t(5) << 30) | 7;
    UnwrapTimestamp30(state, t);
    EXPECT_EQ(7, t);
    const int64_t inputs[] = {INT64_MIN, INT64_MAX, -1, 0, 0x3fffffff, 900000, -900001};
    for (int round = 0; round < 2000; ++round) {
        // The sum is formed in unsigned arithmetic, so stepping past INT64_MAX wraps without
        // signed overflow. The loop only has to finish.
        t = int64_t(uint64_t(inputs[round % 7]) + uint64_t(round));
        UnwrapTimestamp30(state, t);
    }
    SUCCEED();
}

TEST(MediaText, IntToZeroPaddedString)
{
    // The width is a minimum, so 1234 with width 2 is not shortened.
    EXPECT_EQ("7", IntToZeroPaddedString(7, 0));
    EXPECT_EQ("007", IntToZeroPaddedString(7, 3));
    EXPECT_EQ("1234", IntToZeroPaddedString(1234, 2));
}

} // namespace
