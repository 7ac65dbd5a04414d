/*
 * Implements the vssaac C interface on top of libavcodec's AAC encoder. vssaac_create only checks
 * its arguments and stores a default configuration, and vssaac_configure opens the codec;
 * configure succeeds at most once per handle. After that, vssaac_push_pcm converts interleaved PCM
 * into float queues per channel, vssaac_encode_frame feeds the codec whole frames and hands back
 * one packet per call, and vssaac_flush sends the rest and drains the codec. Pushing after a flush
 * fails. The vssaac_encoder struct owns the codec context, one reused frame and packet, the
 * waiting samples and the queue of finished packets.
 */
#include "vssaac/vssaac.h"

#include "VssAacLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

namespace {

// Sizes the layout table, which is indexed directly by channel count.
constexpr int kMaxChannels = 8;

// libavcodec's free functions take a pointer to the pointer, so these deleters pass a local copy's
// address for unique_ptr to call.
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// The channel layouts of the native AAC encoder, by channel count (0: none).
uint64_t LayoutMask(int channels)
{
    // Index 7 holds 0, so seven channels, like any count outside 1..8, are rejected by both
    // vssaac_create and vssaac_configure.
    static const uint64_t kMasks[kMaxChannels + 1] = {0,
                                                      AV_CH_LAYOUT_MONO,
                                                      AV_CH_LAYOUT_STEREO,
                                                      AV_CH_LAYOUT_SURROUND,
                                                      AV_CH_LAYOUT_4POINT0,
                                                      AV_CH_LAYOUT_5POINT0_BACK,
                                                      AV_CH_LAYOUT_5POINT1_BACK,
                                                      0,
                                                      AV_CH_LAYOUT_7POINT1};
    return channels >= 1 && channels <= kMaxChannels ? kMasks[channels] : 0;
}

// Only 16-bit input is 2 bytes; 32-bit integer and float are both 4. vssaac_configure limits the
// format to those three values.
int BytesPerSample(int32_t format) { return format == VSSAAC_PCM16 ? 2 : 4; }

// memcpy reads each sample without assuming the input buffer is aligned. Integers are scaled into
// [-1, 1): int16 -32768 becomes -1.0 and 16384 becomes 0.5. The 32-bit case divides in double to
// keep precision. Float input passes through unchanged.
float SampleToFloat(const uint8_t* sample, int32_t format)
{
    switch (format) {
    case VSSAAC_PCM16: {
        int16_t value;
        std::memcpy(&value, sample, sizeof(value));
        return static_cast<float>(value) / 32768.0f;
    }
    case VSSAAC_PCM32: {
        int32_t value;
        std::memcpy(&value, sample, sizeof(value));
        return static_cast<float>(static_cast<double>(value) / 2147483648.0);
    }
    default: {
        float value;
        std::memcpy(&value, sample, sizeof(value));
        return value;
    }
    }
}

} // namespace

// State behind a vssaac_handle. codec stays null until configuration has opened the encoder, and
// every encode-side call checks that first.
struct vssaac_encoder {
    vssaac_config_t config;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> codec;
    std::unique_ptr<AVFrame, FrameDeleter> frame;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    std::vector<std::vector<float>> waiting; // planar samples not yet sent, per channel
    std::deque<std::vector<uint8_t>> frames; // encoded frames not yet fetched
    // Set by vssaac_flush; afterwards pushes fail and a repeated flush returns 0 without doing
    // anything.
    bool flushed = false;

    // Channel 0 stands for all channels, because pushing and sending change every channel's queue
    // by the same count.
    size_t Waiting() const { return waiting.empty() ? 0 : waiting[0].size(); }

