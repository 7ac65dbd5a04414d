/*
 * Tests the int32, int16 and float gain, ramp and mix kernels, with each test run twice through
 * AudioPathTest: once with SSE2 and once with it switched off. StridedGain holds kernels whose
 * expected results are the same on both paths. DualBodyGain holds kernels whose SSE2 and scalar
 * bodies round differently, so each case carries one result per path. ExpectedFloatRamp rebuilds
 * the per-sample gains of the float ramps, including the restart the SSE2 path makes after its
 * last whole group of four.
 */
#include "kernels/AudioGain.h"

#include "AudioPathTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using I32 = std::vector<int32_t>;
using F32 = std::vector<float>;

// Strided kernels have one body, the same on both paths.
class StridedGain : public AudioPathTest {};

TEST_P(StridedGain, ApplyGainInt32FollowsTheFixedPointRule)
{
    struct SCase {
        double gain;
        I32 in, expected;
    };
    // Halving floors, so 3 gives 1, -3 gives -2 and 5 gives 2. A gain of 0 or a NaN gain zeroes
    // every sample, INT32_MIN included.
    const SCase cases[] = {
        {1.0, {INT32_MIN, -5, 0, 7, INT32_MAX}, {INT32_MIN, -5, 0, 7, INT32_MAX}},
        {0.0, {INT32_MIN, -5, 7, INT32_MAX}, {0, 0, 0, 0}},
        {2.0, {1500000000, -1500000000, 3}, {INT32_MAX, INT32_MIN, 6}},
        {0.5, {3, -3, 5}, {1, -2, 2}},          // rounds toward negative infinity
        {1e30, {1, -1, 0}, {65535, -65536, 0}}, // the fixed-point gain is limited to 2^32 - 1
        {std::numeric_limits<double>::quiet_NaN(), {5, -5}, {0, 0}},
    };
    for (const SCase& c : cases) {
        I32 s = c.in;
        // A stride of sizeof(int32_t) bytes makes the samples contiguous; the count is in samples.
        ApplyGainInt32(s.data(), s.size(), sizeof(int32_t), c.gain);
        EXPECT_EQ(s, c.expected) << "gain " << c.gain;
    }
}

TEST_P(StridedGain, ApplyGainRampInt32TouchesOneChannel)
{
    I32 s = {1000, 7, 1000, 7, 1000, 7, 1000, 7, 1000};
    // A count of 4 with a stride of 8 bytes reaches indices 0, 2, 4 and 6. The 7s between them and
    // index 8 past the count stay unchanged, and the gain steps by (1 - 0) / 4.
    ApplyGainRampInt32(s.data(), 4, 8, 0.0, 1.0); // gains 0, 0.25, 0.5, 0.75
    EXPECT_EQ(s, (I32{0, 7, 250, 7, 500, 7, 750, 7, 1000}));
}

TEST_P(StridedGain, ApplyGainFloatTouchesOneChannel)
{
    F32 s = {1.0f, 1.0f, -2.0f, 1.0f, 0.5f};
    // With count 3 and a stride of 8 bytes, indices 0, 2 and 4 are scaled by 1.5.
    ApplyGainFloat(s.data(), 3, 8, 1.5f);
    EXPECT_EQ(s, (F32{1.5f, 1.0f, -3.0f, 1.0f, 0.75f}));
}

TEST_P(StridedGain, ScaleInt16KeepsUnityAndSaturates)
{
    std::vector<int16_t> s = {-32768, -3, 3, 32767};
    ScaleInt16(s.data(), s.size(), 1.0);
    EXPECT_EQ(s, (std::vector<int16_t>{-32768, -3, 3, 32767}));
    // Gain 0.5 floors here too: -3 gives -2 and 3 gives 1.
    ScaleInt16(s.data(), s.size(), 0.5);
    EXPECT_EQ(s, (std::vector<int16_t>{-16384, -2, 1, 16383}));
    s = {20000, -20000};
    ScaleInt16(s.data(), s.size(), 2.0);
    EXPECT_EQ(s, (std::vector<int16_t>{32767, -32768}));
}

TEST_P(StridedGain, RampFloatHasOneBody)
{
    F32 s(6, 2.0f);
    // From start 1.0 to end 0.25 over six samples, sample i gets 1 - 0.125 i, so the end gain
    // itself is never applied.
    RampFloat(s.data(), s.size(), 1.0f, 0.25f); // step -0.125
    EXPECT_EQ(s, (F32{2.0f, 1.75f, 1.5f, 1.25f, 1.0f, 0.75f}));
}

VL_INSTANTIATE_AUDIO_PATHS(StridedGain);

// Kernels with an SSE2 body and a scalar body: each path gives its own results.
class DualBodyGain : public AudioPathTest {};

