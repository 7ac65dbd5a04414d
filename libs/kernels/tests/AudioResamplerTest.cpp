/*
 * Tests the rate converter for PCM16, PCM32 and float interleaved frames. InitRateConverter
 * reduces the rate pair and resets a RateConverterState. GetRateConverterOutputCount gives the
 * number of frames the next n input frames yield. The ConvertRate functions write those frames and
 * carry the last frame and the positions into the next block. ConvertBlock and ConvertStream drive
 * that order and check that nothing past the count is written, so the tests can compare splits of
 * one stream, exact positions, a sine, restarts, empty and unusable states and the nearest-frame
 * variant.
 */
#include "kernels/AudioResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// These overloads let the templates reach the typed converter by sample type.
void ConvertRate(RateConverterState* s, int n, const int16_t* in, int16_t* out) { ConvertRateInt16(s, n, in, out); }
void ConvertRate(RateConverterState* s, int n, const int32_t* in, int32_t* out) { ConvertRateInt32(s, n, in, out); }
void ConvertRate(RateConverterState* s, int n, const float* in, float* out) { ConvertRateFloat(s, n, in, out); }

// Converts one block and checks that exactly the counted frames are written.
template <typename T>
std::vector<T> ConvertBlock(RateConverterState* s, const T* in, int n)
{
    // The count is taken before the call, from the state the block starts in; the 77s past it act
    // as guard samples.
    const int count = GetRateConverterOutputCount(s, n);
    const size_t samples = static_cast<size_t>(count) * static_cast<size_t>(s->channels);
    std::vector<T> out(samples + 8, T(77));
    ConvertRate(s, n, in, out.data());
    for (size_t i = samples; i < out.size(); ++i)
        EXPECT_EQ(out[i], T(77)) << "written past the counted frames";
    out.resize(samples);
    return out;
}

// A stream converted in blocks whose sizes repeat the pattern `blocks`.
template <typename T>
std::vector<T> ConvertStream(int inRate, int outRate, int channels, const std::vector<T>& in, std::vector<int> blocks)
{
    RateConverterState s;
    InitRateConverter(&s, inRate, outRate, channels);
    const size_t frames = in.size() / static_cast<size_t>(channels);
    std::vector<T> out;
    for (size_t pos = 0, b = 0; pos < frames; ++b) {
        // Block sizes cycle through the pattern, and the last block is cut to what is left.
        // Pattern {1, 7, 1000} over 1500 frames gives 1, 7, 1000, 1, 7 and then 484.
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(blocks[b % blocks.size()]), frames - pos));
        const std::vector<T> part = ConvertBlock(&s, in.data() + pos * static_cast<size_t>(channels), n);
        out.insert(out.end(), part.begin(), part.end());
        pos += static_cast<size_t>(n);
        // The bound inRate + n requires the position to be reduced after each block rather than
        // counting every frame of the stream.
        EXPECT_LE(s.inputPosition, inRate + n) << "the positions wrap";
    }
    return out;
}

TEST(RateReduction, DividesOutCommonPrimesUpTo151)
{
    struct SCase {
        int a, b, reducedA, reducedB, factor;
    };
    // 48000 and 44100 share 300, giving 160 and 147; 11025 and 48000 share 75, giving 147 and 640.
    // A zero rate leaves both values unchanged with factor 1.
    const SCase cases[] = {
        {48000, 44100, 160, 147, 300},   {48000, 32000, 3, 2, 16000},
        {44100, 44100, 1, 1, 44100},     {11025, 48000, 147, 640, 75},
        {22051, 48000, 22051, 48000, 1}, {314, 471, 314, 471, 1}, // 157 is above the table
        {0, 48000, 0, 48000, 1},         {0, 0, 0, 0, 1},
    };
    for (const SCase& c : cases) {
        // The outputs are set to -1 beforehand, so an output the function left unwritten fails.
        int a = -1, b = -1, f = -1;
        ReduceRatePair(c.a, c.b, &a, &b, &f);
        EXPECT_EQ(a, c.reducedA) << c.a << "/" << c.b;
        EXPECT_EQ(b, c.reducedB) << c.a << "/" << c.b;
        EXPECT_EQ(f, c.factor) << c.a << "/" << c.b;
    }
    RateConverterState s;
    InitRateConverter(&s, 44100, 48000, 2);
    EXPECT_EQ(s.inRateReduced, 147);
    EXPECT_EQ(s.outRateReduced, 160);
    EXPECT_EQ(s.inputPosition, 0);
    EXPECT_EQ(s.outputPosition, 0);
}

