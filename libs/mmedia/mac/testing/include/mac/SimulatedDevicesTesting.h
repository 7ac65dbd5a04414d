#pragma once

#include <audio/AudioSystemTesting.h>
#include <audio/CSimulatedAudioSystem.h>
#include <camera/CSimulatedCameraSystem.h>
#include <camera/CameraSystemTesting.h>

#include <memory>

// For test programs: simulated cameras and audio inputs in place of the machine's.
namespace mac_testing {

// A camera "Simulated Camera" ("sim-camera") whose formats include sizes of unusable aspect, a
// microphone on the same USB device ("sim-mic", the default input), the loopback driver
// ("com_VelmoraMixdesk_driver_sim.monitor") and two outputs, speakers (the default) and the
// driver; selected while the object lives.
class CSimulatedDevices {
public:
    CSimulatedDevices();
    camera::CSimulatedCameraSystem& Cameras() { return m_Cameras; }
    audio::CSimulatedAudioSystem& Audio() { return m_Audio; }

private:
    camera::CSimulatedCameraSystem m_Cameras;
    audio::CSimulatedAudioSystem m_Audio;
    camera_testing::CScopedCameraSystem m_CameraScope;
    audio_testing::CScopedAudioSystem m_AudioScope;
};

constexpr const char* kSimulatedDevicesOption = "--simulated-devices";

// Takes the option out of the command line; when it was there, selects the simulated devices
// for the rest of the program and returns them.
std::unique_ptr<CSimulatedDevices> SelectSimulatedDevices(int& argc, char** argv);

} // namespace mac_testing
