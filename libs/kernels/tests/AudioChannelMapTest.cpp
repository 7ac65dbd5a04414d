/*
 * Tests the routines that change the channel count of interleaved PCM16, PCM32 and float frames,
 * where each output channel is a sum of chosen input channels. SRoutines bundles one sample type's
 * selector and its seven routines, so the same case tables run against all three types. The
 * selector test fixes which routine each channel pair gets. The mapping tests give each input
 * channel a distinct power of two so that every output sum shows its sources. They also check
 * clamping, zero frames, guard samples past the output and channel counts beyond sixteen.
 */
#include "kernels/AudioChannelMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Sources = std::vector<std::vector<int>>; // per output channel, the input channels summed

// The fields are filled by position in kInt16, kInt32 and kFloat, so their order must match those
// initializers.
struct SRoutines {
    ChannelConvertFn (*select)(int, int);
    ChannelConvertFn monoToStereo, stereoToMono, monoToMany, manyToStereo, manyToMono, manyToFewer, copyAndPad;
};

const SRoutines kInt16 = {SelectChannelConverterInt16, ChannelsMonoToStereoInt16, ChannelsStereoToMonoInt16,
                          ChannelsMonoToManyInt16,     ChannelsManyToStereoInt16, ChannelsManyToMonoInt16,
                          ChannelsManyToFewerInt16,    ChannelsCopyAndPadInt16};
const SRoutines kInt32 = {SelectChannelConverterInt32, ChannelsMonoToStereoInt32, ChannelsStereoToMonoInt32,
                          ChannelsMonoToManyInt32,     ChannelsManyToStereoInt32, ChannelsManyToMonoInt32,
                          ChannelsManyToFewerInt32,    ChannelsCopyAndPadInt32};
const SRoutines kFloat = {SelectChannelConverterFloat, ChannelsMonoToStereoFloat, ChannelsStereoToMonoFloat,
                          ChannelsMonoToManyFloat,     ChannelsManyToStereoFloat, ChannelsManyToMonoFloat,
                          ChannelsManyToFewerFloat,    ChannelsCopyAndPadFloat};

TEST(ChannelSelectors, PickTheFirstRoutineWhoseConditionHolds)
{
    // Each enumerator indexes byIndex below, so the order here must follow that table; kNone lands
    // on its nullptr.
    enum ERoutine {
        kMonoToStereo,
        kStereoToMono,
        kMonoToMany,
        kManyToStereo,
        kManyToMono,
        kManyToFewer,
        kCopyAndPad,
        kNone
    };
    struct SCase {
        int in, out;
        ERoutine routine;
    };
    // The cases also fix priorities: 1 to 1 and 2 to 6 go to copyAndPad rather than a mono
    // routine, and 3 to 2 goes to manyToStereo rather than manyToFewer.
    const SCase cases[] = {
        {1, 2, kMonoToStereo},
        {2, 1, kStereoToMono},
        {1, 6, kMonoToMany},
        {1, 1, kCopyAndPad},
        {3, 2, kManyToStereo},
        {16, 2, kManyToStereo},
        {6, 1, kManyToMono},
        {16, 1, kManyToMono},
        {6, 4, kManyToFewer},
        {4, 3, kManyToFewer},
        {4, 4, kCopyAndPad},
        {2, 6, kCopyAndPad},
        {8, 12, kCopyAndPad},
        {16, 16, kCopyAndPad},
        {1, 16, kMonoToMany},
        // The role and source tables cover 16 channels: more, or none, has no routine.
        {17, 2, kNone},
        {2, 17, kNone},
        {1, 17, kNone},
        {17, 1, kNone},
        {0, 2, kNone},
        {2, 0, kNone},
        {-1, 2, kNone},
        {32, 32, kNone},
    };
    // All three types must make the same choice; byIndex turns the expected ERoutine into that
    // type's function pointer.
    for (const SRoutines* r : {&kInt16, &kInt32, &kFloat}) {
        const ChannelConvertFn byIndex[] = {r->monoToStereo, r->stereoToMono, r->monoToMany, r->manyToStereo,
                                            r->manyToMono,   r->manyToFewer,  r->copyAndPad, nullptr};
        for (const SCase& c : cases)
            EXPECT_EQ(r->select(c.in, c.out), byIndex[c.routine]) << c.in << " to " << c.out;
    }
}