    // Receives every packet the encoder has ready; false on an encoder error.
    bool ReceiveAll()
    {
        for (;;) {
            // EAGAIN, meaning more input is needed, and EOF, meaning the stream has been drained
            // after a flush, both end the loop as success; any other negative result is an error.
            const int result = avcodec_receive_packet(codec.get(), packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            // The packet's bytes are copied into the queue and then unreferenced, so the one
            // AVPacket can be reused for the next receive.
            frames.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    }

    // Sends up to one frame's worth of waiting samples.
    bool SendWaiting()
    {
        // Sends at most frame_size samples; a shorter frame only happens during flush, when the
        // remainder is smaller than that.
        const int count = static_cast<int>(std::min<size_t>(Waiting(), static_cast<size_t>(codec->frame_size)));
        frame->nb_samples = count;
        // The codec may still hold a reference to the previous frame's buffer, so this gives the
        // frame its own writable buffer instead of overwriting shared data.
        if (av_frame_make_writable(frame.get()) < 0)
            return false;
        for (size_t channel = 0; channel < waiting.size(); ++channel) {
            std::vector<float>& samples = waiting[channel];
            std::memcpy(frame->extended_data[channel], samples.data(), count * sizeof(float));
            // Sent samples are removed from the front of every channel, so the next call starts
            // where this one stopped.
            samples.erase(samples.begin(), samples.begin() + count);
        }
        return avcodec_send_frame(codec.get(), frame.get()) >= 0 && ReceiveAll();
    }

    // The context is built locally and moved into codec only at the end, so a failed open leaves
    // codec null and the handle still counts as unconfigured.
    bool Open()
    {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        std::unique_ptr<AVCodecContext, CodecContextDeleter> context(aac ? avcodec_alloc_context3(aac) : nullptr);
        if (!context)
            return false;
        // The encoder takes planar float, which is why pushed samples are stored as one float
        // queue per channel.
        context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        context->sample_rate = config.sample_rate;
        context->bit_rate = config.bitrate;
        context->profile = FF_PROFILE_AAC_LOW;
        if (av_channel_layout_from_mask(&context->ch_layout, LayoutMask(config.channels)) < 0 ||
            avcodec_open2(context.get(), aac, nullptr) < 0)
            return false;
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        if (!frame || !packet)
            return false;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = config.sample_rate;
        // The frame's buffer is allocated once for a full codec frame; SendWaiting only lowers
        // nb_samples for the short final frame.
        frame->nb_samples = context->frame_size;
        if (av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0 ||
            av_frame_get_buffer(frame.get(), 0) < 0)
            return false;
        codec = std::move(context);
        waiting.assign(config.channels, {});
        return true;
    }
};

vssaac_handle vssaac_create(int channels, int sample_rate)
{
    // The rate range 8000..96000 is checked only here; vssaac_configure then requires only a
    // positive rate and leaves the rest to avcodec_open2.
    if (LayoutMask(channels) == 0 || sample_rate < 8000 || sample_rate > 96000)
        return nullptr;
    vssaac::InstallLogCallback();
    // With nothrow, a failed allocation returns null instead of throwing across the C interface.
    auto* encoder = new (std::nothrow) vssaac_encoder;
    if (encoder)
        encoder->config = {VSSAAC_PCM16, sample_rate, channels, 128000, 1, VSSAAC_MODE_LC, 0};
    return encoder;
}

int vssaac_get_config(vssaac_handle handle, vssaac_config_t* config)
{
    if (!handle || !config)
        return -1;
    *config = handle->config;
    return 0;
}

int vssaac_configure(vssaac_handle handle, const vssaac_config_t* config, int32_t* max_frame_bytes)
{
    // A handle whose codec is already open is refused, so a configuration cannot change after
    // encoding has started.
    if (!handle || !config || handle->codec)
        return -1;
    const bool valid = config->input_format >= VSSAAC_PCM16 && config->input_format <= VSSAAC_PCM32F &&
                       LayoutMask(config->channels) != 0 && config->sample_rate > 0 && config->bitrate > 0 &&
                       config->raw_frames == 1 && config->mode == VSSAAC_MODE_LC && config->vbr == 0;
    if (!valid)
        return -1;
    handle->config = *config;
    if (!handle->Open())
        return -1;
    // An AAC frame holds at most 6144 bits per channel.
    if (max_frame_bytes)
        *max_frame_bytes = 768 * config->channels;
    return 0;
}

// The version is a compile-time literal joining libavcodec's identity string with " aac".
const char* vssaac_get_encoder_version() { return LIBAVCODEC_IDENT " aac"; }

int vssaac_push_pcm(vssaac_handle handle, const void* samples, int samples_per_channel, int)
{
    // A null buffer is accepted only with zero samples, so an empty push succeeds and leaves the
    // queues unchanged.
    if (!handle || !handle->codec || handle->flushed || samples_per_channel < 0 ||
        (!samples && samples_per_channel > 0))
        return -1;
    const int channels = handle->config.channels;
    const int32_t format = handle->config.input_format;
    const int step = BytesPerSample(format);
    const auto* in = static_cast<const uint8_t*>(samples);
    for (int channel = 0; channel < channels; ++channel) {
        std::vector<float>& out = handle->waiting[channel];
        out.reserve(out.size() + samples_per_channel);
        for (int i = 0; i < samples_per_channel; ++i)
            out.push_back(SampleToFloat(in + (static_cast<size_t>(i) * channels + channel) * step, format));
    }
    return 0;
}

int vssaac_encode_frame(vssaac_handle handle, uint8_t* out, int out_size, int64_t*)
{
    if (!handle || !handle->codec)
        return -1;
    // Frames go to the codec only while no packet is queued and at least one whole frame waits.
    // With 1500 samples per channel and frame_size 1024, one frame is sent and 476 samples stay
    // waiting. If the codec has no packet yet, another frame is sent while enough samples remain.
    while (handle->frames.empty() && handle->Waiting() >= static_cast<size_t>(handle->codec->frame_size)) {
        if (!handle->SendWaiting())
            return -1;
    }
    if (handle->frames.empty())
        return 0;
    const std::vector<uint8_t>& next = handle->frames.front();
    // A buffer that is too small gives -1 and the packet stays queued, so the caller can retry
    // with a larger one.
    if (!out || out_size < static_cast<int>(next.size()))
        return -1;
    const int size = static_cast<int>(next.size());
    std::memcpy(out, next.data(), next.size());
    handle->frames.pop_front();
    return size;
}

int vssaac_flush(vssaac_handle handle)
{
    if (!handle || !handle->codec)
        return -1;
    if (handle->flushed)
        return 0;
    handle->flushed = true;
    // Leftover samples are sent in pieces of at most one frame, the last piece possibly short.
    while (handle->Waiting() > 0) {
        if (!handle->SendWaiting())
            return -1;
    }
    // A null frame tells the codec the input has ended, so it emits its delayed packets;
    // ReceiveAll queues them for later encode calls.
    if (avcodec_send_frame(handle->codec.get(), nullptr) < 0)
        return -1;
    return handle->ReceiveAll() ? 0 : -1;
}

// Deleting the encoder releases the codec context, frame and packet through their unique_ptr
// deleters; deleting null does nothing.
void vssaac_destroy(vssaac_handle handle) { delete handle; }
