/*
 * Tests AudioConvertor on small built frames: sample-type conversion keeping timing, byte sizes,
 * returning the very same frame for identical formats, channel mapping, a second of sine through
 * rate conversion, time stamp resynchronisation, and the exact error code and message for refused
 * formats. Each test builds its own convertor, and the rate tests rely on state carried between
 * successive Convert calls.
 */
#include "media/AudioConvertor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioTestSignals.h"

namespace {

using audio_test::Channel;
using audio_test::MakeFrame;
using audio_test::Sine;

// Copies the frame's payload so it can be compared or decoded by Channel.
std::vector<uint8_t> Bytes(const MediaAudioRawFrame& frame)
{
    return std::vector<uint8_t>(frame.GetData(), frame.GetData() + frame.GetSize());
}

struct SFormat {
    int rate;
    int32_t type;
    int channels;
};

// Elementwise defaults to true, the mode most cases use.
AudioConvertor Make(const SFormat& in, const SFormat& out, bool elementwise = true)
{
    return AudioConvertor(in.rate, in.type, in.channels, out.rate, out.type, out.channels, elementwise);
}

TEST(AudioConvertor, SampleTypeStepKeepsTimingAndScalesEveryPair)
{
    const int32_t inputs[] = {MST_Pcm16, MST_Pcm24, MST_Pcm32, MST_Pcm32f};
    const int32_t outputs[] = {MST_Pcm16, MST_Pcm32, MST_Pcm32f};
    const std::vector<double> values = {0.5, -0.5, 0.25, 0.0};
    // Every distinct input/output pair runs in both modes; PCM24 is only an input because PCM24
    // output is refused.
    for (bool elementwise : {true, false}) {
        for (int32_t in : inputs) {
            for (int32_t out : outputs) {
                if (in == out)
                    continue;
                SCOPED_TRACE(testing::Message() << SampleTypeToString(in) << " to " << SampleTypeToString(out)
                                                << (elementwise ? " elementwise" : " strided"));
                std::vector<uint8_t> bytes(values.size() * BytesPerSample(in));
                for (size_t i = 0; i < values.size(); ++i)
                    audio_test::WriteSample(&bytes[i * BytesPerSample(in)], in, values[i]);
                // Two channels and four values make two frames, which is why the duration stays 2.
                AudioConvertor converter(48000, in, 2, 48000, out, 2, elementwise);
                const auto converted = converter.Convert(MakeFrame(77, 2, bytes), true);
                EXPECT_EQ(converted->GetTimestamp(), 77);
                EXPECT_EQ(converted->GetDuration(), 2);
                ASSERT_EQ(converted->GetSize(), values.size() * BytesPerSample(out));
                // Reading with a channel count of 1 decodes every interleaved sample in order, so
                // all four values are compared; the tolerance is one PCM16 step.
                const auto read = Channel(Bytes(*converted), out, 1, 0);
                for (size_t i = 0; i < values.size(); ++i)
                    EXPECT_NEAR(read[i], values[i], 1.0 / 32768) << i;
            }
        }
    }
}

TEST(AudioConvertor, Pcm16StereoToFloatDoublesTheBytes)
{
    AudioConvertor converter(48000, MST_Pcm16, 2, 48000, MST_Pcm32f, 2, true);
    // 4096 bytes of PCM16 stereo are 1024 frames; at 4 bytes per float sample the output doubles
    // to 8192 bytes.
    const auto converted = converter.Convert(MakeFrame(1000, 1024, std::vector<uint8_t>(4096)), true);
    EXPECT_EQ(converted->GetSize(), 8192u);
    EXPECT_EQ(converted->GetTimestamp(), 1000);
    EXPECT_EQ(converted->GetDuration(), 1024);
}

TEST(AudioConvertor, IdenticalFormatsReturnTheSameFrame)
{
    AudioConvertor converter(44100, MST_Pcm24, 6, 44100, MST_Pcm24, 6, true);
    const auto frame = MakeFrame(5, 1, std::vector<uint8_t>(18));
    // Pointer equality shows no copy is made; 18 bytes is one frame of six 3-byte samples.
    EXPECT_EQ(converter.Convert(frame, true).Get(), frame.Get());
}

TEST(AudioConvertor, ChannelStepMapsByOutputType)
{
    { // mono to stereo duplicates
        AudioConvertor converter(48000, MST_Pcm16, 1, 48000, MST_Pcm16, 2, true);
        const auto out = Bytes(*converter.Convert(MakeFrame(0, 3, Sine(MST_Pcm16, 1, 48000, 1000, 1, 3)), true));
        EXPECT_EQ(Channel(out, MST_Pcm16, 2, 0), Channel(out, MST_Pcm16, 2, 1));
        // Three mono frames become 3 x 2 channels x 2 bytes = 12 bytes.
        EXPECT_EQ(out.size(), 12u);
    }
    { // stereo to mono sums, after the sample step
        AudioConvertor converter(48000, MST_Pcm16, 2, 48000, MST_Pcm32, 1, true);
        const auto out = Bytes(*converter.Convert(MakeFrame(0, 4, Sine(MST_Pcm16, 2, 48000, 1000, 10, 4, 0.25)), true));
        const auto expected = Channel(Sine(MST_Pcm16, 1, 48000, 1000, 10, 4, 0.25), MST_Pcm16, 1, 0);
        const auto mono = Channel(out, MST_Pcm32, 1, 0);
        ASSERT_EQ(mono.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(mono[i], 2 * expected[i]);
    }
    { // 6 to 2 channels by role: left = 0 + 2 + 3 + 4, right = 1 + 2 + 3 + 5
        AudioConvertor converter(48000, MST_Pcm32f, 6, 48000, MST_Pcm32f, 2, true);
        // The six values differ enough that each sum shows which inputs went in: left 0.29 and
        // right 0.46.
        const float in[] = {0.01f, 0.02f, 0.04f, 0.08f, 0.16f, 0.32f};
        const std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(in),
                                         reinterpret_cast<const uint8_t*>(in + 6));
        const auto out = Channel(Bytes(*converter.Convert(MakeFrame(0, 1, bytes), true)), MST_Pcm32f, 1, 0);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_FLOAT_EQ(out[0], 0.01f + 0.04f + 0.08f + 0.16f);
        EXPECT_FLOAT_EQ(out[1], 0.02f + 0.04f + 0.08f + 0.32f);
    }
}

struct SSineCase {
    SFormat in;
    SFormat out;
};

// Gives gtest a readable description of a case in failure messages.
void PrintTo(const SSineCase& c, std::ostream* os)
{
    *os << c.in.rate << " Hz " << SampleTypeToString(c.in.type) << " x" << c.in.channels << " to " << c.out.rate
        << " Hz " << SampleTypeToString(c.out.type) << " x" << c.out.channels;
}

class AudioConvertorSine : public testing::TestWithParam<SSineCase> {};

// One second of a 1 kHz sine in blocks of 1024 frames: the samples of one second come out, with
// consecutive time stamps in output frames, at the same frequency in every output channel.
TEST_P(AudioConvertorSine, OneSecondKeepsItsLengthAndFrequency)
{
    const SSineCase& c = GetParam();
    AudioConvertor converter = Make(c.in, c.out);
    std::vector<uint8_t> output;
    int64_t nextTimestamp = 0;
    // 44100 frames make 43 full blocks of 1024 and a last block of 68.
    for (int64_t first = 0; first < c.in.rate; first += 1024) {
        const size_t frames = static_cast<size_t>(std::min<int64_t>(1024, c.in.rate - first));
        const auto converted = converter.Convert(
            MakeFrame(first, frames, Sine(c.in.type, c.in.channels, c.in.rate, 1000.0, first, frames)), true);
        // Output frames are derived from the byte size, since a rate step can change the count per
        // block.
        const int64_t convertedFrames = converted->GetSize() / (c.out.channels * BytesPerSample(c.out.type));
        // Only the rate-changing cases check time stamps, which must run on without gaps in output
        // frames.
        if (c.in.rate != c.out.rate) {
            EXPECT_EQ(converted->GetTimestamp(), nextTimestamp);
            EXPECT_EQ(converted->GetDuration(), convertedFrames);
        }
        nextTimestamp += convertedFrames;
        const auto bytes = Bytes(*converted);
        output.insert(output.end(), bytes.begin(), bytes.end());
    }
    // The rate step holds back the frame at the end of the input until the next block arrives.
    const int64_t expected = c.in.rate == c.out.rate ? c.out.rate : c.out.rate - 1;
    EXPECT_EQ(nextTimestamp, expected);
    for (int ch = 0; ch < c.out.channels; ++ch) {
        const auto samples = Channel(output, c.out.type, c.out.channels, ch);
        EXPECT_EQ(static_cast<int64_t>(samples.size()), expected);
        // The zero-crossing estimate must land within 0.05 Hz of 1000 on every channel, so a
        // duplicated or mixed channel must keep the frequency too.
        EXPECT_NEAR(audio_test::ZeroCrossingFrequency(samples, c.out.rate), 1000.0, 0.05) << "channel " << ch;
    }
}

// Five cases change the rate to 48000 and three keep it; the lambda builds each test name from the
// six fields.
INSTANTIATE_TEST_SUITE_P(Formats, AudioConvertorSine,
                         testing::Values(SSineCase{{44100, MST_Pcm16, 1}, {48000, MST_Pcm32f, 2}},
                                         SSineCase{{44100, MST_Pcm32, 2}, {48000, MST_Pcm16, 2}},
                                         SSineCase{{44100, MST_Pcm24, 2}, {48000, MST_Pcm32, 1}},
                                         SSineCase{{44100, MST_Pcm32f, 6}, {48000, MST_Pcm32f, 2}},
                                         SSineCase{{32000, MST_Pcm16, 2}, {48000, MST_Pcm16, 2}},
                                         SSineCase{{48000, MST_Pcm32f, 2}, {48000, MST_Pcm16, 2}},
                                         SSineCase{{48000, MST_Pcm16, 1}, {48000, MST_Pcm32, 2}},
                                         SSineCase{{48000, MST_Pcm24, 2}, {48000, MST_Pcm32f, 2}}),
                         [](const testing::TestParamInfo<SSineCase>& info) {
                             const SSineCase& c = info.param;
                             return std::to_string(c.in.rate) + "_" + SampleTypeToString(c.in.type) + "_" +
                                    std::to_string(c.in.channels) + "_to_" + std::to_string(c.out.rate) + "_" +
                                    SampleTypeToString(c.out.type) + "_" + std::to_string(c.out.channels);
                         });

TEST(AudioConvertor, MonoPcm16At44100BecomesStereoWithTimeStampsIn48000Frames)
{
    AudioConvertor converter(44100, MST_Pcm16, 1, 48000, MST_Pcm16, 2, true);
    const auto first = converter.Convert(MakeFrame(0, 441, Sine(MST_Pcm16, 1, 44100, 1000, 0, 441)), true);
    EXPECT_EQ(first->GetTimestamp(), 0);
    EXPECT_EQ(first->GetDuration(), 479); // ceil(440 × 160 / 147)
    // 479 output frames x 2 channels x 2 bytes = 1916 bytes.
    EXPECT_EQ(first->GetSize(), 479u * 4);
}

TEST(AudioConvertor, ResynchronisesOnlyBeyondTenMillisecondsOfInput)
{
    const struct {
        int64_t jump;
        int64_t timestamp;
    } cases[] = {{441, 479}, {442, (441 + 442) * 48000 / 44100}, {-442, -1}}; // truncated toward zero
    for (const auto& c : cases) {
        AudioConvertor converter(44100, MST_Pcm16, 1, 48000, MST_Pcm16, 1, true);
        converter.Convert(MakeFrame(0, 441, Sine(MST_Pcm16, 1, 44100, 1000, 0, 441)), true);
        const auto next =
            converter.Convert(MakeFrame(441 + c.jump, 441, Sine(MST_Pcm16, 1, 44100, 1000, 441, 441)), true);
        EXPECT_EQ(next->GetTimestamp(), c.timestamp) << c.jump;
    }
}

TEST(AudioConvertor, WithoutResyncTheTimeStampsAreIgnored)
{
    AudioConvertor converter(44100, MST_Pcm16, 1, 48000, MST_Pcm16, 1, true);
    // With resync false the input time stamp 100000 has no effect and output starts at 0.
    const auto first = converter.Convert(MakeFrame(100000, 441, Sine(MST_Pcm16, 1, 44100, 1000, 0, 441)), false);
    EXPECT_EQ(first->GetTimestamp(), 0);
    // Resetting the rate converter leaves the output time stamp counter running, so the next block
    // starts at 479.
    converter.ResetRateConverter();
    const auto next = converter.Convert(MakeFrame(0, 441, Sine(MST_Pcm16, 1, 44100, 1000, 0, 441)), false);
    EXPECT_EQ(next->GetTimestamp(), 479);
    EXPECT_EQ(next->GetDuration(), 479); // the restarted phase holds back the last frame again
}

struct SErrorCase {
    SFormat in;
    SFormat out;
    bool elementwise;
    int code;
    const char* message;
};

TEST(AudioConvertor, RefusesWhatItCannotConvert)
{
    // Codes are 22 for sample types, 23 for channels and 24 for rates; the second case has both a
    // zero rate and zero channels but reports channels, so the channel check runs first.
    const SErrorCase cases[] = {
        {{48000, MST_Pcm16, 0}, {48000, MST_Pcm16, 2}, true, 23, "AudioConvertor Error: invalid channel count"},
        {{0, MST_Pcm16, 2}, {48000, MST_Pcm16, 0}, true, 23, "AudioConvertor Error: invalid channel count"},
        {{999, MST_Pcm16, 2}, {48000, MST_Pcm16, 2}, true, 24, "AudioConvertor Error: invalid sample rate"},
        {{48000, MST_Pcm16, 2}, {0, MST_Pcm16, 2}, true, 24, "AudioConvertor Error: invalid sample rate"},
        {{48000, MST_Pcm16, 2},
         {48000, MST_Pcm24, 2},
         true,
         22,
         "AudioConvertor Error: Cant convert from PCM16 to PCM24"},
        {{48000, MST_Aac, 2}, {48000, MST_Pcm16, 2}, true, 22, "AudioConvertor Error: Cant convert from AAC to PCM16"},
        {{48000, MST_Pcm24, 2},
         {48000, MST_Pcm24, 2},
         false,
         22,
         "AudioConvertor Error: Cant convert from PCM24 to PCM24"},
        {{48000, MST_Pcm24, 2},
         {48000, MST_Pcm24, 1},
         true,
         23,
         "AudioConvertor Error: Cant convert channels from stereo to mono"},
        {{48000, MST_Pcm16, 17},
         {48000, MST_Pcm16, 2},
         true,
         23,
         "AudioConvertor Error: Cant convert channels from ?? to stereo"},
        {{44100, MST_Pcm24, 2},
         {48000, MST_Pcm24, 2},
         true,
         22,
         "AudioConvertor Error: Cant convert from PCM24 to PCM24"},
    };
    for (const SErrorCase& c : cases) {
        try {
            Make(c.in, c.out, c.elementwise);
            // Reaching this line means the constructor accepted a format it should refuse.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const MediaStream::MediaException& e) {
            EXPECT_EQ(e.GetCode(), c.code) << c.message;
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(AudioConvertor, ReportsItsParameters)
{
    // Each getter must echo its constructor argument unchanged.
    AudioConvertor converter(44100, MST_Pcm24, 6, 48000, MST_Pcm32f, 2, true);
    EXPECT_EQ(converter.GetInputRate(), 44100);
    EXPECT_EQ(converter.GetInputSampleType(), MST_Pcm24);
    EXPECT_EQ(converter.GetInputChannels(), 6);
    EXPECT_EQ(converter.GetOutputRate(), 48000);
    EXPECT_EQ(converter.GetOutputSampleType(), MST_Pcm32f);
    EXPECT_EQ(converter.GetOutputChannels(), 2);
}

} // namespace
