#pragma once

#include <cstddef>
#include <cstdint>

namespace vl {

// Writes blocks of captured interleaved samples as interleaved float frames. The owner destroys
// the concrete object directly.
class IAudioInputConverter {
public:
    // format: an mmedia::EAudioSampleFormat code (channel count in the low byte).
    virtual void Init(uint32_t format, int outputChannels) = 0;
    // frames input frames to frames output frames.
    virtual void Convert(float* destination, const void* source, size_t frames) = 0;
    // frames output frames from frames - 1 input frames (stretch by one sample).
    virtual void ConvertResampleUp1(float* destination, size_t frames, const void* source) = 0;
    // frames output frames from frames + 1 input frames (shrink by one sample).
    virtual void ConvertResampleDown1(float* destination, size_t frames, const void* source) = 0;

protected:
    ~IAudioInputConverter() = default;
};

} // namespace vl