TEST(RateConverter, EqualRatesPassFramesThroughOneBlockLate)
{
    RateConverterState s;
    InitRateConverter(&s, 48000, 48000, 2);
    const std::vector<int16_t> first = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
    // Equal rates lag by one frame: five frames in give four out, and the fifth comes first in the
    // next block.
    EXPECT_EQ(ConvertBlock(&s, first.data(), 5), (std::vector<int16_t>{1, -1, 2, -2, 3, -3, 4, -4}));
    const std::vector<int16_t> second = {6, -6, 7, -7, 8, -8};
    EXPECT_EQ(ConvertBlock(&s, second.data(), 3), (std::vector<int16_t>{5, -5, 6, -6, 7, -7}));
}

TEST(RateConverter, FirstBlockFrom44100)
{
    RateConverterState s;
    InitRateConverter(&s, 44100, 48000, 1);
    std::vector<int32_t> in(441, 0);
    in[0] = 1600000;
    in[1] = 3200000;
    const std::vector<int32_t> out = ConvertBlock(&s, in.data(), 441);
    ASSERT_EQ(out.size(), 479u); // ceil(440 * 160 / 147)
    EXPECT_EQ(out[0], 1600000);
    // Output 1 sits at input position 147/160, so it weighs frame 0 by 13/160 and frame 1 by
    // 147/160.
    EXPECT_EQ(out[1], (1600000 * 13 + 3200000 * 147) / 160);
}

TEST(RateConverter, IntegerInterpolationTruncatesTowardZero)
{
    for (const int16_t sign : {1, -1}) {
        RateConverterState s;
        InitRateConverter(&s, 24000, 48000, 1);
        const std::vector<int16_t> in = {int16_t(3 * sign), int16_t(4 * sign)};
        // Output 1 lies halfway between the inputs: 3.5 truncates to 3 and -3.5 to -3, toward zero
        // for both signs.
        EXPECT_EQ(ConvertBlock(&s, in.data(), 2), (std::vector<int16_t>{int16_t(3 * sign), int16_t(3 * sign)}));
        InitRateConverter(&s, 24000, 48000, 1);
        const std::vector<int32_t> in32 = {3 * sign, 4 * sign};
        EXPECT_EQ(ConvertBlock(&s, in32.data(), 2), (std::vector<int32_t>{3 * sign, 3 * sign}));
    }
}

// The frame before the block comes from the history of the previous block.
TEST(RateConverter, CarriesTheLastFrameAcrossBlocks)
{
    RateConverterState s;
    InitRateConverter(&s, 24000, 48000, 1);
    const std::vector<int16_t> first = {100, 200}, second = {300};
    EXPECT_EQ(ConvertBlock(&s, first.data(), 2), (std::vector<int16_t>{100, 150}));
    // The second block's outputs sit at positions 1.0 and 1.5, giving 200 from the history and 250
    // halfway to 300.
    EXPECT_EQ(ConvertBlock(&s, second.data(), 1), (std::vector<int16_t>{200, 250}));
}

template <typename T>
std::vector<T> RandomSignal(size_t samples, double fullScale)
{
    // A fixed seed gives the same signal on every call, so streams compared with each other get
    // equal input.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> dist(-fullScale, fullScale);
    std::vector<T> v(samples);
    for (auto& x : v)
        x = static_cast<T>(dist(rng));
    return v;
}

template <typename T>
void ExpectSameWhateverTheBlocks(double fullScale)
{
    const int rates[][2] = {{44100, 48000}, {48000, 44100}, {32000, 48000},
                            {22051, 48000}, {8000, 48000},  {96000, 48000}};
    for (const auto& r : rates) {
        // The input is one and a half seconds of stereo frames at the input rate, for example
        // 66150 frames for 44100.
        const std::vector<T> in = RandomSignal<T>(static_cast<size_t>(r[0]) * 3 / 2 * 2, fullScale);
        // A single block of 2^30 frames takes the whole stream at once; the other patterns must
        // match it sample for sample.
        const std::vector<T> whole = ConvertStream(r[0], r[1], 2, in, {1 << 30});
        EXPECT_EQ(ConvertStream(r[0], r[1], 2, in, {1, 7, 1000}), whole) << r[0] << " to " << r[1];
        EXPECT_EQ(ConvertStream(r[0], r[1], 2, in, {4099}), whole) << r[0] << " to " << r[1];
    }
}

