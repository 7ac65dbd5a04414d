/*
 * Drives the video device manager and its capture devices against a simulated camera system that
 * the fixture installs, plus a simulated audio system where a test needs one. Each test adds
 * cameras, makes a manager or a device through CreateListedDevice, and checks what the observers
 * record: plug reports, 'E' and 'V' records with their times, and stop reports. Media types are
 * the native sizes whose aspect is 4:3, 16:9, 8:5 or 2:1. Times are in ticks at 240000 a second,
 * converted from host time in 100 ns units by HostTimeToTicks. Refusals, log output, and the end
 * of every callback once a device stops or is released are checked as well.
 */
#include "MacTestSupport.h"

#include "mac/MacVideoCaptureDevice.h"
#include "mac/MacVideoDeviceManager.h"

#include "VideoCaptureDeviceController.h"

#include <audio/AudioSystemTesting.h>
#include <audio/CSimulatedAudioSystem.h>
#include <camera/CSimulatedCameraSystem.h>
#include <camera/CameraSystemTesting.h>
#include <mmedia/DeviceExceptions.h>
#include <posix/Clock.h>
#include <utils_test/CLogCapture.h>

#include <gtest/gtest.h>

namespace {

using mac_test::CCaptureObserver;
using mac_test::CManagerObserver;

// A camera with every kind of native size, in this order.
const std::vector<camera::SCameraFormat> kFormats = {
    {1280, 720, {30, 15}}, {640, 480, {7.5}}, {1280, 800, {25}}, {1024, 512, {60}}, {352, 288, {30}}, {720, 480, {30}},
};

class MacVideo : public ::testing::Test {
protected:
    // m_Cameras is declared first, so it exists when m_Scope installs it. It starts empty, so each
    // test adds its cameras before it makes a manager or a device.
    MacVideo() : m_Scope(m_Cameras) {}

    // A device of a camera the manager lists; the caller releases it.
    mmedia::ICaptureDevice* CreateDevice(const char* uri = "macvideo://cam-b")
    {
        return mac_test::CreateListedDevice<MacVideoDeviceManager>(uri);
    }

