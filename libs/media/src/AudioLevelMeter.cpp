/*
 * Meters peak levels per channel over fixed windows of frames. Samples are fed in any amount and
 * split at window ends, and each closed window turns the running minima and maxima into a dB
 * level, a held peak and a clip count. Float and 32-bit integer input keep separate running
 * extremes, and the kind last added decides which pair a window reads. Results come back as the
 * member level array, and arrays from several meters can be combined with MergeLevels.
 */
#include "media/AudioLevelMeter.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "kernels/CpuFeatures.h"

namespace {

// 20 × log10(32768): converts a level relative to 2^15 into dB relative to full scale.
constexpr double kFullScale16Db = 90.30899869919436;
// A float sample whose magnitude is at or above this counts as clipped.
constexpr float kClipFloat = 1.0f;

// Channel counts whose frames fit four-lane vectors evenly, either several frames per vector or
// whole vectors per frame, with at most the four vectors the SSE2 path has room for.
bool HasVectorLayout(size_t channels)
{
    return channels == 1 || channels == 2 || channels == 4 || channels == 8 || channels == 16;
}

} // namespace

AudioLevelMeter::AudioLevelMeter() : AudioLevelMeter(0, kDefaultWindow) {}

AudioLevelMeter::AudioLevelMeter(size_t channels, size_t window) { Reset(channels, window); }

void AudioLevelMeter::Reset(size_t channels, size_t window)
{
    m_Channels = channels;
    m_MinimumLevel = kMinimumLevel;
    m_Offset = 0.0;
    // A zero window falls back to the default; otherwise Feed's chunk would be zero and its loop
    // would never advance.
    m_Window = window == 0 ? kDefaultWindow : window;
    m_Position = 0;
    m_Clock = 0;
    ResetChannels();
}

void AudioLevelMeter::SetDecay(double db) { m_Decay = db; }

void AudioLevelMeter::ResetChannels()
{
    for (size_t j = 0; j < kMaxChannels; ++j) {
        m_Levels[j] = {m_MinimumLevel, m_MinimumLevel, 0};
        m_MinFloat[j] = m_MaxFloat[j] = 0.0f;
        m_MinInt[j] = m_MaxInt[j] = 0;
        m_ClipCounters[j] = 0;
        m_HoldStamps[j] = 0;
    }
}

size_t AudioLevelMeter::GetMeteredChannels() const { return std::min(m_Channels, kMaxChannels); }

const AudioLevelMeter::ChannelLevel* AudioLevelMeter::AddSamples(const float* frames, size_t count)
{
    m_Kind = ESampleKind::kFloat;
    return Feed(frames, count, [this](const float* p, size_t n) { AccumulateFloat(p, n); });
}

const AudioLevelMeter::ChannelLevel* AudioLevelMeter::AddSamplesInt32(const int32_t* frames, size_t count)
{
    m_Kind = ESampleKind::kInt32;
    return Feed(frames, count, [this](const int32_t* p, size_t n) { AccumulateInt32(p, n); });
}

const AudioLevelMeter::ChannelLevel* AudioLevelMeter::AddSilence(size_t count)
{
    // Nothing is accumulated, but the clock and window position still advance and close windows as
    // needed; the sample kind stays as it was.
    return Feed(static_cast<const float*>(nullptr), count, [](const float*, size_t) {});
}

template <typename T, typename Accumulate>
const AudioLevelMeter::ChannelLevel* AudioLevelMeter::Feed(const T* frames, size_t count, Accumulate accumulate)
{
    size_t done = 0;
    while (done < count) {
        // A chunk never crosses a window end: with a window of 1024, position 1000 and 100 frames,
        // 24 frames close the window and the other 76 start the next.
        const size_t chunk = std::min(count - done, m_Window - m_Position);
        accumulate(frames ? frames + done * m_Channels : nullptr, chunk);
        done += chunk;
        m_Position += chunk;
        m_Clock += static_cast<int64_t>(chunk);
        if (m_Position >= m_Window) {
            UpdateLevels();
            m_Position = 0;
        }
    }
    return m_Levels;
}

void AudioLevelMeter::AccumulateFloat(const float* frames, size_t count)
{
    if (HasVectorLayout(m_Channels) && CpuHasSse2())
        AccumulateFloatSse2(frames, count);
    else
        AccumulateFloatPlain(frames, count);
}

void AudioLevelMeter::AccumulateFloatPlain(const float* frames, size_t count)
{
    AccumulatePlain(frames, count, m_MinFloat, m_MaxFloat, [](float x) { return std::fabs(x) >= kClipFloat; });
}

