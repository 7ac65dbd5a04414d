#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../LogCapture.h"
#include "DeviceEnvironment.h"
#include "FakeDevices.h"
#include "media/MediaAudioRawFrame.h"
#include "vl_fieldcast/CCaptureDevice.h"
#include "vl_fieldcast/CFieldcastVideoFrame.h"
#include "vl_fieldcast/DeviceInfoBuilder.h"

using namespace vl_fieldcast;
using namespace fieldcast_test;

namespace {

// Session start handed to the wrapper; the pairing events pass it as the host time of device time
// 0.
constexpr int64_t kStart = 1000000000;
constexpr int64_t kUyvy = 0x20500011;

// Records what a capture device reports.
class CRecorder : public CCaptureDevice::IObserver {
public:
    void OnVideo(const base::CSharedObj<MediaFrame>& frame, const std::string&) override { video.push_back(frame); }
    void OnPreviewVideo(const base::CSharedObj<MediaFrame>& frame, const std::string&) override
    {
        previews.push_back(frame);
    }
    void OnAudio(const base::CSharedObj<MediaFrame>& frame, const std::string&) override { audio.push_back(frame); }
    bool OnInputMediaTypeDetected(const std::string&, int, int, const std::set<int>& detected) override
    {
        detections.push_back(detected);
        return true;
    }
    void OnMonitoringDeviceChanged(const std::string&, int, int, const std::set<int>& detected) override
    {
        monitorChanges.push_back(detected);
    }
    void OnPreviewRestartRequired(const std::string&, const std::set<int>& detected) override
    {
        previewRestarts.push_back(detected);
    }
    void OnRestartRequired(const std::string&, int64_t) override { ++restarts; }
    void OnAudioPreview(const std::string&, const int32_t* samples, uint32_t frames) override
    {
        // Two interleaved channels, so each preview holds frames * 2 samples.
        audioPreview.emplace_back(samples, samples + frames * 2);
    }

    std::vector<base::CSharedObj<MediaFrame>> video, previews, audio;
    std::vector<std::set<int>> detections, monitorChanges, previewRestarts;
    std::vector<std::vector<int32_t>> audioPreview;
    int restarts = 0;
};

// The width is twice the height and a picture lasts rate / 25. Audio gets rate / 48000 ticks per
// sample, or none when `audio` is 0; at 240000 that is 9600 ticks per picture and 5 per sample.
SFakeMediaType MediaType(uint64_t rate, int64_t height, uint32_t audio, const wchar_t* text = L"YUV 4:2:2 8-bit")
{
    SFakeMediaType type;
    type.name = L"mode";
    type.text = text;
    type.timescale.ticksPerSecond = rate;
    type.video = Video(kUyvy, height * 2, height, 16 << 16 | 9, int64_t(rate / 25));
    type.audio.sampleFormat = audio;
    type.audio.ticksPerSample = audio != 0 ? rate / 48000 : 0;
    return type;
}

// One fake device, its record and a wrapper over it.
struct SFixture {
    // One input "In" with one source holding `types`. The wrapper is built last, since its
    // constructor opens the device through the manager; `capture` and `monitoring` pick its
    // starting mode.
    SFixture(int kind, std::vector<SFakeMediaType> types, bool capture = true, bool monitoring = false)
        : device(std::vector<SFakeInput>{SFakeInput{L"In", {SFakeSource{L"", std::move(types)}}}})
    {
        manager.Add("fake://dev", &device);
        params.device = std::make_shared<SDeviceInfo>();
        DescribeDevice(kind, device, "fake://dev", L"Dev", *params.device);
        params.start_time = kStart;
        wrapper = std::make_unique<CCaptureDevice>(&manager, &recorder, params, capture, monitoring);
    }
    // The observer the wrapper registered on the fake device; it exists only once the wrapper is
    // built.
    mmedia::ICaptureDevice::IObserver& Device() { return *device.Observer(); }
    void Picture(int64_t deviceTime)
    {
        // Delivers one 16-by-4 picture, 16 bytes per line, at device time `deviceTime`.
        CFakePicture* picture = new CFakePicture(16, 4, 0x10);
        CFakePictureInput input(picture);
        Device().OnVideo(deviceTime, input);
        picture->Release();
    }