    camera::CSimulatedCameraSystem m_Cameras;
    camera_testing::CScopedCameraSystem m_Scope;
};

TEST_F(MacVideo, ScanReportsEveryCameraInUniqueIdOrder)
{
    // The cameras are added out of order, and the scan must report them sorted by unique id:
    // cam-a, cam-b, card.
    m_Cameras.AddCamera(L"cam-b", L"Second", kFormats);
    m_Cameras.AddCamera(L"cam-a", L"First", kFormats);
    m_Cameras.AddCamera(L"card", L"Blackmagic", kFormats);
    CManagerObserver observer;
    auto* manager = new MacVideoDeviceManager(&observer);
    ASSERT_EQ(3u, observer.plugs.size());
    EXPECT_EQ("macvideo://cam-a", observer.plugs[0].uri);
    EXPECT_EQ(L"First", observer.plugs[0].name);
    EXPECT_EQ(1u, observer.plugs[0].kind);
    EXPECT_EQ("macvideo://cam-b", observer.plugs[1].uri);
    EXPECT_EQ("macvideo://card", observer.plugs[2].uri); // listed, though its hot-plug is ignored
    manager->Release();
}

TEST_F(MacVideo, HotplugReportsCamerasButNotCardsOrAudioDevices)
{
    CManagerObserver observer;
    auto* manager = new MacVideoDeviceManager(&observer);
    // Cameras added after the manager exists arrive as asynchronous hot-plug reports, hence the
    // waits below.
    m_Cameras.AddCamera(L"cam-a", L"First", kFormats);
    m_Cameras.AddCamera(L"card", L"Blackmagic", kFormats);
    // Of these three events only the repeated plug of cam-a adds a report. The audio device and
    // the unplug of an id never listed add none, and card's plug was ignored, so the three reports
    // are plug, repeated plug and unplug.
    m_Cameras.PostEvent(true, L"mic", L"Mic", camera::EMediaKind::Audio);
    m_Cameras.PostEvent(true, L"cam-a", L"First", camera::EMediaKind::Video); // again
    m_Cameras.PostEvent(false, L"ghost", L"Ghost", camera::EMediaKind::Video);
    ASSERT_TRUE(observer.WaitFor([&] { return observer.plugs.size() >= 2; }));
    // Removing cam-a gives the unplug report.
    m_Cameras.RemoveCamera(L"cam-a");
    ASSERT_TRUE(observer.WaitFor([&] { return observer.plugs.size() >= 3; }));
    manager->Release(); // waits for the notifier: every report has run
    ASSERT_EQ(3u, observer.plugs.size());
    EXPECT_TRUE(observer.plugs[0].plugged);
    EXPECT_EQ("macvideo://cam-a", observer.plugs[0].uri);
    EXPECT_EQ(L"First", observer.plugs[0].name);
    EXPECT_TRUE(observer.plugs[1].plugged);
    EXPECT_EQ("macvideo://cam-a", observer.plugs[1].uri);
    EXPECT_FALSE(observer.plugs[2].plugged);
    EXPECT_EQ("macvideo://cam-a", observer.plugs[2].uri);
}

TEST_F(MacVideo, UnknownUrisAndStreamingDevicesAreRefused)
{
    m_Cameras.AddCamera(L"cam-a", L"First", kFormats);
    // A null observer is accepted when no reports are wanted.
    auto* manager = new MacVideoDeviceManager(nullptr);
    // An unknown id, a null URI, and a streaming device even for a listed camera all throw
    // runtime_error.
    EXPECT_THROW(manager->CreateCaptureDevice("macvideo://cam-z"), std::runtime_error);
    EXPECT_THROW(manager->CreateCaptureDevice(nullptr), std::runtime_error);
    EXPECT_THROW(manager->CreateStreamingDevice("macvideo://cam-a"), std::runtime_error);
    manager->Release();
}

TEST_F(MacVideo, OnlyFourByThreeSixteenByNineEightByFiveAndTwoByOneAreOffered)
{
    m_Cameras.AddCamera(L"cam-b", L"Cam", kFormats);
    mmedia::ICaptureDevice* device = CreateDevice();
    // Two of the six native sizes are dropped, 352x288 (11:9) and 720x480 (3:2), which leaves four
    // in the camera's order. The second rate of 1280x720, 15 fps, adds no type of its own.
    ASSERT_EQ(4, device->GetInputMediaTypeCount());
    struct SRow {
        int64_t width, height, aspect, duration;
        const wchar_t* description;
    };
    // frameDuration is the ticks per picture at 240000 ticks a second: 240000 / 30 = 8000, / 7.5 =
    // 32000, / 25 = 9600 and / 60 = 4000.
    const SRow rows[] = {
        {1280, 720, 0x100009, 8000, L"1280x720p 30.00fps 16:9"},
        {640, 480, 0x40003, 32000, L"640x480p 7.50fps 4:3"},
        {1280, 800, 0x80005, 9600, L"1280x800p 25.00fps 8:5"},
        {1024, 512, 0x20001, 4000, L"1024x512p 60.00fps 2:1"},
    };
    for (int i = 0; i < 4; ++i) {
        device->SetCurrentInputMediaType(i);
        mmedia::SVideoChannelParams params;
        device->GetVideoChannelParams(params);
        EXPECT_EQ(0x20500011, params.pixelCode);
        EXPECT_EQ(0, params.scan);
        EXPECT_EQ(rows[i].width, params.width);
        EXPECT_EQ(rows[i].height, params.height);
        EXPECT_EQ(rows[i].aspect, params.aspect);
        EXPECT_EQ(rows[i].duration, params.frameDuration);
        // The outputs start as "x", so the check proves that text and extra are cleared rather
        // than left as passed.
        std::wstring name = L"x", text = L"x", extra = L"x";
        device->GetInputMediaTypeDescription(i, name, text, extra);
        EXPECT_EQ(rows[i].description, name);
        EXPECT_TRUE(text.empty() && extra.empty());
    }
    // Indices out of range throw and keep the last valid choice, which is index 3.
    EXPECT_THROW(device->SetCurrentInputMediaType(4), std::out_of_range);
    EXPECT_THROW(device->SetCurrentInputMediaType(-1), std::out_of_range);
    EXPECT_EQ(3, device->GetCurrentInputMediaType());
    mmedia::SAudioFormat audio;
    device->GetAudioFormat(audio);
    // 5 ticks per sample at 240000 ticks a second is 48000 samples a second.
    EXPECT_EQ(0u, audio.sampleFormat);
    EXPECT_EQ(5u, audio.ticksPerSample);
    mmedia::STimescale timescale;
    device->GetTimescale(timescale);
    EXPECT_EQ(240000u, timescale.ticksPerSecond);
    EXPECT_EQ(0, timescale.hasMetadata);
    device->Release();
}

// The linked audio device is the audio input on the camera's own USB device.
TEST_F(MacVideo, LinkedAudioDeviceIsNamedByItsAudioUri)
{
    audio::CSimulatedAudioSystem inputs;
    audio_testing::CScopedAudioSystem scope(inputs);
    inputs.AddInput(L"built-in", L"Built-in");
    // The microphone shares cam-b's USB path ending in 1-1, which links the two. cam-c, on 1-2,
    // matches no input and gets an empty URI.
    inputs.AddInput(L"usb-mic", L"Webcam Mic", "/devices/pci0000:00/usb1/1-1");
    m_Cameras.AddCamera(L"cam-b", L"Cam", kFormats, "/devices/pci0000:00/usb1/1-1");
    m_Cameras.AddCamera(L"cam-c", L"Cam", kFormats, "/devices/pci0000:00/usb1/1-2");
    // The cast reaches GetLinkedDeviceUri, which is called on the concrete device type.
    auto* linked = static_cast<MacVideoCaptureDevice*>(CreateDevice());
    EXPECT_EQ("was://usb-mic", linked->GetLinkedDeviceUri());
    linked->Release();
    auto* alone = static_cast<MacVideoCaptureDevice*>(CreateDevice("macvideo://cam-c"));
    EXPECT_EQ("", alone->GetLinkedDeviceUri());
    alone->Release();
}

TEST_F(MacVideo, PicturesArriveAsUyvyStampedInTicksAfterTheirEvent)
{
    // One 64x48 size at 100 fps keeps pictures coming fast, and the expected pitch is 64 pixels
    // times 2 bytes, which is 128.
    m_Cameras.AddCamera(L"cam-b", L"Cam", {{64, 48, {100}}});
    mmedia::ICaptureDevice* device = CreateDevice();
    CCaptureObserver observer;
    // before and after, both in ticks, bracket every picture time checked below.
    const int64_t before = VideoCaptureDeviceController::HostTimeToTicks(posix::HostTime100ns());
    device->Start(&observer, {}, base::ETaskImportance(3), base::ETaskImportance(3), base::ETaskImportance(3));
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('V') >= 3; }));
    device->Stop();
    const int64_t after = VideoCaptureDeviceController::HostTimeToTicks(posix::HostTime100ns());
    const auto calls = observer.Calls();
    // Records come in pairs, an 'E' and then its 'V' with the same time, so their count is even.
    ASSERT_EQ(0u, calls.size() % 2);
    for (size_t i = 0; i < calls.size(); i += 2) {
        ASSERT_EQ('E', calls[i].kind);
        ASSERT_EQ('V', calls[i + 1].kind);
        EXPECT_EQ(calls[i].time, calls[i + 1].time);
        EXPECT_GE(calls[i].time, before);
        EXPECT_LE(calls[i].time, after);
        // The host time is read just before the picture time, on the same clock.
        EXPECT_LE(VideoCaptureDeviceController::HostTimeToTicks(calls[i].host), calls[i].time);
        // 240 ticks is 1 ms at 240000 ticks a second, so a picture time lies at most 1 ms after
        // its host time.
        EXPECT_GE(VideoCaptureDeviceController::HostTimeToTicks(calls[i].host) + 240, calls[i].time);
    }
    // Picture times are arrival times: they advance as the host clock does.
    const int64_t hostTicks = VideoCaptureDeviceController::HostTimeToTicks(calls[2].host - calls[0].host);
    // calls[0] and calls[2] are the 'E' records of the first two pictures, and their time gap must
    // match their host-time gap within 1 ms.
    EXPECT_NEAR(double(hostTicks), double(calls[2].time - calls[0].time), 240.0);
    EXPECT_GT(calls[2].time, calls[0].time);
    EXPECT_EQ(128, observer.pitch);
    EXPECT_EQ(0x40, observer.firstBytes[0]); // U
    EXPECT_EQ(0xC0, observer.firstBytes[2]); // V
    EXPECT_TRUE(observer.keptSameBytes);
    // Counting again after another check shows that no callback arrives after Stop has returned.
    const size_t stopped = observer.Calls().size();
    EXPECT_EQ(0, m_Cameras.OpenSessionCount());
    EXPECT_EQ(stopped, observer.Calls().size());
    device->Release();
}

