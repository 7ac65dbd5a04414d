#pragma once

#include "audio/AudioSystem.h"

namespace audio {

// ALSA capture devices, where no sound server runs: each capture PCM of each card is an input
// named "plughw:CARD=<id>,DEV=<n>" (the plug layer converts to the settings asked for);
// hot-plug from libudev "sound" events. ALSA has no default input to watch and no default
// output to switch: the first input is the default and the routing finds no devices.
class CAlsaAudioSystem final : public IAudioSystem {
public:
    std::vector<SAudioInput> ListInputs() override;
    std::wstring DefaultInputUid() override;
    std::wstring InputOnBus(const std::string& busPath) override;
    SStreamDescription ActiveFormat(const std::wstring& uid) override;
    std::unique_ptr<ICaptureStream> OpenCapture(const std::wstring& uid, const SAudioSettings& settings,
                                                ISampleSink& sink) override;
    std::unique_ptr<IWatch> WatchDevices(IDeviceObserver& observer) override;
    std::unique_ptr<IWatch> WatchDefaultInput(IDefaultInputObserver& observer) override;
    std::vector<SSystemDevice> SystemDevices() override { return {}; }
    bool GetDefaultOutput(int32_t&) override { return false; }
    bool SetDefaultOutput(int32_t) override { return false; }
    std::unique_ptr<IPreview> StartPreview(const std::wstring&, const std::string&, float) override { return nullptr; }
};

} // namespace audio