    // Members are destroyed in reverse order, so the wrapper goes before the manager and the
    // device it uses.
    CFakeCaptureDevice device;
    CFakeDeviceManager manager;
    SCaptureDeviceParams params;
    CRecorder recorder;
    std::unique_ptr<CCaptureDevice> wrapper;
};

TEST(CaptureDevice, OpensSelectsAndStarts)
{
    SFixture f(DeviceKindCamera, {MediaType(240000, 4, 0), MediaType(240000, 8, 0)});
    EXPECT_EQ(f.device.starts, 1);
    // The wrapper selects the format the device record names as default.
    EXPECT_EQ(f.device.GetCurrentInputMediaType(), f.params.device->default_format_index);
    f.wrapper.reset();
    EXPECT_EQ(f.device.stops, 1);
    // Once the wrapper is gone, the device's reference count is back to the test's own.
    EXPECT_EQ(f.device.Refs(), 1);
}

TEST(CaptureDevice, OpenFailurePassesToTheCaller)
{
    CFakeCaptureDevice device({});
    CFakeDeviceManager manager;
    SCaptureDeviceParams params;
    params.device = std::make_shared<SDeviceInfo>();
    params.device->id = "fake://missing";
    CRecorder recorder;
    EXPECT_THROW(CCaptureDevice(&manager, &recorder, params, true, false), mmedia::CDeviceNotExist);
}

// Half a second of device time is 120000 session ticks whatever the device's rate.
TEST(CaptureDevice, CommonClockForEveryRate)
{
    // rate / 2 device ticks is half a second at every rate: 120000 ticks at the session's 240000
    // per second.
    for (uint64_t rate : {240000ull, 30000ull, 1200000ull}) {
        SFixture f(DeviceKindCamera, {MediaType(rate, 4, 0)});
        f.Device().OnEvent(0, kStart);
        f.Picture(int64_t(rate / 2));
        ASSERT_EQ(f.recorder.video.size(), 1u) << rate;
        EXPECT_EQ(f.recorder.video[0]->GetTimestamp(), 120000) << rate;
    }
}

TEST(CaptureDevice, PicturesBeforeThePairingAndAfterARestartAreDropped)
{
    SFixture f(DeviceKindCamera, {MediaType(240000, 4, 0)});
    // Before the pairing, a picture has no session time and is dropped.
    f.Picture(100);
    EXPECT_TRUE(f.recorder.video.empty());
    f.Device().OnEvent(0, kStart);
    // 240000 device ticks is one second after the pairing at this rate.
    f.Picture(240000);
    ASSERT_EQ(f.recorder.video.size(), 1u);
    const auto* picture = dynamic_cast<const CFieldcastVideoFrame*>(f.recorder.video[0].Get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->DeviceId(), "fake://dev");
    EXPECT_EQ(picture->GetSize(), 16u * 4u);
    EXPECT_EQ(picture->GetStride(), 16);
    EXPECT_GT(picture->ArrivalTime(), 0);
    // A restart starts the device again and drops the pairing, so the next picture is dropped
    // until a new pairing arrives.
    f.wrapper->RestartCapture();
    f.Picture(480000);
    EXPECT_EQ(f.recorder.video.size(), 1u);
    EXPECT_EQ(f.device.starts, 2);
}

TEST(CaptureDevice, PictureSizeFollowsThePicturesOwnFormat)
{
    SFixture f(DeviceKindDeckLink, {MediaType(240000, 4, 0), MediaType(240000, 8, 0)});
    // Detection moves the record's format to 8 lines; the running device still delivers 4.
    f.params.device->inputs[0].audio_inputs[-1].detected_formats = {1};
    f.Device().OnEvent(0, kStart);
    f.Picture(240000);
    ASSERT_EQ(f.recorder.video.size(), 1u);
    EXPECT_EQ(dynamic_cast<const MediaDataFrame*>(f.recorder.video[0].Get())->GetSize(), 16u * 4u);
}

TEST(CaptureDevice, CardPicturesGoToThePreviewWhileMonitoring)
{
    // Monitoring without capture: pictures go to the preview at timestamp 0, with no pairing
    // needed.
    SFixture f(DeviceKindDeckLink, {MediaType(240000, 4, 0)}, false, true);
    f.Picture(100);
    ASSERT_EQ(f.recorder.previews.size(), 1u);
    EXPECT_EQ(f.recorder.previews[0]->GetTimestamp(), 0);
    EXPECT_TRUE(f.recorder.video.empty());
    f.wrapper->SetCapture(true);
    f.Device().OnEvent(0, kStart);
    f.Picture(240000);
    // With capture on and paired, one picture reaches both the video and the preview lists.
    EXPECT_EQ(f.recorder.video.size(), 1u);
    EXPECT_EQ(f.recorder.previews.size(), 2u);
}

TEST(CaptureDevice, PackedAudioFramesFollowTheSessionClock)
{
    // Stereo 32-bit float at 240000 ticks per second, which gives 5 ticks per sample.
    SFixture f(DeviceKindAudioInput, {MediaType(240000, 0, mmedia::AUDIO_SAMPLE_FORMAT_FLOAT32 | 2)});
    f.Device().OnEvent(0, kStart);
    std::vector<float> samples(1024 * 2, 0.25f);
    CFakeDataInput input(samples.data());
    for (int i = 0; i < 5; ++i)
        f.Device().OnAudio(int64_t(i) * 1024 * 5, input, 1024);
    // At least three frames must come out, though not every block needs to have been emitted yet.
    ASSERT_GE(f.recorder.audio.size(), 3u);
    for (size_t k = 0; k < f.recorder.audio.size(); ++k) {
        const auto& frame = f.recorder.audio[k];
        EXPECT_EQ(frame->GetTimestamp(), int64_t(k) * 1024 * 5);
        EXPECT_EQ(frame->GetDuration(), 1024);
        const auto* raw = dynamic_cast<const MediaAudioRawFrame*>(frame.Get());
        ASSERT_NE(raw, nullptr);
        // 1024 samples * 2 channels * 4 bytes = 8192 bytes per frame.
        EXPECT_EQ(raw->GetSize(), 2u * 4096u);
        EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(raw->GetData())[10], 0.25f);
    }
}

