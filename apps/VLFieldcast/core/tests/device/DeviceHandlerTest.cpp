/*
 * Drives CDeviceHandler through fake capture devices and checks what it reports to its observer.
 * The fixture installs a manager factory that gives the handler a CFakeDeviceManager and plays
 * three plug reports while the handler is being built. It then keeps its own shared records of
 * those devices and passes them to start calls. CHandlerRecorder receives every callback and,
 * through CWaiter, lets tests wait for reports made on the handler's threads. The tests cover
 * capture and monitoring sharing one device, polling devices that fail to open, restarts after a
 * stop or a detected input type, and one run over the simulated hardware.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DeviceEnvironment.h"
#include "FakeDevices.h"
#include "posix/Clock.h"
#include "vl_fieldcast/CDeviceHandler.h"
#include "vl_fieldcast/CDeviceHandlerTesting.h"
#include "vl_fieldcast/DeviceInfoBuilder.h"

using namespace vl_fieldcast;
using namespace fieldcast_test;

namespace {

constexpr int64_t kUyvy = 0x20500011;

// Each callback writes through Change, so a test blocked in WaitFor wakes as soon as the handler
// reports.
class CHandlerRecorder : public CDeviceHandler::IObserver, public CWaiter {
public:
    void OnDevicePlugged(SDeviceInfo info) override
    {
        Change([&] { plugged.push_back(info); });
    }
    void OnDeviceUnplugged(SDeviceInfo info) override
    {
        Change([&] { unplugged.push_back(info); });
    }
    void OnVideo(const base::CSharedObj<MediaFrame>&, const std::string&) override
    {
        Change([&] { ++video; });
    }
    void OnPreviewVideo(const base::CSharedObj<MediaFrame>&, const std::string&) override {}
    void OnAudio(const base::CSharedObj<MediaFrame>&, const std::string&) override
    {
        Change([&] { ++audio; });
    }
    void OnMonitoringDeviceChanged(const std::string&, int, int, const std::set<int>&) override
    {
        // The change is counted before the throw, so monitorChanges includes refused changes.
        Change([&] { ++monitorChanges; });
        if (refuseMonitorChange)
            throw std::runtime_error("monitoring change refused");
    }
    bool OnInputMediaTypeDetected(const std::string&, int, int, const std::set<int>&) override
    {
        Change([&] { ++detections; });
        // A false return leaves the card running on its old type, as the detection test shows;
        // detections counts every call either way.
        return acceptDetection;
    }
    void OnDeviceCaptureSessionError(const std::string& id) override
    {
        Change([&] { errors.push_back(id); });
    }
    void OnAudioPreview(const std::string&, const int32_t*, uint32_t) override {}
    void OnDeviceIsAvailable(const std::string& id, CDeviceHandler::EDevicePollMode mode) override
    {
        Change([&] { available.emplace_back(id, mode); });
    }
    void OnDeviceStopped(const std::string& id, int64_t time) override
    {
        Change([&] { stopped.emplace_back(id, time); });
    }
    void OnAudioCaptureLost(const std::string& id) override
    {
        Change([&] { lost.push_back(id); });
    }

    std::vector<SDeviceInfo> plugged, unplugged;
    std::vector<std::string> errors;
    std::vector<std::string> lost; // devices whose sound a restart did not bring back
    std::vector<std::pair<std::string, CDeviceHandler::EDevicePollMode>> available;
    std::vector<std::pair<std::string, int64_t>> stopped;
    int video = 0;
    int audio = 0;
    int monitorChanges = 0;
    int detections = 0;
    bool acceptDetection = true;
    bool refuseMonitorChange = false;
};

// Each input gets one unnamed source with two types that differ only in height, 4 lines against 8,
// so type indices 0 and 1 can be told apart.
std::vector<SFakeInput> Inputs(int count)
{
    std::vector<SFakeInput> inputs;
    for (int i = 0; i < count; ++i) {
        SFakeMediaType type;
        type.name = L"mode";
        type.text = L"YUV 4:2:2 8-bit";
        // 16 << 16 | 9 packs the 16:9 aspect into 1048585.
        type.video = Video(kUyvy, 16, 4, 16 << 16 | 9, 9600);
        SFakeMediaType other = type;
        other.video.height = 8;
        inputs.push_back(SFakeInput{L"In", {SFakeSource{L"", {type, other}}}});
    }
    return inputs;
}

// A handler over fake devices: "fake://card" (a capture card with two inputs), "fake://cam" (a
// camera) and "fake://screen" (a display), each reported when the handler is built.
class DeviceHandlerTest : public ::testing::Test {
protected:
    DeviceHandlerTest()
    {
        for (auto& device : devices)
            device = std::make_unique<CFakeCaptureDevice>(Inputs(2));
        manager.Add("fake://card", devices[0].get());
        manager.Add("fake://cam", devices[1].get());
        manager.Add("fake://screen", devices[2].get());
        // factory lives only for this constructor, so the handler must be built while it is in
        // scope. The handler gets the fake manager from it, and the three plug reports reach
        // recorder before make_unique returns, which lets records be filled right after.
        device_handler_testing::CScopedManagerFactory factory([this](mmedia::IDeviceManager::IObserver* observer) {
            for (const char* uri : {"fake://card", "fake://cam", "fake://screen"})
                observer->OnDevicePlugged(&manager, uri, 1, L"Fake");
            return &manager;
        });
        handler = std::make_unique<CDeviceHandler>(&recorder);
        for (const SDeviceInfo& info : recorder.plugged)
            records[info.id] = std::make_shared<SDeviceInfo>(info);
        // Only the test's records change here; the handler sees these kinds through the params
        // built from them.
        records["fake://cam"]->kind = DeviceKindCamera;
        records["fake://screen"]->kind = DeviceKindDisplay;
    }
    ~DeviceHandlerTest() override
    {
        // handler may already be null, because the detection test resets it.
        if (handler)
            handler->DetachObserver();
        handler.reset();
    }

    SCaptureDeviceParams Params(const std::string& uri)
    {
        SCaptureDeviceParams params;
        // at throws for a uri with no record. The record is shared rather than copied, so anything
        // the handler writes into it shows up in records.
        params.device = records.at(uri);
        return params;
    }
    void StartCapture(const std::string& uri)
    {
        SCaptureDeviceParams params = Params(uri);
        handler->StartCaptureDevice(params);
    }
    void StartMonitoring(const std::string& uri)
    {
        SCaptureDeviceParams params;
        handler->StartMonitoringSession({{uri, records.at(uri)}}, params);
    }
    // False when the device is not running at all; otherwise both flags must match exactly.
    bool Running(const std::string& uri, bool capture, bool monitoring)
    {
        bool c = false, m = false;
        return handler->IsRunning(uri, c, m) && c == capture && m == monitoring;
    }
    // A microphone "fake://mic" of one media type with the sound given, and its record.
    std::unique_ptr<CFakeCaptureDevice> AddMic(uint32_t sampleFormat)
    {
        SFakeMediaType sound;
        sound.name = L"sound";
        sound.audio.sampleFormat = sampleFormat;
        sound.audio.ticksPerSample = 5;
        // The record starts as a copy of the screen's and is then pointed at the single unnamed
        // source, key -1, and its only type, index 0.
        auto mic = std::make_unique<CFakeCaptureDevice>(
            std::vector<SFakeInput>{SFakeInput{L"In", {SFakeSource{L"", {sound}}}}});
        manager.Add("fake://mic", mic.get());
        records["fake://mic"] = std::make_shared<SDeviceInfo>(*records["fake://screen"]);
        records["fake://mic"]->id = "fake://mic";
        records["fake://mic"]->default_input_index = 0;
        records["fake://mic"]->default_audio_input_index = -1;
        records["fake://mic"]->default_format_index = 0;
        records["fake://mic"]->kind = DeviceKindAudioInput;
        return mic;
    }
    CFakeCaptureDevice& Card() { return *devices[0]; }
    CFakeCaptureDevice& Camera() { return *devices[1]; }

    std::unique_ptr<CFakeCaptureDevice> devices[3];
    CFakeDeviceManager manager;
    CHandlerRecorder recorder;
    std::map<std::string, std::shared_ptr<SDeviceInfo>> records;
    std::unique_ptr<CDeviceHandler> handler;
};

TEST_F(DeviceHandlerTest, ReportsBecomeRecords)
{
    ASSERT_EQ(recorder.plugged.size(), 3u);
    EXPECT_EQ(recorder.plugged[0].id, "fake://card");
    EXPECT_EQ(recorder.plugged[0].kind, DeviceKindDeckLink);
    EXPECT_TRUE(recorder.plugged[0].is_available);
    handler->OnDeviceUnplugged("fake://cam");
    ASSERT_EQ(recorder.unplugged.size(), 1u);
    EXPECT_EQ(recorder.unplugged[0].id, "fake://cam");
    EXPECT_TRUE(recorder.unplugged[0].inputs.empty());
}

TEST_F(DeviceHandlerTest, CaptureAndMonitoringShareOneDevice)
{
    StartMonitoring("fake://card");
    EXPECT_TRUE(Running("fake://card", false, true));
    // Capture joining a device that is already monitored re-creates it, so starts goes from 1 to
    // 2; a second capture start then changes nothing.
    StartCapture("fake://card");
    EXPECT_TRUE(Running("fake://card", true, true));
    EXPECT_EQ(Card().starts, 2); // re-created once
    StartCapture("fake://card");
    EXPECT_EQ(Card().starts, 2);
    // Stopping either session leaves the other running on the same device; IsRunning turns false
    // only when both have stopped.
    handler->StopCaptureSession();
    EXPECT_TRUE(Running("fake://card", false, true));
    StartCapture("fake://card");
    handler->StopMonitoringSession();
    EXPECT_TRUE(Running("fake://card", true, false));
    handler->StopCaptureSession();
    bool c, m;
    EXPECT_FALSE(handler->IsRunning("fake://card", c, m));
}

TEST_F(DeviceHandlerTest, MonitoringAttachesOnlyWithTheSameInput)
{
    StartCapture("fake://card");
    auto other = std::make_shared<SDeviceInfo>(*records["fake://card"]);
    // Monitoring on input 1 while capture uses input 0 does not attach and reports no change.
    // Because of that, the later attach on the matching input brings monitorChanges to 1 and never
    // restarts the card.
    other->default_input_index = 1;
    SCaptureDeviceParams params;
    handler->StartMonitoringSession({{"fake://card", other}}, params);
    EXPECT_TRUE(Running("fake://card", true, false));
    StartMonitoring("fake://card");
    EXPECT_TRUE(Running("fake://card", true, true));
    EXPECT_EQ(recorder.monitorChanges, 1);
    EXPECT_EQ(Card().starts, 1);
}

// A failure while a running device is attached is reported, and polled, for that device.
TEST_F(DeviceHandlerTest, AttachFailureNamesTheAttachedDevice)
{
    // With cam treated as a card, cam starts fresh for monitoring while card, already capturing,
    // is attached. The recorder throws on that attach, so the error and the monitoring poll entry
    // name card alone, and cam keeps running.
    records["fake://cam"]->kind = DeviceKindDeckLink;
    StartCapture("fake://card");
    recorder.refuseMonitorChange = true;
    SCaptureDeviceParams params;
    handler->StartMonitoringSession({{"fake://cam", records["fake://cam"]}, {"fake://card", records["fake://card"]}},
                                    params);
    EXPECT_TRUE(Running("fake://cam", false, true));
    EXPECT_EQ(recorder.errors, std::vector<std::string>{"fake://card"});
    CDeviceHandler::EDevicePollMode mode;
    EXPECT_FALSE(handler->PollMode("fake://cam", mode));
    ASSERT_TRUE(handler->PollMode("fake://card", mode));
    EXPECT_EQ(mode, CDeviceHandler::PollMonitoring);
    handler->StopMonitoringSession();
    handler->StopCaptureSession();
}

// A session's start of its two devices says what runs: the audio device counts only when its
// sound can be packed, and nothing is started after a video device that does not run.
TEST_F(DeviceHandlerTest, SessionDevicesSayWhatRuns)
{
    const std::unique_ptr<CFakeCaptureDevice> owned = AddMic(mmedia::AUDIO_SAMPLE_FORMAT_INT24 | 2);
    CFakeCaptureDevice& mic = *owned;

    SCaptureDeviceParams video = Params("fake://screen");
    SCaptureDeviceParams audio = Params("fake://mic");
    // The screen supplies video and the microphone audio. mic.starts becomes 1 in the first
    // session even though its 24-bit sound leaves audio false, and it stays 1 when the screen
    // fails in the second session.
    CDeviceHandler::SSessionDevices started = handler->StartCaptureDevice(video, audio);
    EXPECT_TRUE(started.video);
    EXPECT_FALSE(started.audio); // 24-bit sound cannot be packed
    handler->StopCaptureSession();

    devices[2]->failStart = true;
    started = handler->StartCaptureDevice(video, audio);
    EXPECT_FALSE(started.video);
    EXPECT_FALSE(started.audio);
    EXPECT_EQ(mic.starts, 1); // not tried after the video device failed
    EXPECT_EQ(recorder.errors, std::vector<std::string>{"fake://screen"});
    handler->StopCaptureSession();
    EXPECT_EQ(mic.Refs(), 1);
}

// A sound device that stops by itself is restarted; when the restart does not bring its sound
// back the observer hears of it once, and a restart that does, or a device without sound, raises
// nothing.
TEST_F(DeviceHandlerTest, ARestartThatBringsNoSoundBackIsReported)
{
    // Each case spoils the microphone while it runs, then both devices report a stop; lost is how
    // many reports are expected.
    struct SCase {
        const char* what;
        void (*spoil)(CFakeCaptureDevice& mic);
        size_t lost;
    };
    const SCase cases[] = {
        {"the restart succeeds", [](CFakeCaptureDevice&) {}, 0},
        {"the device does not start again", [](CFakeCaptureDevice& mic) { mic.failStart = true; }, 1},
        {"its sound cannot be packed any more",
         [](CFakeCaptureDevice& mic) {
             mic.SetAudioFormat({mmedia::AUDIO_SAMPLE_FORMAT_INT24 | 2, 5}); // 24-bit
         },
         1},
    };
    for (const SCase& c : cases) {
        // A fresh microphone is registered for each case and freed at the end of the iteration,
        // after its session has stopped.
        const std::unique_ptr<CFakeCaptureDevice> owned = AddMic(mmedia::AUDIO_SAMPLE_FORMAT_FLOAT32 | 2);
        CFakeCaptureDevice& mic = *owned;
        SCaptureDeviceParams video = Params("fake://screen");
        SCaptureDeviceParams audio = Params("fake://mic");
        audio.output_channels = 2;
        ASSERT_TRUE(handler->StartCaptureDevice(video, audio).audio) << c.what;
        c.spoil(mic);
        mic.Observer()->OnStopped();
        devices[2]->Observer()->OnStopped(); // the screen has no sound
        // Restarts run in order: once the screen's has run, the microphone's has.
        ASSERT_TRUE(recorder.WaitFor([&] { return devices[2]->starts >= 2; })) << c.what;
        handler->StopCaptureSession();
        EXPECT_EQ(recorder.lost, std::vector<std::string>(c.lost, "fake://mic")) << c.what;
        recorder.lost.clear();
        // The screen starts once with the session and once on its restart, so resetting to 0 lets
        // the next case wait for 2 again.
        devices[2]->starts = 0;
    }
}

TEST_F(DeviceHandlerTest, FailedCameraIsPolledOnceUntilItOpens)
{
    Camera().failStart = true;
    StartCapture("fake://cam");
    StartCapture("fake://cam");
    EXPECT_EQ(recorder.errors.size(), 1u); // the second start found the poll entry
    CDeviceHandler::EDevicePollMode mode;
    ASSERT_TRUE(handler->PollMode("fake://cam", mode));
    EXPECT_EQ(mode, CDeviceHandler::PollCapture);
    Camera().failStart = false;
    // The poll runs on the handler's thread. Once the camera opens, the handler reports it
    // available with the mode it was polled for and drops the entry, so there is only one report.
    ASSERT_TRUE(recorder.WaitFor([&] { return !recorder.available.empty(); }));
    EXPECT_EQ(recorder.available[0].first, "fake://cam");
    EXPECT_EQ(recorder.available[0].second, CDeviceHandler::PollCapture);
    EXPECT_FALSE(handler->PollMode("fake://cam", mode));
    EXPECT_EQ(recorder.available.size(), 1u);
}

TEST_F(DeviceHandlerTest, StoppingPollingByMode)
{
    Card().failStart = true;
    StartCapture("fake://card");
    // Both failed starts share one entry whose mode combines capture and monitoring. Stopping one
    // mode leaves the other, and stopping both removes the entry.
    StartMonitoring("fake://card");
    CDeviceHandler::EDevicePollMode mode;
    ASSERT_TRUE(handler->PollMode("fake://card", mode));
    EXPECT_EQ(mode, CDeviceHandler::PollCaptureAndMonitoring);
    handler->StopPollingDevices(CDeviceHandler::PollCapture);
    ASSERT_TRUE(handler->PollMode("fake://card", mode));
    EXPECT_EQ(mode, CDeviceHandler::PollMonitoring);
    handler->StopPollingDevices(CDeviceHandler::PollMonitoring);
    EXPECT_FALSE(handler->PollMode("fake://card", mode));
    Card().failStart = false;
    // The pending poll task ends without opening the device.
    const int starts = Card().starts;
    // starts is not written through recorder's Change, so a separate waiter relies on its 5 ms
    // re-check; WaitFor returning false after 1500 ms is the expected result.
    CWaiter waiter;
    EXPECT_FALSE(waiter.WaitFor([&] { return Card().starts != starts; }, 1500));
    EXPECT_TRUE(recorder.available.empty());
}

TEST_F(DeviceHandlerTest, FailedDisplayIsNotPolled)
{
    // Unlike the camera and the card, a display that fails to open gets an error but no poll
    // entry.
    devices[2]->failStart = true;
    StartCapture("fake://screen");
    EXPECT_EQ(recorder.errors, std::vector<std::string>{"fake://screen"});
    CDeviceHandler::EDevicePollMode mode;
    EXPECT_FALSE(handler->PollMode("fake://screen", mode));
}

TEST_F(DeviceHandlerTest, DeviceThatStopsByItselfIsRestartedAfterTheReport)
{
    StartCapture("fake://cam");
    // The handler reports the stop with a time above 0 before it restarts the camera, so starts
    // reaching 2 means the report has arrived.
    Camera().Observer()->OnStopped();
    ASSERT_TRUE(recorder.WaitFor([&] { return Camera().starts == 2; }));
    // Holding the lock keeps callbacks still running on the handler's thread from writing stopped
    // while it is read.
    const auto guard = recorder.Lock();
    ASSERT_EQ(recorder.stopped.size(), 1u);
    EXPECT_EQ(recorder.stopped[0].first, "fake://cam");
    EXPECT_GT(recorder.stopped[0].second, 0);
}

TEST_F(DeviceHandlerTest, DetectionRestartsOnTheLargestDetectedTypeUnlessRefused)
{
    StartCapture("fake://card");
    // Detecting type 1 restarts the card on that type and writes the new index into the shared
    // record.
    Card().Observer()->OnInputMediaTypeDetected({1});
    ASSERT_TRUE(recorder.WaitFor([&] { return Card().starts == 2; }));
    EXPECT_EQ(Card().GetCurrentInputMediaType(), 1);
    EXPECT_EQ(records["fake://card"]->default_format_index, 1);
    recorder.acceptDetection = false;
    // A refused detection is still counted but starts no restart; since destroying the handler
    // drains its queue, starts staying at 2 afterwards shows that nothing was pending.
    Card().Observer()->OnInputMediaTypeDetected({0});
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.detections == 2; }));
    handler.reset(); // runs what is queued
    EXPECT_EQ(Card().starts, 2);
}

TEST_F(DeviceHandlerTest, SettingsReachTheRunningDevice)
{
    StartCapture("fake://card");
    // The update is a separate copy, yet the fixture's record changes, so the handler copies
    // settings into the record the running device holds.
    auto update = std::make_shared<SDeviceInfo>(*records["fake://card"]);
    update->audio_gain[3] = 0.25;
    update->left_audio_channel = 2;
    handler->UpdateDeviceSettings(update);
    EXPECT_EQ(records["fake://card"]->audio_gain[3], 0.25);
    EXPECT_EQ(records["fake://card"]->left_audio_channel, 2);
}

// Over the simulated devices of every kind, through the scheme-routing manager.
TEST(DeviceHandlerSimulated, KindsOfEveryManagerAndCardCapture)
{
    // Declared first, the environment outlives the recorder and the handler, so the simulator is
    // reset only after both are gone.
    CDeviceEnvironment environment;
    CHandlerRecorder recorder;
    CDeviceHandler handler(&recorder);
    std::map<std::string, SDeviceInfo> byScheme;
    // Ids are grouped by the text before "://". emplace keeps the first per scheme, so each count
    // of 1 proves only that the scheme was reported.
    for (const SDeviceInfo& info : recorder.plugged)
        byScheme.emplace(info.id.substr(0, info.id.find("://")), info);
    ASSERT_EQ(byScheme.count("display"), 1u);
    ASSERT_EQ(byScheme.count("macvideo"), 1u);
    ASSERT_EQ(byScheme.count("was"), 1u);
    ASSERT_EQ(byScheme.count("decklink"), 1u);
    EXPECT_EQ(byScheme["display"].kind, DeviceKindDisplay);
    EXPECT_EQ(byScheme["macvideo"].kind, DeviceKindCamera);
    EXPECT_EQ(byScheme["was"].kind, DeviceKindAudioInput);
    EXPECT_EQ(byScheme["decklink"].kind, DeviceKindDeckLink);
    EXPECT_TRUE(byScheme["was"].audio_only);

    SCaptureDeviceParams params;
    params.device = std::make_shared<SDeviceInfo>(byScheme["decklink"]);
    params.start_time = posix::HostTime100ns();
    handler.StartCaptureDevice(params);
    bool capture = false, monitoring = false;
    ASSERT_TRUE(handler.IsRunning(params.device->id, capture, monitoring));
    decklink_sim::SFrameSpec frame;
    frame.audioSamples = 1920;
    // Eight frames of 1920 audio samples each are delivered. The recorder then needs at least two
    // video frames and one audio frame within kWaitMs.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(environment.Card()->Deliver(frame));
    ASSERT_TRUE(environment.Card()->WaitIdle(kWaitMs));
    EXPECT_TRUE(recorder.WaitFor([&] { return recorder.video >= 2 && recorder.audio >= 1; }));
    handler.StopCaptureSession();
    handler.DetachObserver();
}

} // namespace
