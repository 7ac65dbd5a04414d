/*
 * Checks AudioLevelMeter, which reports per channel, for each completed window of frames, a level
 * in dB against full scale, a hold that keeps the highest level for a time before decaying, and a
 * clip count. Float input goes through AddSamples and 32-bit integers through AddSamplesInt32,
 * while AddSilence advances the clock with zeros. Several tests run every case twice, once as is
 * and once with SSE2 disabled through CScopedDisabledFeatures, and require identical results from
 * both code paths. Other tests cover window edges, hold timing, decay, the channel limit and
 * merging of level sets.
 */
#include "media/AudioLevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kernels/CpuFeaturesTesting.h"

namespace {

using cpu_features_testing::CScopedDisabledFeatures;

constexpr double kHalfScaleDb = -6.020599913279624; // 20 × log10(0.5)

// A name for trace output, plus the CPU feature bits held disabled while the path runs: none for
// "vector", SSE2 for "plain".
struct SPath {
    const char* name;
    unsigned disabled;
};
const SPath kPaths[] = {{"vector", 0}, {"plain", cpu_features_testing::kSse2}};

// Fills frames × channels copies of one value, so every channel of every frame is equal.
template <typename T>
std::vector<T> Constant(size_t frames, size_t channels, T value)
{
    return std::vector<T>(frames * channels, value);
}

struct SFloatCase {
    float sample;
    double level;
    int64_t clips;
};

TEST(AudioLevelMeter, FloatLevelsAndClipsOnEveryPathAndChannelCount)
{
    // A constant signal measures 20·log10|x|: 0.5 gives -6.02 dB and -0.25 twice that. Magnitudes
    // of 1.0 and 1.5 count every frame as a clip. The level is not capped, so 1.5 reports about
    // +3.52 dB.
    const SFloatCase cases[] = {
        {1.0f, 0.0, 1000},
        {-1.0f, 0.0, 1000},
        {1.5f, 20.0 * std::log10(1.5), 1000},
        {0.5f, kHalfScaleDb, 0},
        {-0.25f, 2 * kHalfScaleDb, 0},
        {0.0f, AudioLevelMeter::kSilenceLevel, 0},
    };
    for (const SPath& path : kPaths) {
        CScopedDisabledFeatures disabled(path.disabled);
        // Channel counts include 3 and range from mono up to the 16-channel maximum.
        for (size_t channels : {1u, 2u, 3u, 4u, 8u, 16u}) {
            for (const SFloatCase& c : cases) {
                // The window equals the 1000 frames fed, so this one call completes exactly one
                // window and returns its levels.
                AudioLevelMeter meter(channels, 1000);
                const auto samples = Constant(1000, channels, c.sample);
                const AudioLevelMeter::ChannelLevel* levels = meter.AddSamples(samples.data(), 1000);
                for (size_t j = 0; j < channels; ++j) {
                    SCOPED_TRACE(testing::Message() << path.name << " channels " << channels << " sample " << c.sample);
                    EXPECT_NEAR(levels[j].level, c.level, 1e-9);
                    EXPECT_EQ(levels[j].clips, c.clips);
                }
            }
        }
    }
}

struct SIntCase {
    int32_t sample;
    double level;
    int64_t clips;
};

TEST(AudioLevelMeter, Int32LevelsAndClips)
{
    // Integers scale by 2^31, so INT32_MIN reads as exactly -1 (0 dB) and 2^30 as 0.5. INT32_MAX
    // lands just below 0 dB yet still counts as a clip. A sample of 1 gives about -186.6 dB rather
    // than silence.
    const SIntCase cases[] = {
        {INT32_MAX, 20.0 * std::log10(2147483647.0 / 2147483648.0), 500},
        {INT32_MIN, 0.0, 500},
        {16384 * 65536, kHalfScaleDb, 0},
        {-16384 * 65536, kHalfScaleDb, 0},
        {1, 20.0 * std::log10(1.0 / 2147483648.0), 0},
        {0, AudioLevelMeter::kSilenceLevel, 0},
    };
    for (const SIntCase& c : cases) {
        AudioLevelMeter meter(2, 500);
        const auto samples = Constant(500, 2, c.sample);
        const AudioLevelMeter::ChannelLevel* levels = meter.AddSamplesInt32(samples.data(), 500);
        for (size_t j = 0; j < 2; ++j) {
            SCOPED_TRACE(c.sample);
            EXPECT_NEAR(levels[j].level, c.level, 1e-9);
            EXPECT_EQ(levels[j].clips, c.clips);
        }
    }
}

TEST(AudioLevelMeter, VectorPathMatchesPlainPathOnNoise)
{
    // The fixed seed keeps the noise repeatable, and the range beyond ±1 makes clips occur.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.2f, 1.2f);
    for (size_t channels : {1u, 2u, 4u, 8u, 16u}) {
        // Frame counts such as 1, 7 and 2503 end windows at different points and leave partial
        // windows behind.
        for (size_t frames : {1u, 3u, 7u, 999u, 1001u, 2503u}) {
            std::vector<float> samples(frames * channels);
            for (float& x : samples)
                x = noise(random);
            AudioLevelMeter vector(channels, 250);
            AudioLevelMeter plain(channels, 250);
            vector.AddSamples(samples.data(), frames);
            // One more window of silence makes both meters also run their hold updates on the same
            // input.
            vector.AddSilence(250);
            {
                CScopedDisabledFeatures disabled(cpu_features_testing::kSse2);
                plain.AddSamples(samples.data(), frames);
                plain.AddSilence(250);
            }
            for (size_t j = 0; j < channels; ++j) {
                SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames");
                // Compared exactly, with no tolerance, since both paths must agree bit for bit.
                EXPECT_EQ(vector.GetLevels()[j].level, plain.GetLevels()[j].level);
                EXPECT_EQ(vector.GetLevels()[j].hold, plain.GetLevels()[j].hold);
                EXPECT_EQ(vector.GetLevels()[j].clips, plain.GetLevels()[j].clips);
            }
        }
    }
}

TEST(AudioLevelMeter, HoldStandsFor144000FramesThenFallsByTheDecayPerWindow)
{
    AudioLevelMeter meter(1, 1000);
    const auto loud = Constant(1000, 1, 0.5f);
    meter.AddSamples(loud.data(), 1000); // hold raised at clock 1000
    meter.AddSilence(144000);            // clock 145000: 1000 + 144000 is not below it
    EXPECT_EQ(meter.GetLevels()[0].level, AudioLevelMeter::kSilenceLevel);
    EXPECT_NEAR(meter.GetLevels()[0].hold, kHalfScaleDb, 1e-9);
    // Each further window past the hold time lowers the hold by the default 0.5 dB: one window
    // gives -6.52 dB, and two more give -7.52 dB.
    meter.AddSilence(1000);
    EXPECT_NEAR(meter.GetLevels()[0].hold, kHalfScaleDb - 0.5, 1e-9);
    meter.AddSilence(2000);
    EXPECT_NEAR(meter.GetLevels()[0].hold, kHalfScaleDb - 1.5, 1e-9);
    // A level above the fallen hold raises it again.
    meter.AddSamples(loud.data(), 1000);
    EXPECT_NEAR(meter.GetLevels()[0].hold, kHalfScaleDb, 1e-9);
}

TEST(AudioLevelMeter, ResetKeepsTheDecayStep)
{
    AudioLevelMeter meter;
    // The decay is set before Reset, so this checks that Reset keeps it.
    meter.SetDecay(2.0);
    meter.Reset(1, 1000);
    meter.AddSilence(145000); // silence stays below the hold; one decay, at clock 145000
    // After 145 windows the hold, starting from kMinimumLevel, has decayed once by the chosen 2.0
    // dB. A fresh meter decays by the default 0.5 dB.
    EXPECT_DOUBLE_EQ(meter.GetLevels()[0].hold, AudioLevelMeter::kMinimumLevel - 2.0);
    AudioLevelMeter fresh(1, 1000);
    fresh.AddSilence(145000);
    EXPECT_DOUBLE_EQ(fresh.GetLevels()[0].hold, AudioLevelMeter::kMinimumLevel - 0.5);
}

// With the default decay, the clip count covers only the last completed window: two clipped
// windows still read 100, and a silent window reads 0. With decay 0 the counts accumulate, here to
// 200.
TEST(AudioLevelMeter, ClipCountsArePerWindowUnlessTheDecayIsZero)
{
    const auto clipped = Constant(100, 1, INT32_MAX);
    AudioLevelMeter perWindow(1, 100);
    perWindow.AddSamplesInt32(clipped.data(), 100);
    perWindow.AddSamplesInt32(clipped.data(), 100);
    EXPECT_EQ(perWindow.GetLevels()[0].clips, 100);
    perWindow.AddSilence(100);
    EXPECT_EQ(perWindow.GetLevels()[0].clips, 0);

    AudioLevelMeter running(1, 100);
    running.SetDecay(0.0);
    running.AddSamplesInt32(clipped.data(), 100);
    running.AddSamplesInt32(clipped.data(), 100);
    EXPECT_EQ(running.GetLevels()[0].clips, 200);
}

TEST(AudioLevelMeter, WindowsSpanCallsAndSplitLargeBlocks)
{
    AudioLevelMeter meter(1, 1000);
    std::vector<float> samples(1500, 0.0f);
    samples[100] = 0.5f;   // first window
    samples[1200] = 0.25f; // second window
    meter.AddSamples(samples.data(), 1500);
    // A single 0.5 sample among zeros yields the full -6.02 dB, so the level follows the window's
    // largest magnitude, not an average.
    EXPECT_NEAR(meter.GetLevels()[0].level, kHalfScaleDb, 1e-9);
    // The second window already holds 500 frames from the first call; 499 more leave it one frame
    // short.
    meter.AddSilence(499);
    EXPECT_NEAR(meter.GetLevels()[0].level, kHalfScaleDb, 1e-9); // second window not complete yet
    meter.AddSilence(1);
    EXPECT_NEAR(meter.GetLevels()[0].level, 2 * kHalfScaleDb, 1e-9);
}

TEST(AudioLevelMeter, FeedingNothingChangesNothing)
{
    AudioLevelMeter meter(2, 10);
    // Zero frames with a null pointer is accepted. The call still returns the level array,
    // unchanged at kMinimumLevel.
    const AudioLevelMeter::ChannelLevel* levels = meter.AddSamples(nullptr, 0);
    EXPECT_EQ(levels, meter.GetLevels());
    EXPECT_EQ(levels[0].level, AudioLevelMeter::kMinimumLevel);
    EXPECT_EQ(levels[1].hold, AudioLevelMeter::kMinimumLevel);
}

TEST(AudioLevelMeter, ZeroWindowIsTakenAsTheDefault)
{
    // A window of 0 is replaced by kDefaultWindow, so feeding that many full-scale mono frames
    // completes exactly one window at 0 dB.
    AudioLevelMeter meter(1, 0);
    const auto loud = Constant(AudioLevelMeter::kDefaultWindow, 1, 1.0f);
    meter.AddSamples(loud.data(), loud.size());
    EXPECT_EQ(meter.GetLevels()[0].level, 0.0);
}

// With 20 channels only the first kMaxChannels are metered, but each frame is still read 20
// samples wide. Channel c holds (c+1)·2^24, which scales to (c+1)/128. Channel 0 therefore reads
// about -42.14 dB and channel 15 reads 16/128, about -18.06 dB.
TEST(AudioLevelMeter, MoreThanSixteenChannelsAreReadAtTheirFrameSizeAndMeteredUpToSixteen)
{
    const size_t channels = 20;
    std::vector<int32_t> samples(100 * channels);
    for (size_t f = 0; f < 100; ++f)
        for (size_t c = 0; c < channels; ++c)
            samples[f * channels + c] = static_cast<int32_t>((c + 1) << 24);
    AudioLevelMeter meter(channels, 100);
    EXPECT_EQ(meter.GetMeteredChannels(), AudioLevelMeter::kMaxChannels);
    const AudioLevelMeter::ChannelLevel* levels = meter.AddSamplesInt32(samples.data(), 100);
    for (size_t c = 0; c < AudioLevelMeter::kMaxChannels; ++c)
        EXPECT_NEAR(levels[c].level, 20.0 * std::log10((c + 1) / 128.0), 1e-9) << c;

    std::vector<float> floats(100 * channels, 0.125f);
    AudioLevelMeter floatMeter(channels, 100);
    floatMeter.AddSamples(floats.data(), 100);
    EXPECT_NEAR(floatMeter.GetLevels()[15].level, 3 * kHalfScaleDb, 1e-9);
}

// Per channel, the merge keeps the larger level (-6 over -10) and the larger hold (-3 over -9),
// and adds the clips (2 + 5 = 7). Channels left unset stay at kMinimumLevel from InitLevels.
TEST(AudioLevelMeter, MergeKeepsTheLargerLevelAndHoldAndSumsClips)
{
    AudioLevelMeter::Levels a;
    AudioLevelMeter::Levels b;
    AudioLevelMeter::InitLevels(a);
    AudioLevelMeter::InitLevels(b);
    EXPECT_EQ(a[3].level, AudioLevelMeter::kMinimumLevel);
    // Entries are ordered {level, hold, clips}.
    a[0] = {-10.0, -3.0, 2};
    b[0] = {-6.0, -9.0, 5};
    AudioLevelMeter::MergeLevels(a, b);
    EXPECT_EQ(a[0].level, -6.0);
    EXPECT_EQ(a[0].hold, -3.0);
    EXPECT_EQ(a[0].clips, 7);
    EXPECT_EQ(a[1].level, AudioLevelMeter::kMinimumLevel);
}

} // namespace
