/*
 * Checks AudioEncoderAac output against ffprobe and ffmpeg for 1, 2 and 6 channels. Each run
 * encodes two seconds of PCM at 128 kbps, checks that the frames carry no ADTS header of their
 * own, wraps each frame in a 7-byte ADTS header and writes them to a temporary file. It then
 * checks the frame count and payload bitrate and has ffprobe report codec, profile, rate and
 * channels. Finally ffmpeg decodes the file to 16-bit PCM, whose zero-crossing frequency must be
 * near 1000 Hz on every channel except the LFE.
 */
#include "AudioTestSupport.h"
#include "EncoderTestSupport.h"
#include "ProcessOutput.h"

#include "encoders/AudioEncoderAac.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// ffmpeg and ffprobe decode the AAC frames behind ADTS headers made as the audio sender makes them.

namespace {

// The 7-byte ADTS header of an AAC-LC frame of `payload` bytes.
std::vector<uint8_t> AdtsHeader(size_t payload, int channels, int rate)
{
    // Sampling rates in ADTS index order; a rate that is not listed gives index 0.
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
    int index = 0;
    for (int i = 0; i < 13; ++i) {
        if (kRates[i] == rate)
            index = i;
    }
    const size_t length = payload + 7;
    return {0xFF,
            0xF9,
            static_cast<uint8_t>(0x40 | (index << 2) | (channels >> 2)),
            static_cast<uint8_t>((channels << 6) | (length >> 11)),
            static_cast<uint8_t>(length >> 3),
            static_cast<uint8_t>((length << 5) | 0x1F),
            0xF8};
}

// Zero crossings of one channel of interleaved 16-bit sound, as a frequency.
double MeasuredFrequency(const std::vector<int16_t>& samples, int channels, int channel, size_t first, size_t count)
{
    int crossings = 0;
    for (size_t i = first + 1; i < first + count; ++i) {
        const int16_t before = samples[(i - 1) * channels + channel];
        const int16_t now = samples[i * channels + channel];
        crossings += (before < 0) != (now < 0);
    }
    // Each cycle has two sign changes at 48000 samples per second, so 2000 changes over 48000
    // samples gives 1000 Hz; samples first to first + count - 1 must exist.
    return crossings / 2.0 * 48000.0 / static_cast<double>(count);
}

TEST(AacDecoderOracleTest, AdtsFramesDecodeAsLcAtTheToneFrequency)
{
    for (int channels : {1, 2, 6}) {
        CollectingAudioObserver observer;
        {
            base::CSharedObj<AudioEncoder::SettingAac> setting(
                new AudioEncoder::SettingAac(AudioFormat(MST_Pcm16, channels), 0, 128));
            AudioEncoderAac encoder(&observer, setting);
            // Two seconds in the converter's 10 ms pieces.
            for (int64_t i = 0; i < 200; ++i)
                encoder.Encode(SinePcm16(i * 480, i * 480, 480, channels), true);
        }
        const std::string path = TempPath(std::to_string(channels) + ".aac");
        size_t payloadBytes = 0;
        {
            std::ofstream file(path, std::ios::binary);
            for (const auto& frame : observer.frames) {
                // Raw frames: no ADTS sync word of their own.
                ASSERT_FALSE(frame->GetSize() >= 2 && frame->GetData()[0] == 0xFF &&
                             (frame->GetData()[1] & 0xF0) == 0xF0);
                const std::vector<uint8_t> header = AdtsHeader(frame->GetSize(), channels, 48000);
                file.write(reinterpret_cast<const char*>(header.data()), 7);
                file.write(reinterpret_cast<const char*>(frame->GetData()),
                           static_cast<std::streamsize>(frame->GetSize()));
                payloadBytes += frame->GetSize();
            }
        }
        // 96000 samples and the encoder's delay of 1024.
        EXPECT_EQ(observer.frames.size(), 95u);
        // Counts payload only, with the ADTS headers left out, over the two seconds; the bounds
        // below are 64 and 153.6 kbps.
        const double kbps = payloadBytes * 8.0 / 2.0 / 1000.0;
        EXPECT_GT(kbps, 128 * 0.5);
        EXPECT_LT(kbps, 128 * 1.2);

        const ProcessOutput probe =
            RunCommand("ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels "
                       "-of default=nw=1 '" +
                       path + "'");
        EXPECT_EQ(probe.status, 0);
        EXPECT_NE(probe.output.find("codec_name=aac\n"), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("profile=LC\n"), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("sample_rate=48000\n"), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("channels=" + std::to_string(channels) + "\n"), std::string::npos) << probe.output;

        const std::string pcmPath = path + ".pcm";
        // -xerror makes a decode error end ffmpeg with a nonzero status, and -v error leaves the
        // output empty unless an error is reported.
        const ProcessOutput decoded =
            RunCommand("ffmpeg -nostdin -v error -xerror -y -i '" + path + "' -f s16le '" + pcmPath + "'");
        EXPECT_EQ(decoded.status, 0) << decoded.output;
        EXPECT_EQ(decoded.output, "");
        std::ifstream pcmFile(pcmPath, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(pcmFile)), std::istreambuf_iterator<char>());
        std::vector<int16_t> pcm(bytes.size() / 2);
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
        // Guarantees that the window measured below, samples 24000 to 71999 of each channel, is
        // present.
        ASSERT_GE(pcm.size(), static_cast<size_t>(96000 * channels));
        // Six channels are 5.1, whose fourth channel (LFE) carries only low frequencies.
        for (int channel = 0; channel < channels; ++channel) {
            if (channels != 6 || channel != 3) {
                // Measures one second starting half a second in, and allows 2 Hz either way.
                EXPECT_NEAR(MeasuredFrequency(pcm, channels, channel, 24000, 48000), 1000.0, 2.0) << channel;
            }
        }
        std::remove(path.c_str());
        std::remove(pcmPath.c_str());
    }
}

} // namespace