struct SInt32Case {
    const char* name;
    // This is a std::function so that cases can capture their second operand, such as big or q5.
    std::function<void(int32_t*, size_t)> run;
    I32 in, sse2, plain;
};

TEST_P(DualBodyGain, Int32KernelsGiveTheirPathsResults)
{
    const I32 q5 = {3, 3, 3, 3, 3};
    const I32 q6 = {6, 6, 6, 6, 6};
    const I32 big = {2000000000, -2000000000, 5, -7, 2000000000};
    // Gain 0.5 on 5, 7, -3, -5 shows the SSE2 body rounding halves to even (2.5 to 2, 3.5 to 4)
    // while the scalar body floors. The ramp from 0 to 1.25 over five samples puts gain 0.25 on 6,
    // giving 1.5, where the two paths part again.
    const SInt32Case cases[] = {
        // Rounding to nearest even against rounding down; the fifth sample is in the scalar tail.
        {"ScaleHalfOfThrees",
         [](int32_t* s, size_t n) { ScaleInt32(s, n, 0.5); },
         q5,
         {2, 2, 2, 2, 1},
         {1, 1, 1, 1, 1}},
        {"ScaleHalfTiesToEven",
         [](int32_t* s, size_t n) { ScaleInt32(s, n, 0.5); },
         {5, 7, -3, -5},
         {2, 4, -2, -2},
         {2, 3, -2, -3}},
        {"ScaleThreeSamplesIsScalar",
         [](int32_t* s, size_t n) { ScaleInt32(s, n, 0.5); },
         {3, 3, 3},
         {1, 1, 1},
         {1, 1, 1}},
        {"ScaleSaturates",
         [](int32_t* s, size_t n) { ScaleInt32(s, n, 2.0); },
         big,
         {INT32_MAX, INT32_MIN, 10, -14, INT32_MAX},
         {INT32_MAX, INT32_MIN, 10, -14, INT32_MAX}},
        {"ScaleRamp",
         [](int32_t* s, size_t n) { ScaleRampInt32(s, n, 0.0, 1.25); },
         q6,
         {0, 2, 3, 4, 6},
         {0, 1, 3, 4, 6}},
        {"ScaleRampTwoGroups",
         [](int32_t* s, size_t n) { ScaleRampInt32(s, n, 1.0, 0.0); },
         {800, 800, 800, 800, 800, 800, 800, 800},
         {800, 700, 600, 500, 400, 300, 200, 100},
         {800, 700, 600, 500, 400, 300, 200, 100}},
        {"Mix",
         [&](int32_t* p, size_t n) { MixInt32(p, big.data(), n); },
         big,
         {INT32_MAX, INT32_MIN, 10, -14, INT32_MAX},
         {INT32_MAX, INT32_MIN, 10, -14, INT32_MAX}},
        {"MixScaled",
         [&](int32_t* p, size_t n) { MixScaledInt32(p, q5.data(), n, 0.5); },
         {0, 0, 0, 0, 10},
         {2, 2, 2, 2, 11},
         {1, 1, 1, 1, 11}},
        {"MixScaledSaturates",
         [&](int32_t* p, size_t n) { MixScaledInt32(p, big.data(), n, 1.0); },
         big,
         {INT32_MAX, INT32_MIN, 10, -14, INT32_MAX},
         {INT32_MAX, INT32_MIN, 10, -14, INT32_MAX}},
        {"MixScaledRamp",
         [&](int32_t* p, size_t n) { MixScaledRampInt32(p, q6.data(), n, 0.0, 1.25); },
         I32(5, 10),
         {10, 12, 13, 14, 16},
         {10, 11, 13, 14, 16}},
    };
    for (const SInt32Case& c : cases) {
        I32 s = c.in;
        c.run(s.data(), s.size());
        EXPECT_EQ(s, Sse2() ? c.sse2 : c.plain) << c.name;
    }
}

// The float ramps' gain of sample i: float(i) * step + start; on the SSE2 path the samples after the
// last whole group restart from m * step + start and count from 0.
F32 ExpectedFloatRamp(const F32& in, size_t group, bool sse2, float start, float end)
{
    // The gain step per frame is taken over frames = samples / group; for example, mono 7 samples
    // from 1.0 to 0.0 gives a step of -1/7.
    const float step = (end - start) / static_cast<float>(in.size() / group);
    const size_t frames = in.size() / group;
    // SSE2 takes four floats at a time, which is 4 / group frames, and needs at least four
    // samples. Mono 7 gives 4 vector frames and a tail of 3; stereo 5 frames gives 4 and a tail of
    // 1.
    const size_t vectorFrames = sse2 && frames * group > 3 ? frames - frames % (4 / group) : 0;
    // The tail's gain is computed anew as vectorFrames * step + start rather than continued. That
    // can differ from f * step + start in the last float bit, and EXPECT_EQ compares exactly.
    const float tailStart = static_cast<float>(vectorFrames) * step + start;
    F32 out = in;
    for (size_t f = 0; f < frames; ++f) {
        const float gain = f < vectorFrames ? static_cast<float>(f) * step + start
                                            : static_cast<float>(f - vectorFrames) * step + tailStart;
        for (size_t c = 0; c < group; ++c)
            out[f * group + c] *= gain;
    }
    return out;
}

