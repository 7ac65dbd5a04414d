/*
 * Names sample formats and channel counts, and maps a device format word to a sample type. It also
 * converts between byte counts and sample counts for the PCM types.
 */
#include "media/MediaSampleType.h"

const char* SampleTypeToString(int32_t type)
{
    switch (type) {
    case MST_Pcm16:
        return "PCM16";
    case MST_Pcm24:
        return "PCM24";
    case MST_Pcm32:
        return "PCM32";
    case MST_Pcm32f:
        return "PCM32f";
    case MST_Mp3:
        return "mp3";
    case MST_Aac:
        return "AAC";
    case MST_Adpcm:
        return "ADPCM";
    default:
        return "Unknown";
    }
}

MediaSampleType SampleTypeFromDeviceCode(uint32_t sampleFormat)
{
    // Only the top byte decides: any word starting 0x02 is PCM16, whatever its lower 24 bits hold.
    switch (sampleFormat >> 24) {
    case 0x02:
        return MST_Pcm16;
    case 0x03:
        return MST_Pcm24;
    case 0x04:
        return MST_Pcm32;
    case 0x44:
        return MST_Pcm32f;
    default:
        return MST_None;
    }
}

const char* ChannelCountToString(uint32_t channels)
{
    switch (channels) {
    case 1:
        return "mono";
    case 2:
        return "stereo";
    case 4:
        return "quad";
    case 6:
        return "5.1";
    default:
        return "??";
    }
}

uint32_t BytesPerSample(int32_t type)
{
    switch (type) {
    case MST_Pcm16:
        return 2;
    case MST_Pcm24:
        return 3;
    case MST_Pcm32:
        return 4;
    case MST_Pcm32f:
        return 4;
    // Compressed and unknown types have no fixed size, so byte conversions for them give 0.
    default:
        return 0;
    }
}

uint64_t SamplesToBytes(uint64_t frames, uint32_t channels, int32_t type)
{
    return frames * channels * BytesPerSample(type);
}

namespace {
uint64_t DivideWithRemainder(uint64_t bytes, uint64_t unit, uint64_t* remainder)
{
    // A zero unit yields a count of 0 and leaves every byte as remainder.
    const uint64_t count = unit == 0 ? 0 : bytes / unit;
    if (remainder)
        *remainder = bytes - count * unit;
    return count;
}
} // namespace

uint64_t BytesToSamples(uint64_t bytes, uint32_t channels, int32_t type, uint64_t* remainder)
{
    // One unit is a whole frame across all channels: 1000 bytes of stereo PCM24 is 166 frames of 6
    // bytes, with 4 bytes left over.
    return DivideWithRemainder(bytes, uint64_t(channels) * BytesPerSample(type), remainder);
}

uint64_t BytesToSampleValues(uint64_t bytes, int32_t type, uint64_t* remainder)
{
    return DivideWithRemainder(bytes, BytesPerSample(type), remainder);
}