struct SMapCase {
    int in, out;
    Sources sources;
};

// In these maps, 6 to 2 puts channels 2 and 3 into both outputs, with 0 and 4 on the left and 1
// and 5 on the right. Upmixing past the inputs reuses input channels, as 2 to 6 alternates 0 and
// 1.
const SMapCase kMapCases[] = {
    {1, 2, {{0}, {0}}},
    {2, 1, {{0, 1}}},
    {1, 6, {{0}, {0}, {0}, {0}, {0}, {0}}},
    {6, 2, {{0, 2, 3, 4}, {1, 2, 3, 5}}},
    {3, 2, {{0, 2}, {1, 2}}},
    {6, 1, {{0, 1, 2, 3, 4, 5}}},
    {6, 4, {{0, 4}, {1, 5}, {2, 3}, {2, 3}}},
    {5, 3, {{0, 4}, {1}, {2, 3}}},
    {4, 4, {{0}, {1}, {2}, {3}}},
    {3, 5, {{0}, {1}, {2}, {1}, {0}}},
    {2, 6, {{0}, {1}, {0}, {1}, {0}, {1}}},
    {6, 8, {{0}, {1}, {2}, {3}, {4}, {5}, {0}, {1}}},
    {8, 12, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {2}, {6}, {7}, {7}}},
    {16, 3, {{0, 4, 6, 9, 12, 15}, {1, 5, 7, 10, 14}, {2, 3, 8, 11, 13}}},
};

// Input channel c of frame f holds (f + 1) * 2^c, so every sum shows which channels it took.
template <typename T>
void ExpectMapping(const SRoutines& r, const SMapCase& c)
{
    // Three frames make the frame stride matter, because a routine that ignored it would repeat
    // frame 0's values, which differ by the factor f + 1.
    constexpr size_t kFrames = 3;
    std::vector<T> in(kFrames * static_cast<size_t>(c.in));
    for (size_t f = 0; f < kFrames; ++f) {
        for (int ch = 0; ch < c.in; ++ch)
            in[f * static_cast<size_t>(c.in) + static_cast<size_t>(ch)] = static_cast<T>((f + 1) << ch);
    }
    std::vector<T> expected(kFrames * static_cast<size_t>(c.out));
    for (size_t f = 0; f < kFrames; ++f) {
        for (int j = 0; j < c.out; ++j) {
            // The sum is built in int64 so the expectation itself cannot overflow. For example, 16
            // to 3, frame 2 (factor 3), output 1 is 3 * (2 + 32 + 128 + 1024 + 16384) = 52710.
            int64_t sum = 0;
            for (int ch : c.sources[static_cast<size_t>(j)])
                sum += static_cast<int64_t>(f + 1) << ch;
            expected[f * static_cast<size_t>(c.out) + static_cast<size_t>(j)] = static_cast<T>(sum);
        }
    }
    const ChannelConvertFn convert = r.select(c.in, c.out);
    ASSERT_NE(convert, nullptr);
    // Four extra samples set to -9 lie past the last output frame; the second check fails if the
    // routine writes into them.
    std::vector<T> out(expected.size() + 4, T(-9));
    convert(in.data(), c.in, out.data(), c.out, kFrames);
    EXPECT_EQ(std::vector<T>(out.begin(), out.begin() + static_cast<long>(expected.size())), expected)
        << c.in << " to " << c.out;
    EXPECT_EQ(std::vector<T>(out.end() - 4, out.end()), std::vector<T>(4, T(-9))) << c.in << " to " << c.out;
}

TEST(ChannelMapping, RolesSumsAndPaddingOnEveryType)
{
    // The 16-channel case skips PCM16 because channel 15 alone is 3 * 2^15 = 98304 in frame 2.
    for (const SMapCase& c : kMapCases) {
        if (c.in <= 13) // the PCM16 sums stay below 2^15
            ExpectMapping<int16_t>(kInt16, c);
        ExpectMapping<int32_t>(kInt32, c);
        ExpectMapping<float>(kFloat, c);
    }
}

