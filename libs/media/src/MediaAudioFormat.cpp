/*
 * Describes an audio format by sample type, channels, timescale and ticks per sample, built from
 * parts or from a device format. MergeDefaults takes each requested field that is set and the
 * default otherwise, and equality compares the derived values.
 */
#include "media/MediaAudioFormat.h"

MediaAudioFormat::MediaAudioFormat(int32_t sampleType, uint32_t channelCount, uint64_t timescale,
                                   uint64_t sampleDuration)
    : sampleType(sampleType), timescale(timescale), channels(channelCount | FROM_PARTS), sampleDuration(sampleDuration)
{
}

MediaAudioFormat::MediaAudioFormat(uint64_t timescale, const mmedia::SAudioFormat& device)
    : MediaAudioFormat(SampleTypeFromDeviceCode(device.sampleFormat), timescale, device)
{
}

MediaAudioFormat::MediaAudioFormat(int32_t sampleType, uint64_t timescale, const mmedia::SAudioFormat& device)
    : sampleType(sampleType), timescale(timescale), channels(device.sampleFormat), sampleDuration(device.ticksPerSample)
{
}

MediaAudioFormat MediaAudioFormat::MergeDefaults(const MediaAudioFormat& defaults, const MediaAudioFormat& requested)
{
    const int32_t type = requested.sampleType != 0 ? requested.sampleType : defaults.sampleType;
    const uint32_t count = requested.GetChannels() != 0 ? requested.GetChannels() : defaults.GetChannels();
    const uint64_t requestedRate = requested.GetSampleRate();
    // The requested rate counts only if its sample duration and the low 32 bits of its rate are
    // nonzero.
    const bool useRequested = requested.sampleDuration != 0 && static_cast<int32_t>(requestedRate) != 0;
    const uint64_t rate = useRequested ? requestedRate : defaults.GetSampleRate();
    // The merged rate becomes the timescale with one tick per sample.
    return MediaAudioFormat(type, count, rate, 1);
}

bool MediaAudioFormat::operator==(const MediaAudioFormat& other) const
{
    // Timescale and sampleDuration matter only through GetSampleRate, of which only the low 32
    // bits are compared.
    return sampleType == other.sampleType && GetChannels() == other.GetChannels() &&
           static_cast<int32_t>(GetSampleRate()) == static_cast<int32_t>(other.GetSampleRate());
}
