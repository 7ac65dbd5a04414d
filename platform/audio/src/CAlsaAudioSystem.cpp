/*
 * Lists ALSA capture PCMs and reads them. The list of sound cards, plus any PCMs a test
 * configured, is the single source for every listing call, for the bus lookup, and for the watch's
 * rescans. A CAlsaStream opens its PCM with the requested format, starts it on the first read and
 * after each recovery, and counts the frames lost while it was stopped from the trigger
 * timestamps. A CAlsaWatch keeps a uid-to-name snapshot and, on each udev "sound" event, compares
 * a fresh scan against it. The shared test list is guarded by its own mutex.
 */
#include "CAlsaAudioSystem.h"
#include "audio/CAlsaAudioSystemTesting.h"

#include "CReadingCaptureStream.h"

#include <base/TextConv.h>
#include <utils/CWLogManager.h>

#include <alsa/asoundlib.h>
#include <udev_platform/CUdevMonitor.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

namespace audio {

namespace {

struct SAlsaInput {
    std::string uid;
    std::string name;
    std::string sysfsPath; // the card's device, below /sys
};

// Resolves the card's sysfs symlink and strips the leading "/sys", so "/sys/devices/x" becomes
// "/devices/x". Returns an empty string when the link does not resolve, and such an input then
// never matches a bus.
std::string CardDevicePath(int card)
{
    char resolved[PATH_MAX];
    const std::string link = "/sys/class/sound/card" + std::to_string(card) + "/device";
    if (!realpath(link.c_str(), resolved))
        return {};
    const std::string path(resolved);
    return path.compare(0, 4, "/sys") == 0 ? path.substr(4) : path;
}

// A card whose control device does not open adds nothing. A PCM with no capture stream on
// subdevice 0 is skipped. The uid has the form "plughw:CARD=<id>,DEV=<n>", for example
// "plughw:CARD=PCH,DEV=0" for card id PCH, device 0.
void AddCaptureDevices(int card, std::vector<SAlsaInput>& inputs)
{
    snd_ctl_t* control = nullptr;
    if (snd_ctl_open(&control, ("hw:" + std::to_string(card)).c_str(), 0) < 0)
        return;
    snd_ctl_card_info_t* cardInfo;
    snd_ctl_card_info_alloca(&cardInfo);
    snd_pcm_info_t* pcmInfo;
    snd_pcm_info_alloca(&pcmInfo);
    if (snd_ctl_card_info(control, cardInfo) >= 0) {
        const std::string id = snd_ctl_card_info_get_id(cardInfo);
        const std::string cardName = snd_ctl_card_info_get_name(cardInfo);
        // Starting at -1 asks for the first device. The loop ends when ALSA reports -1, meaning no
        // more devices, or when the call fails.
        for (int device = -1; snd_ctl_pcm_next_device(control, &device) >= 0 && device >= 0;) {
            snd_pcm_info_set_device(pcmInfo, unsigned(device));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
            if (snd_ctl_pcm_info(control, pcmInfo) < 0)
                continue;
            inputs.push_back({"plughw:CARD=" + id + ",DEV=" + std::to_string(device),
                              cardName + " - " + snd_pcm_info_get_name(pcmInfo), CardDevicePath(card)});
        }
    }
    snd_ctl_close(control);
}

std::mutex g_ConfiguredMutex;
std::vector<std::string> g_Configured; // PCMs a test configured, listed after the cards

// Returns a copy taken under the lock, so callers iterate without holding the mutex.
std::vector<std::string> ConfiguredInputs()
{
    std::lock_guard<std::mutex> lock(g_ConfiguredMutex);
    return g_Configured;
}

// Card order is ALSA's card order. Test PCMs come last with an empty sysfs path, so InputOnBus
// never picks them.
std::vector<SAlsaInput> AlsaInputs()
{
    std::vector<SAlsaInput> inputs;
    for (int card = -1; snd_card_next(&card) >= 0 && card >= 0;)
        AddCaptureDevices(card, inputs);
    for (const std::string& pcm : ConfiguredInputs())
        inputs.push_back({pcm, pcm, std::string()});
    return inputs;
}

bool IsConfiguredInput(const std::string& pcm)
{
    const std::vector<std::string> configured = ConfiguredInputs();
    return std::find(configured.begin(), configured.end(), pcm) != configured.end();
}

// Any integer depth other than 16 maps to 32-bit, so a request for 24 bits captures S32.
snd_pcm_format_t FormatOf(const SAudioSettings& settings)
{
    if (settings.isFloat)
        return settings.isBigEndian ? SND_PCM_FORMAT_FLOAT_BE : SND_PCM_FORMAT_FLOAT_LE;
    if (settings.bitDepth == 16)
        return settings.isBigEndian ? SND_PCM_FORMAT_S16_BE : SND_PCM_FORMAT_S16_LE;
    return settings.isBigEndian ? SND_PCM_FORMAT_S32_BE : SND_PCM_FORMAT_S32_LE;
}

// Reads one capture PCM.
class CAlsaStream final : public CReadingCaptureStream {
public:
    CAlsaStream(std::string device, const SAudioSettings& settings, ISampleSink& sink)
        : CReadingCaptureStream(settings, sink), m_Device(std::move(device)), m_Format(FormatOf(settings)),
          m_Channels(unsigned(settings.channels)), m_Rate(unsigned(settings.sampleRate))
    {
    }
    ~CAlsaStream() override { Stop(); }

private:
    // Requests interleaved reads with ALSA resampling allowed and 100000 us of latency. On any
    // failure the PCM is closed before throwing, leaving m_Pcm null.
    void Open() override
    {
        int error = snd_pcm_open(&m_Pcm, m_Device.c_str(), SND_PCM_STREAM_CAPTURE, 0);
        if (error >= 0)
            error = snd_pcm_set_params(m_Pcm, m_Format, SND_PCM_ACCESS_RW_INTERLEAVED, m_Channels, m_Rate, 1, 100000);
        if (error >= 0)
            error = StampMonotonic();
        if (error < 0) {
            Close();
            throw std::runtime_error(std::string("snd_pcm_open failed: ") + snd_strerror(error));
        }
        // Resetting here makes a reopened stream count its losses from its own first start.
        m_Origin = -1;
        m_Position = 0;
    }

