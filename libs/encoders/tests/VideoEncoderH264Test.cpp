/*
 * Runs VideoEncoderH264 over small synthetic pictures and checks what the observer receives:
 * access units, their flags and NAL unit types, and the avcC record. Helpers build settings, split
 * encoded units into NAL units, and capture the settings dump the encoder writes before opening
 * the kit. The v4e_testing hooks inject kit faults and count submitted pictures and live units.
 * Other tests cover refused settings and pictures, input layouts, derived settings, the
 * SliceBuffer helper and settings files. Many tests destroy the encoder inside a block before
 * checking results, because destruction delivers any held units. Reference counts then confirm
 * that no picture or setting is kept.
 */
#include "DefaultParameterText.h"
#include "EncoderTestSupport.h"
#include "TestPictures.h"

#include "encoders/VideoEncoder.h"
#include "encoders/VideoEncoderH264.h"

#include <media/MediaAudioRawFrame.h>
#include <media/MediaVideoPlanarFrame.h>

#include <v4e/V4eTesting.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using SettingH264Ref = base::CSharedObj<VideoEncoder::SettingH264>;

// 96x64 at 240000 / 4000 = 60 fps, small enough to encode quickly.
constexpr uint64_t kWidth = 96;
constexpr uint64_t kHeight = 64;
constexpr uint64_t kTimescale = 240000;
constexpr uint64_t kDuration = 4000;

// Profile 100, speed 4, a keyframe every 10 pictures and start-code output; tests change single
// fields from this base.
SettingH264Ref PipelineSetting(const MediaVideoFormat& format, int32_t kbps = 800)
{
    SettingH264Ref setting(new VideoEncoder::SettingH264(format, kbps));
    setting->profile_idc = 100;
    setting->speed = 4;
    setting->keyframes = 10;
    setting->output_mode = VideoEncoder::SettingH264::START_CODES;
    return setting;
}

// The pipeline setting for a 96x64 I420 picture, with a choice of output mode.
SettingH264Ref SmallSetting(int32_t outputMode = VideoEncoder::SettingH264::START_CODES)
{
    SettingH264Ref setting = PipelineSetting(PictureFormat(MPT_Yuv12, kWidth, kHeight, kTimescale, kDuration));
    setting->output_mode = outputMode;
    return setting;
}

// The NAL units of an access unit in start-code or length-prefixed form.
std::vector<std::vector<uint8_t>> SplitNals(const MediaEncodedVideo& unit)
{
    // Start-code units are cut at each 4-byte 00 00 00 01 marker, and the last NAL runs to the end
    // of the unit. Length-prefixed units read a 4-byte big-endian length. A shorter 3-byte start
    // code is not treated as a boundary. Lengths are clamped to the buffer so a bad prefix cannot
    // read past it. Leftover bytes fail the final check.
    std::vector<std::vector<uint8_t>> nals;
    const uint8_t* data = unit.GetData();
    const size_t size = unit.GetSize();
    const bool startCodes = (unit.GetFlags() & MediaEncodedVideo::START_CODE_STREAM) != 0;
    size_t pos = 0;
    while (pos + 4 <= size) {
        size_t length = 0;
        if (startCodes) {
            EXPECT_TRUE(data[pos] == 0 && data[pos + 1] == 0 && data[pos + 2] == 0 && data[pos + 3] == 1);
            size_t next = pos + 4;
            while (next + 4 <= size &&
                   !(data[next] == 0 && data[next + 1] == 0 && data[next + 2] == 0 && data[next + 3] == 1))
                ++next;
            length = (next + 4 <= size ? next : size) - pos - 4;
        } else {
            length = static_cast<size_t>(data[pos]) << 24 | data[pos + 1] << 16 | data[pos + 2] << 8 | data[pos + 3];
        }
        EXPECT_LE(pos + 4 + length, size);
        nals.emplace_back(data + pos + 4, data + std::min(size, pos + 4 + length));
        pos += 4 + length;
    }
    EXPECT_EQ(pos, size);
    return nals;
}

std::vector<int> NalTypes(const MediaEncodedVideo& unit)
{
    std::vector<int> types;
    for (const auto& nal : SplitNals(unit))
        types.push_back(nal.empty() ? -1 : nal[0] & 0x1F);
    return types;
}

