// The camera devices over the real V4L2 backend, whose device calls fake cameras answer.
#include "MacTestSupport.h"

#include "mac/MacVideoCaptureDevice.h"
#include "mac/MacVideoDeviceManager.h"

#include <audio/AudioSystemTesting.h>
#include <audio/CSimulatedAudioSystem.h>
#include <camera_fake/CFakeV4l2Devices.h>
#include <mmedia/DeviceExceptions.h>
#include <utils_test/CLogCapture.h>

#include <gtest/gtest.h>

#include <numeric>

namespace {

using camera_testing::SFakeCamera;
using mac_test::CCaptureObserver;
using mac_test::CManagerObserver;

// The URI the manager gives the camera plugged at slot 0: the scheme, then the by-id name that
// Camera() sets.
const char kUri[] = "macvideo://usb-Fake_Camera_0001-video-index0";

// Every test plugs this camera at slot 0. It has two YUYV sizes, one UYVY size, two frame
// intervals and a padding of 32 that must not show in the observer's pitch.
SFakeCamera Camera()
{
    SFakeCamera camera;
    camera.byId = "usb-Fake_Camera_0001-video-index0";
    camera.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}, {352, 288}}}, {V4L2_PIX_FMT_UYVY, {{128, 72}}}};
    // Intervals are fractions of a second: {1, 50} is 1/50 s, and the media type descriptions
    // below report 50.00 fps.
    camera.intervals = {{1, 50}, {1, 25}};
    camera.defaultInterval = 1;
    camera.padding = 32;
    return camera;
}

// Uses the same task importance for all three tasks. Start throws when the device cannot begin,
// and the tests below rely on that.
void Start(mmedia::ICaptureDevice& device, CCaptureObserver& observer)
{
    device.Start(&observer, {}, base::ETaskImportance(3), base::ETaskImportance(3), base::ETaskImportance(3));
}

class MacV4l2Camera : public ::testing::Test {
protected:
    // Members are built in declaration order, so each fake exists before its scope installs it,
    // and the camera is plugged only once both scopes are in place. Destruction runs in reverse,
    // so each scope is removed before its fake goes away.
    MacV4l2Camera() : m_Scope(m_Fake), m_AudioScope(m_Audio) { m_Fake.Plug(0, Camera()); }

    mmedia::ICaptureDevice* CreateDevice(const char* uri = kUri)
    {
        // Each call makes a fresh device through a manager that must list the URI; the caller
        // releases it.
        return mac_test::CreateListedDevice<MacVideoDeviceManager>(uri);
    }

    camera_testing::CFakeV4l2Devices m_Fake;
    camera_testing::CScopedV4l2Calls m_Scope;
    // The linked-microphone look-up asks the audio system; a simulated one keeps the sound server out.
    audio::CSimulatedAudioSystem m_Audio;
    audio_testing::CScopedAudioSystem m_AudioScope;
};

TEST_F(MacV4l2Camera, TheManagerListsTheCamerasTheBackendFinds)
{
    SFakeCamera jpeg;
    jpeg.card = "Fake Motion JPEG";
    jpeg.byId = "usb-Fake_Jpeg-video-index0";
    jpeg.usbPort = "1-2";
    jpeg.formats = {{V4L2_PIX_FMT_MJPEG, {{1280, 720}}}};
    m_Fake.Plug(1, jpeg);
    CManagerObserver observer;
    auto* manager = new MacVideoDeviceManager(&observer);
    // Both cameras are already reported when the constructor returns, with no wait, and the
    // original camera comes first.
    ASSERT_EQ(2u, observer.plugs.size());
    EXPECT_EQ(kUri, observer.plugs[0].uri);
    EXPECT_EQ(L"Fake Camera", observer.plugs[0].name);
    EXPECT_EQ("macvideo://usb-Fake_Jpeg-video-index0", observer.plugs[1].uri);
    manager->Release();
}

