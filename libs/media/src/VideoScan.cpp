/*
 * Translates video scan codes to names, maps list indices to codes, and picks a default field
 * order for a video mode.
 */
#include "media/VideoScan.h"

namespace {
const int32_t kScanByIndex[] = {VS_Progressive, VS_InterlacedTopBottom, VS_InterlacedBottomTop, VS_NotSet};
}

const char* VideoScanToString(int32_t code)
{
    switch (code) {
    case VS_Progressive:
        return "Progressive";
    case VS_InterlacedTopBottom:
        return "InterlacedTopBottom";
    case VS_InterlacedBottomTop:
        return "InterlacedBottomTop";
    default:
        return "VideoScanUnknown";
    }
}

const char* VideoScanToString(uint64_t scanWord)
{
    // Only the bits under VIDEO_SCAN_MASK are named; other flags in the word are ignored.
    return VideoScanToString(static_cast<int32_t>(scanWord & VIDEO_SCAN_MASK));
}

// Indices 0 to 3 follow kScanByIndex; anything else gives VS_NotSet.
int32_t VideoScanFromIndex(int index) { return (index >= 0 && index < 4) ? kScanByIndex[index] : VS_NotSet; }

uint64_t VideoScanFromIndex(int index, uint64_t scanWord)
{
    // ORs the code in without clearing scan bits already set in the word.
    return scanWord | static_cast<uint64_t>(VideoScanFromIndex(index));
}

int64_t GetDefaultFieldOrder(const SVideoModeFieldInfo& mode)
{
    // An explicit order other than -1 wins; otherwise a denominator of 1 gives progressive, 1001
    // with 720 x 486 gives bottom-top, and other multiples of 1001 top-bottom.
    if (mode.fieldOrder != -1)
        return mode.fieldOrder;
    if (mode.rateDenominator % 1001 != 0)
        return VS_Progressive;
    if (mode.width == 720 && mode.height == 486)
        return VS_InterlacedBottomTop;
    return VS_InterlacedTopBottom;
}
