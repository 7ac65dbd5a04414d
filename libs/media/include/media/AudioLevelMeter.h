#pragma once

#include <cstddef>
#include <cstdint>

// Peak level meter for up to 16 interleaved channels. Each channel's extremes and clipped samples
// are gathered over a window of sample frames; at the end of every window the peak becomes a
// level in dB relative to full scale, with a peak hold that decays once it has stood for 144000
// frames. A meter is fed with one sample type: float (full scale 1.0) or signed 32-bit integer
// (full scale 2^31).
//
// Blocks with more than 16 channels are read at their real frame size; only the first 16
// channels are metered.
class AudioLevelMeter {
public:
    static constexpr size_t kMaxChannels = 16;
    static constexpr size_t kDefaultWindow = 1000;
    static constexpr double kMinimumLevel = -72.0;
    static constexpr double kSilenceLevel = -1000000.0;
    static constexpr int64_t kHoldSamples = 144000;

    struct ChannelLevel {
        double level;
        double hold;
        int64_t clips;
    };
    using Levels = ChannelLevel[kMaxChannels];

    AudioLevelMeter();
    AudioLevelMeter(size_t channels, size_t window);

    // Starts over with every level and hold at the minimum. A window of 0 is taken as the default
    // window. The decay step keeps its value.
    void Reset(size_t channels, size_t window);
    void SetDecay(double db);
    void ResetChannels();

    const ChannelLevel* AddSamples(const float* frames, size_t count);
    const ChannelLevel* AddSamplesInt32(const int32_t* frames, size_t count);
    const ChannelLevel* AddSilence(size_t count);
    const ChannelLevel* GetLevels() const { return m_Levels; }

    // Number of channels whose levels are computed (the channel count, at most 16).
    size_t GetMeteredChannels() const;

    static void InitLevels(Levels& levels);
    static void MergeLevels(Levels& into, const Levels& from);

private:
    enum class ESampleKind { kFloat, kInt32 };

    template <typename T, typename Accumulate>
    const ChannelLevel* Feed(const T* frames, size_t count, Accumulate accumulate);
    void AccumulateFloat(const float* frames, size_t count);
    void AccumulateFloatPlain(const float* frames, size_t count);
    void AccumulateFloatSse2(const float* frames, size_t count);
    void AccumulateInt32(const int32_t* frames, size_t count);
    template <typename T, typename Clipped>
    void AccumulatePlain(const T* frames, size_t count, T* minimum, T* maximum, Clipped clipped);
    void UpdateLevels();
    double PeakLevel(size_t channel) const;

    size_t m_Channels = 0;
    double m_MinimumLevel = kMinimumLevel;
    double m_Decay = 0.5;
    double m_Offset = 0.0;
    size_t m_Window = kDefaultWindow;
    size_t m_Position = 0;
    int64_t m_Clock = 0;
    ESampleKind m_Kind = ESampleKind::kFloat;
    Levels m_Levels;
    float m_MinFloat[kMaxChannels];
    float m_MaxFloat[kMaxChannels];
    int32_t m_MinInt[kMaxChannels];
    int32_t m_MaxInt[kMaxChannels];
    int64_t m_ClipCounters[kMaxChannels];
    int64_t m_HoldStamps[kMaxChannels];
};
