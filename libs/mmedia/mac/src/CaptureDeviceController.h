#pragma once

#include "mac/MacConversions.h"

#include <audio/AudioSystem.h>
#include <utils/CMutex.h>

#include <memory>
#include <string>

class AVFCaptureDevice;

// One audio input's capture: a stream built with the device and run from start to stop, the
// checks of its sample times, and the loopback routing while the driver is captured.
class CaptureDeviceController final : private audio::ISampleSink {
public:
    CaptureDeviceController() = default;
    ~CaptureDeviceController();
    CaptureDeviceController(const CaptureDeviceController&) = delete;
    CaptureDeviceController& operator=(const CaptureDeviceController&) = delete;

    // Throws std::runtime_error when the input cannot deliver the settings.
    void setupAVCapture(const std::wstring& uid, AVFCaptureDevice* obj, const audio::SAudioSettings& settings);
    // Returns once no sample block is being delivered.
    void teardownAVCompute();
    audio::SAudioSettings audioSettings() const;
    // Throws std::runtime_error when the input cannot be captured.
    void start();
    void stop();

    void installAudioDriverOutput();
    void uninstallAudioDriverOutput();
    bool InstallAudioDriverOutputAU();
    bool UninstallAudioDriverOutputAU();
    // The id of the last system device with that name on the side given; -1 when none.
    static int32_t GetAudioDeviceIdByName(const std::wstring& name, bool isInput);

private:
    void OnSamples(const audio::SSampleBlock& block) override;
    void OnEnded() override;
    AVFCaptureDevice* Owner();
    void LogFirstBuffer(const audio::SSampleBlock& block) const;

    std::wstring m_Uid;
    AVFCaptureDevice* m_obj = nullptr; // under m_mutex
    std::unique_ptr<audio::ICaptureStream> m_session;
    bool m_first_frame_log = true;
    bool m_failed = false;
    std::unique_ptr<audio::IPreview> m_speakersAudioOutput;
    int32_t m_default_device_id = -1; // the output this capture replaced; -1 none to restore
    int64_t m_old_timestamp = 0;
    utils::CMutex m_mutex;
};
