#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The audio layer the audio-input devices call: inputs, capture streams, hot-plug, the default
// input, and the system output devices that the loopback routing switches.
namespace audio {

struct SAudioInput {
    std::wstring uid;
    std::wstring name;
};

// Linear PCM settings asked of a capture stream.
struct SAudioSettings {
    uint32_t formatId = 0; // 'lpcm'
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bitDepth = 0;
    bool isFloat = false;
    bool isBigEndian = false;
    bool isNonInterleaved = false;
};

constexpr uint32_t kFormatLinearPcm = 0x6C70636D; // 'lpcm'

// A stream format as the system describes it.
struct SStreamDescription {
    double sampleRate = 0;
    uint32_t formatId = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
};

// One block of captured samples, valid during the call. Times count samples at timeScale per
// second from the stream's start.
struct SSampleBlock {
    const uint8_t* data = nullptr;
    size_t bytes = 0;
    int64_t timeValue = 0;
    int32_t timeScale = 0;
    int64_t samples = 0;
    int64_t duration = 0;
    SStreamDescription description;
};

class ISampleSink {
public:
    // Runs on the stream's own thread, one call at a time.
    virtual void OnSamples(const SSampleBlock& block) = 0;
    // The stream ended by itself (its device failed or went away, or the server did): no sample
    // comes until the next Start. Runs once on the stream's own thread, after its last OnSamples;
    // never for a Stop.
    virtual void OnEnded() = 0;

protected:
    ~ISampleSink() = default;
};

// A capture stream of one input. Stop returns once no call of the sink runs; destroying the
// stream stops it.
class ICaptureStream {
public:
    virtual ~ICaptureStream() = default;
    // The settings the stream delivers.
    virtual SAudioSettings Settings() const = 0;
    // Throws std::runtime_error when the input cannot be captured.
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

class IDeviceObserver {
public:
    // Runs on the watch's thread.
    virtual void OnDeviceEvent(bool connected, const std::wstring& uid, const std::wstring& name) = 0;

protected:
    ~IDeviceObserver() = default;
};

class IDefaultInputObserver {
public:
    // Runs on the watch's thread.
    virtual void OnDefaultInputChanged() = 0;

protected:
    ~IDefaultInputObserver() = default;
};

// Reports flow while it lives; destroying it returns once no report runs.
class IWatch {
public:
    virtual ~IWatch() = default;
};

// A system device as the routing sees it: its id, its names on the input and output sides and
// its unique id.
struct SSystemDevice {
    int32_t id = -1;
    std::wstring inputName;
    std::wstring outputName;
    std::string uid;
};

// Plays an input on an output device while it lives.
class IPreview {
public:
    virtual ~IPreview() = default;
};

class IAudioSystem {
public:
    virtual ~IAudioSystem() = default;
    // Inputs in the system's order.
    virtual std::vector<SAudioInput> ListInputs() = 0;
    // The default input's unique id, empty when there is none.
    virtual std::wstring DefaultInputUid() = 0;
    // The first input that belongs to the device at this sysfs path (below /sys); empty when none.
    virtual std::wstring InputOnBus(const std::string& busPath) = 0;
    // The input's own stream format; all zero when unknown.
    virtual SStreamDescription ActiveFormat(const std::wstring& uid) = 0;
    // A stopped stream of the input delivering the settings given.
    virtual std::unique_ptr<ICaptureStream> OpenCapture(const std::wstring& uid, const SAudioSettings& settings,
                                                        ISampleSink& sink) = 0;
    virtual std::unique_ptr<IWatch> WatchDevices(IDeviceObserver& observer) = 0;
    virtual std::unique_ptr<IWatch> WatchDefaultInput(IDefaultInputObserver& observer) = 0;

    virtual std::vector<SSystemDevice> SystemDevices() = 0;
    // False when the default output cannot be read.
    virtual bool GetDefaultOutput(int32_t& id) = 0;
    virtual bool SetDefaultOutput(int32_t id) = 0;
    // Plays the input on the output device of that unique id at the volume given (1 = unchanged);
    // null when the system refuses.
    virtual std::unique_ptr<IPreview> StartPreview(const std::wstring& inputUid, const std::string& outputUid,
                                                   float volume) = 0;
};

// The audio system in use: PulseAudio where a sound server answers at the first call, ALSA
// otherwise, unless a test selected another.
IAudioSystem& System();

} // namespace audio