TEST(ChannelMapping, IntegerSumsClampFloatSumsDoNot)
{
    std::vector<int16_t> out16(2);
    const std::vector<int16_t> stereo16 = {20000, 20000, -20000, -20000};
    // Sums out of range saturate: 20000 + 20000 = 40000 becomes 32767, and -40000 becomes -32768.
    ChannelsStereoToMonoInt16(stereo16.data(), 2, out16.data(), 1, 2);
    EXPECT_EQ(out16, (std::vector<int16_t>{32767, -32768}));
    const std::vector<int16_t> quad16 = {10000, 10000, 10000, 10000};
    ChannelsManyToMonoInt16(quad16.data(), 4, out16.data(), 1, 1);
    EXPECT_EQ(out16[0], 32767);
    const std::vector<int16_t> six16(6, -12000);
    // Each stereo output of a 6-channel input sums four channels, per the 6 to 2 map above, so 4 *
    // -12000 = -48000 clamps to -32768.
    ChannelsManyToStereoInt16(six16.data(), 6, out16.data(), 2, 1);
    EXPECT_EQ(out16, (std::vector<int16_t>{-32768, -32768}));

    std::vector<int32_t> out32(2);
    const std::vector<int32_t> stereo32 = {2000000000, 2000000000, -2000000000, -2000000000};
    ChannelsStereoToMonoInt32(stereo32.data(), 2, out32.data(), 1, 2);
    EXPECT_EQ(out32, (std::vector<int32_t>{INT32_MAX, INT32_MIN}));

    std::vector<float> outF(1);
    const std::vector<float> stereoF = {0.75f, 0.75f};
    ChannelsStereoToMonoFloat(stereoF.data(), 2, outF.data(), 1, 1);
    // 0.75 + 0.75 stays 1.5, because float sums are not limited to full scale.
    EXPECT_EQ(outF[0], 1.5f);
}

TEST(ChannelMapping, ZeroFramesWriteNothing)
{
    const std::vector<int32_t> in = {1, 2, 3, 4, 5, 6};
    for (const auto& pair : {std::pair{1, 2}, {2, 1}, {1, 6}, {6, 2}, {6, 1}, {6, 4}, {2, 6}}) {
        std::vector<int32_t> out(8, 42);
        SelectChannelConverterInt32(pair.first, pair.second)(in.data(), pair.first, out.data(), pair.second, 0);
        EXPECT_EQ(out, std::vector<int32_t>(8, 42)) << pair.first << " to " << pair.second;
    }
}

// Called directly with more channels than the tables hold, the routines still read only inside
// them: channels past the roles join no role's sum but their own, and added channels past the
// sources copy the last input channel.
TEST(ChannelMapping, RoutinesStayInsideTheTablesPastSixteenChannels)
{
    std::vector<int32_t> in(20);
    for (int c = 0; c < 20; ++c)
        in[static_cast<size_t>(c)] = 1 << c;
    std::vector<int32_t> fewer(18);
    ChannelsManyToFewerInt32(in.data(), 20, fewer.data(), 18, 1);
    // 2^16 + 2^17 + 2^18 + 2^19 = 983040, so outputs 16 and 17 each take all four channels past
    // index 15.
    EXPECT_EQ(fewer[16], (1 << 16) + (1 << 17) + (1 << 18) + (1 << 19));
    EXPECT_EQ(fewer[17], fewer[16]);

    std::vector<int32_t> padded(20);
    // When 16 inputs are padded to 20, outputs 16 to 19 repeat channels 13, 14, 15 and 15, as the
    // expected vector shows.
    ChannelsCopyAndPadInt32(in.data(), 16, padded.data(), 20, 1);
    EXPECT_EQ(std::vector<int32_t>(padded.begin() + 16, padded.end()),
              (std::vector<int32_t>{1 << 13, 1 << 14, 1 << 15, 1 << 15}));
}

} // namespace
