/*
 * Checks capture settings, then turns them into the packed stream description that sample blocks
 * carry.
 */
#include "LinearPcm.h"

#include <stdexcept>

namespace audio {

void CheckCaptureSettings(const SAudioSettings& settings)
{
    // Floats must be 32-bit; integers may be 16-bit or 32-bit.
    const bool sampleType =
        settings.isFloat ? settings.bitDepth == 32 : (settings.bitDepth == 16 || settings.bitDepth == 32);
    if (settings.formatId != kFormatLinearPcm || settings.isNonInterleaved || settings.channels <= 0 ||
        settings.channels > 32 || settings.sampleRate <= 0 || !sampleType)
        throw std::runtime_error("audio settings not supported");
}

SStreamDescription DescriptionOf(const SAudioSettings& settings)
{
    SStreamDescription description;
    description.sampleRate = settings.sampleRate;
    description.formatId = settings.formatId;
    // The flags as set here are 0x1 for float or 0x4 otherwise, 0x2 when big-endian, and 0x8
    // always.
    description.formatFlags = (settings.isFloat ? 0x1u : 0x4u) | (settings.isBigEndian ? 0x2u : 0u) | 0x8u;
    description.channelsPerFrame = uint32_t(settings.channels);
    description.bitsPerChannel = uint32_t(settings.bitDepth);
    // Interleaved and packed: float stereo gives 2 × 32 / 8 = 8 bytes per frame, and with one
    // frame per packet a packet is the same size.
    description.bytesPerFrame = uint32_t(settings.channels * settings.bitDepth / 8);
    description.bytesPerPacket = description.bytesPerFrame;
    description.framesPerPacket = 1;
    return description;
}

} // namespace audio
