/*
 * Checks CChannelMappingAudioInputConverter, which turns interleaved 16-bit integer, 32-bit
 * integer or float input into interleaved float output, taking each output channel from an input
 * channel named in a map. SetChannelMapping supplies the map, and Init supplies the input format
 * and output count. Init picks a conversion row by input channel count, or throws
 * MediaStream::MediaException and leaves no conversion selected. Convert copies frame for frame,
 * while ConvertResampleUp1 and ConvertResampleDown1 make n frames from one fewer or one more input
 * frame by linear interpolation. Results are checked exactly with EXPECT_EQ wherever possible.
 */
#include "media/CChannelMappingAudioInputConverter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/MediaStream.h"

namespace {

using vl::CChannelMappingAudioInputConverter;

// Sample format codes. The tests OR in the input channel count, so kInt16 | 2 means stereo 16-bit,
// and GetInputChannels returns that count.
constexpr uint32_t kInt16 = 0x02000000;
constexpr uint32_t kInt24 = 0x03000000;
constexpr uint32_t kInt32 = 0x04000000;
constexpr uint32_t kFloat = 0x44000000;

// Sixteen entries, one per output channel: the first two are chosen by the caller and the rest
// name inputs 2 to 15.
CChannelMappingAudioInputConverter::ChannelMap MapOf(int32_t left, int32_t right)
{
    return {left, right, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
}

struct SConverter {
    SConverter(uint32_t format, int outputs, int32_t left = 0, int32_t right = 1)
    {
        const auto map = MapOf(left, right);
        // The map is set before Init, as in every test here.
        converter.SetChannelMapping(map);
        converter.Init(format, outputs);
    }
    CChannelMappingAudioInputConverter converter;
};

TEST(ChannelMappingAudioInputConverter, ScalesIntegersToUnitRange)
{
    // 16-bit input divides by 32768, so -32768 gives exactly -1 and 32767 gives 32767/32768. Float
    // input passes through unscaled and unclamped, so 1.5 stays 1.5.
    const int16_t in16[] = {-32768, 32767, 0, 16384};
    float out[4];
    SConverter(kInt16 | 1, 1).converter.Convert(out, in16, 4);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 0.999969482421875f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.5f);

    const int32_t in32[] = {INT32_MIN, 1 << 30};
    SConverter(kInt32 | 1, 1).converter.Convert(out, in32, 2);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 0.5f);

    const float inFloat[] = {1.5f, -0.25f};
    SConverter(kFloat | 1, 1).converter.Convert(out, inFloat, 2);
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[1], -0.25f);
}

TEST(ChannelMappingAudioInputConverter, MapsChosenChannels)
{
    const int16_t mono[] = {100, -200, 300};
    float stereo[6];
    // The map (0, 0) copies the mono input to both outputs.
    SConverter(kInt16 | 1, 2, 0, 0).converter.Convert(stereo, mono, 3);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(stereo[2 * f], mono[f] / 32768.0f);
        EXPECT_EQ(stereo[2 * f + 1], mono[f] / 32768.0f);
    }

    const float pairs[] = {0.1f, 0.9f, 0.2f, 0.8f};
    float out[2];
    // The map (1, 0) with a single output keeps only input channel 1 of each pair.
    SConverter(kFloat | 2, 1, 1, 0).converter.Convert(out, pairs, 2);
    EXPECT_EQ(out[0], 0.9f);
    EXPECT_EQ(out[1], 0.8f);

    const float six[] = {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15};
    // One frame of six channels; the two outputs take inputs 5 and 3.
    SConverter(kFloat | 6, 2, 5, 3).converter.Convert(out, six, 1);
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(out[1], 3.0f);
}

TEST(ChannelMappingAudioInputConverter, SelectsTheFixedRowForPowersOfTwoUpToSixteen)
{
    const struct {
        uint32_t channels;
        int row;
    } cases[] = {{1, 1}, {2, 2}, {3, 0}, {4, 3}, {5, 0}, {8, 4}, {9, 0}, {16, 5}, {17, 0}, {255, 0}};
    // Channel counts 1, 2, 4, 8 and 16 select rows 1 to 5. Every other count, 255 included,
    // selects row 0.
    for (const auto& c : cases) {
        SConverter s(kInt32 | c.channels, 2);
        EXPECT_EQ(s.converter.GetSelectedVariant(), c.row) << c.channels;
        EXPECT_EQ(s.converter.GetInputChannels(), c.channels);
    }
}

// The interpolation written out for one output channel from scaled inputs x.
std::vector<float> ExpectedStretch(const std::vector<float>& x, size_t n)
{
    // Makes n outputs from n − 1 inputs. The ends copy x[0] and x[n−2], and output j moves from
    // x[j] toward x[j−1] by t = j/(n−1), computed in double and rounded to float. For n = 3,
    // out[1] = x[1] + 0.5·(x[0] − x[1]).
    std::vector<float> out(n);
    out[0] = x[0];
    for (size_t j = 1; j + 1 < n; ++j) {
        const float t = static_cast<float>((1.0 / (n - 1)) * j);
        out[j] = (x[j - 1] - x[j]) * t + x[j];
    }
    out[n - 1] = x[n - 2];
    return out;
}

std::vector<float> ExpectedShrink(const std::vector<float>& x, size_t n)
{
    // The reverse direction: n outputs from n + 1 inputs. Output j moves from x[j] toward x[j+1]
    // by j/(n−1), and the last output copies x[n].
    std::vector<float> out(n);
    out[0] = x[0];
    for (size_t j = 1; j + 1 < n; ++j) {
        const float t = static_cast<float>((1.0 / (n - 1)) * j);
        out[j] = (x[j + 1] - x[j]) * t + x[j];
    }
    out[n - 1] = x[n];
    return out;
}

