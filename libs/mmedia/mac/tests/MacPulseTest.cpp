/*
 * Runs the audio manager and capture device against a live PulseAudio server started by the test
 * command, and drives that server through pactl. Each test first checks that the server answers.
 * The tests list inputs, follow a null source loaded and unloaded at run time, and capture a
 * silent null source. The last one captures the monitor of a null sink named as the loopback
 * driver, checking that the default sink is switched, looped back and restored.
 */
#include "MacTestSupport.h"

#include "mac/MacAudioDeviceManager.h"
#include "mac/MacAudioDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using mac_test::CCaptureObserver;
using mac_test::CManagerObserver;
using mac_test::Pactl;

const base::ETaskImportance kImportance = base::ETaskImportance(3);

// The audio inputs over the PulseAudio server that the test command starts.
class MacPulse : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These asserts stop each test early when PULSE_SERVER is unset or when pactl info prints
        // nothing.
        ASSERT_TRUE(std::getenv("PULSE_SERVER"))
            << "no PulseAudio server: run the tests through scripts/with-services.sh";
        ASSERT_FALSE(Pactl("info").empty()) << "the PulseAudio server does not answer";
    }
};

TEST_F(MacPulse, ListsTheServersInputs)
{
    CManagerObserver observer;
    // Inputs already present are reported while the manager is constructed, so it can be released
    // at once. vl_null_source must already be loaded on the server.
    auto* manager = new MacAudioDeviceManager(&observer);
    manager->Release();
    EXPECT_TRUE(std::any_of(observer.plugs.begin(), observer.plugs.end(), [](const mac_test::SPlug& plug) {
        return plug.uri == "was://vl_null_source" && plug.name == L"Null Input";
    }));
}

TEST_F(MacPulse, ReportsInputsThatAppearAndDisappear)
{
    CManagerObserver observer;
    auto* manager = new MacAudioDeviceManager(&observer);
    // pactl prints the new module's index, which is used to unload it later; an empty answer means
    // loading failed.
    const std::string module = Pactl("load-module module-null-source source_name=vl_mac_plug "
                                     "description=PlugTest");
    ASSERT_FALSE(module.empty());
    // Picks this test's own reports out of all of them, so events from other inputs on the server
    // do not count.
    auto mine = [&] {
        std::vector<mac_test::SPlug> plugs;
        for (const mac_test::SPlug& plug : observer.plugs)
            if (plug.uri == "was://vl_mac_plug")
                plugs.push_back(plug);
        return plugs;
    };
    const bool plugged = observer.WaitFor([&] { return mine().size() >= 1; });
    Pactl("unload-module " + module);
    const bool unplugged = observer.WaitFor([&] { return mine().size() >= 2; });
    manager->Release();
    // The waits' results are checked only after unloading and releasing, so a timeout still
    // removes the module and releases the manager.
    ASSERT_TRUE(plugged && unplugged);
    EXPECT_TRUE(mine()[0].plugged);
    EXPECT_EQ(L"PlugTest", mine()[0].name);
    EXPECT_FALSE(mine()[1].plugged);
}

TEST_F(MacPulse, CapturesFloatStereoStampedFromTheSampleCount)
{
    auto* manager = new MacAudioDeviceManager(nullptr);
    mmedia::ICaptureDevice* device = manager->CreateCaptureDevice("was://vl_null_source");
    manager->Release();
    CCaptureObserver observer;
    device->Start(&observer, {}, kImportance, kImportance, kImportance);
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('A') >= 2; }));
    device->Stop();
    device->Release();
    const auto calls = observer.Calls();
    // The first block [0, 480) is not delivered; the next ones follow on without gaps.
    ASSERT_EQ('E', calls[0].kind);
    // Each block is 480 frames. The event carries the end of the first delivered block, 960 * 5 =
    // 4800 ticks, and the audio call carries its start, 480 * 5 = 2400.
    EXPECT_EQ(960 * 5, calls[0].time);
    ASSERT_EQ('A', calls[1].kind);
    EXPECT_EQ(480 * 5, calls[1].time);
    EXPECT_EQ(480u, calls[1].samples);
    // The next block starts exactly 480 * 5 ticks later, so there is no gap.
    EXPECT_EQ(calls[1].time + 480 * 5, calls[3].time);
    // 960 floats are one block of 480 stereo frames, and from a null source all of them are zero.
    EXPECT_EQ(960u, observer.audioValues.size());
    EXPECT_TRUE(std::all_of(observer.audioValues.begin(), observer.audioValues.end(), [](float v) { return v == 0; }));
}

// The loopback driver on this server: a null sink named as the driver, captured through its
// monitor. The one test that switches the server's default output.
TEST_F(MacPulse, CapturingTheDriverRoutesTheOutputAndRestoresIt)
{
    // The default sink before the test, which the capture must restore.
    const std::string former = Pactl("get-default-sink");
    // The sink is named with the driver's prefix and described with the driver's name. It is found
    // by that name, and its monitor source becomes the driver's uid.
    const std::string module = Pactl("load-module module-null-sink sink_name=com_VelmoraMixdesk_driver_vltest "
                                     "sink_properties=device.description=VelmoraSoundtap");
    ASSERT_FALSE(module.empty());
    EXPECT_TRUE(IsSoundtapDevicePresent());
    const std::string uid = GetSoundtapDeviceUid();
    EXPECT_EQ("com_VelmoraMixdesk_driver_vltest.monitor", uid);

    auto* manager = new MacAudioDeviceManager(nullptr);
    mmedia::ICaptureDevice* device = manager->CreateCaptureDevice(("was://" + uid).c_str());
    manager->Release();
    CCaptureObserver observer;
    device->Start(&observer, {}, kImportance, kImportance, kImportance);
    // Read while capturing: the default sink, and the loaded modules, which should include a
    // loopback from the monitor to the former sink.
    const std::string during = Pactl("get-default-sink");
    const std::string loopback = Pactl("list short modules");
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('A') >= 1; }));
    device->Stop();
    device->Release();
    const std::string after = Pactl("get-default-sink");
    const std::string modulesAfter = Pactl("list short modules");
    Pactl("unload-module " + module);

    EXPECT_EQ("com_VelmoraMixdesk_driver_vltest", during);
    EXPECT_NE(std::string::npos, loopback.find("source=\"" + uid + "\" sink=\"" + former + "\""));
    EXPECT_EQ(former, after);
    // After Stop, no loopback module remains loaded.
    EXPECT_EQ(std::string::npos, modulesAfter.find("module-loopback"));
}

} // namespace
