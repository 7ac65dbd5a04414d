#pragma once

#include <cstdint>

// AAC-LC encoder kit: interleaved PCM in, one raw AAC frame (1024 samples per channel, no ADTS
// header) out per encode call. Results are 0 for success unless stated.

// Input sample formats of vssaac_config_t::input_format.
enum : int32_t { VSSAAC_PCM16 = 0, VSSAAC_PCM32 = 1, VSSAAC_PCM32F = 2 };

// The coding mode the kit offers: AAC-LC without spectral band replication.
constexpr int32_t VSSAAC_MODE_LC = 2;

struct vssaac_config_t {
    int32_t input_format;
    int32_t sample_rate;
    int32_t channels;
    int32_t bitrate;    // bit/s
    int32_t raw_frames; // 1: frames without a transport header (the only form offered)
    int32_t mode;
    int32_t vbr; // 0: constant bit rate (the only form offered)
};

struct vssaac_encoder;
using vssaac_handle = vssaac_encoder*;

// A new encoder with its default configuration; null for a channel count or rate it cannot take.
vssaac_handle vssaac_create(int channels, int sample_rate);
int vssaac_get_config(vssaac_handle handle, vssaac_config_t* config);
// Applies a configuration; max_frame_bytes receives the largest frame the encoder writes.
int vssaac_configure(vssaac_handle handle, const vssaac_config_t* config, int32_t* max_frame_bytes);
const char* vssaac_get_encoder_version();
// Takes samples_per_channel interleaved sample frames in the configured input format.
int vssaac_push_pcm(vssaac_handle handle, const void* samples, int samples_per_channel, int reserved);
// Writes the next AAC frame into out and returns its size; 0 when no whole frame is ready,
// below 0 when out is too small or the encoder fails.
int vssaac_encode_frame(vssaac_handle handle, uint8_t* out, int out_size, int64_t* reserved);
// Ends the input: the samples still waiting and the encoder's delay become frames that the next
// encode calls return. No samples are taken afterwards.
int vssaac_flush(vssaac_handle handle);
void vssaac_destroy(vssaac_handle handle);

// Levels of the messages the kit passes on.
enum : int32_t { VSSAAC_LOG_ERROR = 0, VSSAAC_LOG_WARNING = 1 };

// Receives one message of the codec library under the kit: one line, without its line end; a line
// the library writes in pieces comes once, joined, at the level of its most severe piece. Calls
// come from the thread that wrote the message, one at a time; a sink must not call the kit.
using vssaac_log_sink = void (*)(void* context, int32_t level, const char* text);

// Sends the codec library's warnings and errors to sink (null: nowhere); its informational and
// debug messages go nowhere. Once the kit is in use (a handle created or a sink set), nothing the
// library logs anywhere in the process reaches standard error. When this returns the previous sink
// is no longer called.
void vssaac_set_log_sink(vssaac_log_sink sink, void* context);
