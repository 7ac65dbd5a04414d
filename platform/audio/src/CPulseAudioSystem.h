#pragma once

#include "audio/AudioSystem.h"

namespace audio {

// PulseAudio: sources are the inputs (a sink's monitor included), sinks the system output
// devices; listing, hot-plug and the default input from the server's subscription.
class CPulseAudioSystem final : public IAudioSystem {
public:
    std::vector<SAudioInput> ListInputs() override;
    std::wstring DefaultInputUid() override;
    std::wstring InputOnBus(const std::string& busPath) override;
    SStreamDescription ActiveFormat(const std::wstring& uid) override;
    std::unique_ptr<ICaptureStream> OpenCapture(const std::wstring& uid, const SAudioSettings& settings,
                                                ISampleSink& sink) override;
    std::unique_ptr<IWatch> WatchDevices(IDeviceObserver& observer) override;
    std::unique_ptr<IWatch> WatchDefaultInput(IDefaultInputObserver& observer) override;
    std::vector<SSystemDevice> SystemDevices() override;
    bool GetDefaultOutput(int32_t& id) override;
    bool SetDefaultOutput(int32_t id) override;
    std::unique_ptr<IPreview> StartPreview(const std::wstring& inputUid, const std::string& outputUid,
                                           float volume) override;

    // Whether a module argument value can be passed quoted as it is.
    static bool IsSafeModuleValue(const std::string& value);
};

} // namespace audio