    // Start times on the monotonic clock, which does not jump.
    int StampMonotonic()
    {
        snd_pcm_sw_params_t* params;
        snd_pcm_sw_params_alloca(&params);
        int error = snd_pcm_sw_params_current(m_Pcm, params);
        if (error >= 0)
            error = snd_pcm_sw_params_set_tstamp_mode(m_Pcm, params, SND_PCM_TSTAMP_ENABLE);
        if (error >= 0)
            error = snd_pcm_sw_params_set_tstamp_type(m_Pcm, params, SND_PCM_TSTAMP_TYPE_MONOTONIC);
        return error < 0 ? error : snd_pcm_sw_params(m_Pcm, params);
    }

    void Close() override
    {
        if (m_Pcm)
            snd_pcm_close(m_Pcm);
        m_Pcm = nullptr;
    }

    int64_t Read(uint8_t* bytes, int64_t frames, int64_t& lost) override
    {
        lost = 0;
        // A capture starts by itself only on a read: waiting first, it has to be started, after
        // the open and after each recovery alike.
        if (snd_pcm_state(m_Pcm) == SND_PCM_STATE_PREPARED) {
            const int error = snd_pcm_start(m_Pcm);
            if (error < 0) {
                LogEnd(error);
                return -1;
            }
            lost = LostBeforeStart();
        }
        // A 100 ms timeout returns 0 frames, so the caller regains control regularly even when the
        // device is silent.
        if (snd_pcm_wait(m_Pcm, 100) == 0)
            return 0;
        snd_pcm_sframes_t read = snd_pcm_readi(m_Pcm, bytes, snd_pcm_uframes_t(frames));
        // Overrun (EPIPE), suspend (ESTRPIPE) and interrupt are recovered quietly. The recovered
        // PCM is left prepared, so the next Read starts it again and reports the gap as lost. This
        // call returns 0 frames.
        if (read == -EPIPE || read == -ESTRPIPE || read == -EINTR) {
            const int recovered = snd_pcm_recover(m_Pcm, int(read), 1);
            read = recovered < 0 ? recovered : 0;
        }
        if (read < 0)
            LogEnd(int(read));
        // Only frames actually read advance the position. Lost frames are added in
        // LostBeforeStart.
        m_Position += read < 0 ? 0 : read;
        return read < 0 ? -1 : read;
    }

    // The frames the device captured, and nobody read, between the first start and this one
    // (an overrun or a suspend), from the start times the PCM keeps; 0 for the first start.
    int64_t LostBeforeStart()
    {
        snd_pcm_status_t* status;
        snd_pcm_status_alloca(&status);
        snd_htimestamp_t started{};
        if (snd_pcm_status(m_Pcm, status) < 0)
            return 0;
        snd_pcm_status_get_trigger_htstamp(status, &started);
        // Trigger time in nanoseconds on the monotonic clock that StampMonotonic selected.
        const int64_t at = int64_t(started.tv_sec) * 1000000000 + started.tv_nsec;
        if (m_Origin < 0) {
            m_Origin = at;
            return 0;
        }
        // Converting to microseconds first keeps the product within int64 on long runs. For
        // example, a restart 2.5 s after the origin at 48000 Hz gives 2500000 us * 48000 / 1000000
        // = 120000 frames due. With 100000 already counted, 20000 are lost.
        const int64_t due = (at - m_Origin) / 1000 * int64_t(m_Rate) / 1000000;
        // Clamped at 0, so a start earlier than the count suggests never reports negative loss.
        const int64_t lost = std::max<int64_t>(0, due - m_Position);
        m_Position += lost;
        return lost;
    }

