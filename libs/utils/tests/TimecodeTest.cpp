/*
 * These tests cover the timecode conversions: drop-frame 29.97 and 59.94, general rational rates,
 * and parsing. The small helpers turn the out-parameter functions into four-element arrays so that
 * results compare in one expression. Cases show how frames are skipped at minute boundaries, that
 * round trips through the drop-frame code are exact, that zero rates give all zeros, and that
 * large or extreme inputs do not overflow.
 */
#include "utils/Timecode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

using Fields = std::array<int, 4>;

// The fields are hours, minutes, seconds and frames, in that order.
Fields DropFrame2997(int64_t frames)
{
    Fields f;
    FramesToDropFrameTimecode2997(frames, f[0], f[1], f[2], f[3]);
    return f;
}

Fields DropFrame5994(int64_t frames)
{
    Fields f;
    FramesToDropFrameTimecode5994(frames, f[0], f[1], f[2], f[3]);
    return f;
}

Fields Timecode(int64_t frames, int64_t num, int64_t den)
{
    Fields f;
    FramesToTimecode(frames, num, den, f[0], f[1], f[2], f[3]);
    return f;
}

// The fields start at −1, so any field the parser leaves unset would show up in the comparison.
Fields Parse(const std::string& text)
{
    Fields f{-1, -1, -1, -1};
    ParseTimecodeString(text, f[0], f[1], f[2], f[3]);
    return f;
}

} // namespace

TEST(Timecode, DropFrameFromFrames)
{
    struct Case {
        int64_t frames;
        Fields tc;
    };
    // At 29.97 drop-frame, frame numbers 0 and 1 are skipped at every minute except each tenth, so
    // frame 1800 reads 00:01:00:02. Ten minutes hold 10×1800 − 9×2 = 17982 frames.
    const Case at2997[] = {
        {0, {0, 0, 0, 0}},      {1, {0, 0, 0, 1}},         {1799, {0, 0, 59, 29}},         {1800, {0, 1, 0, 2}},
        {17982, {0, 10, 0, 0}}, {6 * 17982, {1, 0, 0, 0}}, {24 * 6 * 17982, {24, 0, 0, 0}}};
    for (const Case& c : at2997)
        EXPECT_EQ(DropFrame2997(c.frames), c.tc) << c.frames;
    // At 59.94 four numbers are skipped per minute, so 3600 reads 00:01:00:04, and ten minutes
    // take 2 × 17982 = 35964 frames.
    EXPECT_EQ(DropFrame5994(3600), (Fields{0, 1, 0, 4}));
    EXPECT_EQ(DropFrame5994(35964), (Fields{0, 10, 0, 0}));
}

TEST(Timecode, DropFrameRoundTrip)
{
    // Every seventh frame across two hours must convert to a timecode and back to the same frame
    // count at both rates.
    for (int64_t frames = 0; frames < 2 * 17982 * 6; frames += 7) {
        const Fields a = DropFrame2997(frames);
        ASSERT_EQ(DropFrameTimecodeToFrames2997(a[0], a[1], a[2], a[3]), frames);
        const Fields b = DropFrame5994(frames);
        ASSERT_EQ(DropFrameTimecodeToFrames5994(b[0], b[1], b[2], b[3]), frames);
    }
    EXPECT_EQ(DropFrameTimecodeToFrames2997(0, 1, 0, 2), 1800);
    EXPECT_EQ(DropFrameTimecodeToFrames2997(0, 10, 0, 0), 17982);
    EXPECT_EQ(DropFrameTimecodeToFrames2997(0, 0, 0, 5), 5);
}

