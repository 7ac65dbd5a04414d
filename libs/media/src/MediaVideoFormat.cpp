/*
 * Holds a video picture format and the rules for comparing and merging formats. A format is built
 * either from device channel parameters, with the pixel type mapped from the device code, or from
 * explicit fields. Equality checks every field. Compatibility ignores timing and tolerates an
 * unset aspect. Ordering sorts by picture size first.
 */
#include "media/MediaVideoFormat.h"

#include <tuple>

MediaVideoFormat::MediaVideoFormat(uint64_t timescale, const mmedia::SVideoChannelParams& params)
    : MediaVideoFormat(PixelTypeFromDeviceCode(params.pixelCode), timescale, params)
{
}

MediaVideoFormat::MediaVideoFormat(int32_t pixelType, uint64_t timescale, const mmedia::SVideoChannelParams& params)
    : pixelType(pixelType), timescale(timescale), devicePixelCode(params.pixelCode),
      scan(static_cast<uint64_t>(params.scan)), width(static_cast<uint64_t>(params.width)),
      height(static_cast<uint64_t>(params.height)), displayAspect(static_cast<uint32_t>(params.aspect)),
      frameDuration(static_cast<uint64_t>(params.frameDuration))
{
}

MediaVideoFormat::MediaVideoFormat(int32_t pixelType, uint64_t scan, uint32_t displayAspect, uint64_t width,
                                   uint64_t height, uint64_t timescale, uint64_t frameDuration)
    : pixelType(pixelType), timescale(timescale), scan(scan), width(width), height(height),
      displayAspect(displayAspect), frameDuration(frameDuration)
{
}

double MediaVideoFormat::GetPixelAspect() const
{
    // The display aspect packs a numerator in bits 16 to 30 and a denominator in bits 0 to 14.
    const uint32_t numerator = (displayAspect >> 16) & 0x7fff;
    const uint32_t denominator = displayAspect & 0x7fff;
    // No shape to compare against: square pixels.
    if (displayAspect == 0 || numerator == 0 || denominator == 0 || width == 0 || height == 0)
        return 1.0;
    // Pixel aspect is the display ratio over the picture ratio: 16:9 at 720 x 576 gives 1.7778 /
    // 1.25, about 1.422.
    return (double(numerator) / double(denominator)) / (double(width) / double(height));
}

MediaVideoFormat MediaVideoFormat::MergeDefaults(const MediaVideoFormat& defaults, const MediaVideoFormat& requested)
{
    MediaVideoFormat merged;
    // A requested field overrides the default when it is nonzero, or for scan when it is not
    // VS_NotSet. Timescale and frame duration always come from the defaults.
    merged.pixelType = requested.pixelType != 0 ? requested.pixelType : defaults.pixelType;
    merged.displayAspect = requested.displayAspect != 0 ? requested.displayAspect : defaults.displayAspect;
    merged.width = requested.width != 0 ? requested.width : defaults.width;
    merged.height = requested.height != 0 ? requested.height : defaults.height;
    merged.scan = requested.GetScan() != VS_NotSet ? static_cast<uint64_t>(requested.GetScan()) : defaults.scan;
    merged.timescale = defaults.timescale;
    merged.frameDuration = defaults.frameDuration;
    return merged;
}

bool MediaVideoFormat::IsCompatible(const MediaVideoFormat& a, const MediaVideoFormat& b)
{
    // An aspect of 0 on either side matches any aspect; timescale and frame duration are not
    // compared.
    const bool aspectsAgree = a.displayAspect == b.displayAspect || a.displayAspect == 0 || b.displayAspect == 0;
    return a.pixelType == b.pixelType && a.scan == b.scan && a.width == b.width && a.height == b.height && aspectsAgree;
}

bool MediaVideoFormat::operator==(const MediaVideoFormat& other) const
{
    return pixelType == other.pixelType && scan == other.scan && displayAspect == other.displayAspect &&
           width == other.width && height == other.height && timescale == other.timescale &&
           frameDuration == other.frameDuration;
}

bool MediaVideoFormat::operator<(const MediaVideoFormat& other) const
{
    auto key = [](const MediaVideoFormat& f) {
        // Width is the first key, then height, frame duration and timescale; the aspect is
        // compared as a signed 32-bit value.
        return std::make_tuple(f.width, f.height, f.frameDuration, f.timescale, f.pixelType, f.scan,
                               static_cast<int32_t>(f.displayAspect));
    };
    return key(*this) < key(other);
}