    // The device is gone or failed: one line says why no more samples come.
    void LogEnd(int error) const
    {
        const std::string text = "ALSA capture of " + m_Device + " ended: " + snd_strerror(error);
        utils::LogWrite(utils::LogWarning, text.data(), text.size());
    }

    const std::string m_Device;
    const snd_pcm_format_t m_Format;
    const unsigned m_Channels;
    const unsigned m_Rate;
    snd_pcm_t* m_Pcm = nullptr;
    int64_t m_Origin = -1;  // the first start, in ns; -1 until the capture runs
    int64_t m_Position = 0; // frames since the first start, read or lost
};

// libudev "sound" events: each change of a card's controls rescans the inputs and reports the
// difference, on a thread of its own.
class CAlsaWatch final : public IWatch {
public:
    // The snapshot is taken before the monitor starts, so the first event reports only changes
    // made after construction.
    explicit CAlsaWatch(IDeviceObserver& observer) : m_Observer(observer), m_Monitor("sound")
    {
        for (const SAlsaInput& input : AlsaInputs())
            m_Known[input.uid] = input.name;
        m_Monitor.Start([this](udev_device&) { Rescan(); });
    }

private:
    void Rescan()
    {
        snd_config_update_free_global(); // the card list is read afresh
        std::map<std::string, std::string> now;
        for (const SAlsaInput& input : AlsaInputs())
            now[input.uid] = input.name;
        // Removals are reported before additions, both comparing by uid.
        for (const auto& known : m_Known)
            if (!now.count(known.first))
                m_Observer.OnDeviceEvent(false, base::Utf8ToWide(known.first), base::Utf8ToWide(known.second));
        for (const auto& input : now)
            if (!m_Known.count(input.first))
                m_Observer.OnDeviceEvent(true, base::Utf8ToWide(input.first), base::Utf8ToWide(input.second));
        m_Known = std::move(now);
    }

    IDeviceObserver& m_Observer;
    std::map<std::string, std::string> m_Known; // uid -> name, touched by the monitor's thread only
    udev_platform::CUdevMonitor m_Monitor;      // last: its thread ends first
};

// ALSA reports no change of a default input.
class CSilentWatch final : public IWatch {};

} // namespace

std::vector<SAudioInput> CAlsaAudioSystem::ListInputs()
{
    std::vector<SAudioInput> inputs;
    for (const SAlsaInput& input : AlsaInputs())
        inputs.push_back({base::Utf8ToWide(input.uid), base::Utf8ToWide(input.name)});
    return inputs;
}

std::wstring CAlsaAudioSystem::DefaultInputUid()
{
    const std::vector<SAlsaInput> inputs = AlsaInputs();
    return inputs.empty() ? std::wstring() : base::Utf8ToWide(inputs.front().uid);
}

// busPath must be in the same "/devices/..." form as the stripped sysfs paths. It matches the
// device itself or anything below it, so "/devices/a/1-2" matches "/devices/a/1-2/sound" but not
// "/devices/a/1-20".
std::wstring CAlsaAudioSystem::InputOnBus(const std::string& busPath)
{
    for (const SAlsaInput& input : AlsaInputs())
        if (!busPath.empty() && input.sysfsPath.compare(0, busPath.size(), busPath) == 0 &&
            (input.sysfsPath.size() == busPath.size() || input.sysfsPath[busPath.size()] == '/'))
            return base::Utf8ToWide(input.uid);
    return {};
}

// ALSA reports no active format, so callers receive a default description.
SStreamDescription CAlsaAudioSystem::ActiveFormat(const std::wstring&) { return {}; }

std::unique_ptr<ICaptureStream> CAlsaAudioSystem::OpenCapture(const std::wstring& uid, const SAudioSettings& settings,
                                                              ISampleSink& sink)
{
    const std::string device = base::WideToUtf8(uid);
    // Accepts only plughw uids or PCMs a test configured. Any other string throws before a stream
    // object is created.
    if (device.compare(0, 7, "plughw:") != 0 && !IsConfiguredInput(device))
        throw std::runtime_error("not an ALSA capture device");
    return std::make_unique<CAlsaStream>(device, settings, sink);
}

std::unique_ptr<IWatch> CAlsaAudioSystem::WatchDevices(IDeviceObserver& observer)
{
    return std::make_unique<CAlsaWatch>(observer);
}

// The returned watch never calls the observer.
std::unique_ptr<IWatch> CAlsaAudioSystem::WatchDefaultInput(IDefaultInputObserver&)
{
    return std::make_unique<CSilentWatch>();
}

} // namespace audio

namespace audio_testing {

// Replaces the whole list. Listings, rescans and OpenCapture checks made afterwards see the new
// list.
void SetAlsaConfiguredInputs(const std::vector<std::string>& pcms)
{
    std::lock_guard<std::mutex> lock(audio::g_ConfiguredMutex);
    audio::g_Configured = pcms;
}

} // namespace audio_testing