TEST(Timecode, ByRate)
{
    // The rates 30000/1001 and 60000/1001 take the drop-frame path, so these results match the
    // drop-frame results above.
    EXPECT_EQ(Timecode(1800, 30000, 1001), (Fields{0, 1, 0, 2}));
    EXPECT_EQ(Timecode(3600, 60000, 1001), (Fields{0, 1, 0, 4}));
    // At 25 fps, 90061 frames are 3602 s with 11 frames left over, which is 01:00:02:11.
    EXPECT_EQ(Timecode(90061, 25, 1), (Fields{1, 0, 2, 11}));
    // 24000/1001 counts 24 nominal frames per second without dropping, so 86405 frames read as one
    // hour and 5 frames. The scaled rate 48000/2002 gives the same result.
    EXPECT_EQ(Timecode(24 * 3600 + 5, 24000, 1001), (Fields{1, 0, 0, 5}));
    EXPECT_EQ(Timecode(24 * 3600 + 5, 48000, 2002), (Fields{1, 0, 0, 5}));
    EXPECT_EQ(FramesToTimecodeString(1800, 30000, 1001), "00:01:00:02");
    EXPECT_EQ(FramesToTimecodeString(90061, 25, 1), "01:00:02:11");
    // The hours field is not limited to two digits.
    EXPECT_EQ(FramesToTimecodeString(25 * 3600 * 100, 25, 1), "100:00:00:00");
    EXPECT_EQ(TimecodeToFrames(24000, 1001, 0, 0, 1, 0), 24);
    EXPECT_EQ(TimecodeToFrames(25, 1, 1, 0, 2, 11), 90061);
    EXPECT_EQ(TimecodeToFrames(30000, 1001, 0, 1, 0, 2), 1800);
    // A semicolon separator is accepted, and the string is converted as a drop-frame timecode at
    // this rate.
    EXPECT_EQ(TimecodeStringToFrames("00:10:00;00", 30000, 1001), 17982);
    EXPECT_EQ(TimecodeStringToFrames("01:00:02:11", 25, 1), 90061);
}

// A zero numerator or denominator gives a zero timecode and a zero frame count instead of dividing
// by zero.
TEST(Timecode, ZeroRateGivesNoTimecode)
{
    const std::pair<int64_t, int64_t> rates[] = {{0, 1}, {25, 0}, {0, 0}};
    for (const auto& [num, den] : rates) {
        EXPECT_EQ(Timecode(1234, num, den), (Fields{0, 0, 0, 0})) << num << "/" << den;
        EXPECT_EQ(FramesToTimecodeString(1234, num, den), "00:00:00:00");
        EXPECT_EQ(TimecodeToFrames(num, 0, 1, 2, 3, 4), 0);
    }
    EXPECT_EQ(TimecodeStringToFrames("01:02:03:04", 25, 0), 0);
}

TEST(Timecode, ExtremeInputsDoNotOverflow)
{
    EXPECT_NO_THROW(Timecode(INT64_MAX, INT64_MAX, INT64_MAX));
    // With a negative rate and the lowest frame count, the frames field comes out as 0.
    EXPECT_EQ(Timecode(INT64_MIN, -1, 1)[3], 0);
    EXPECT_NO_THROW(DropFrame2997(INT64_MIN));
    EXPECT_EQ(TimecodeToFrames(1, 1, 0, 0, 0, 7), 7);
}

// 24000/1001 scaled by t, with t so large that denominator x 24 leaves the 64-bit range.
TEST(Timecode, FilmRateOfAnyScaleCountsTwentyFourFrames)
{
    // t×1001×24 is about 1.001 × INT64_MAX, so any step that multiplies the denominator by 24
    // would overflow. Here the rate must still reduce to 24 frames per second.
    const int64_t t = INT64_MAX / 24000;
    const int64_t num = 24000 * t, den = 1001 * t;
    EXPECT_EQ(Timecode(24 * 3600 + 5, num, den), (Fields{1, 0, 0, 5}));
    EXPECT_EQ(TimecodeToFrames(num, den, 0, 0, 1, 0), 24);
    EXPECT_EQ(TimecodeStringToFrames("01:00:00:05", num, den), 24 * 3600 + 5);
}

TEST(Timecode, ParseString)
{
    struct Case {
        const char* text;
        Fields fields;
    };
    // Fields line up from the right, and non-numeric fields read as 0. Values too large are
    // clamped to INT32_MAX, and extra leading fields are dropped.
    const Case cases[] = {
        {"01:02:03;04", {1, 2, 3, 4}},
        {"12", {0, 0, 0, 12}},
        {"", {0, 0, 0, 0}},
        {" 5: -6:x:+7", {5, -6, 0, 7}},
        {"1;2;3;4", {1, 2, 3, 4}},
        {"9:1:2:3:4", {1, 2, 3, 4}},
        {"1:2:3:4:5:6:7:8:9", {5, 6, 7, 8}},
        {"99999999999:0:0:0", {INT32_MAX, 0, 0, 0}},
        {"3:", {0, 0, 3, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.text), c.fields) << c.text;
}
