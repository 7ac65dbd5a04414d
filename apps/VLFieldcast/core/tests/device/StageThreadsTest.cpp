/*
 * Tests the video and audio pipeline stages that run on MediaThread: the format helpers (display
 * aspect, encoder settings per type, preview shift), processing feeding encoding, AAC timestamps,
 * and preview generation. CStageSink implements every stage observer interface and records what
 * arrives. It can also forward processed frames to a next thread, so processing and encoding chain
 * together. Threads live in inner scopes that end before the sink is read under Lock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DeviceEnvironment.h"
#include "FakeDevices.h"
#include "media/MediaAudioRawFrame.h"
#include "media/MediaPixelType.h"
#include "media/MediaSampleType.h"
#include "media/MediaVideoRawFrame.h"
#include "utils/MediaThread.h"
#include "vl_fieldcast/CAudioEncoderThread.h"
#include "vl_fieldcast/CFieldcastVideoFrame.h"
#include "vl_fieldcast/CVideoEncoderThread.h"
#include "vl_fieldcast/CVideoPreviewGeneratorThread.h"
#include "vl_fieldcast/CVideoProcessingThread.h"
#include "vl_fieldcast/VideoStageFormats.h"

using namespace vl_fieldcast;
using fieldcast_test::CFakePicture;
using fieldcast_test::CWaiter;

namespace {

TEST(StageFormats, DisplayAspectReducesBySize)
{
    struct Case {
        uint64_t w, h;
        uint32_t aspect;
    };
    // The size is reduced by its common divisor and packed as numerator << 16 | denominator. For
    // example, 1920x1080 shares 120 and gives 16:9, and 720x576 shares 144 and gives 5:4; a zero
    // side gives 0.
    for (const Case& c : {Case{1920, 1080, 16 << 16 | 9}, Case{1280, 720, 16 << 16 | 9}, Case{720, 576, 5 << 16 | 4},
                          Case{0, 1080, 0}, Case{1920, 0, 0}})
        EXPECT_EQ(DisplayAspect(c.w, c.h), c.aspect) << c.w << "x" << c.h;
}

TEST(StageFormats, EncoderSettingsByType)
{
    // The text given to the context must reach the H.264 settings unchanged.
    SPipelineContext context("bitrate = 1");
    context.width = 1920;
    context.height = 1080;
    // A frame duration of 8000 against the 240000 timescale is 30 frames a second.
    context.frameDuration = 8000;
    context.videoBitRate = 4000;
    // Types 1 and 3 both give H.264 settings: fixed profile, speed, keyframe interval and
    // start-code output, the context's bitrate, MPT_Yuv12 pixels and the 16:9 aspect derived from
    // 1920x1080.
    for (int type : {1, 3}) {
        context.videoEncoderType = type;
        const auto h264 = MakeVideoEncoderSetting(context).DynamicCast<VideoEncoder::SettingH264>();
        ASSERT_TRUE(h264) << type;
        EXPECT_EQ(h264->profile_idc, 100);
        EXPECT_EQ(h264->speed, 4);
        EXPECT_EQ(h264->keyframes, 120);
        EXPECT_EQ(h264->output_mode, VideoEncoder::SettingH264::START_CODES);
        EXPECT_EQ(h264->layer_count, 0);
        EXPECT_EQ(h264->max_kbps, -1);
        EXPECT_EQ(h264->settings_text, "bitrate = 1");
        EXPECT_EQ(h264->kbps, 4000);
        EXPECT_EQ(h264->format.pixelType, MPT_Yuv12);
        EXPECT_EQ(h264->format.displayAspect, 16u << 16 | 9);
        EXPECT_EQ(h264->format.frameDuration, 8000u);
        EXPECT_EQ(h264->format.timescale, 240000u);
    }
    // The type is still 3 after the loop, and those settings are also of the SettingH264Mf kind.
    EXPECT_TRUE(MakeVideoEncoderSetting(context).DynamicCast<VideoEncoder::SettingH264Mf>());
    context.videoEncoderType = 2;
    // Type 2 gives MJPEG settings over MPT_Uyvy pixels, with a quality range of 0 to 10000.
    const auto mjpeg = MakeVideoEncoderSetting(context).DynamicCast<VideoEncoder::SettingMjpg>();
    ASSERT_TRUE(mjpeg);
    EXPECT_EQ(mjpeg->min_quality, 0);
    EXPECT_EQ(mjpeg->max_quality, 10000);
    EXPECT_EQ(mjpeg->format.pixelType, MPT_Uyvy);
    context.videoEncoderType = 0;
    // Type 0 gives no settings at all.
    EXPECT_FALSE(MakeVideoEncoderSetting(context));
}

TEST(PreviewGenerator, ShiftByHeightLimit)
{
    struct Case {
        int64_t w, h, pw, ph;
    };
    for (const Case& c : {Case{1920, 1080, 480, 270}, Case{1280, 720, 640, 360}, Case{720, 576, 360, 288},
                          Case{3840, 2160, 960, 540}, Case{1280, 722, 320, 180}}) {
        // Traced cases: 1080 halves to 540, over 360, so it takes shift 2 and 270. 720 halves to
        // exactly 360, and 722 halves to 361, so it takes shift 2 and 180. 2160 also gets shift 2
        // and 540, so the result can stay above the limit.
        const int shift = CVideoPreviewGeneratorThread::PreviewShift(360, c.h);
        EXPECT_EQ(c.w >> shift, c.pw);
        EXPECT_EQ(c.h >> shift, c.ph);
    }
}

// Collects what the stages report.
class CStageSink : public CVideoProcessingThread::IControl,
                   public VideoEncoder::FrameEncodeCompleteObserver,
                   public VideoEncoder::H264AvccObserver,
                   public AudioEncoder::EncodeCompleteObserver,
                   public CVideoPreviewGeneratorThread::IControl,
                   public CWaiter {
public:
    // Forwards before recording, so the encoder thread already has the frame by the time processed
    // grows.
    void OnProcessedFrame(base::CSharedObj<MediaFrame>& frame) override
    {
        if (next != nullptr)
            next->PushFrame(0, frame, MediaThread::kNoLimit);
        Change([&] { processed.push_back(frame); });
    }
    void OnFrameEncodeComplete(base::CSharedObj<MediaFrame>&, base::CSharedObj<MediaEncodedVideo>& encoded) override
    {
        Change([&] { video.push_back(encoded); });
    }
    void OnH264Avcc(base::CSharedObj<VideoEncoder::Avcc>&, int32_t) override
    {
        Change([&] { ++avcc; });
    }
    void OnEncodeComplete(base::CSharedObj<MediaEncodedAudio>& encoded) override
    {
        Change([&] { audio.push_back(encoded); });
    }
    void OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>& preview) override
    {
        Change([&] { previews.push_back(preview); });
    }

    // The thread that processed frames are forwarded to; when it is null, frames are only
    // recorded.
    MediaThread* next = nullptr;
    std::vector<base::CSharedObj<MediaFrame>> processed;
    std::vector<base::CSharedObj<MediaEncodedVideo>> video;
    std::vector<base::CSharedObj<MediaEncodedAudio>> audio;
    std::vector<base::CSharedObj<CFieldcastPreviewVideoFrame>> previews;
    int avcc = 0;
};

// Builds a raw picture filled with 0x80, whose stride is width times bytes per pixel. For example,
// 320x240 at 4 bytes gives 1280 bytes per row and 307200 bytes in all.
base::CSharedObj<MediaFrame> Picture(int64_t width, int64_t height, int bytesPerPixel, int64_t time)
{
    const int64_t stride = width * bytesPerPixel;
    std::vector<uint8_t> bytes(static_cast<size_t>(stride * height), 0x80);
    return base::CSharedObj<MediaFrame>(new GenericMediaVideoRawFrame(time, 0, bytes.size(), stride, bytes.data()));
}

struct SVideoCase {
    int32_t sourceType;
    int bytesPerPixel;
    int encoderType;
    bool h264;
};

class VideoStagesTest : public ::testing::TestWithParam<SVideoCase> {};

TEST_P(VideoStagesTest, CapturedPicturesComeOutEncoded)
{
    const SVideoCase c = GetParam();
    SPipelineContext context;
    context.width = 160;
    context.height = 90;
    context.frameDuration = 8000;
    context.videoBitRate = 1000;
    context.videoEncoderType = c.encoderType;
    // The capture is 320x240 at 4:3 while the pipeline emits 160x90, so processing must rescale.
    context.captureFormat = MediaVideoFormat(c.sourceType, 0, 4 << 16 | 3, 320, 240, 240000, 8000);
    CStageSink sink;
    CVideoProcessingThread processing(&sink);
    CVideoEncoderThread encoding(&sink, &sink);
    {
        // Declared before processingThread, so it is destroyed after it and is still there for
        // frames that processing forwards.
        MediaThread encoderThread(&encoding, &context, 0, 1);
        MediaThread processingThread(&processing, &context, 0, 1);
        // Processed frames reach the encoder thread through the sink.
        sink.next = &encoderThread;
        EXPECT_TRUE(encoding.HasEncoder());
        for (int i = 0; i < 3; ++i)
            processingThread.PushFrame(0, Picture(320, 240, c.bytesPerPixel, i * 8000), MediaThread::kNoLimit);
        // All three pictures must be processed, but one encoded picture is enough.
        ASSERT_TRUE(sink.WaitFor([&] { return sink.processed.size() == 3; }));
        ASSERT_TRUE(sink.WaitFor([&] { return !sink.video.empty(); }));
    }
    const auto guard = sink.Lock();
    const auto* raw = dynamic_cast<const MediaDataFrame*>(sink.processed[0].Get());
    const uint8_t* bytes = sink.video[0]->GetData();
    if (c.h264) {
        // The H.264 checks: the processed frame is not a MediaDataFrame, and bytes[0] == 0 with
        // bytes[2] + bytes[3] == 1 holds for both a 00 00 01 and a 00 00 00 01 start code. The
        // first picture also carries flag bit 0, and exactly one AVCC report arrives.
        EXPECT_EQ(raw, nullptr); // planar yuv12
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[2] + bytes[3], 1);
        EXPECT_NE(sink.video[0]->GetFlags() & 1, 0);
        EXPECT_EQ(sink.avcc, 1);
    } else {
        ASSERT_NE(raw, nullptr);
        // For MJPEG the processed frame is packed at two bytes per pixel at output size, 160 * 90
        // * 2 = 28800 bytes. The output opens with the JPEG start-of-image marker FF D8.
        EXPECT_EQ(raw->GetSize(), 160u * 90u * 2u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, VideoStagesTest,
                         ::testing::Values(SVideoCase{MPT_Rgb32, 4, 1, true}, SVideoCase{MPT_Uyvy, 2, 3, true},
                                           SVideoCase{MPT_Rgb32, 4, 2, false}, SVideoCase{MPT_Uyvy, 2, 2, false}));

TEST(VideoStages, ProcessingNeedsAnObserver) { EXPECT_THROW(CVideoProcessingThread(nullptr), std::runtime_error); }

TEST(VideoStages, UnknownEncoderTypeDropsPictures)
{
    SPipelineContext context;
    context.width = 160;
    context.height = 90;
    CStageSink sink;
    CVideoEncoderThread encoding(&sink, &sink);
    MediaThread thread(&encoding, &context, 0, 1);
    // With no encoder type set in the context, no encoder is built.
    EXPECT_FALSE(encoding.HasEncoder());
    const base::CSharedObj<MediaFrame> first = Picture(160, 90, 2, 0);
    const base::CSharedObj<MediaFrame> second = Picture(160, 90, 2, 1);
    thread.PushFrame(0, first, MediaThread::kNoLimit);
    thread.PushFrame(0, second, MediaThread::kNoLimit);
    // Both were taken off the queue and let go.
    ASSERT_TRUE(sink.WaitFor([&] { return first->RefCount() == 1 && second->RefCount() == 1; }));
    thread.Stop();
    // Dropped pictures produce no encoded output.
    EXPECT_TRUE(sink.video.empty());
}

TEST(AudioStage, EncodesAacWithTheRawFramesTimes)
{
    SPipelineContext context;
    // 48000 samples a second, two channels, 16-bit PCM.
    context.audioSampleRate = 48000;
    context.audioChannelCount = 2;
    context.audioSampleType = MST_Pcm16;
    CStageSink sink;
    CAudioEncoderThread encoding(&sink);
    {
        MediaThread thread(&encoding, &context, 0, 1);
        // 1024 samples per channel over two channels make 2048 values of 1000, passed as 4096
        // bytes.
        std::vector<int16_t> samples(1024 * 2, 1000);
        // Raw frames are stamped 5120 apart (k * 1024 * 5), so encoded frames that take their
        // times show multiples of 5120.
        for (int k = 0; k < 6; ++k)
            thread.PushFrame(0,
                             base::CSharedObj<MediaFrame>(
                                 new GenericMediaAudioRawFrame(k * 1024 * 5, 1024, samples.size() * 2, samples.data())),
                             MediaThread::kNoLimit);
        // Waits for three of the six packets rather than all of them.
        ASSERT_TRUE(sink.WaitFor([&] { return sink.audio.size() >= 3; }));
    }
    const auto guard = sink.Lock();
    for (const auto& frame : sink.audio) {
        EXPECT_EQ(frame->GetDuration(), 1024);
        EXPECT_EQ(frame->GetTimestamp() % (1024 * 5), 0);
    }
}

base::CSharedObj<MediaFrame> CapturedPicture(int64_t width, int64_t height)
{
    CFakePicture* picture = new CFakePicture(width * 2, height, 0x40);
    mmedia::SVideoChannelParams params;
    params.pixelCode = 0x20500011;
    params.width = width;
    params.height = height;
    params.aspect = 16 << 16 | 9;
    params.frameDuration = 8000;
    base::CSharedObj<MediaFrame> frame(
        new CFieldcastVideoFrame(0, 0, uint64_t(width * 2 * height), picture, "macvideo://cam", params, 1234));
    // Drops the reference that new gave this helper.
    picture->Release();
    return frame;
}

TEST(PreviewGenerator, ReducesCapturedPictures)
{
    CStageSink sink;
    CVideoPreviewGeneratorThread generator(&sink, 360);
    {
        MediaThread thread(&generator, nullptr, 0, 1);
        // 722 rows get shift 2 and 320x180; 720 rows get shift 1, 640 wide with a 1280-byte
        // stride.
        thread.PushFrame(0, CapturedPicture(1280, 722), MediaThread::kNoLimit);
        thread.PushFrame(0, CapturedPicture(1280, 720), MediaThread::kNoLimit);
        ASSERT_TRUE(sink.WaitFor([&] { return sink.previews.size() == 2; }));
    }
    const auto& quarter = *sink.previews[0];
    EXPECT_EQ(quarter.Width(), 320);
    EXPECT_EQ(quarter.Height(), 180);
    // The device id, the arrival time and the 0x40 fill all carry through to the preview.
    EXPECT_EQ(quarter.DeviceId(), "macvideo://cam");
    EXPECT_EQ(quarter.ArrivalTime(), 1234);
    EXPECT_EQ(quarter.Data()[0], 0x40);
    EXPECT_EQ(sink.previews[1]->Width(), 640);
    EXPECT_EQ(sink.previews[1]->Stride(), 1280);
}

TEST(PreviewGenerator, WithoutObserverPreviewsAreDropped)
{
    // No observer is given to the generator.
    CVideoPreviewGeneratorThread generator(nullptr, 360);
    MediaThread thread(&generator, nullptr, 0, 1);
    const base::CSharedObj<MediaFrame> picture = CapturedPicture(64, 48);
    thread.PushFrame(0, picture, MediaThread::kNoLimit);
    CWaiter waiter;
    // The generator still lets the picture go, leaving only the test's reference.
    EXPECT_TRUE(waiter.WaitFor([&] { return picture->RefCount() == 1; }));
}

} // namespace
