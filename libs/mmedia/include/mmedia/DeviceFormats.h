#pragma once

#include <cstdint>

namespace mmedia {

// Interleaved device audio: channel count in bits 0-7, bytes per sample in bits 24-29,
// bit 30 marks float samples. 0 means no audio.
enum EAudioSampleFormat : uint32_t {
    AUDIO_SAMPLE_FORMAT_NONE = 0,
    AUDIO_SAMPLE_FORMAT_INT16 = 0x02000000,
    AUDIO_SAMPLE_FORMAT_INT24 = 0x03000000,
    AUDIO_SAMPLE_FORMAT_INT32 = 0x04000000,
    AUDIO_SAMPLE_FORMAT_FLOAT32 = 0x44000000,
};

constexpr uint32_t AUDIO_SAMPLE_FORMAT_CHANNEL_MASK = 0x000000ff;
constexpr uint32_t AUDIO_SAMPLE_FORMAT_TYPE_MASK = 0xff000000;
constexpr uint32_t AUDIO_SAMPLE_FORMAT_FLOAT_BIT = 0x40000000;

inline uint32_t AudioSampleFormatChannels(uint32_t code) { return code & AUDIO_SAMPLE_FORMAT_CHANNEL_MASK; }
inline uint32_t AudioSampleFormatBytesPerSample(uint32_t code) { return (code >> 24) & 0x3f; }
inline bool AudioSampleFormatIsFloat(uint32_t code) { return (code & AUDIO_SAMPLE_FORMAT_FLOAT_BIT) != 0; }

// Device kind bits reported with each plugged device.
enum EDeviceKind : uint32_t {
    DEVICE_KIND_CAPTURE = 0x1,
    DEVICE_KIND_OUTPUT = 0x2,
    DEVICE_KIND_FULL_DUPLEX = 0x8000,
};

// Scan-word offset of a stereoscopic media type.
constexpr int64_t SCAN_STEREOSCOPIC = 0x81000000;

// Video parameters of the current input and media type.
struct SVideoChannelParams {
    int64_t pixelCode = 0; // the device's own pixel layout code
    int64_t scan = 0;      // 0 progressive, 1 upper field first, 2 lower field first
    int64_t width = 0;
    int64_t height = 0;
    int64_t aspect = 0;        // numerator << 16 | denominator
    int64_t frameDuration = 0; // device ticks
};

struct STimescale {
    uint64_t ticksPerSecond = 0;
    int32_t hasMetadata = 0;
};

struct SAudioFormat {
    uint32_t sampleFormat = 0;   // EAudioSampleFormat code, 0 without audio
    uint64_t ticksPerSample = 0; // 0 without audio
};

struct SMetadataFormat {
    int32_t one = 1;
    int64_t format = 0;
};

} // namespace mmedia
