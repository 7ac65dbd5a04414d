#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "media/IAudioInputConverter.h"

namespace vl {

// Maps captured interleaved 16-bit, 32-bit integer or float samples of 1 to 255 channels to
// interleaved float frames of one or two channels, each output channel taken from one chosen
// input channel and integers scaled to -1..1. Besides the plain conversion it stretches a block
// by one sample or shrinks it by one sample with linear interpolation.
//
// Init with a sample format it cannot read (22), with no input channels or an output channel count
// other than 1 or 2 (23) throws MediaStream::MediaException and leaves no conversion selected.
// Without a selected conversion the conversion operations write nothing. Map entries outside the input channels read the nearest valid channel.
class CChannelMappingAudioInputConverter : public IAudioInputConverter {
public:
    static constexpr size_t kMapSize = 16;
    using ChannelMap = std::array<int32_t, kMapSize>;

    CChannelMappingAudioInputConverter();
    ~CChannelMappingAudioInputConverter() = default;
    CChannelMappingAudioInputConverter(const CChannelMappingAudioInputConverter&) = delete;
    CChannelMappingAudioInputConverter& operator=(const CChannelMappingAudioInputConverter&) = delete;

    void SetChannelMapping(const ChannelMap& map);
    void Init(uint32_t format, int outputChannels) override;
    void Convert(float* destination, const void* source, size_t frames) override;
    void ConvertResampleUp1(float* destination, size_t frames, const void* source) override;
    void ConvertResampleDown1(float* destination, size_t frames, const void* source) override;

    bool HasConversion() const { return m_Row != nullptr; }
    size_t GetInputChannels() const { return m_InputChannels; }
    // Row of the conversion table in use: 0 steps by the run-time channel count, 1 to 5 by a fixed
    // 1, 2, 4, 8 or 16 channels; -1 without a conversion.
    int GetSelectedVariant() const;

private:
    using ConvertFn = void (CChannelMappingAudioInputConverter::*)(float*, const void*, size_t) const;
    using ResampleFn = void (CChannelMappingAudioInputConverter::*)(float*, size_t, const void*) const;
    struct ConvertFuncRow {
        ConvertFn convert;
        ResampleFn resampleUp1;
        ResampleFn resampleDown1;
    };
    static constexpr size_t kVariants = 6;
    template <typename T, int N>
    struct ConvertFuncTable {
        static const ConvertFuncRow s_convert_funcs[kVariants];
    };
    template <typename T>
    static const ConvertFuncRow* SelectTable(int outputChannels);

    template <typename T>
    static float SampleToFloat(T sample);
    template <int L>
    size_t InputStep() const;
    size_t SourceChannel(size_t output) const;

    template <typename T, int N, int L>
    void ConvertMultiply(float* destination, const void* source, size_t frames) const;
    template <typename T, int N, int L>
    void ConvertMultiplyResampleUp1(float* destination, size_t frames, const void* source) const;
    template <typename T, int N, int L>
    void ConvertMultiplyResampleDown1(float* destination, size_t frames, const void* source) const;
    template <typename T, int N, int L, int D>
    void ConvertMultiplyResample(float* destination, size_t frames, const void* source) const;

    ChannelMap m_Map;
    const ConvertFuncRow* m_Row = nullptr;
    const ConvertFuncRow* m_Table = nullptr;
    size_t m_InputChannels = 0;
};

} // namespace vl
