#pragma once

#include <cstdint>

enum MediaSampleType : int32_t {
    MST_None = 0,
    MST_Pcm16 = 16,
    MST_Pcm24 = 24,
    MST_Pcm32 = 32,
    MST_Pcm32f = 320,
    MST_Mp3 = 321,
    MST_Aac = 322,
    MST_Adpcm = 323,
};

const char* SampleTypeToString(int32_t type);
MediaSampleType SampleTypeFromDeviceCode(uint32_t sampleFormat);
const char* ChannelCountToString(uint32_t channels);

uint32_t BytesPerSample(int32_t type);
uint64_t SamplesToBytes(uint64_t frames, uint32_t channels, int32_t type);
// Whole sample frames in `bytes`; the rest goes to *remainder. A type without bytes per sample
// or zero channels gives 0 frames with every byte as remainder.
uint64_t BytesToSamples(uint64_t bytes, uint32_t channels, int32_t type, uint64_t* remainder = nullptr);
uint64_t BytesToSampleValues(uint64_t bytes, int32_t type, uint64_t* remainder = nullptr);
