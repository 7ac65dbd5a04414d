#pragma once

#include "audio/AudioSystem.h"

#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

namespace audio {

class CSimulatedStream;
class CSimulatedWatch;

// Audio inputs that exist only in memory: a tone generator per stream, plug and unplug (an input
// removed ends its running streams, and its streams no longer start), a default-input change,
// system output devices and a recorder of the routing calls. Thread-safe.
class CSimulatedAudioSystem final : public IAudioSystem {
public:
    static constexpr int64_t kBlockSamples = 1024;

    CSimulatedAudioSystem();
    ~CSimulatedAudioSystem() override;

    void AddInput(const std::wstring& uid, const std::wstring& name, const std::string& busPath = std::string());
    void RemoveInput(const std::wstring& uid);
    void SetDefaultInput(const std::wstring& uid);
    // The time value of the first block after each start of the input's streams.
    void SetStartTimeValue(const std::wstring& uid, int64_t value);
    // The time value of the next block of the input's running streams.
    void JumpTimeValue(const std::wstring& uid, int64_t value);

    void AddSystemDevice(const SSystemDevice& device);
    void SetDefaultOutputId(int32_t id);
    void SetDefaultOutputReadable(bool readable);
    // What the routing did: every default output set, the previews started (input, output uid,
    // volume) and the previews still playing.
    std::vector<int32_t> DefaultOutputSets() const;
    std::vector<std::tuple<std::wstring, std::string, float>> PreviewStarts() const;
    int ActivePreviews() const;
    int32_t DefaultOutputId() const;
    // Capture streams open now.
    int StreamCount() const;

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

private:
    friend class CSimulatedStream;
    friend class CSimulatedWatch;
    friend class CSimulatedPreview;

    struct SInput {
        std::wstring name;
        std::string busPath;
        int64_t startTimeValue = 0;
    };

    void Detach(CSimulatedWatch* watch);
    void Detach(CSimulatedStream* stream);
    void PreviewEnded();

    mutable std::mutex m_Mutex;
    std::vector<std::pair<std::wstring, SInput>> m_Inputs; // system order
    std::wstring m_DefaultInput;
    std::set<CSimulatedWatch*> m_Watches;
    std::set<CSimulatedStream*> m_Streams;
    std::vector<SSystemDevice> m_Devices;
    int32_t m_DefaultOutput = 0;
    bool m_DefaultOutputReadable = true;
    std::vector<int32_t> m_DefaultOutputSets;
    std::vector<std::tuple<std::wstring, std::string, float>> m_PreviewStarts;
    int m_ActivePreviews = 0;
};

} // namespace audio
