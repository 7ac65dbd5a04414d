/*
 * Checks SelectSimulatedDevices: given --simulated-devices, it removes the option from argc and
 * argv. The video manager, the linked and default audio URIs and the soundtap UID then answer with
 * simulated devices. Without the option it returns false and leaves the command line as it was.
 */
#include "mac/MacAudioDevices.h"
#include "mac/MacVideoCaptureDevice.h"
#include "mac/MacVideoDeviceManager.h"
#include "mac/SimulatedDevicesTesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SimulatedDevices, TheOptionSelectsThemAndLeavesTheCommandLine)
{
    std::string program = "VLFieldcast", option = "--simulated-devices", other = "--updated";
    char* argv[] = {program.data(), option.data(), other.data(), nullptr};
    int argc = 3;
    // The option is removed and later arguments move down, so argc drops to 2 and argv stays
    // null-terminated.
    auto devices = mac_testing::SelectSimulatedDevices(argc, argv);
    ASSERT_TRUE(devices);
    ASSERT_EQ(2, argc);
    EXPECT_STREQ("--updated", argv[1]);
    EXPECT_EQ(nullptr, argv[2]);

    // The camera stays usable after its manager is released.
    auto* manager = new MacVideoDeviceManager(nullptr);
    auto* camera = static_cast<MacVideoCaptureDevice*>(manager->CreateCaptureDevice("macvideo://sim-camera"));
    manager->Release();
    EXPECT_EQ(3, camera->GetInputMediaTypeCount()); // 720x480 and 352x288 are left out
    EXPECT_EQ("was://sim-mic", camera->GetLinkedDeviceUri());
    camera->Release();
    // The default audio input is the same simulated microphone that the camera links to.
    EXPECT_EQ("was://sim-mic", GetDefaultAudioDeviceUri());
    EXPECT_EQ("com_VelmoraMixdesk_driver_sim.monitor", GetSoundtapDeviceUid());
}

TEST(SimulatedDevices, WithoutTheOptionNothingChanges)
{
    std::string program = "VLFieldcast", other = "--updated";
    char* argv[] = {program.data(), other.data(), nullptr};
    int argc = 2;
    EXPECT_FALSE(mac_testing::SelectSimulatedDevices(argc, argv));
    EXPECT_EQ(2, argc);
    EXPECT_STREQ("--updated", argv[1]);
}

} // namespace
