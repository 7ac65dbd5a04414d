/*
 * Converts interleaved int16, int32 or float input of any channel count into interleaved float
 * output of one or two channels. Each output channel copies the input channel named by a mapping.
 * Init decodes the format word and picks a row of member-function pointers from a static table per
 * sample type and output count. A row holds a plain converter and two resamplers that stretch or
 * shrink the frame count by one. Until Init succeeds no row is set, and the three entry points do
 * nothing.
 */
#include "media/CChannelMappingAudioInputConverter.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "media/MediaStream.h"

namespace vl {

namespace {

// Codes for the top byte of the format word; its low byte is the input channel count.
constexpr uint32_t kFormatInt16 = 0x02;
constexpr uint32_t kFormatInt32 = 0x04;
constexpr uint32_t kFormatFloat = 0x44;

// Table row for an input channel count: 1, 2, 4, 8 and 16 have fixed-step rows.
size_t VariantRow(size_t inputChannels)
{
    switch (inputChannels) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    case 8:
        return 4;
    case 16:
        return 5;
    // Any other count uses row 0, whose routines take the stride from m_InputChannels at run time.
    default:
        return 0;
    }
}

std::string FormatCodeText(uint32_t format)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", format);
    return text;
}

} // namespace

template <>
float CChannelMappingAudioInputConverter::SampleToFloat<int16_t>(int16_t sample)
{
    // Scaling by the full-scale power of two maps the most negative sample to exactly −1.0 and the
    // most positive to just below 1.0.
    return static_cast<float>(sample) * (1.0f / 32768.0f);
}

template <>
float CChannelMappingAudioInputConverter::SampleToFloat<int32_t>(int32_t sample)
{
    return static_cast<float>(sample) * (1.0f / 2147483648.0f);
}

template <>
float CChannelMappingAudioInputConverter::SampleToFloat<float>(float sample)
{
    return sample;
}

template <int L>
size_t CChannelMappingAudioInputConverter::InputStep() const
{
    // A negative L marks the generic row; otherwise the step is 2^L, so L from 0 to 4 gives
    // strides 1, 2, 4, 8 and 16, matching rows 1 to 5 of VariantRow.
    return L < 0 ? m_InputChannels : size_t{1} << L;
}

#define VL_CONVERT_ROW(T, N, L)                                                                                        \
    {                                                                                                                  \
        &CChannelMappingAudioInputConverter::ConvertMultiply<T, N, L>,                                                 \
            &CChannelMappingAudioInputConverter::ConvertMultiplyResampleUp1<T, N, L>,                                  \
            &CChannelMappingAudioInputConverter::ConvertMultiplyResampleDown1<T, N, L>                                 \
    }

// Row order must match VariantRow: row 0 is the generic stride, rows 1 to 5 the fixed strides 1 to
// 16.
template <typename T, int N>
const CChannelMappingAudioInputConverter::ConvertFuncRow
    CChannelMappingAudioInputConverter::ConvertFuncTable<T, N>::s_convert_funcs[kVariants] = {
        VL_CONVERT_ROW(T, N, -1), VL_CONVERT_ROW(T, N, 0), VL_CONVERT_ROW(T, N, 1),
        VL_CONVERT_ROW(T, N, 2),  VL_CONVERT_ROW(T, N, 3), VL_CONVERT_ROW(T, N, 4),
};

#undef VL_CONVERT_ROW

CChannelMappingAudioInputConverter::CChannelMappingAudioInputConverter()
{
    for (size_t i = 0; i < kMapSize; ++i)
        m_Map[i] = static_cast<int32_t>(i);
}

void CChannelMappingAudioInputConverter::SetChannelMapping(const ChannelMap& map) { m_Map = map; }

template <typename T>
const CChannelMappingAudioInputConverter::ConvertFuncRow*
CChannelMappingAudioInputConverter::SelectTable(int outputChannels)
{
    if (outputChannels == 1)
        return ConvertFuncTable<T, 1>::s_convert_funcs;
    if (outputChannels == 2)
        return ConvertFuncTable<T, 2>::s_convert_funcs;
    return nullptr;
}

