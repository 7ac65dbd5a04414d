#include "display/DisplayCapture.h"

namespace {

uint64_t Gcd(uint64_t a, uint64_t b)
{
    while (b != 0) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

uint32_t DisplayAspect(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0)
        return 0;
    const uint64_t g = Gcd(width, height);
    return static_cast<uint32_t>((width / g) << 16 | (height / g));
}

// Ticks per refresh; the denominator itself (240 a second) for a display without a rate. At
// least one tick, so that the grab loop always waits between ticks.
uint64_t FrameDuration(const DisplayConfiguration::DisplayConfig& c)
{
    const uint64_t denominator = static_cast<uint32_t>(c.rateDenominator);
    const uint64_t duration = c.rateNumerator != 0
                                  ? denominator * DisplayCapture::kTimescale / static_cast<uint32_t>(c.rateNumerator)
                                  : denominator;
    return duration != 0 ? duration : 1;
}

MediaVideoFormat OutputFormat(const DisplayConfiguration::DisplayConfig& c)
{
    const uint64_t width = static_cast<uint32_t>(c.width), height = static_cast<uint32_t>(c.height);
    return MediaVideoFormat(MPT_Rgb32, VS_Progressive, DisplayAspect(width, height), width, height,
                            DisplayCapture::kTimescale, FrameDuration(c));
}

} // namespace

DisplayCapture::DisplayCapture(const DisplayConfiguration::DisplayConfig& config)
    : m_Config(config), m_Format(OutputFormat(config))
{
}
