#include <gtest/gtest.h>

#include <stdexcept>

#include "FakeDevices.h"
#include "media/MediaPixelType.h"
#include "media/MediaSampleType.h"
#include "vl_fieldcast/DeviceInfoBuilder.h"
#include "vl_fieldcast/SDeviceInfo.h"

using namespace vl_fieldcast;
using fieldcast_test::CFakeCaptureDevice;
using fieldcast_test::SFakeInput;
using fieldcast_test::SFakeMediaType;
using fieldcast_test::Video;

namespace {

constexpr int64_t kUyvy = 0x20500011;
constexpr int64_t kRgb32 = 0x10008001;
// The numerator sits above bit 16 and the denominator below: 16 << 16 | 9 is 1048585, and 4 << 16
// | 3 is 262147.
constexpr int64_t k16x9 = 16 << 16 | 9;
constexpr int64_t k4x3 = 4 << 16 | 3;

SFakeMediaType Type(const wchar_t* name, mmedia::SVideoChannelParams video, uint32_t audio = 0,
                    const wchar_t* text = L"")
{
    SFakeMediaType type;
    type.name = name;
    type.text = text;
    type.video = video;
    type.audio.sampleFormat = audio;
    // ticksPerSample is 5 only when a sample format is given, and 0 for a type without sound.
    type.audio.ticksPerSample = audio != 0 ? 5 : 0;
    return type;
}

SDeviceInfo Describe(int kind, std::vector<SFakeInput> inputs, const wchar_t* name = L"Device")
{
    CFakeCaptureDevice device(std::move(inputs));
    SDeviceInfo info;
    DescribeDevice(kind, device, "fake://one", name, info);
    return info;
}

TEST(DeviceInfo, NewRecordDefaults)
{
    const SDeviceInfo info;
    EXPECT_EQ(info.channel_sets[0], std::set<unsigned long>{0});
    EXPECT_EQ(info.channel_sets[1], std::set<unsigned long>{1});
    EXPECT_TRUE(info.channel_sets[2].empty());
    for (double gain : info.audio_gain)
        EXPECT_EQ(gain, 1.0);
}

TEST(DeviceInfo, CameraTakesTheClosestHeightAtThirtyFrames)
{
    // 720p (duration 8000) beats 720p60 (4000) on rate and 480p on height. Its text makes the
    // format name "720p - UYVY", and the single unnamed source sits at key -1.
    SFakeInput input{L"Camera",
                     {{L"",
                       {Type(L"480p", Video(kUyvy, 640, 480, k4x3, 8000)),
                        Type(L"720p", Video(kUyvy, 1280, 720, k16x9, 8000), 0, L"UYVY"),
                        Type(L"720p60", Video(kUyvy, 1280, 720, k16x9, 4000))}}}};
    const SDeviceInfo info = Describe(DeviceKindCamera, {input});
    EXPECT_TRUE(info.is_available);
    EXPECT_TRUE(info.is_active);
    EXPECT_FALSE(info.audio_only);
    EXPECT_EQ(info.default_input_index, 0);
    EXPECT_EQ(info.default_audio_input_index, -1);
    EXPECT_EQ(info.default_format_index, 1);
    EXPECT_EQ(info.inputs.at(0).audio_inputs.at(-1).formats.at(1).name, L"720p - UYVY");
    EXPECT_EQ(info.inputs.at(0).default_audio_input_index, -1);
    EXPECT_EQ(info.GetDefaultVideoFormat().height, 720u);
}

TEST(DeviceInfo, RgbIsPreferredOverUyvyAndEqualScoresKeepTheFirst)
{
    SFakeInput input{
        L"Screen",
        {{L"",
          {Type(L"uyvy", Video(kUyvy, 1280, 720, k16x9, 8000)), Type(L"rgb", Video(kRgb32, 1280, 720, k16x9, 8000)),
           Type(L"rgb again", Video(kRgb32, 1280, 720, k16x9, 8000))}}}};
    // Indices 1 and 2 score the same, and the earlier one is kept; an empty device name makes a
    // display "Default Monitor".
    const SDeviceInfo info = Describe(DeviceKindDisplay, {input}, L"");
    EXPECT_EQ(info.default_format_index, 1);
    EXPECT_EQ(info.name, L"Default Monitor");
}

TEST(DeviceInfo, DevicesWithoutInputsOrMediaTypesAreUnavailable)
{
    EXPECT_FALSE(Describe(DeviceKindCamera, {}).is_available);
    // Sources with no types leave the device unavailable. The unnamed source still appears at key
    // -1 with an empty name, while the named source "Mic" is numbered 0 and taken as the default.
    const SDeviceInfo empty = Describe(DeviceKindCamera, {SFakeInput{L"In", {{L"", {}}, {L"Mic", {}}}}});
    EXPECT_FALSE(empty.is_available);
    EXPECT_EQ(empty.inputs.at(0).default_audio_input_index, 0);
    EXPECT_EQ(empty.inputs.at(0).audio_inputs.count(-1), 1u);
    EXPECT_TRUE(empty.inputs.at(0).audio_inputs.at(-1).name.empty());
}

TEST(DeviceInfo, AudioInputScoresChannels)
{
    const uint32_t mono = mmedia::AUDIO_SAMPLE_FORMAT_FLOAT32 | 1;
    const uint32_t stereo = mmedia::AUDIO_SAMPLE_FORMAT_FLOAT32 | 2;
    SFakeInput input{
        L"Mic", {{L"", {Type(L"mono", Video(0, 0, 0, 0, 0), mono), Type(L"stereo", Video(0, 0, 0, 0, 0), stereo)}}}};
    const SDeviceInfo info = Describe(DeviceKindAudioInput, {input});
    EXPECT_TRUE(info.audio_only);
    EXPECT_EQ(info.default_format_index, 1);
    EXPECT_EQ(info.right_audio_channel, 1);
}

SFakeMediaType CardType(int64_t code, int64_t height, const wchar_t* text = L"YUV 4:2:2 8-bit",
                        uint32_t audio = mmedia::AUDIO_SAMPLE_FORMAT_INT32 | 2)
{
    // Width follows height at 16:9, so 1080 gives 1920 and 720 gives 1280.
    return Type(L"mode", Video(code, height * 16 / 9, height, k16x9, 1000), audio, text);
}

TEST(DeviceInfo, CardFiltersMediaTypesAndStopsAtEmbeddedAudio)
{
    // The unnamed source has no sound, and "Embedded" keeps only one of its two types after the
    // 10-bit one is dropped. "AES" comes after "Embedded", and a card's linked_id is its own id.
    SFakeInput sdi{L"SDI",
                   {{L"", {CardType(kUyvy, 1080, L"YUV 4:2:2 8-bit", 0)}},
                    {L"Embedded", {CardType(kUyvy, 1080), CardType(0x20500101, 720, L"YUV 4:2:2 10-bit")}},
                    {L"AES", {CardType(kUyvy, 720)}}}};
    const SDeviceInfo info = Describe(DeviceKindDeckLink, {sdi});
    EXPECT_TRUE(info.format_detection);
    EXPECT_EQ(info.linked_id, "fake://one");
    EXPECT_EQ(info.inputs.at(0).audio_inputs.at(0).formats.size(), 1u);
    // The source with audio wins by the audio bit; the one after "Embedded" is never scored.
    EXPECT_EQ(info.default_audio_input_index, 0);
    EXPECT_EQ(info.default_format_index, 0);
    EXPECT_EQ(info.right_audio_channel, 1);
}

TEST(DeviceInfo, CardWithEveryMediaTypeSkippedStaysAvailable)
{
    // Both types are dropped, yet the device stays available with an empty format list and default
    // index 0.
    SFakeInput sdi{L"SDI", {{L"", {CardType(0x20200020, 1080), CardType(kUyvy, 720, L"RGB")}}}};
    const SDeviceInfo info = Describe(DeviceKindDeckLink, {sdi});
    EXPECT_TRUE(info.is_available);
    EXPECT_TRUE(info.inputs.at(0).audio_inputs.at(-1).formats.empty());
    EXPECT_EQ(info.default_format_index, 0);
}

// Formats are keyed 4, 5 and 7, each with a height equal to its key, so the returned height names
// the format chosen.
SDeviceInfo Selection(int input, int source, int format)
{
    SDeviceInfo info;
    SDeviceAudioInputFormat type;
    for (int f : {4, 5, 7}) {
        type.video_format.height = static_cast<uint64_t>(f);
        info.inputs[0].audio_inputs[-1].formats[f] = type;
    }
    info.default_input_index = input;
    info.default_audio_input_index = source;
    info.default_format_index = format;
    return info;
}

TEST(DeviceInfo, DefaultVideoFormatChecksInOrder)
{
    struct Case {
        int input, source, format;
        const char* error;
    };
    // In each case every later index is also invalid, so the message shows the order of the
    // checks: input, then source, then format.
    for (const Case& c : {Case{1, 0, 9, "invalid input index"}, Case{0, 0, 9, "invalid audio input index"},
                          Case{0, -1, 9, "invalid format index"}}) {
        try {
            Selection(c.input, c.source, c.format).GetDefaultVideoFormat();
            ADD_FAILURE() << c.error;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    SDeviceInfo noSources = Selection(0, -1, 4);
    // With no sources at all the call still throws.
    noSources.inputs[0].audio_inputs.clear();
    EXPECT_THROW(noSources.GetDefaultVideoFormat(), std::runtime_error);
}

TEST(DeviceInfo, DetectionRedirectsTheSelection)
{
    struct Case {
        bool detection;
        std::set<int> detected;
        int selected;
        uint64_t expected;
    };
    for (const Case& c :
         {Case{true, {4, 7}, 5, 4}, Case{true, {4, 7}, 7, 7}, Case{true, {}, 5, 5}, Case{false, {4, 7}, 5, 5}}) {
        SDeviceInfo info = Selection(0, -1, c.selected);
        info.format_detection = c.detection;
        info.inputs[0].audio_inputs[-1].detected_formats = c.detected;
        EXPECT_EQ(info.GetDefaultVideoFormat().height, c.expected);
        EXPECT_EQ(info.default_format_index, c.selected);
    }
}

TEST(DeviceInfo, ScoreFieldsAreOrdered)
{
    // The target is 1280 x 720 at 16:9 with duration 8000; candidates vary only in pixel type,
    // height, duration and aspect.
    const MediaVideoFormat target(MPT_Yuv12, 0, k16x9, 1280, 720, 240000, 8000);
    const MediaAudioFormat none(MST_None, 0, 0, 0);
    auto score = [&](int32_t type, uint64_t height, uint64_t duration, uint32_t aspect) {
        return ScoreMediaType(MediaVideoFormat(type, 0, aspect, 1, height, 240000, duration), none, target, none,
                              false);
    };
    // Pixel preference outweighs everything below it.
    EXPECT_GT(score(MPT_Rgb32, 100, 100, 0), score(MPT_Uyvy, 720, 8000, k16x9));
    EXPECT_GT(score(MPT_Uyvy, 100, 100, 0), score(MPT_Yuv12, 720, 8000, k16x9));
    // An equal rate outweighs the aspect and the height.
    EXPECT_GT(score(MPT_Uyvy, 100, 8000, k4x3), score(MPT_Uyvy, 720, 8001, k16x9));
    // Height closeness in steps of ten lines.
    EXPECT_EQ(score(MPT_Uyvy, 720, 8000, k16x9) - score(MPT_Uyvy, 700, 8000, k16x9), 2u << 6);
    // Full score of the target itself below the pixel field: every closeness at its top.
    const uint64_t top = score(MPT_Uyvy, 720, 8000, k16x9);
    // The expression equals 33554423, which has every bit below bit 25 set except bit 3.
    EXPECT_EQ(top, (((((((1ull << 1 | 1) << 4 | 15) << 5 | 31) << 8 | 255) << 1 | 1) << 1 | 1) << 1) << 3 | 7);
}

// A null manager falls back to the card kind.
TEST(DeviceInfo, KindOfAnUnknownManagerIsTheCard) { EXPECT_EQ(DeviceKindOf(nullptr), DeviceKindDeckLink); }

} // namespace