TEST(RateConverter, SameOutputWhateverTheBlockSizesInt16) { ExpectSameWhateverTheBlocks<int16_t>(32767.0); }
TEST(RateConverter, SameOutputWhateverTheBlockSizesInt32) { ExpectSameWhateverTheBlocks<int32_t>(2147483647.0); }
TEST(RateConverter, SameOutputWhateverTheBlockSizesFloat) { ExpectSameWhateverTheBlocks<float>(1.0); }

TEST(RateConverter, SingleFrameBlocksMatchOneBlock)
{
    // Two seconds of stereo input; pattern {1} converts one frame per call.
    const std::vector<int16_t> in = RandomSignal<int16_t>(2 * 2 * 44100, 32767.0);
    EXPECT_EQ(ConvertStream(44100, 48000, 2, in, {1}), ConvertStream(44100, 48000, 2, in, {1 << 30}));
}

// A linear ramp x_j = 1000 j comes out as trunc(1000 m I / O): every output lies exactly at its
// position, also where the products of a rate without a small common factor pass 2^31.
TEST(RateConverter, PositionsStayExactForLargeReducedRates)
{
    for (const int inRate : {22051, 11025, 44100}) {
        const int frames = inRate * 4;
        std::vector<int32_t> in(static_cast<size_t>(frames));
        for (int j = 0; j < frames; ++j)
            in[static_cast<size_t>(j)] = j * 1000;
        int reducedIn = 0, reducedOut = 0, factor = 0;
        ReduceRatePair(inRate, 48000, &reducedIn, &reducedOut, &factor);
        const std::vector<int32_t> out = ConvertStream(inRate, 48000, 1, in, {44100, 30000, 7});
        // The expected count is frames minus one, times O over I, rounded up. For the unreduced
        // 22051, 88203 * 48000 is about 4.23e9, which is past 2^31, hence int64.
        const int64_t expectedCount = ((int64_t{frames} - 1) * reducedOut + reducedIn - 1) / reducedIn;
        ASSERT_EQ(static_cast<int64_t>(out.size()), expectedCount) << inRate;
        for (size_t m = 0; m < out.size(); ++m) {
            // Output m lies at input position m * I / O, where the ramp's value is 1000 times that
            // position, truncated.
            ASSERT_EQ(out[m], static_cast<int32_t>(static_cast<int64_t>(m) * reducedIn * 1000 / reducedOut))
                << inRate << " output " << m;
        }
    }
}

// A 1 kHz sine at 44100 Hz stays a 1 kHz sine at 48000 Hz (linear interpolation error only), on
// both channels, fed in blocks of 512.
TEST(RateConverter, KeepsASinesFrequency)
{
    constexpr double kPi = 3.14159265358979323846;
    const int frames = 44100;
    std::vector<float> in(2 * static_cast<size_t>(frames));
    for (int j = 0; j < frames; ++j) {
        // Sine goes on the left and cosine on the right, so a swapped or shared channel shows.
        in[2 * static_cast<size_t>(j)] = static_cast<float>(std::sin(2 * kPi * 1000.0 * j / 44100.0));
        in[2 * static_cast<size_t>(j) + 1] = static_cast<float>(std::cos(2 * kPi * 1000.0 * j / 44100.0));
    }
    const std::vector<float> out = ConvertStream(44100, 48000, 2, in, {512});
    // One second in gives ceil(44099 * 160 / 147) = 47999 frames, so this bound catches only a
    // grossly short output.
    ASSERT_GT(out.size(), 2u * 47990);
    double worst = 0;
    for (size_t m = 0; m < out.size() / 2; ++m) {
        const double phase = 2 * kPi * 1000.0 * static_cast<double>(m) / 48000.0;
        worst = std::max(worst, std::fabs(out[2 * m] - std::sin(phase)));
        worst = std::max(worst, std::fabs(out[2 * m + 1] - std::cos(phase)));
    }
    EXPECT_LT(worst, 0.003);
}

