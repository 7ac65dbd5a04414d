#pragma once

#include "decklink/DeckLinkAPI.h"

#include <cstdint>
#include <utility>

// What the capture and output devices share about a card's connections and display modes.
namespace decklink {

struct SConnectionName {
    uint32_t connection;
    const wchar_t* name;
};

// Video connections in the order devices list them.
inline constexpr SConnectionName kVideoConnectionNames[] = {
    {kVideoConnectionSDI, L"SDI"},
    {kVideoConnectionHDMI, L"HDMI"},
    {kVideoConnectionOpticalSDI, L"Optical SDI"},
    {kVideoConnectionComponent, L"Component"},
    {kVideoConnectionComposite, L"Composite"},
    {kVideoConnectionSVideo, L"S-Video"},
};

constexpr int64_t kAspect4x3 = 0x40003;
constexpr int64_t kAspect16x9 = 0x100009;

inline bool IsStandardDefinition(BMDDisplayMode mode)
{
    return mode == kModeNTSC || mode == kModeNTSCp || mode == kModePAL || mode == kModePALp;
}

// The least common multiple of a mode's time scale and a sample rate.
inline uint64_t TimeScaleWithAudio(uint64_t modeScale, uint64_t sampleRate)
{
    uint64_t a = modeScale;
    uint64_t b = sampleRate;
    while (b != 0)
        a = std::exchange(b, a % b);
    return modeScale * (sampleRate / a);
}

} // namespace decklink