TEST_P(DualBodyGain, FloatKernels)
{
    F32 s = {0.75f, -0.5f, 2.0f, 0.1f, 3.0f};
    ScaleFloat(s.data(), s.size(), 0.5f);
    EXPECT_EQ(s, (F32{0.375f, -0.25f, 1.0f, 0.05f, 1.5f}));
    F32 p = {0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f}, q = p;
    MixFloat(p.data(), q.data(), p.size());
    EXPECT_EQ(p, F32(6, 1.5f)); // no clamp

    const F32 in = {1.0f, -0.75f, 0.5f, 0.3f, 0.9f, -1.0f, 0.7f};
    for (const float end : {0.0f, 0.3f}) {
        F32 ramp = in;
        ScaleRampFloat(ramp.data(), ramp.size(), 1.0f, end);
        EXPECT_EQ(ramp, ExpectedFloatRamp(in, 1, Sse2(), 1.0f, end)) << "end " << end;
    }
}

TEST_P(DualBodyGain, ScaleRampStereoFloat)
{
    F32 two = {2.0f, -2.0f, 2.0f, -2.0f};
    // Two frames from 1.0 to 0.0 give a step of -0.5, so frame 1 is halved on both channels.
    ScaleRampStereoFloat(two.data(), 2, 1.0f, 0.0f);
    EXPECT_EQ(two, (F32{2.0f, -2.0f, 1.0f, -1.0f}));

    const F32 in = {1.0f, -1.0f, 0.5f, 0.25f, 0.9f, -0.3f, 0.7f, 0.6f, -0.2f, 0.8f};
    F32 odd = in;
    ScaleRampStereoFloat(odd.data(), 5, 1.0f, 0.3f);
    EXPECT_EQ(odd, ExpectedFloatRamp(in, 2, Sse2(), 1.0f, 0.3f));
}

// The SSE2 bodies ask no alignment of the buffers.
TEST_P(DualBodyGain, UnalignedBuffers)
{
    I32 s = {9, 3, 3, 3, 3, 3};
    // The run starts one int past the buffer start. On SSE2, the first four of the five samples
    // round 1.5 up to 2 and the fifth goes to the scalar tail; element 0 stays 9.
    ScaleInt32(s.data() + 1, 5, 0.5);
    EXPECT_EQ(s, Sse2() ? (I32{9, 2, 2, 2, 2, 1}) : (I32{9, 1, 1, 1, 1, 1}));
    F32 p = {9.0f, 0.5f, 0.25f, -1.0f, 2.0f, 0.125f}, q = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    MixFloat(p.data() + 1, q.data() + 1, 5);
    EXPECT_EQ(p, (F32{9.0f, 1.5f, 1.25f, 0.0f, 3.0f, 1.125f}));
}

// Every kernel called with count 0 must leave both buffers as they were, whatever the gain or
// stride.
TEST_P(DualBodyGain, CountZeroChangesNothing)
{
    I32 p = {5, 6}, q = {7, 8};
    F32 f = {0.5f, 0.25f}, g = {1.0f, 1.0f};
    ApplyGainInt32(p.data(), 0, 4, 2.0);
    ApplyGainRampInt32(p.data(), 0, 4, 0.0, 2.0);
    ScaleInt32(p.data(), 0, 2.0);
    ScaleRampInt32(p.data(), 0, 0.0, 2.0);
    MixInt32(p.data(), q.data(), 0);
    MixScaledInt32(p.data(), q.data(), 0, 2.0);
    MixScaledRampInt32(p.data(), q.data(), 0, 0.0, 2.0);
    ApplyGainFloat(f.data(), 0, 4, 2.0f);
    ScaleFloat(f.data(), 0, 2.0f);
    MixFloat(f.data(), g.data(), 0);
    ScaleRampFloat(f.data(), 0, 0.0f, 2.0f);
    RampFloat(f.data(), 0, 0.0f, 2.0f);
    ScaleRampStereoFloat(f.data(), 0, 0.0f, 2.0f);
    EXPECT_EQ(p, (I32{5, 6}));
    EXPECT_EQ(f, (F32{0.5f, 0.25f}));
}

VL_INSTANTIATE_AUDIO_PATHS(DualBodyGain);

} // namespace
