/*
 * Builds the simulated camera and audio devices that test programs select with a command-line
 * option. The systems are members declared before their scopes, so each scope is made over a fully
 * built system, and the constructor then registers the devices.
 */
#include "mac/SimulatedDevicesTesting.h"

#include <mac/MacAudioDevices.h>
#include <utils/CommandLine.h>

namespace mac_testing {

namespace {

const char kUsbDevice[] = "/devices/simulated/usb1/1-1";

} // namespace

CSimulatedDevices::CSimulatedDevices() : m_CameraScope(m_Cameras), m_AudioScope(m_Audio)
{
    // Only 1280x720 lists two rates; 720x480 and 352x288 are the sizes whose width : height is not
    // one of the usable ratios.
    m_Cameras.AddCamera(
        L"sim-camera", L"Simulated Camera",
        {{1280, 720, {30, 15}}, {640, 480, {30}}, {720, 480, {30}}, {352, 288, {25}}, {1920, 1080, {30}}}, kUsbDevice);
    m_Audio.AddInput(L"sim-mic", L"Simulated Microphone", kUsbDevice);
    m_Audio.AddInput(L"com_VelmoraMixdesk_driver_sim.monitor", kSoundtapDeviceName);
    m_Audio.SetDefaultInput(L"sim-mic");
    m_Audio.AddSystemDevice({1, L"Simulated Speakers", L"Simulated Speakers", "sim-speakers"});
    m_Audio.AddSystemDevice({2, kSoundtapDeviceName, kSoundtapDeviceName, "com_VelmoraMixdesk_driver_sim"});
    m_Audio.SetDefaultOutputId(1);
}

std::unique_ptr<CSimulatedDevices> SelectSimulatedDevices(int& argc, char** argv)
{
    // Without the option, null is returned and the machine's devices stay in use.
    if (!TakeCommandLineFlag(argc, argv, kSimulatedDevicesOption))
        return nullptr;
    return std::make_unique<CSimulatedDevices>();
}

} // namespace mac_testing
