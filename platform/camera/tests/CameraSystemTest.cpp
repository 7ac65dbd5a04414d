/*
 * Tests for the camera layer: the YUYV-to-UYVY byte swap, the simulated camera system's hotplug
 * events, sessions and refusals, the scoped swap of what `camera::System()` returns, and the real
 * system on a machine with no camera. `SRecorder` serves as both hotplug observer and picture
 * sink. Each callback records under one mutex and wakes a condition variable, so a test thread can
 * block in `WaitFor` until the recorded state matches. `WaitFor` gives up after five seconds.
 */
#include "camera/CameraSystem.h"
#include "camera/CSimulatedCameraSystem.h"
#include "camera/CameraSystemTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// Each two-byte pair trades places. For example {1,2} becomes {2,1}, which turns Y0 U Y1 V into U
// Y0 V Y1.
TEST(YuyvToUyvy, SwapsEachSamplePair)
{
    const uint8_t yuyv[] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t uyvy[8] = {};
    camera::YuyvToUyvy(uyvy, yuyv, sizeof yuyv);
    const uint8_t expected[] = {2, 1, 4, 3, 6, 5, 8, 7};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(uyvy)));
}

// Every field is written by callbacks on the system's threads and read by the test. Reads that can
// race with a callback go through `WaitFor`, whose predicate runs with `mutex` held.
struct SRecorder : camera::IHotplugObserver, camera::IPictureSink {
    std::mutex mutex;
    std::condition_variable changed;
    // One tuple (connected, uid, kind) per device event, in arrival order. The display name passed
    // to `OnDeviceEvent` is dropped.
    std::vector<std::tuple<bool, std::wstring, camera::EMediaKind>> events;
    int pictures = 0;
    camera::SPicture last;
    std::vector<uint8_t> lastBytes;

    void OnDeviceEvent(bool connected, const std::wstring& uid, const std::wstring&, camera::EMediaKind kind) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(connected, uid, kind);
        changed.notify_all();
    }
    void OnStreamEnded() override {}
    void OnPicture(const camera::SPicture& picture) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++pictures;
        last = picture;
        // Copies `bytesPerRow * height` bytes. The checks made after the session closes then read
        // this copy rather than `picture.data`.
        lastBytes.assign(picture.data, picture.data + picture.bytesPerRow * picture.height);
        changed.notify_all();
    }
    template <class P>
    bool WaitFor(P predicate)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // `wait_for` with a predicate returns the predicate's last value. A stalled system
        // therefore fails the assertion after 5 s instead of hanging the test.
        return changed.wait_for(lock, 5s, predicate);
    }
};

TEST(SimulatedCameraSystem, WatchReportsPlugAndUnplugInOrder)
{
    camera::CSimulatedCameraSystem system;
    SRecorder recorder;
    auto watch = system.Watch(recorder);
    system.AddCamera(L"cam-1", L"Camera", {{640, 480, {30}}});
    system.PostEvent(true, L"mic", L"Mic", camera::EMediaKind::Audio);
    system.RemoveCamera(L"cam-1");
    // Events may arrive on another thread. Waiting for all three before indexing keeps
    // `events[0..2]` in bounds.
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.events.size() == 3; }));
    EXPECT_EQ(std::make_tuple(true, std::wstring(L"cam-1"), camera::EMediaKind::Video), recorder.events[0]);
    EXPECT_EQ(camera::EMediaKind::Audio, std::get<2>(recorder.events[1]));
    EXPECT_EQ(std::make_tuple(false, std::wstring(L"cam-1"), camera::EMediaKind::Video), recorder.events[2]);
}

TEST(SimulatedCameraSystem, SessionDeliversUyvyOfTheFormatSize)
{
    camera::CSimulatedCameraSystem system;
    system.AddCamera(L"cam-1", L"Camera", {{64, 36, {120}}});
    SRecorder recorder;
    {
        // The session lives only inside this block. Its destruction is what brings
        // `OpenSessionCount` back to 0 below.
        auto session = system.Open(L"cam-1", {64, 36, {120}}, recorder);
        EXPECT_EQ(1, system.OpenSessionCount());
        ASSERT_TRUE(recorder.WaitFor([&] { return recorder.pictures >= 2; }));
    }
    EXPECT_EQ(0, system.OpenSessionCount());
    // A 64-pixel UYVY row holds 2 bytes per pixel: 64 * 2 = 128.
    EXPECT_EQ(128, recorder.last.bytesPerRow);
    EXPECT_EQ(36, recorder.last.height);
    EXPECT_EQ(2000, recorder.last.duration);
    // U first, then Y, V, Y.
    EXPECT_EQ(0x40, recorder.lastBytes[0]);
    EXPECT_EQ(0xC0, recorder.lastBytes[2]);
}

TEST(SimulatedCameraSystem, BusyAndUnknownCamerasDoNotOpen)
{
    camera::CSimulatedCameraSystem system;
    system.AddCamera(L"cam-1", L"Camera", {{640, 480, {30}}});
    system.SetBusy(L"cam-1", true);
    SRecorder recorder;
    // A known camera marked busy throws `CCameraBusy`. An id that names no camera throws a
    // `std::runtime_error`.
    EXPECT_THROW(system.Open(L"cam-1", {640, 480, {30}}, recorder), camera::CCameraBusy);
    EXPECT_THROW(system.Open(L"cam-2", {640, 480, {30}}, recorder), std::runtime_error);
}

TEST(CameraSystemSelection, TestsSelectTheSimulatedSystemForOneScope)
{
    camera::ICameraSystem& real = camera::System();
    camera::CSimulatedCameraSystem simulated;
    {
        // While `scope` lives, `System()` returns `simulated`. When it is destroyed, the earlier
        // system comes back.
        camera_testing::CScopedCameraSystem scope(simulated);
        EXPECT_EQ(&simulated, &camera::System());
    }
    EXPECT_EQ(&real, &camera::System());
}

// The machines that run the tests have no camera: the V4L2 system lists what /dev holds and
// refuses an id that names no camera.
TEST(V4l2CameraSystem, UnknownIdHasNoFormatsAndDoesNotOpen)
{
    // With no scope active, `System()` is the real system.
    camera::ICameraSystem& v4l2 = camera::System();
    for (const camera::SCameraInfo& info : v4l2.ListCameras())
        EXPECT_FALSE(info.uid.empty());
    EXPECT_TRUE(v4l2.ListFormats(L"no-such-camera").empty());
    SRecorder recorder;
    EXPECT_THROW(v4l2.Open(L"no-such-camera", {640, 480, {30}}, recorder), std::runtime_error);
    EXPECT_TRUE(v4l2.BusPath(L"no-such-camera").empty());
}

TEST(V4l2CameraSystem, HotplugWatchStartsAndStops)
{
    SRecorder recorder;
    std::unique_ptr<camera::IWatch> watch;
    // Opening the hotplug watch needs a udev netlink socket. Where none can be had it throws, and
    // the test is skipped, not failed.
    try {
        watch = camera::System().Watch(recorder);
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "no udev netlink here: " << error.what();
    }
    watch.reset();
    // No device is plugged between start and stop, so no event may be recorded.
    EXPECT_TRUE(recorder.events.empty());
}

} // namespace