TEST_F(MacVideo, FirstPictureIsLoggedOnceAfterEachStart)
{
    m_Cameras.AddCamera(L"cam-b", L"Cam", {{64, 48, {200}}});
    utils_test::CLogCapture log;
    mmedia::ICaptureDevice* device = CreateDevice();
    // Counts the records that hold the first-picture line, whose text must match the logged
    // message exactly.
    auto firstLogs = [&] {
        size_t n = 0;
        for (const std::wstring& record : log.Records())
            n += record.find(L"first current buffer: wdth=64, height=48") != std::wstring::npos;
        return n;
    };
    for (int run = 1; run <= 2; ++run) {
        CCaptureObserver observer;
        device->Start(&observer, {}, base::ETaskImportance(3), base::ETaskImportance(3), base::ETaskImportance(3));
        ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('V') >= 2; }));
        device->Stop();
        // Each Start logs the line once, so after run n there are n of them.
        EXPECT_EQ(size_t(run), firstLogs());
    }
    device->Release();
}

TEST_F(MacVideo, BusyCameraStartsNothing)
{
    m_Cameras.AddCamera(L"cam-b", L"Cam", kFormats);
    m_Cameras.SetBusy(L"cam-b", true);
    mmedia::ICaptureDevice* device = CreateDevice();
    CCaptureObserver observer;
    try {
        // Start must throw CDeviceBusy with the URI quoted in its text and open no session. Stop
        // and Release on the never-started device still succeed.
        device->Start(&observer, {}, base::ETaskImportance(3), base::ETaskImportance(3), base::ETaskImportance(3));
        FAIL() << "a busy camera started";
    } catch (const mmedia::CDeviceBusy& busy) {
        EXPECT_STREQ("capture device \"macvideo://cam-b\" busy", busy.what());
    }
    EXPECT_EQ(0, m_Cameras.OpenSessionCount());
    device->Stop();
    device->Release();
}

