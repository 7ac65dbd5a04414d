/*
 * End-to-end checks of the H.264 encoder. Pictures are encoded into a collecting observer, and the
 * output is written either as a start-code stream or as an MP4 file whose avcC box is the
 * encoder's own record. The ffmpeg command then decodes each file with errors made fatal, and
 * ffprobe reports the stream properties and key pictures. Every file is written under the test
 * temp folder with the process id in its name, so these tests need both commands to be runnable
 * and remove their files when done.
 */
#include "DefaultParameterText.h"
#include "EncoderTestSupport.h"
#include "ProcessOutput.h"
#include "TestPictures.h"

#include "encoders/VideoEncoderH264.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// ffmpeg and ffprobe decode what the H.264 encoder writes.

namespace {

// The four-byte start code placed before each parameter set in the stream file.
const uint8_t kStartCode[4] = {0, 0, 0, 1};
// Encodes `count` moving pictures with the pipeline's settings.
void EncodeStream(CollectingVideoObserver& observer, const MediaVideoFormat& format, int count, int32_t outputMode,
                  const std::string& settingsText = {})
{
    // 1500 kbit/s with a key picture every 120 pictures; the optional text is passed to the
    // encoder as its settings text.
    base::CSharedObj<VideoEncoder::SettingH264> setting(new VideoEncoder::SettingH264(format, 1500));
    setting->profile_idc = 100;
    setting->speed = 4;
    setting->keyframes = 120;
    setting->output_mode = outputMode;
    setting->settings_text = settingsText;
    // The observer receives both the encoded pictures and the decoder configuration records.
    VideoEncoderH264 encoder(&observer, setting, &observer);
    for (int i = 0; i < count; ++i) {
        base::CSharedObj<MediaFrame> picture =
            MovingI420(format.width, format.height, i, static_cast<int64_t>(format.frameDuration));
        encoder.Encode(picture);
    }
}

// The parameter sets from the decoder configuration record, then every access unit.
std::string WriteAnnexB(const CollectingVideoObserver& observer, const std::string& name)
{
    // The file is opened and written even if the observer holds no frames; at(0) throws when no
    // record was delivered.
    const std::string path = TempPath(name);
    std::ofstream file(path, std::ios::binary);
    const VideoEncoder::Avcc& avcc = *observer.avccs.at(0);
    // The record stores its sets without start codes, so one is written before each.
    file.write(reinterpret_cast<const char*>(kStartCode), 4);
    file.write(reinterpret_cast<const char*>(avcc.GetSps()), static_cast<std::streamsize>(avcc.GetSpsSize()));
    file.write(reinterpret_cast<const char*>(kStartCode), 4);
    file.write(reinterpret_cast<const char*>(avcc.GetPps()), static_cast<std::streamsize>(avcc.GetPpsSize()));
    // Access units are written unchanged after the two sets.
    for (const auto& frame : observer.frames)
        file.write(reinterpret_cast<const char*>(frame.encoded->GetData()),
                   static_cast<std::streamsize>(frame.encoded->GetSize()));
    return path;
}

// An MP4 file holding the length-prefixed access units with our record as the avcC box.
std::string WriteMp4(const CollectingVideoObserver& observer, const MediaVideoFormat& format, const std::string& name)
{
    const std::string path = TempPath(name);
    AVFormatContext* context = nullptr;
    // Failures are recorded with EXPECT so the test goes on and reports the decode result as well.
    EXPECT_GE(avformat_alloc_output_context2(&context, nullptr, "mp4", path.c_str()), 0);
    // With no context there is nothing to write; the path is returned for the caller to decode,
    // which then fails.
    if (!context)
        return path;
    AVStream* stream = avformat_new_stream(context, nullptr);
    const VideoEncoder::Avcc& avcc = *observer.avccs.at(0);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_H264;
    stream->codecpar->width = static_cast<int>(format.width);
    stream->codecpar->height = static_cast<int>(format.height);
    // FFmpeg requires extradata to be followed by AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes, which
    // av_mallocz provides.
    stream->codecpar->extradata =
        static_cast<uint8_t*>(av_mallocz(avcc.GetRecordSize() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(stream->codecpar->extradata, avcc.GetRecord(), avcc.GetRecordSize());
    stream->codecpar->extradata_size = static_cast<int>(avcc.GetRecordSize());
    const AVRational pictureTime{static_cast<int>(format.frameDuration), static_cast<int>(format.timescale)};
    // The stream's unit is one picture; avformat_write_header may replace it, which is why each
    // packet is rescaled below.
    stream->time_base = pictureTime;
    EXPECT_GE(avio_open(&context->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    EXPECT_GE(avformat_write_header(context, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    int64_t index = 0;
    for (const auto& frame : observer.frames) {
        av_new_packet(packet, static_cast<int>(frame.encoded->GetSize()));
        std::memcpy(packet->data, frame.encoded->GetData(), frame.encoded->GetSize());
        // Each packet has pts equal to dts, so the file claims decode order equals display order,
        // one picture per step.
        packet->pts = packet->dts = index++;
        packet->duration = 1;
        // Converts from one-picture units to whatever time base the muxer chose; with 240000/8000
        // each step is 1/30 s.
        av_packet_rescale_ts(packet, pictureTime, stream->time_base);
        if (frame.encoded->GetFlags() & MediaEncodedVideo::KEY_FRAME)
            packet->flags |= AV_PKT_FLAG_KEY;
        packet->stream_index = stream->index;
        EXPECT_GE(av_interleaved_write_frame(context, packet), 0);
    }
    av_packet_free(&packet);
    EXPECT_GE(av_write_trailer(context), 0);
    avio_closep(&context->pb);
    avformat_free_context(context);
    return path;
}

// Decoding with errors fatal prints nothing and succeeds.
void ExpectCleanDecode(const std::string& path)
{
    // -v error prints only errors and -xerror stops at the first one, so a clean decode means exit
    // status 0 and no output at all.
    const ProcessOutput decoded = RunCommand("ffmpeg -nostdin -v error -xerror -i '" + path + "' -f null -");
    EXPECT_EQ(decoded.status, 0) << decoded.output;
    EXPECT_EQ(decoded.output, "");
}

// The "key=value" lines ffprobe prints for the stream.
std::map<std::string, std::string> ProbeStream(const std::string& path)
{
    // default=nw=1 prints bare key=value lines without section markers; -count_frames is needed
    // for nb_read_frames.
    const ProcessOutput probe = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                           "stream=width,height,profile,level,r_frame_rate,field_order,nb_read_frames "
                                           "-of default=nw=1 '" +
                                           path + "'");
    EXPECT_EQ(probe.status, 0) << probe.output;
    std::map<std::string, std::string> values;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        // Splits at the first '=', and lines without one are skipped.
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

std::vector<int> KeyPictures(const std::string& path)
{
    // Returns the indexes of the pictures ffprobe reports as key pictures.
    const ProcessOutput probe =
        RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 '" + path + "'");
    std::vector<int> keys;
    std::istringstream lines(probe.output);
    // One line per picture; side data of a picture comes as an empty line.
    int index = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        // A line starting with 1 marks a key picture, and empty lines do not advance the index.
        if (line.rfind("1", 0) == 0)
            keys.push_back(index);
        ++index;
    }
    return keys;
}

TEST(H264DecoderOracleTest, StartCodeStreamDecodes)
{
    struct SCase {
        const char* text;
        const char* profile;
        const char* level;
    };
    // Without the parameter file the level is ours (320x180 at 60 pictures per second and
    // 1500 kbit/s: 2.1); the default file forces 4.2 and turns off the High tools.
    const SCase cases[] = {{"", "High", "21"}, {kDefaultParameterText, "Constrained Baseline", "42"}};
    // Timescale 240000 and picture duration 4000 give 60 pictures per second, which ffprobe must
    // report as 60/1.
    const MediaVideoFormat format = PictureFormat(MPT_Yuv12, 320, 180, 240000, 4000);
    for (const SCase& c : cases) {
        CollectingVideoObserver observer;
        // One stream without the parameter text and one with the default text.
        EncodeStream(observer, format, 300, VideoEncoder::SettingH264::START_CODES, c.text);
        ASSERT_EQ(observer.frames.size(), 300u);
        ASSERT_EQ(observer.avccs.size(), 1u);
        const std::string path = WriteAnnexB(observer, "progressive.h264");
        ExpectCleanDecode(path);
        auto stream = ProbeStream(path);
        EXPECT_EQ(stream["width"], "320");
        EXPECT_EQ(stream["height"], "180");
        EXPECT_EQ(stream["profile"], c.profile);
        EXPECT_EQ(stream["level"], c.level);
        EXPECT_EQ(stream["r_frame_rate"], "60/1");
        EXPECT_EQ(stream["nb_read_frames"], "300");
        // With a key picture every 120, the 300 pictures have keys at 0, 120 and 240.
        EXPECT_EQ(KeyPictures(path), (std::vector<int>{0, 120, 240}));
        std::remove(path.c_str());
    }
}

TEST(H264DecoderOracleTest, InterlacedStreamDecodes)
{
    for (uint64_t scan : {1, 2}) {
        // 1200000/48000 gives 25 pictures per second; scan values 1 and 2 are expected to come out
        // as top field first and bottom field first.
        const MediaVideoFormat format = PictureFormat(MPT_Yuv12, 320, 240, 1200000, 48000, scan);
        CollectingVideoObserver observer;
        EncodeStream(observer, format, 50, VideoEncoder::SettingH264::START_CODES);
        ASSERT_EQ(observer.frames.size(), 50u);
        const std::string path = WriteAnnexB(observer, "interlaced.h264");
        ExpectCleanDecode(path);
        auto stream = ProbeStream(path);
        EXPECT_EQ(stream["nb_read_frames"], "50");
        EXPECT_EQ(stream["height"], "240");
        EXPECT_EQ(stream["r_frame_rate"], "25/1");
        // ffprobe reports tt or bb for the field order.
        EXPECT_EQ(stream["field_order"], scan == 1 ? "tt" : "bb");
        std::remove(path.c_str());
    }
}

TEST(H264DecoderOracleTest, LengthPrefixedStreamWithRecordDecodes)
{
    // 240000/8000 gives 30 pictures per second; without a parameter text the profile stays High.
    const MediaVideoFormat format = PictureFormat(MPT_Yuv12, 320, 180, 240000, 8000);
    CollectingVideoObserver observer;
    EncodeStream(observer, format, 130, VideoEncoder::SettingH264::LENGTH_PREFIXED);
    ASSERT_EQ(observer.frames.size(), 130u);
    const std::string path = WriteMp4(observer, format, "length_prefixed.mp4");
    ExpectCleanDecode(path);
    auto stream = ProbeStream(path);
    EXPECT_EQ(stream["nb_read_frames"], "130");
    EXPECT_EQ(stream["profile"], "High");
    EXPECT_EQ(stream["width"], "320");
    // 130 pictures with a key every 120 leave keys at 0 and 120, and the MP4 key flags come from
    // the encoded pictures.
    EXPECT_EQ(KeyPictures(path), (std::vector<int>{0, 120}));
    std::remove(path.c_str());
}

} // namespace