TEST(CaptureDevice, AudioBeforeThePairingIsDropped)
{
    SFixture f(DeviceKindAudioInput, {MediaType(240000, 0, mmedia::AUDIO_SAMPLE_FORMAT_FLOAT32 | 2)});
    std::vector<float> samples(4096 * 2, 0.25f);
    CFakeDataInput input(samples.data());
    // Audio with no pairing yet is dropped.
    f.Device().OnAudio(0, input, 4096);
    EXPECT_TRUE(f.recorder.audio.empty());
}

// The packer is built when capture starts; sound it cannot take (24-bit samples) is dropped
// without a record per callback, and the device says it packs no sound.
TEST(CaptureDevice, PackerIsBuiltOnceWhenCaptureStarts)
{
    SFixture packable(DeviceKindAudioInput, {MediaType(240000, 0, mmedia::AUDIO_SAMPLE_FORMAT_FLOAT32 | 2)});
    EXPECT_TRUE(packable.wrapper->PacksAudio());
    SFixture monitoring(DeviceKindAudioInput, {MediaType(240000, 0, mmedia::AUDIO_SAMPLE_FORMAT_FLOAT32 | 2)}, false,
                        true);
    // Monitoring alone builds no packer, and a display without audio has nothing to pack.
    EXPECT_FALSE(monitoring.wrapper->PacksAudio());
    SFixture silent(DeviceKindDisplay, {MediaType(240000, 4, 0)});
    EXPECT_FALSE(silent.wrapper->PacksAudio());

    CLogCapture log;
    SFixture f(DeviceKindAudioInput, {MediaType(240000, 0, mmedia::AUDIO_SAMPLE_FORMAT_INT24 | 2)});
    EXPECT_FALSE(f.wrapper->PacksAudio());
    const size_t records = log.Records().size();
    // The unpackable format is logged once, when capture starts.
    EXPECT_EQ(log.Matching(L"audio cannot be packed").size(), 1u);
    f.Device().OnEvent(0, kStart);
    std::vector<uint8_t> samples(1024 * 2 * 3, 0);
    CFakeDataInput input(samples.data());
    for (int i = 0; i < 5; ++i)
        f.Device().OnAudio(int64_t(i) * 1024 * 5, input, 1024);
    EXPECT_TRUE(f.recorder.audio.empty());
    // Dropping the 24-bit blocks adds no log record.
    EXPECT_EQ(log.Records().size(), records);
    f.wrapper->RestartCapture();
    // A restart builds the packer again, so the record appears a second time.
    EXPECT_EQ(log.Matching(L"audio cannot be packed").size(), 2u);
}

struct SCardAudioCase {
    uint32_t format;
    int bytes;
};

class CardAudioTest : public ::testing::TestWithParam<SCardAudioCase> {};