void CChannelMappingAudioInputConverter::Init(uint32_t format, int outputChannels)
{
    // Both pointers are cleared first, so any throw below leaves the converter doing nothing,
    // though m_InputChannels is still overwritten.
    m_Row = m_Table = nullptr;
    m_InputChannels = format & 0xff;
    // For example, 0x02000002 selects int16 with two input channels and, through VariantRow, row
    // 2.
    switch (format >> 24) {
    case kFormatInt16:
        m_Table = SelectTable<int16_t>(outputChannels);
        break;
    case kFormatInt32:
        m_Table = SelectTable<int32_t>(outputChannels);
        break;
    case kFormatFloat:
        m_Table = SelectTable<float>(outputChannels);
        break;
    default:
        throw MediaStream::MediaException(MediaStream::UNSUPPORTED_SAMPLE_FORMAT,
                                          "ChannelMappingAudioInputConverter Error: unsupported sample format " +
                                              FormatCodeText(format));
    }
    // Output counts other than 1 or 2 leave the table null and also end up here.
    if (m_InputChannels == 0 || !m_Table) {
        m_Table = nullptr;
        throw MediaStream::MediaException(MediaStream::INVALID_CHANNEL_COUNT,
                                          "ChannelMappingAudioInputConverter Error: invalid channel count");
    }
    m_Row = m_Table + VariantRow(m_InputChannels);
}

int CChannelMappingAudioInputConverter::GetSelectedVariant() const
{
    return m_Row ? static_cast<int>(m_Row - m_Table) : -1;
}

void CChannelMappingAudioInputConverter::Convert(float* destination, const void* source, size_t frames)
{
    if (m_Row)
        (this->*m_Row->convert)(destination, source, frames);
}

void CChannelMappingAudioInputConverter::ConvertResampleUp1(float* destination, size_t frames, const void* source)
{
    if (m_Row)
        (this->*m_Row->resampleUp1)(destination, frames, source);
}

void CChannelMappingAudioInputConverter::ConvertResampleDown1(float* destination, size_t frames, const void* source)
{
    if (m_Row)
        (this->*m_Row->resampleDown1)(destination, frames, source);
}

size_t CChannelMappingAudioInputConverter::SourceChannel(size_t output) const
{
    const int32_t entry = m_Map[output];
    if (entry < 0)
        return 0;
    // Negative entries read channel 0, and entries past the input are clamped to the last one:
    // entry 5 with two input channels reads channel 1.
    return std::min<size_t>(static_cast<size_t>(entry), m_InputChannels - 1);
}

template <typename T, int N, int L>
void CChannelMappingAudioInputConverter::ConvertMultiply(float* destination, const void* source, size_t frames) const
{
    const T* in = static_cast<const T*>(source);
    const size_t step = InputStep<L>();
    for (size_t k = 0; k < N; ++k) {
        const T* channel = in + SourceChannel(k);
        for (size_t f = 0; f < frames; ++f)
            destination[f * N + k] = SampleToFloat(channel[f * step]);
    }
}

// Both resamplers keep the first and last input frames at the ends and interpolate output j
// between input j and its neighbour j + D: the stretch (D = -1) places output j at input position
// j × (n − 2) / (n − 1), the shrink (D = +1) at j × n / (n − 1).
template <typename T, int N, int L, int D>
void CChannelMappingAudioInputConverter::ConvertMultiplyResample(float* destination, size_t frames,
                                                                 const void* source) const
{
    // The second test rejects a stretch with fewer than two outputs, which would have no input
    // frame to read.
    if (frames < 1 || frames + D < 1)
        return;
    // A stretch (D = −1) reads frames − 1 input frames and a shrink (D = +1) reads frames + 1, so
    // last is the final input frame in both.
    const size_t last = frames - 1 + D; // input frame that becomes the last output frame
    const T* in = static_cast<const T*>(source);
    const size_t step = InputStep<L>();
    const double unit = frames > 1 ? 1.0 / static_cast<double>(frames - 1) : 0.0;
    for (size_t k = 0; k < N; ++k) {
        const T* channel = in + SourceChannel(k);
        auto x = [channel, step](size_t j) { return SampleToFloat(channel[j * step]); };
        destination[k] = x(0);
        for (size_t j = 1; j + 1 < frames; ++j) {
            const float t = static_cast<float>(unit * static_cast<double>(j));
            // Stretching two inputs into three outputs gives x0, the midpoint of x0 and x1, and
            // x1. Shrinking four inputs into three gives x0, the midpoint of x1 and x2, and x3.
            destination[j * N + k] = (x(j + D) - x(j)) * t + x(j);
        }
        // For a shrink with a single output this overwrites the first write, so the output is the
        // second of the two input frames.
        destination[(frames - 1) * N + k] = x(last);
    }
}

template <typename T, int N, int L>
void CChannelMappingAudioInputConverter::ConvertMultiplyResampleUp1(float* destination, size_t frames,
                                                                    const void* source) const
{
    ConvertMultiplyResample<T, N, L, -1>(destination, frames, source);
}

template <typename T, int N, int L>
void CChannelMappingAudioInputConverter::ConvertMultiplyResampleDown1(float* destination, size_t frames,
                                                                      const void* source) const
{
    ConvertMultiplyResample<T, N, L, 1>(destination, frames, source);
}

} // namespace vl