bool Contains(const std::vector<int>& types, int type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Keeps every picture in the vector so tests can compare sources and later check reference counts.
void EncodePictures(VideoEncoder& encoder, std::vector<base::CSharedObj<MediaFrame>>& pictures, int count)
{
    for (int i = 0; i < count; ++i) {
        pictures.push_back(MovingI420(kWidth, kHeight, i, kDuration));
        encoder.Encode(pictures.back());
    }
}

// A missing file yields an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The settings the encoder gave the kit before opening it.
std::string DumpedSettings(SettingH264Ref setting, bool expectOpen = true)
{
    const std::string path = TempPath("h264_dump.txt");
    std::remove(path.c_str());
    setting->dump_path = path;
    CollectingVideoObserver observer;
    if (expectOpen)
        VideoEncoderH264(&observer, setting, &observer);
    else
        EXPECT_THROW(VideoEncoderH264(&observer, setting, &observer), MediaStream::MediaException);
    const std::string text = ReadFile(path);
    std::remove(path.c_str());
    return text;
}

bool HasLine(const std::string& text, const std::string& line)
{
    // Matches a whole line, either after a newline or at the very start. The line must end in a
    // newline, so a last line without one is not found.
    return text.find("\n" + line + "\n") != std::string::npos || text.rfind(line + "\n", 0) == 0;
}

// Resets the fault even when an ASSERT leaves the test early, so no fault leaks into later tests.
struct FaultScope {
    explicit FaultScope(v4e_testing::EFault fault) { v4e_testing::SetFault(fault); }
    ~FaultScope() { v4e_testing::SetFault(v4e_testing::EFault::None); }
};

// With keyframes = 10, pictures 0 and 10 of the 12 are keys. They get flags 3 and the others 2,
// matching the key and start-code bits checked in OutputModes. SPS and PPS (types 7, 8) stay out
// of the units. An IDR slice (type 5) appears exactly on the keys.
TEST(VideoEncoderH264Test, StartCodeAccessUnits)
{
    CollectingVideoObserver observer;
    VideoEncoderH264 encoder(&observer, SmallSetting(), &observer);
    EXPECT_EQ(encoder.GetEncodedType(), 6);
    std::vector<base::CSharedObj<MediaFrame>> pictures;
    EncodePictures(encoder, pictures, 12);
    ASSERT_EQ(observer.frames.size(), 12u);
    for (size_t i = 0; i < observer.frames.size(); ++i) {
        const auto& out = observer.frames[i];
        const bool key = i % 10 == 0;
        EXPECT_EQ(out.source, pictures[i]);
        EXPECT_EQ(out.encoded->GetFlags(), key ? 3 : 2) << i;
        EXPECT_EQ(out.encoded->GetLayer(), 0);
        EXPECT_EQ(out.encoded->GetTimestamp(), pictures[i]->GetTimestamp());
        EXPECT_EQ(out.encoded->GetDuration(), static_cast<int64_t>(kDuration));
        const std::vector<int> types = NalTypes(*out.encoded);
        EXPECT_FALSE(Contains(types, 7) || Contains(types, 8));
        EXPECT_EQ(Contains(types, 5), key);
    }
    // Parameter sets go to the avcC observer once, for layer 0. Record byte 1 carries profile 100.
    // Byte 4 of 0xFF gives 4-byte NAL lengths.
    ASSERT_EQ(observer.avccs.size(), 1u);
    EXPECT_EQ(observer.avccLayers[0], 0);
    const VideoEncoder::Avcc& avcc = *observer.avccs[0];
    ASSERT_TRUE(avcc.IsComplete());
    EXPECT_EQ(avcc.GetRecord()[1], 100);
    EXPECT_EQ(avcc.GetRecord()[4], 0xFF);
    EXPECT_EQ(avcc.GetSps()[0] & 0x1F, 7);
    EXPECT_EQ(avcc.GetPps()[0] & 0x1F, 8);
    // Every picture is let go once its access unit is out.
    observer.frames.clear();
    for (const auto& picture : pictures)
        EXPECT_EQ(picture->RefCount(), 1);
}

// Mode 0 gives one length-prefixed unit per picture. Mode 2 gives two per picture: a start-code
// unit, then a length-prefixed one with the same NAL units. The encoder is destroyed before
// checking, so all units are in.
TEST(VideoEncoderH264Test, OutputModes)
{
    for (int32_t mode : {0, 2}) {
        CollectingVideoObserver observer;
        {
            VideoEncoderH264 encoder(&observer, SmallSetting(mode), &observer);
            std::vector<base::CSharedObj<MediaFrame>> pictures;
            EncodePictures(encoder, pictures, 3);
        }
        const size_t perPicture = mode == 2 ? 2 : 1;
        ASSERT_EQ(observer.frames.size(), 3 * perPicture);
        for (size_t i = 0; i < observer.frames.size(); ++i) {
            const MediaEncodedVideo& out = *observer.frames[i].encoded;
            const bool startCodes = mode == 2 && i % 2 == 0;
            EXPECT_EQ(out.GetFlags() & 6, startCodes ? 2 : 4);
            // Only the first picture is a key, so only the first perPicture units carry bit 1.
            EXPECT_EQ(out.GetFlags() & 1, i < perPicture ? 1 : 0);
            if (mode == 2 && i % 2 == 1) {
                EXPECT_EQ(SplitNals(out), SplitNals(*observer.frames[i - 1].encoded));
            }
        }
    }
}

// Keyframes 0 and 10 must begin with SPS then PPS, followed by at least one slice; picture 1 has
// no SPS. No avcC observer is given here, and none is recorded.
TEST(VideoEncoderH264Test, ParameterSetsInStream)
{
    CollectingVideoObserver observer;
    SettingH264Ref setting = SmallSetting();
    setting->param_sets_in_stream = true;
    VideoEncoderH264 encoder(&observer, setting, nullptr);
    std::vector<base::CSharedObj<MediaFrame>> pictures;
    EncodePictures(encoder, pictures, 11);
    ASSERT_EQ(observer.frames.size(), 11u);
    for (size_t i : {0, 10}) {
        const std::vector<int> types = NalTypes(*observer.frames[i].encoded);
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(types[0], 7);
        EXPECT_EQ(types[1], 8);
    }
    EXPECT_FALSE(Contains(NalTypes(*observer.frames[1].encoded), 7));
    EXPECT_TRUE(observer.avccs.empty());
}

// Scan 1 and 2 at 25 fps each write their own interlace flags and mode to the dump. Each still
// yields one unit per picture before destruction, with the picture's timestamp, and no picture
// stays referenced afterward.
TEST(VideoEncoderH264Test, InterlacedGivesOneAccessUnitPerPicture)
{
    for (uint64_t scan : {1, 2}) {
        SettingH264Ref setting = PipelineSetting(PictureFormat(MPT_Yuv12, kWidth, kHeight, 1200000, 48000, scan));
        const std::string dump = DumpedSettings(setting);
        EXPECT_TRUE(HasLine(dump, scan == 1 ? "interlace_flags = 0xfb" : "interlace_flags = 0x1ff")) << dump;
        EXPECT_TRUE(HasLine(dump, "interlace_mode = " + std::to_string(scan)));

        CollectingVideoObserver observer;
        std::vector<base::CSharedObj<MediaFrame>> pictures;
        {
            VideoEncoderH264 encoder(&observer, setting, &observer);
            EncodePictures(encoder, pictures, 4);
            EXPECT_EQ(observer.frames.size(), 4u);
        }
        ASSERT_EQ(observer.frames.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(observer.frames[i].encoded->GetTimestamp(), pictures[i]->GetTimestamp());
        observer.frames.clear();
        for (const auto& picture : pictures)
            EXPECT_EQ(picture->RefCount(), 1);
    }
}

// Each row must fail construction with the given code and message. Scan 3 and RGB32 are refused by
// the encoder itself. One layer reaches the kit, which fails with -2 and logs it once. Nine layers
// exceed the allowed count. In every case the setting is released afterwards.
TEST(VideoEncoderH264Test, RefusedSettings)
{
    struct SCase {
        int32_t pixelType;
        uint64_t scan;
        int32_t layers;
        int32_t code;
        const char* text;
    };
    const SCase cases[] = {
        {MPT_Yuv12, 3, 0, 16, "VideoEncoderH264:: Invalid video streaming type"},
        {MPT_Rgb32, 0, 0, 16, "VideoEncoderH264:: Invalid frame pixel type"},
        {MPT_Yuv12, 0, 1, 15, "VideoEncoderH264:: Can't initialize VSoft encoder"},
        {MPT_Yuv12, 0, 9, 16, "VideoEncoderH264:: Invalid layer count"},
    };
    for (const SCase& c : cases) {
        SettingH264Ref setting =
            PipelineSetting(PictureFormat(c.pixelType, kWidth, kHeight, kTimescale, kDuration, c.scan));
        setting->layer_count = c.layers;
        LogRecorder log;
        CollectingVideoObserver observer;
        try {
            VideoEncoderH264 encoder(&observer, setting, &observer);
            ADD_FAILURE() << c.text;
        } catch (const MediaStream::MediaException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_STREQ(e.what(), c.text);
        }
        if (c.code == 15) {
            EXPECT_EQ(log.Count(utils::LogInfo, "VideoEncoderH264::v4e_open_ex failed, error_code = -2"), 1);
        }
        EXPECT_EQ(setting->RefCount(), 1);
    }
    // These failures come from H264Level: no level fits 4096x2304 at 120 fps, and a zero frame
    // duration gives no timing. Both propagate as runtime_error.
    SettingH264Ref tooLarge = PipelineSetting(PictureFormat(MPT_Yuv12, 4096, 2304, 240000, 2000));
    CollectingVideoObserver observer;
    EXPECT_THROW(VideoEncoderH264(&observer, tooLarge, nullptr), std::runtime_error);
    tooLarge->format.frameDuration = 0;
    EXPECT_THROW(VideoEncoderH264(&observer, tooLarge, nullptr), std::runtime_error);
}

// A raw buffer of only width * height bytes, less than an I420 picture needs, an audio frame and a
// null frame are all refused with code 19. Nothing is delivered and the refused picture is not
// kept.
TEST(VideoEncoderH264Test, RefusedPictures)
{
    CollectingVideoObserver observer;
    VideoEncoderH264 encoder(&observer, SmallSetting(), &observer);
    base::CSharedObj<MediaFrame> tooSmall(new GenericMediaVideoRawFrame(0, kDuration, kWidth * kHeight, kWidth));
    base::CSharedObj<MediaFrame> audio(new GenericMediaAudioRawFrame(0, 1024, 4096));
    base::CSharedObj<MediaFrame> none;
    for (auto* frame : {&tooSmall, &audio, &none}) {
        try {
            encoder.Encode(*frame);
            ADD_FAILURE() << "no exception";
        } catch (const MediaStream::MediaException& e) {
            EXPECT_EQ(e.GetCode(), 19);
            EXPECT_STREQ(e.what(), "VideoEncoderH264:: Can't encode frame");
        }
    }
    EXPECT_EQ(tooSmall->RefCount(), 1);
    EXPECT_TRUE(observer.frames.empty());
}

// Pictures whose layout cannot hold the setting's picture never reach the kit.
TEST(VideoEncoderH264Test, PicturesThatDoNotHoldTheSizeAreRefusedBeforeTheKit)
{
    using Frame = base::CSharedObj<MediaFrame>;
    struct SCase {
        const char* what;
        int32_t pixelType;
        Frame frame;
    };
    // Chroma planes of a 96-wide I420 picture need 48 bytes per row.
    const uint64_t chroma = kWidth / 2;
    // UYVY rows need 2 * 96 = 192 bytes: strides of 188 and 191 and a buffer of only 63 rows all
    // fall short. For planar input, a luma stride of 94, a chroma stride of 47 or a negative
    // stride cannot hold the picture.
    const SCase cases[] = {
        {"UYVY rows narrower than the picture", MPT_Uyvy,
         Frame(new GenericMediaVideoRawFrame(0, kDuration, (2 * kWidth - 4) * kHeight, 2 * kWidth - 4))},
        {"UYVY rows one byte short", MPT_Uyvy,
         Frame(new GenericMediaVideoRawFrame(0, kDuration, (2 * kWidth - 1) * kHeight * 2, 2 * kWidth - 1))},
        {"UYVY buffer a row short", MPT_Uyvy,
         Frame(new GenericMediaVideoRawFrame(0, kDuration, 2 * kWidth * (kHeight - 1), 2 * kWidth))},
        {"planar luma rows narrower than the picture", MPT_Yuv12,
         Frame(new GenericMediaVideoPlanarFrame(0, kDuration, kWidth - 2, chroma, chroma, kWidth * kHeight,
                                                chroma * kHeight, chroma * kHeight))},
        {"planar chroma rows narrower than the picture", MPT_Yuv12,
         Frame(new GenericMediaVideoPlanarFrame(0, kDuration, kWidth, chroma - 1, chroma, kWidth * kHeight,
                                                chroma * kHeight, chroma * kHeight))},
        {"planar negative stride", MPT_Yuv12,
         Frame(new GenericMediaVideoPlanarFrame(0, kDuration, kWidth, chroma, -static_cast<int64_t>(chroma),
                                                kWidth * kHeight, chroma * kHeight, chroma * kHeight))},
    };
    for (const SCase& c : cases) {
        CollectingVideoObserver observer;
        VideoEncoderH264 encoder(
            &observer, PipelineSetting(PictureFormat(c.pixelType, kWidth, kHeight, kTimescale, kDuration)), &observer);
        // The kit's submitted count must not change, showing the check happens before any picture
        // is handed over.
        const int submitted = v4e_testing::SubmittedPictures();
        Frame frame = c.frame;
        try {
            encoder.Encode(frame);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const MediaStream::MediaException& e) {
            EXPECT_EQ(e.GetCode(), 19) << c.what;
            EXPECT_STREQ(e.what(), "VideoEncoderH264:: Can't encode frame") << c.what;
        }
        EXPECT_EQ(v4e_testing::SubmittedPictures(), submitted) << c.what;
        // Two references are left, the cases array's and the local copy, so the encoder kept none.
        EXPECT_EQ(frame->RefCount(), 2) << c.what;
    }
    // Pictures that hold the size still pass.
    CollectingVideoObserver observer;
    VideoEncoderH264 encoder(&observer, SmallSetting(), &observer);
    // Strides wider than needed (104 luma, 52 chroma) are accepted, and exactly one picture
    // reaches the kit.
    Frame planar(new GenericMediaVideoPlanarFrame(0, kDuration, kWidth + 8, chroma + 4, chroma + 4,
                                                  (kWidth + 8) * kHeight, (chroma + 4) * kHeight,
                                                  (chroma + 4) * kHeight));
    const int submitted = v4e_testing::SubmittedPictures();
    encoder.Encode(planar);
    EXPECT_EQ(v4e_testing::SubmittedPictures(), submitted + 1);
}

// UYVY input switches the dump to profile 122 with chroma_format_idc 2 and input colorspace 4. The
// levels_out array receives profile 122 and level 13, and the avcC record carries the same
// profile.
TEST(VideoEncoderH264Test, UyvyInput)
{
    SettingH264Ref setting = PipelineSetting(PictureFormat(MPT_Uyvy, kWidth, kHeight, kTimescale, kDuration));
    const std::string dump = DumpedSettings(setting);
    EXPECT_TRUE(HasLine(dump, "profile_idc = 122"));
    EXPECT_TRUE(HasLine(dump, "preproc.chroma_format_idc = 2"));
    EXPECT_TRUE(HasLine(dump, "input.colorspace = 4"));

    int32_t levels[VideoEncoder::SettingH264::LEVELS_OUT_SIZE] = {};
    setting->dump_path.clear();
    setting->levels_out = levels;
    CollectingVideoObserver observer;
    {
        VideoEncoderH264 encoder(&observer, setting, &observer);
        for (int i = 0; i < 3; ++i) {
            base::CSharedObj<MediaFrame> picture = MovingUyvy(kWidth, kHeight, i, kDuration);
            encoder.Encode(picture);
        }
    }
    EXPECT_EQ(levels[0], 122);
    EXPECT_EQ(levels[1], 13);
    EXPECT_EQ(observer.frames.size(), 3u);
    ASSERT_EQ(observer.avccs.size(), 1u);
    EXPECT_EQ(observer.avccs[0]->GetRecord()[1], 122);
}

// The maximum rate is 3 * kbps / 2 in integer arithmetic: 5000 gives 7500 and 5001 gives 7501. The
// dumped GOP time scale is twice the 240000 timescale, and the unit count equals the 4000
// duration.
TEST(VideoEncoderH264Test, DerivedAndOverriddenSettings)
{
    const MediaVideoFormat format = PictureFormat(MPT_Yuv12, kWidth, kHeight, kTimescale, kDuration);
    for (int32_t kbps : {5000, 5001}) {
        const std::string dump = DumpedSettings(PipelineSetting(format, kbps));
        EXPECT_TRUE(HasLine(dump, "rc.max_kbps = " + std::to_string(3 * kbps / 2)));
        EXPECT_TRUE(HasLine(dump, "gop.time_scale = 480000"));
        EXPECT_TRUE(HasLine(dump, "gop.num_units = 4000"));
        EXPECT_TRUE(HasLine(dump, "gop.keyframes = 10"));
        EXPECT_TRUE(HasLine(dump, "sei.pic_timing_flag = 1"));
        EXPECT_TRUE(HasLine(dump, "me.subdiv = 0x7"));
    }
    SettingH264Ref setting = PipelineSetting(format, 5000);
    // Text in settings_text overrides the kbps given to the constructor, and rc_type3 sets rc.type
    // = 3.
    setting->settings_text = "rc.kbps = 8000";
    setting->rc_type3 = true;
    std::string dump = DumpedSettings(setting);
    EXPECT_TRUE(HasLine(dump, "rc.kbps = 8000"));
    EXPECT_TRUE(HasLine(dump, "rc.type = 3"));

    // A layer's text changes only that layer (the kit cannot open extra layers).
    setting = PipelineSetting(format, 5000);
    // Layer 1's text and size land under svc.layer[1] and input.width, while the top-level rc.kbps
    // and frame_width keep the setting's own values. The kit refuses two layers, so the dump is
    // read after a failed open.
    setting->layer_count = 2;
    setting->layer_settings_texts[1] = "rc.kbps = 700\nlevel_idc = 31";
    setting->layer_widths[1] = 640;
    setting->layer_heights[1] = 360;
    setting->layer_max_kbps[0] = 900;
    dump = DumpedSettings(setting, false);
    EXPECT_TRUE(HasLine(dump, "rc.kbps = 5000"));
    EXPECT_TRUE(HasLine(dump, "svc.num_layers = 2"));
    EXPECT_TRUE(HasLine(dump, "svc.layer[1].kbps = 700"));
    EXPECT_TRUE(HasLine(dump, "svc.layer[1].level_idc = 31"));
    EXPECT_TRUE(HasLine(dump, "svc.layer[0].max_kbps = 900"));
    EXPECT_TRUE(HasLine(dump, "input.width = 640"));
    EXPECT_TRUE(HasLine(dump, "frame_width = 96"));
}

TEST(VideoEncoderH264Test, VideoFormatPresets)
{
    struct SCase {
        uint64_t timescale, duration, height, scan;
        int videoFormat;
    };
    // Rows are 25 fps (1200000 / 48000) and about 29.97 fps (240000 / 8008) with both scan modes,
    // and one 30 fps row. Whenever the expected video_format is 5, the signal-type flag is 0;
    // otherwise it is 1.
    const SCase cases[] = {{1200000, 48000, 576, 1, 1},
                           {1200000, 48000, 576, 2, 5},
                           {240000, 8008, 486, 2, 2},
                           {240000, 8008, 486, 1, 5},
                           {240000, 8000, 576, 1, 5}};
    for (const SCase& c : cases) {
        // x264 needs interlaced 4:2:0 heights in multiples of 4, so 486 lines do not open.
        const std::string dump = DumpedSettings(
            PipelineSetting(PictureFormat(MPT_Yuv12, 720, c.height, c.timescale, c.duration, c.scan)), c.height != 486);
        EXPECT_TRUE(HasLine(dump, "vui.video_format = " + std::to_string(c.videoFormat))) << c.height << " " << c.scan;
        EXPECT_TRUE(
            HasLine(dump, std::string("vui.video_signal_type_present_flag = ") + (c.videoFormat == 5 ? "0" : "1")));
    }
}

// A full parameter text replaces the setting's own speed 4, kbps 800 and keyframes 10: the
// effective settings saved afterwards show 12, 10000 and 120. The log line still reports the
// setting's profile 100 and kbps 800, and the version is logged once.
TEST(VideoEncoderH264Test, DefaultParameterFileWins)
{
    SettingH264Ref setting = SmallSetting();
    setting->settings_text = kDefaultParameterText;
    int32_t levels[VideoEncoder::SettingH264::LEVELS_OUT_SIZE] = {};
    setting->levels_out = levels;
    CollectingVideoObserver observer;
    LogRecorder log;
    VideoEncoderH264 encoder(&observer, setting, &observer);
    EXPECT_EQ(log.Count(utils::LogInfo, "VideoEncoderH264:: profile = 100, kbps = 800"), 1);
    EXPECT_EQ(log.CountPrefix(utils::LogInfo, "VideoEncoderH264::v4_get_version = "), 1);
    // Without 8x8 transforms, scaling matrices or CABAC the stream needs no more than Constrained
    // Baseline, and x264 signals that.
    EXPECT_EQ(levels[0], 66);
    EXPECT_EQ(levels[1], 42);
    const std::string path = TempPath("h264_effective.txt");
    encoder.SaveSettings(path.c_str());
    const std::string effective = ReadFile(path);
    EXPECT_TRUE(HasLine(effective, "speed = 12"));
    EXPECT_TRUE(HasLine(effective, "rc.kbps = 10000"));
    EXPECT_TRUE(HasLine(effective, "gop.keyframes = 120"));
    EXPECT_TRUE(HasLine(effective, "level_idc = 42"));
    std::remove(path.c_str());
}

// With HoldUntilEnd the kit keeps every unit, so nothing arrives while encoding. The destructor
// delivers all three units in picture order.
TEST(VideoEncoderH264Test, DestructionDeliversHeldAccessUnits)
{
    FaultScope fault(v4e_testing::EFault::HoldUntilEnd);
    CollectingVideoObserver observer;
    std::vector<base::CSharedObj<MediaFrame>> pictures;
    {
        VideoEncoderH264 encoder(&observer, SmallSetting(), &observer);
        EncodePictures(encoder, pictures, 3);
        EXPECT_TRUE(observer.frames.empty());
    }
    ASSERT_EQ(observer.frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(observer.frames[i].source, pictures[i]);
}

// An empty unit is still delivered for each of the 4 pictures. Units with no end marker are never
// delivered. In both cases no kit unit stays alive and every picture is released.
TEST(VideoEncoderH264Test, KitFaultsLeaveNothingHeld)
{
    for (auto kind : {v4e_testing::EFault::EmptyUnit, v4e_testing::EFault::NoEndOfAccessUnit}) {
        FaultScope fault(kind);
        CollectingVideoObserver observer;
        std::vector<base::CSharedObj<MediaFrame>> pictures;
        {
            VideoEncoderH264 encoder(&observer, SmallSetting(), &observer);
            EncodePictures(encoder, pictures, 4);
        }
        EXPECT_EQ(observer.frames.size(), kind == v4e_testing::EFault::EmptyUnit ? 4u : 0u);
        EXPECT_EQ(v4e_testing::LiveUnits(), 0);
        observer.frames.clear();
        for (const auto& picture : pictures)
            EXPECT_EQ(picture->RefCount(), 1);
    }
}

// An observer that throws on every delivered unit, used to test delivery during destruction.
class ThrowingObserver : public VideoEncoder::FrameEncodeCompleteObserver {
public:
    void OnFrameEncodeComplete(base::CSharedObj<MediaFrame>&, base::CSharedObj<MediaEncodedVideo>&) override
    {
        throw std::runtime_error("observer failed");
    }
};

// Three held units reach a throwing observer during destruction. The error is logged exactly once,
// the destructor does not throw, and every unit and picture is still released.
TEST(VideoEncoderH264Test, DestructorSurvivesThrowingObserver)
{
    FaultScope fault(v4e_testing::EFault::HoldUntilEnd);
    ThrowingObserver observer;
    std::vector<base::CSharedObj<MediaFrame>> pictures;
    LogRecorder log;
    {
        VideoEncoderH264 encoder(&observer, SmallSetting(), nullptr);
        EncodePictures(encoder, pictures, 3);
    }
    EXPECT_EQ(log.Count(utils::LogError, "observer failed"), 1);
    EXPECT_EQ(v4e_testing::LiveUnits(), 0);
    for (const auto& picture : pictures)
        EXPECT_EQ(picture->RefCount(), 1);
}

// A SettingH264Mf setting ends up as a VideoEncoderH264 from both factories. Only Create logs the
// platform encoder error, once. A plain SettingH264 from Create gives encoded type 6.
TEST(VideoEncoderH264Test, PlatformSettingFallsBackToKitEncoder)
{
    const MediaVideoFormat format = PictureFormat(MPT_Yuv12, kWidth, kHeight, kTimescale, kDuration);
    CollectingVideoObserver observer;
    for (bool single : {false, true}) {
        VideoEncoder::SettingRef setting(new VideoEncoder::SettingH264Mf(format, 800));
        LogRecorder log;
        base::CSharedObj<VideoEncoder> encoder(single ? VideoEncoder::CreateSingle(&observer, setting, &observer)
                                                      : VideoEncoder::Create(&observer, setting, &observer));
        ASSERT_NE(dynamic_cast<VideoEncoderH264*>(encoder.Get()), nullptr);
        EXPECT_EQ(log.Count(utils::LogInfo, "Create MF encoder error"), single ? 0 : 1);
    }
    VideoEncoder::SettingRef setting(new VideoEncoder::SettingH264(format, 800));
    base::CSharedObj<VideoEncoder> encoder(VideoEncoder::Create(&observer, setting, &observer));
    EXPECT_EQ(encoder->GetEncodedType(), 6);
}

// Appending 12 bytes into a capacity of 8 adds nothing, not even part of them. With 6 bytes held,
// Reserve(12) gives a capacity of 30. The 32-bit value is written high byte first. Clear empties
// the buffer but keeps the capacity.
TEST(VideoEncoderH264Test, SliceBufferGrowth)
{
    VideoEncoderH264::SliceBuffer buffer(8);
    const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    buffer.Append(bytes, 12);
    EXPECT_EQ(buffer.Size(), 0u);
    buffer.Append(bytes, 6);
    buffer.Reserve(12);
    EXPECT_EQ(buffer.Capacity(), 6u + 24);
    buffer.AppendBigEndian32(0x01020304);
    buffer.Append(bytes, 8);
    ASSERT_EQ(buffer.Size(), 18u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.Bytes(), buffer.Bytes() + 10),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4}));
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Capacity(), 30u);
}