TEST_F(MacV4l2Camera, UsableFormatsBecomeMediaTypesAndACameraWithoutAnyDoesNotStart)
{
    mmedia::ICaptureDevice* device = CreateDevice();
    ASSERT_EQ(2, device->GetInputMediaTypeCount()); // 352 x 288 has no usable aspect
    std::wstring name, text, extra;
    // Types keep the camera's format order, so index 0 is the YUYV 640x480 (640/480 reduces to
    // 4:3) and index 1 is the UYVY 128x72 (128/72 reduces to 16:9).
    device->GetInputMediaTypeDescription(0, name, text, extra);
    EXPECT_EQ(L"640x480p 50.00fps 4:3", name);
    device->GetInputMediaTypeDescription(1, name, text, extra);
    EXPECT_EQ(L"128x72p 50.00fps 16:9", name);
    device->Release();

    SFakeCamera jpeg;
    jpeg.byId = "usb-Fake_Jpeg-video-index0";
    jpeg.usbPort = "1-2";
    jpeg.formats = {{V4L2_PIX_FMT_MJPEG, {{1280, 720}}}};
    m_Fake.Plug(1, jpeg);
    mmedia::ICaptureDevice* refused = CreateDevice("macvideo://usb-Fake_Jpeg-video-index0");
    // A camera whose only format is MJPEG yields no media types. Start refuses it without ever
    // opening the device, so the open count stays zero.
    EXPECT_EQ(0, refused->GetInputMediaTypeCount());
    CCaptureObserver observer;
    EXPECT_THROW(Start(*refused, observer), std::runtime_error);
    EXPECT_EQ(0, m_Fake.OpenCount());
    refused->Release();
}

// Pictures come in order, at the chosen format's rate, with host times that advance by the frame
// interval; a stop and a restart stream again.
TEST_F(MacV4l2Camera, PicturesArriveAtTheFrameIntervalAcrossStopAndRestart)
{
    mmedia::ICaptureDevice* device = CreateDevice();
    // Index 1 is the 128x72 type, so the expected pitch below is 128 pixels times 2 bytes, which
    // is 256.
    device->SetCurrentInputMediaType(1);
    // The second pass restarts the same device, so Stop must leave it able to start again.
    for (int run = 0; run < 2; ++run) {
        CCaptureObserver observer;
        Start(*device, observer);
        // Twelve pictures give the average below at least 11 intervals.
        ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('V') >= 12; }));
        device->Stop();
        // Stop closes the device handle before it returns.
        EXPECT_EQ(0, m_Fake.OpenCount());
        const auto calls = observer.Calls();
        std::vector<int64_t> hosts;
        // The host times are taken from the 'E' records only.
        for (const auto& call : calls)
            if (call.kind == 'E')
                hosts.push_back(call.host);
        ASSERT_GE(hosts.size(), 12u);
        // 50 pictures a second: 200000 units of 100 ns apart on average, whatever the jitter.
        const double average = double(hosts.back() - hosts.front()) / double(hosts.size() - 1);
        // The tolerance accepts an average from 140000 to 260000, which is roughly 71 down to 38
        // pictures a second.
        EXPECT_NEAR(200000.0, average, 60000.0);
        EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
        EXPECT_EQ(0x5A, observer.firstBytes[0]); // U of the red bar
        EXPECT_EQ(256, observer.pitch);          // the camera's padding is gone
    }
    device->Release();
}

TEST_F(MacV4l2Camera, ACameraHeldElsewhereIsBusy)
{
    mmedia::ICaptureDevice* device = CreateDevice();
    // A handle held outside makes Start throw CDeviceBusy. Once that clears, a second device of
    // the same camera can start, and the first is then busy because of it.
    m_Fake.SetHeldElsewhere(0, true);
    CCaptureObserver observer;
    EXPECT_THROW(Start(*device, observer), mmedia::CDeviceBusy);
    m_Fake.SetHeldElsewhere(0, false);
    mmedia::ICaptureDevice* other = CreateDevice();
    Start(*other, observer);
    EXPECT_THROW(Start(*device, observer), mmedia::CDeviceBusy);
    // The first device never started, so it is released without a Stop of its own.
    other->Stop();
    other->Release();
    device->Release();
}

// An unplugged camera stops its device: one log line, one stop report, no picture after it; a
// manager made afterwards no longer lists it.
TEST_F(MacV4l2Camera, UnpluggingEndsTheCaptureWithOneStopReport)
{
    // Captures log records from here on, so the unplug's error line can be counted.
    utils_test::CLogCapture log;
    mmedia::ICaptureDevice* device = CreateDevice();
    device->SetCurrentInputMediaType(1);
    CCaptureObserver observer;
    Start(*device, observer);
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('V') >= 3; }));
    // Removing slot 0 while streaming makes the device report a stop ('S') by itself, with no Stop
    // call.
    m_Fake.Unplug(0);
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('S') == 1; }));
    // A Stop after the device's own stop adds no record, so the stop report stays last.
    device->Stop();
    const auto calls = observer.Calls();
    EXPECT_EQ('S', calls.back().kind);
    EXPECT_EQ(1u, log.Matching(L"No such device").size());
    EXPECT_EQ(0, m_Fake.OpenCount());
    device->Release();

    // A manager built after the unplug scans again and finds no camera.
    CManagerObserver rescan;
    auto* manager = new MacVideoDeviceManager(&rescan);
    EXPECT_TRUE(rescan.plugs.empty());
    manager->Release();
}

} // namespace
