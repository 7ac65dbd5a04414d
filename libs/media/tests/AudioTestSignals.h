/*
 * Builds and inspects interleaved PCM test audio. WriteSample and ReadSample move single samples
 * between doubles and the bytes of a sample type. Sine fills whole buffers through WriteSample,
 * and MakeFrame wraps such bytes in a raw audio frame. Channel and ZeroCrossingFrequency read a
 * buffer back and estimate the frequency it carries.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/SharedObj.h"
#include "media/MediaAudioRawFrame.h"
#include "media/MediaSampleType.h"

// Interleaved PCM of the four linear sample types, written from and read back as doubles in -1..1.
namespace audio_test {

// Scales by the type's largest positive value so that ±1.0 both fit. For example, 0.5 becomes
// lround(16383.5) = 16384 for MST_Pcm16, which ReadSample returns as exactly 0.5. Any type not
// listed is stored as a 32-bit float.
inline void WriteSample(uint8_t* out, int32_t type, double x)
{
    switch (type) {
    case MST_Pcm16: {
        const int16_t v = static_cast<int16_t>(std::lround(x * 32767.0));
        std::memcpy(out, &v, 2);
        break;
    }
    case MST_Pcm24: {
        const int32_t v = static_cast<int32_t>(std::lround(x * 8388607.0));
        // Three bytes, least significant first.
        out[0] = static_cast<uint8_t>(v);
        out[1] = static_cast<uint8_t>(v >> 8);
        out[2] = static_cast<uint8_t>(v >> 16);
        break;
    }
    case MST_Pcm32: {
        // llround is used because the product can exceed long where long is 32 bits wide.
        const int32_t v = static_cast<int32_t>(std::llround(x * 2147483647.0));
        std::memcpy(out, &v, 4);
        break;
    }
    default: {
        const float v = static_cast<float>(x);
        std::memcpy(out, &v, 4);
        break;
    }
    }
}

// Integer types divide by 2^15 or 2^31, the size of their negative range. Any other type is read
// as a 32-bit float.
inline double ReadSample(const uint8_t* in, int32_t type)
{
    switch (type) {
    case MST_Pcm16: {
        int16_t v;
        std::memcpy(&v, in, 2);
        return v / 32768.0;
    }
    case MST_Pcm32: {
        int32_t v;
        std::memcpy(&v, in, 4);
        return v / 2147483648.0;
    }
    default: {
        float v;
        std::memcpy(&v, in, 4);
        return v;
    }
    }
}

// frames of a sine of the given frequency in every channel, starting at sample `first`.
inline std::vector<uint8_t> Sine(int32_t type, int channels, int rate, double frequency, int64_t first, size_t frames,
                                 double amplitude = 0.5)
{
    const size_t bytes = BytesPerSample(type);
    std::vector<uint8_t> data(frames * channels * bytes);
    for (size_t f = 0; f < frames; ++f) {
        // The phase uses the absolute sample index first + f, so buffers made for consecutive
        // ranges continue one wave.
        const double x = amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(first + f) / rate);
        for (int c = 0; c < channels; ++c)
            WriteSample(&data[(f * channels + c) * bytes], type, x);
    }
    return data;
}

inline base::CSharedObj<MediaAudioRawFrame> MakeFrame(int64_t timestamp, int64_t duration,
                                                      const std::vector<uint8_t>& bytes)
{
    return base::CSharedObj<MediaAudioRawFrame>(
        new GenericMediaAudioRawFrame(timestamp, duration, bytes.size(), bytes.data()));
}

// Channel `channel` of interleaved samples as doubles.
inline std::vector<double> Channel(const std::vector<uint8_t>& data, int32_t type, int channels, int channel)
{
    const size_t bytes = BytesPerSample(type);
    // Integer division drops any trailing partial frame.
    std::vector<double> out(data.size() / (bytes * channels));
    for (size_t f = 0; f < out.size(); ++f)
        out[f] = ReadSample(&data[(f * channels + channel) * bytes], type);
    return out;
}

// Frequency from the first and last upward zero crossings, each placed by linear interpolation.
inline double ZeroCrossingFrequency(const std::vector<double>& x, int rate)
{
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        // An upward crossing lies where x goes from negative to zero or above. Its position is
        // interpolated between the two samples, so -0.5 at index 4 and 0.5 at index 5 give 4.5.
        if (x[i - 1] < 0.0 && x[i] >= 0.0) {
            const double at = static_cast<double>(i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // A single crossing spans no full period, so no frequency can be measured.
    if (crossings < 2)
        return 0.0;
    // Divides (crossings − 1) periods by their length of (last − first) samples. For example,
    // three crossings spread over 88.2 samples at 44100 Hz give 2 × 44100 / 88.2 = 1000 Hz.
    return (crossings - 1) * rate / (last - first);
}

} // namespace audio_test
