// An ALSA capture PCM for the tests, loaded by ALSA from the test's configuration ("type vl_paced"),
// that keeps time like a sound card: samples become available at 48 kHz from the start on, a
// reader that falls more than a buffer behind overruns, and until the stream is started nothing
// becomes available. Float stereo: the left channel a 1 kHz tone at half scale, the right channel
// the number of times the stream was prepared again since the first time (its recoveries), or,
// with `right position`, the frame's position in frames since the first start (when the card
// captured it, overruns counted). With `gate PATH` the card is there only while that file exists:
// a PCM whose file goes away fails as an unplugged card does, and cannot be opened again.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kChannels = 2;
constexpr unsigned kFrameBytes = kChannels * 4;

struct SPaced {
    snd_pcm_ioplug_t io{};
    int timer = -1;
    timespec origin{}; // the first start
    timespec start{};
    bool started = false;
    bool running = false;
    uint64_t frames = 0; // delivered since the PCM was opened
    int prepares = 0;
    bool rightPosition = false;
    std::string gate; // empty: always there
};

SPaced& Of(snd_pcm_ioplug_t* io) { return *static_cast<SPaced*>(io->private_data); }

// Frames at 48 kHz from `from` to `to`.
uint64_t FramesBetween(const timespec& from, const timespec& to)
{
    const int64_t nanoseconds = (int64_t(to.tv_sec) - from.tv_sec) * 1000000000 + (to.tv_nsec - from.tv_nsec);
    return uint64_t(nanoseconds) * kRate / 1000000000;
}

// Frames that have become available since the start.
uint64_t Elapsed(const SPaced& paced)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return FramesBetween(paced.start, now);
}

bool Present(const SPaced& paced) { return paced.gate.empty() || access(paced.gate.c_str(), F_OK) == 0; }

void Arm(SPaced& paced, bool on)
{
    itimerspec period{};
    if (on)
        period.it_interval.tv_nsec = period.it_value.tv_nsec = 5000000;
    timerfd_settime(paced.timer, 0, &period, nullptr);
}

int Start(snd_pcm_ioplug_t* io)
{
    SPaced& paced = Of(io);
    if (!Present(paced))
        return -ENODEV;
    clock_gettime(CLOCK_MONOTONIC, &paced.start);
    if (!paced.started)
        paced.origin = paced.start;
    paced.started = true;
    paced.running = true;
    Arm(paced, true);
    return 0;
}

int Stop(snd_pcm_ioplug_t* io)
{
    SPaced& paced = Of(io);
    paced.running = false;
    Arm(paced, false);
    return 0;
}

int Prepare(snd_pcm_ioplug_t* io)
{
    if (!Present(Of(io)))
        return -ENODEV;
    ++Of(io).prepares;
    return Stop(io);
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io)
{
    SPaced& paced = Of(io);
    if (!Present(paced))
        return -ENODEV;
    if (!paced.running)
        return 0;
    const uint64_t elapsed = Elapsed(paced);
    if (elapsed > io->appl_ptr + io->buffer_size)
        return -EPIPE; // the reader fell more than a buffer behind
    return snd_pcm_sframes_t(elapsed % io->buffer_size);
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                           snd_pcm_uframes_t size)
{
    SPaced& paced = Of(io);
    const uint64_t first = FramesBetween(paced.origin, paced.start) + io->appl_ptr;
    for (snd_pcm_uframes_t i = 0; i < size; ++i, ++paced.frames) {
        const float right = paced.rightPosition ? float(first + i) : float(paced.prepares - 1);
        const float values[kChannels] = {float(0.5 * std::sin(2 * M_PI * 1000.0 * double(paced.frames) / kRate)),
                                         right};
        for (unsigned channel = 0; channel < kChannels; ++channel) {
            const snd_pcm_channel_area_t& area = areas[channel];
            auto* at = static_cast<uint8_t*>(area.addr) + (area.first + area.step * (offset + i)) / 8;
            *reinterpret_cast<float*>(at) = values[channel];
        }
    }
    return snd_pcm_sframes_t(size);
}

int PollRevents(snd_pcm_ioplug_t* io, struct pollfd* fds, unsigned int count, unsigned short* revents)
{
    uint64_t expirations;
    if (count == 1 && (fds[0].revents & POLLIN))
        (void)!read(Of(io).timer, &expirations, sizeof expirations);
    *revents = count == 1 ? fds[0].revents : 0;
    return 0;
}

int Close(snd_pcm_ioplug_t* io)
{
    SPaced* paced = &Of(io);
    close(paced->timer);
    delete paced;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t callbacks{};
    callbacks.start = Start;
    callbacks.stop = Stop;
    callbacks.pointer = Pointer;
    callbacks.transfer = Transfer;
    callbacks.close = Close;
    callbacks.prepare = Prepare;
    callbacks.poll_revents = PollRevents;
    return callbacks;
}();

int Constrain(snd_pcm_ioplug_t* io)
{
    const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    const unsigned format[] = {SND_PCM_FORMAT_FLOAT_LE};
    int error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    if (error >= 0)
        error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, format);
    if (error >= 0)
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, kChannels, kChannels);
    if (error >= 0)
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, kRate, kRate);
    if (error >= 0)
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64 * kFrameBytes,
                                                kRate * kFrameBytes / 4);
    if (error >= 0)
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    if (error >= 0)
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128 * kFrameBytes,
                                                kRate * kFrameBytes / 2);
    return error;
}

// Reads `right` and `gate` of the PCM's definition; -EINVAL for anything else.
int Configure(snd_config_t* conf, SPaced& paced)
{
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        const char* value = nullptr;
        if (snd_config_get_id(entry, &id) < 0)
            continue;
        if (!std::strcmp(id, "comment") || !std::strcmp(id, "type") || !std::strcmp(id, "hint"))
            continue;
        if (snd_config_get_string(entry, &value) < 0)
            return -EINVAL;
        if (!std::strcmp(id, "right") && !std::strcmp(value, "position"))
            paced.rightPosition = true;
        else if (!std::strcmp(id, "gate"))
            paced.gate = value;
        else if (std::strcmp(id, "right") != 0 || std::strcmp(value, "recoveries") != 0)
            return -EINVAL;
    }
    return 0;
}

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(vl_paced)
{
    (void)root;
    if (stream != SND_PCM_STREAM_CAPTURE)
        return -EINVAL;
    auto* paced = new SPaced;
    const int configured = Configure(conf, *paced);
    if (configured < 0 || !Present(*paced)) {
        delete paced;
        return configured < 0 ? configured : -ENODEV;
    }
    paced->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    paced->io.version = SND_PCM_IOPLUG_VERSION;
    paced->io.name = "VLFieldcast paced test capture";
    paced->io.callback = &kCallbacks;
    paced->io.private_data = paced;
    paced->io.poll_fd = paced->timer;
    paced->io.poll_events = POLLIN;
    int error = paced->timer < 0 ? -errno : snd_pcm_ioplug_create(&paced->io, name, stream, mode);
    if (error < 0) {
        if (paced->timer >= 0)
            close(paced->timer);
        delete paced;
        return error;
    }
    error = Constrain(&paced->io);
    if (error < 0) {
        snd_pcm_ioplug_delete(&paced->io); // closes through Close
        return error;
    }
    *pcmp = paced->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(vl_paced);

} // extern "C"