TEST(RateConverter, InitInTheMiddleRestartsThePhase)
{
    RateConverterState s;
    InitRateConverter(&s, 44100, 48000, 1);
    const std::vector<int16_t> in = RandomSignal<int16_t>(1000, 30000.0);
    ConvertBlock(&s, in.data(), 333);
    ConvertBlock(&s, in.data() + 333, 333);
    // Re-initializing drops the history and phase, so the next block restarts as a first block.
    // Its first output is its first input, and 334 frames give ceil(333 * 160 / 147) = 363.
    InitRateConverter(&s, 44100, 48000, 1);
    const std::vector<int16_t> out = ConvertBlock(&s, in.data() + 666, 334);
    EXPECT_EQ(out.size(), static_cast<size_t>((333 * 160 + 146) / 147));
    EXPECT_EQ(out[0], in[666]);
}

TEST(RateConverter, EmptyBlocksAndUnusableStatesWriteNothing)
{
    RateConverterState s;
    InitRateConverter(&s, 44100, 48000, 2);
    const std::vector<int16_t> in = {1, 2, 3, 4};
    ConvertBlock(&s, in.data(), 2);
    RateConverterState before;
    // A byte snapshot is taken so the later memcmp shows that empty and negative blocks change no
    // field of the state.
    std::memcpy(&before, &s, sizeof s);
    EXPECT_EQ(GetRateConverterOutputCount(&s, 0), 0);
    EXPECT_EQ(GetRateConverterOutputCount(&s, -5), 0);
    EXPECT_TRUE(ConvertBlock(&s, in.data(), 0).empty());
    EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);

    // A zero or negative rate, or zero channels, leaves a state for which every count is 0 and
    // nothing is written.
    for (const auto& bad : {std::vector<int>{0, 48000, 2}, {0, 0, 2}, {48000, -1, 2}, {44100, 48000, 0}}) {
        InitRateConverter(&s, bad[0], bad[1], bad[2]);
        EXPECT_EQ(GetRateConverterOutputCount(&s, 100), 0);
        EXPECT_EQ(GetRateConverterNearestCount(&s, 100), 0);
        EXPECT_TRUE(ConvertBlock(&s, in.data(), 2).empty());
    }
}

// Frames wider than the history are written as silence, and nothing beyond the state is touched.
TEST(RateConverter, FramesWiderThanTheHistoryGiveSilence)
{
    // This channel count makes an int32 frame larger than kRateHistoryBytes.
    const int channels = kRateHistoryBytes / 4 + 1;
    RateConverterState s;
    InitRateConverter(&s, 24000, 48000, channels);
    const std::vector<int32_t> in(static_cast<size_t>(channels) * 3, 12345);
    const std::vector<int32_t> out = ConvertBlock(&s, in.data(), 3);
    EXPECT_EQ(out, std::vector<int32_t>(static_cast<size_t>(channels) * 4, 0));
    // The positions still advance by the block: 3 frames in at double rate give 4 out, as for any
    // first block.
    EXPECT_EQ(s.inputPosition, 3);
    EXPECT_EQ(s.outputPosition, 4);

    // The same width is fine for PCM16.
    InitRateConverter(&s, 24000, 48000, channels);
    const std::vector<int16_t> in16(static_cast<size_t>(channels) * 3, 123);
    EXPECT_EQ(ConvertBlock(&s, in16.data(), 3), std::vector<int16_t>(static_cast<size_t>(channels) * 4, 123));
}

TEST(RateConverter, NearestCopiesWholeFrames)
{
    RateConverterState s;
    InitRateConverter(&s, 24000, 48000, 1);
    auto convert = [&](std::vector<int16_t> in) {
        // The nearest variant has its own count, which is taken before the call.
        std::vector<int16_t> out(static_cast<size_t>(GetRateConverterNearestCount(&s, static_cast<int>(in.size()))));
        ConvertRateNearestInt16(&s, static_cast<int>(in.size()), in.data(), out.data());
        return out;
    };
    // Doubling copies each frame twice, and the second block continues the pattern.
    EXPECT_EQ(convert({10, 20, 30}), (std::vector<int16_t>{10, 10, 20, 20, 30, 30}));
    EXPECT_EQ(convert({40}), (std::vector<int16_t>{40, 40}));
    InitRateConverter(&s, 48000, 24000, 1);
    // Halving keeps every other frame, with the phase carried across blocks: after 1, 3, 5, the
    // block 6, 7, 8 gives 7.
    EXPECT_EQ(convert({1, 2, 3, 4, 5}), (std::vector<int16_t>{1, 3, 5}));
    EXPECT_EQ(convert({6, 7, 8}), (std::vector<int16_t>{7}));
}

} // namespace