// 16-bit and 32-bit card sound reach the gains as 32-bit samples; a gain change ramps once.
TEST_P(CardAudioTest, GainRampThenConstant)
{
    const SCardAudioCase c = GetParam();
    SFixture f(DeviceKindDeckLink, {MediaType(240000, 4, c.format | 2)}, false, true);
    const uint32_t n = 64;
    std::vector<uint8_t> bytes(size_t(n) * 2 * c.bytes, 0);
    for (size_t i = 0; i < size_t(n) * 2; ++i)
        bytes[i * c.bytes + c.bytes - 1] = 0x10; // 0x10000000 once widened
    CFakeDataInput input(bytes.data());
    SDeviceInfo settings = *f.params.device;
    settings.audio_gain[0] = 0.5;
    // Halves channel 0 only; channel 1 keeps gain 1.
    f.wrapper->UpdateAudioSettings(settings);
    f.Device().OnAudio(0, input, n);
    f.Device().OnAudio(0, input, n);
    ASSERT_EQ(f.recorder.audioPreview.size(), 2u);
    const auto& ramp = f.recorder.audioPreview[0];
    const auto& flat = f.recorder.audioPreview[1];
    // Even samples are channel 0. The first block ramps from the old gain and stays above half at
    // its end.
    EXPECT_EQ(ramp[0], 0x10000000);
    EXPECT_EQ(ramp[1], 0x10000000);
    EXPECT_LT(ramp[2 * (n - 1)], ramp[2 * (n / 2)]);
    EXPECT_GT(ramp[2 * (n - 1)], 0x08000000);
    // The second block sits at the new gain throughout, while channel 1 is unchanged.
    EXPECT_EQ(flat[0], 0x08000000);
    EXPECT_EQ(flat[2 * (n - 1)], 0x08000000);
    EXPECT_EQ(flat[1], 0x10000000);
}

INSTANTIATE_TEST_SUITE_P(Widths, CardAudioTest,
                         ::testing::Values(SCardAudioCase{mmedia::AUDIO_SAMPLE_FORMAT_INT16, 2},
                                           SCardAudioCase{mmedia::AUDIO_SAMPLE_FORMAT_INT32, 4}));

TEST(CaptureDevice, StopsAskForARestartOnlyWhileStarted)
{
    SFixture f(DeviceKindCamera, {MediaType(240000, 4, 0)});
    mmedia::ICaptureDevice::IObserver& device = f.Device();
    // Stop and failure events while started each ask for a restart; after StopCapture they ask for
    // nothing.
    device.OnStopped();
    EXPECT_EQ(f.recorder.restarts, 1);
    device.OnFailed();
    EXPECT_EQ(f.recorder.restarts, 2);
    f.wrapper->StopCapture();
    device.OnStopped();
    EXPECT_EQ(f.recorder.restarts, 2);
}

TEST(CaptureDevice, DetectionOnAStreamingCard)
{
    SFixture f(DeviceKindDeckLink, {MediaType(240000, 4, 0), MediaType(240000, 8, 0)}, true, false);
    // Format 9 is outside the two types and is dropped. The set {0, 1} is kept without a report,
    // and narrowing it to {1} is reported.
    f.Device().OnInputMediaTypeDetected({0, 1, 9});
    EXPECT_TRUE(f.recorder.detections.empty());
    EXPECT_EQ(f.wrapper->GetDetectedFormats(), (std::set<int>{0, 1}));
    f.Device().OnInputMediaTypeDetected({1});
    ASSERT_EQ(f.recorder.detections.size(), 1u);
    EXPECT_EQ(f.recorder.detections[0], std::set<int>{1});
    // Nothing goes to monitorChanges while monitoring is off.
    EXPECT_TRUE(f.recorder.monitorChanges.empty());
}

TEST(CaptureDevice, DetectionWhileOnlyMonitoringAsksForAPreviewRestart)
{
    SFixture f(DeviceKindDeckLink, {MediaType(240000, 4, 0), MediaType(240000, 8, 0)}, false, true);
    // While only monitoring, each detection is reported as a monitor change; only the empty set
    // also asks for a preview restart.
    f.Device().OnInputMediaTypeDetected({0});
    EXPECT_EQ(f.recorder.monitorChanges.size(), 1u);
    EXPECT_TRUE(f.recorder.previewRestarts.empty());
    f.Device().OnInputMediaTypeDetected({});
    EXPECT_EQ(f.recorder.monitorChanges.size(), 2u);
    ASSERT_EQ(f.recorder.previewRestarts.size(), 1u);
    EXPECT_TRUE(f.recorder.previewRestarts[0].empty());
    // A restart with a format index writes it into the record and selects it on the device.
    f.wrapper->RestartCapture(1);
    EXPECT_EQ(f.params.device->default_format_index, 1);
    EXPECT_EQ(f.device.GetCurrentInputMediaType(), 1);
}

TEST(CaptureDevice, DetachedWrapperReportsNothing)
{
    SFixture f(DeviceKindCamera, {MediaType(240000, 4, 0)});
    // Once detached, the wrapper passes on no media and no restart requests.
    f.wrapper->Detach();
    f.Device().OnEvent(0, kStart);
    f.Picture(240000);
    f.Device().OnStopped();
    EXPECT_TRUE(f.recorder.video.empty());
    EXPECT_EQ(f.recorder.restarts, 0);
}

} // namespace