// Four lanes per vector; lane l of vector v holds channel (4v + l) mod channels, so 1 and 2
// channels take four and two frames per vector and 4, 8 and 16 channels one, two and four
// vectors per frame. Frames left over go through the plain rule.
void AudioLevelMeter::AccumulateFloatSse2(const float* frames, size_t count)
{
    const size_t channels = m_Channels;
    const size_t vectors = std::max<size_t>(1, channels / 4);
    const size_t framesPerRound = vectors * 4 / channels;
    const size_t rounds = count / framesPerRound;
    __m128 mins[4];
    __m128 maxs[4];
    __m128i clips[4];
    for (size_t v = 0; v < vectors; ++v) {
        float lo[4];
        float hi[4];
        for (size_t l = 0; l < 4; ++l) {
            // Lanes start from the running extremes, so the result also covers samples fed earlier
            // in the same window.
            lo[l] = m_MinFloat[(4 * v + l) % channels];
            hi[l] = m_MaxFloat[(4 * v + l) % channels];
        }
        mins[v] = _mm_loadu_ps(lo);
        maxs[v] = _mm_loadu_ps(hi);
        clips[v] = _mm_setzero_si128();
    }
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 one = _mm_set1_ps(kClipFloat);
    for (size_t r = 0; r < rounds; ++r) {
        for (size_t v = 0; v < vectors; ++v) {
            const __m128 x = _mm_loadu_ps(frames + (r * vectors + v) * 4);
            mins[v] = _mm_min_ps(mins[v], x);
            maxs[v] = _mm_max_ps(maxs[v], x);
            const __m128 clipped = _mm_cmpge_ps(_mm_and_ps(x, absMask), one);
            // The sign bit is masked off to get the magnitude. A true comparison yields an
            // all-ones lane, which is -1 as an integer, so subtracting it adds one to that lane's
            // clip count.
            clips[v] = _mm_sub_epi32(clips[v], _mm_castps_si128(clipped));
        }
    }
    for (size_t v = 0; v < vectors; ++v) {
        float lo[4];
        float hi[4];
        int32_t clipped[4];
        _mm_storeu_ps(lo, mins[v]);
        _mm_storeu_ps(hi, maxs[v]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(clipped), clips[v]);
        for (size_t l = 0; l < 4; ++l) {
            // With one or two channels several lanes map to the same channel, so their extremes
            // merge and their clip counts add up.
            const size_t j = (4 * v + l) % channels;
            m_MinFloat[j] = std::min(m_MinFloat[j], lo[l]);
            m_MaxFloat[j] = std::max(m_MaxFloat[j], hi[l]);
            m_ClipCounters[j] += clipped[l];
        }
    }
    const size_t vectorFrames = rounds * framesPerRound;
    AccumulateFloatPlain(frames + vectorFrames * channels, count - vectorFrames);
}

void AudioLevelMeter::AccumulateInt32(const int32_t* frames, size_t count)
{
    AccumulatePlain(frames, count, m_MinInt, m_MaxInt, [](int32_t x) { return x == INT32_MAX || x == INT32_MIN; });
}

template <typename T, typename Clipped>
void AudioLevelMeter::AccumulatePlain(const T* frames, size_t count, T* minimum, T* maximum, Clipped clipped)
{
    const size_t metered = GetMeteredChannels();
    for (size_t f = 0; f < count; ++f) {
        // Frames are stepped by the full channel count, but only the metered channels are read.
        const T* frame = frames + f * m_Channels;
        for (size_t j = 0; j < metered; ++j) {
            const T x = frame[j];
            if (x > maximum[j])
                maximum[j] = x;
            if (x < minimum[j])
                minimum[j] = x;
            if (clipped(x))
                ++m_ClipCounters[j];
        }
    }
}

double AudioLevelMeter::PeakLevel(size_t j) const
{
    // Both forms reduce to 20 × log10 of the peak relative to full scale: a float peak of 0.5 or
    // an integer peak of 2^30 gives about −6.02 dB. The integer peak is formed in 64 bits so
    // negating INT32_MIN cannot overflow.
    if (m_Kind == ESampleKind::kFloat) {
        const float peak = std::max(m_MaxFloat[j], -m_MinFloat[j]);
        if (peak == 0.0f)
            return kSilenceLevel;
        return 20.0 * std::log10(static_cast<double>(peak) * 32768.0) - kFullScale16Db;
    }
    const int64_t peak = std::max<int64_t>(m_MaxInt[j], -static_cast<int64_t>(m_MinInt[j]));
    if (peak < 1)
        return kSilenceLevel;
    return 20.0 * std::log10(static_cast<double>(peak) / 65536.0) - kFullScale16Db;
}

void AudioLevelMeter::UpdateLevels()
{
    // Integer input updates every slot, float input only the metered channels.
    const size_t slots = m_Kind == ESampleKind::kFloat ? GetMeteredChannels() : kMaxChannels;
    for (size_t j = 0; j < slots; ++j) {
        ChannelLevel& record = m_Levels[j];
        record.level = PeakLevel(j) + m_Offset;
        // The hold follows any rise at once and is stamped with the clock. Otherwise, once
        // kHoldSamples have passed since the stamp, it drops by m_Decay per closed window.
        if (record.level >= record.hold) {
            record.hold = record.level;
            m_HoldStamps[j] = m_Clock;
        } else if (m_HoldStamps[j] + kHoldSamples < m_Clock) {
            record.hold -= m_Decay;
        }
        m_MinFloat[j] = m_MaxFloat[j] = 0.0f;
        m_MinInt[j] = m_MaxInt[j] = 0;
        record.clips = m_ClipCounters[j];
        // With a decay of zero or less, clip counts are never cleared, and the reported count
        // keeps growing across windows.
        if (m_Decay > 0.0)
            m_ClipCounters[j] = 0;
    }
}

void AudioLevelMeter::InitLevels(Levels& levels)
{
    for (ChannelLevel& record : levels)
        record = {kMinimumLevel, kMinimumLevel, 0};
}

// Combines two result arrays slot by slot: the higher level and hold, and the sum of the clips.
void AudioLevelMeter::MergeLevels(Levels& into, const Levels& from)
{
    for (size_t j = 0; j < kMaxChannels; ++j) {
        into[j].level = std::max(into[j].level, from[j].level);
        into[j].hold = std::max(into[j].hold, from[j].hold);
        into[j].clips += from[j].clips;
    }
}
