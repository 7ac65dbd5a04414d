#pragma once

#include "encoders/AudioEncoder.h"

#include <media/MediaAudioRawFrame.h>
#include <media/MediaSampleType.h>

#include <base/SharedObj.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Keeps every encoded audio frame it is given.
class CollectingAudioObserver : public AudioEncoder::EncodeCompleteObserver {
public:
    void OnEncodeComplete(base::CSharedObj<MediaEncodedAudio>& encoded) override { frames.push_back(encoded); }

    std::vector<base::CSharedObj<MediaEncodedAudio>> frames;
};

inline MediaAudioFormat AudioFormat(int32_t sampleType, uint32_t channels, uint64_t rate = 48000)
{
    return MediaAudioFormat(sampleType, channels, rate, 1);
}

// `frames` sample frames of a sine of `hz` at 48 kHz, starting at sample frame `first`, in every
// channel, as PCM16.
inline base::CSharedObj<MediaAudioRawFrame> SinePcm16(int64_t timestamp, int64_t first, int64_t frames, int channels,
                                                      double hz = 1000.0, double amplitude = 0.5)
{
    base::CSharedObj<MediaAudioRawFrame> frame(
        new GenericMediaAudioRawFrame(timestamp, frames, static_cast<uint64_t>(frames * channels * 2)));
    auto* out = reinterpret_cast<int16_t*>(frame->GetData());
    for (int64_t i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(first + i) / 48000.0);
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = static_cast<int16_t>(std::lround(value * 32767));
    }
    return frame;
}
