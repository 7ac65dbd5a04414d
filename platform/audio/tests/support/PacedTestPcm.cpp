// An ALSA capture PCM for the tests, loaded by ALSA from the test's configuration ("type vl_paced"),
// that keeps time like a sound card: samples become available at 48 kHz from the start on, a
// reader that falls more than a buffer behind overruns, and until the stream is started nothing
// becomes available. Float stereo: the left channel a 1 kHz tone at half scale, the right channel
// the number of times the stream was prepared again since the first time (its recoveries).
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kChannels = 2;
constexpr unsigned kFrameBytes = kChannels * 4;

struct SPaced {
    snd_pcm_ioplug_t io{};
    int timer = -1;
    timespec start{};
    bool running = false;
    uint64_t frames = 0; // delivered since the PCM was opened
    int prepares = 0;
};

SPaced& Of(snd_pcm_ioplug_t* io) { return *static_cast<SPaced*>(io->private_data); }

// Frames that have become available since the start.
uint64_t Elapsed(const SPaced& paced)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nanoseconds =
        (int64_t(now.tv_sec) - paced.start.tv_sec) * 1000000000 + (now.tv_nsec - paced.start.tv_nsec);
    return uint64_t(nanoseconds) * kRate / 1000000000;
}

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
    clock_gettime(CLOCK_MONOTONIC, &paced.start);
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
    ++Of(io).prepares;
    return Stop(io);
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io)
{
    SPaced& paced = Of(io);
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
    for (snd_pcm_uframes_t i = 0; i < size; ++i, ++paced.frames) {
        const float values[kChannels] = {float(0.5 * std::sin(2 * M_PI * 1000.0 * double(paced.frames) / kRate)),
                                         float(paced.prepares - 1)};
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

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(vl_paced)
{
    (void)root;
    (void)conf;
    if (stream != SND_PCM_STREAM_CAPTURE)
        return -EINVAL;
    auto* paced = new SPaced;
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