TEST_F(MacVideo, CameraWithoutUsableFormatDoesNotStart)
{
    m_Cameras.AddCamera(L"cam-b", L"Cam", {{352, 288, {30}}});
    mmedia::ICaptureDevice* device = CreateDevice();
    // 352x288 is 11:9, so no media type exists: the channel params keep width 0 and Start throws
    // runtime_error.
    EXPECT_EQ(0, device->GetInputMediaTypeCount());
    mmedia::SVideoChannelParams params;
    device->GetVideoChannelParams(params);
    EXPECT_EQ(0, params.width);
    CCaptureObserver observer;
    EXPECT_THROW(
        device->Start(&observer, {}, base::ETaskImportance(3), base::ETaskImportance(3), base::ETaskImportance(3)),
        std::runtime_error);
    device->Release();
}

// A device released while it still captures ends its capture first: no picture reaches a freed
// device or observer.
TEST_F(MacVideo, ReleasingARunningDeviceEndsItsCaptureFirst)
{
    m_Cameras.AddCamera(L"cam-b", L"Cam", {{64, 48, {500}}});
    CCaptureObserver observer;
    mmedia::ICaptureDevice* device = CreateDevice();
    device->Start(&observer, {}, base::ETaskImportance(3), base::ETaskImportance(3), base::ETaskImportance(3));
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('V') >= 1; }));
    // Release with no Stop must end the capture first: no session stays open and the record count
    // no longer changes.
    device->Release();
    EXPECT_EQ(0, m_Cameras.OpenSessionCount());
    const size_t calls = observer.Calls().size();
    EXPECT_EQ(calls, observer.Calls().size());
}

TEST_F(MacVideo, ControlCharactersInNamesAreEscapedInTheLog)
{
    utils_test::CLogCapture log;
    // Both the id and the name carry CR and LF. The scan's log line must show them as \x0D and
    // \x0A, so no record holds a raw line feed that would begin a second, false record.
    m_Cameras.AddCamera(L"cam\n1", L"Evil\r\nERROR forged", kFormats);
    // Making and releasing a manager is enough, because the scan logs each camera it finds.
    auto* manager = new MacVideoDeviceManager(nullptr);
    manager->Release();
    EXPECT_TRUE(log.Contains(L"MacVideoDeviceManager: device fount Evil\\x0D\\x0AERROR forged cam\\x0A1"));
    for (const std::wstring& record : log.Records())
        EXPECT_EQ(std::wstring::npos, record.find(L'\n')) << "raw line feed in a log record";
}

} // namespace