// The file's rc.kbps of 0 is read back as 1000, while width and height come through as written.
// ReadTextFile returns the file byte for byte. Once the file is gone, ReadSettingsFile returns
// false but still sets width to 1920, and ReadTextFile returns an empty string. The wide path is
// made by widening each byte, so it fits ASCII temp paths.
TEST(VideoEncoderH264Test, SettingsFiles)
{
    const std::string path = TempPath("v4enc_test.cfg");
    {
        std::ofstream file(path, std::ios::binary);
        file << "rc.kbps = 0\ninput.width = 1280\ninput.height = 720\n";
    }
    const std::wstring widePath(path.begin(), path.end());
    int kbps = 0, width = 0, height = 0;
    EXPECT_TRUE(VideoEncoderH264::ReadSettingsFile(widePath.c_str(), kbps, width, height));
    EXPECT_EQ(kbps, 1000);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(VideoEncoderH264::ReadTextFile(widePath.c_str()),
              "rc.kbps = 0\ninput.width = 1280\ninput.height = 720\n");
    std::remove(path.c_str());
    EXPECT_FALSE(VideoEncoderH264::ReadSettingsFile(widePath.c_str(), kbps, width, height));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(VideoEncoderH264::ReadTextFile(widePath.c_str()), "");
}

} // namespace