// Every input channel count, fixed-step rows and the run-time row alike, gives the same values.
TEST(ChannelMappingAudioInputConverter, EveryRowConvertsStretchesAndShrinksAlike)
{
    // 37 output frames; the input holds 38, so the shrink has the extra frame it reads.
    const size_t n = 37;
    for (uint32_t channels : {1u, 2u, 3u, 4u, 5u, 8u, 16u, 20u}) {
        std::vector<int32_t> in((n + 1) * channels);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<int32_t>((i * 2654435761u) & 0x7fffffff) - (1 << 30);
        // Left reads the last channel and right the first, which puts both ends of the map in use;
        // for mono, both read channel 0.
        const int32_t left = static_cast<int32_t>(channels - 1);
        const int32_t right = 0;
        SConverter s(kInt32 | channels, 2, left, right);
        for (int side = 0; side < 2; ++side) {
            const size_t source = side == 0 ? left : right;
            std::vector<float> x(n + 1);
            for (size_t f = 0; f <= n; ++f)
                x[f] = static_cast<float>(in[f * channels + source]) * (1.0f / 2147483648.0f);
            std::vector<float> out(2 * n);
            SCOPED_TRACE(testing::Message() << channels << " channels, side " << side);
            s.converter.Convert(out.data(), in.data(), n);
            for (size_t f = 0; f < n; ++f)
                EXPECT_EQ(out[2 * f + side], x[f]);
            s.converter.ConvertResampleUp1(out.data(), n, in.data());
            const auto stretched = ExpectedStretch(x, n);
            for (size_t f = 0; f < n; ++f)
                EXPECT_EQ(out[2 * f + side], stretched[f]);
            s.converter.ConvertResampleDown1(out.data(), n, in.data());
            const auto shrunk = ExpectedShrink(x, n);
            for (size_t f = 0; f < n; ++f)
                EXPECT_EQ(out[2 * f + side], shrunk[f]);
        }
    }
}

TEST(ChannelMappingAudioInputConverter, ResamplingEdges)
{
    const float in[] = {0.5f, 0.25f, -0.75f};
    float out[2];
    SConverter mono(kFloat | 1, 1);
    // With n = 2 there are no middle outputs. Up1 copies x[0] into both ends, and Down1 gives x[0]
    // and x[2].
    mono.converter.ConvertResampleUp1(out, 2, in);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.5f);
    mono.converter.ConvertResampleDown1(out, 2, in);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], -0.75f);

    std::vector<float> ramp(1023);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 1024.0f;
    std::vector<float> stretched(1024);
    // 1023 inputs become 1024 outputs, so the second output moves 1/1023 of the way back toward
    // ramp[0]. FLOAT_EQ allows for rounding, since this expression is evaluated differently.
    mono.converter.ConvertResampleUp1(stretched.data(), 1024, ramp.data());
    EXPECT_FLOAT_EQ(stretched[1], ramp[1] + (ramp[0] - ramp[1]) / 1023.0f);
    EXPECT_EQ(stretched[1023], ramp[1022]);
    EXPECT_EQ(stretched[0], ramp[0]);
}

TEST(ChannelMappingAudioInputConverter, RefusedOutputCountSelectsNothing)
{
    CChannelMappingAudioInputConverter converter;
    // Three outputs are refused, which leaves no conversion selected. Convert and
    // ConvertResampleUp1 then write nothing, so out keeps 7.0.
    EXPECT_THROW(converter.Init(kFloat | 2, 3), MediaStream::MediaException);
    EXPECT_FALSE(converter.HasConversion());
    const float in[] = {0.5f, 0.5f};
    float out[] = {7.0f, 7.0f, 7.0f};
    converter.Convert(out, in, 1);
    converter.ConvertResampleUp1(out, 1, in);
    EXPECT_EQ(out[0], 7.0f);
}

TEST(ChannelMappingAudioInputConverter, UnreadableFormatsAreRefusedAndClearTheSelection)
{
    const struct {
        uint32_t format;
        int outputs;
        int code;
    } cases[] = {{kInt24 | 2, 2, 22}, {0x01000002, 2, 22}, {0x48000002, 2, 22}, {kInt16, 2, 23},
                 {kFloat, 2, 23},     {kInt16 | 2, 0, 23}, {kInt16 | 6, 3, 23}, {kFloat | 2, 6, 23}};
    // Code 22 marks input formats it cannot read, 24-bit among them. Code 23 marks a zero input
    // channel count and the output counts 0, 3 and 6. Each converter first holds a working
    // conversion, so the check after the throw shows that a failed Init clears it.
    for (const auto& c : cases) {
        CChannelMappingAudioInputConverter converter;
        converter.Init(kInt16 | 2, 2);
        ASSERT_TRUE(converter.HasConversion());
        try {
            converter.Init(c.format, c.outputs);
            ADD_FAILURE() << "no exception for " << std::hex << c.format;
        } catch (const MediaStream::MediaException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
        }
        EXPECT_FALSE(converter.HasConversion());
    }
}

TEST(ChannelMappingAudioInputConverter, MapEntriesOutsideTheInputReadTheNearestChannel)
{
    const std::vector<int16_t> in = {1000, 2000, 3000}; // one frame of three channels
    float out[2];
    // Map entries past the last channel read the last channel, and negative entries read channel
    // 0: 7 reads channel 2 and -4 reads channel 0.
    SConverter(kInt16 | 3, 2, 7, -4).converter.Convert(out, in.data(), 1);
    EXPECT_EQ(out[0], 3000 / 32768.0f);
    EXPECT_EQ(out[1], 1000 / 32768.0f);
}

} // namespace
