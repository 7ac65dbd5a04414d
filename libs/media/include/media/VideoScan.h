#pragma once

#include <cstdint>

// The low four bits of a format's scan word.
enum VideoScan : int32_t {
    VS_Progressive = 0,
    VS_InterlacedTopBottom = 1,
    VS_InterlacedBottomTop = 2,
    VS_NotSet = 15,
};

constexpr uint64_t VIDEO_SCAN_MASK = 15;

const char* VideoScanToString(int32_t code);
const char* VideoScanToString(uint64_t scanWord); // uses the low four bits

int32_t VideoScanFromIndex(int index);
uint64_t VideoScanFromIndex(int index, uint64_t scanWord);

// What GetDefaultFieldOrder reads of a video mode.
struct SVideoModeFieldInfo {
    int64_t fieldOrder = -1; // a VideoScan code, -1 when not known
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t rateDenominator = 0;
};

int64_t GetDefaultFieldOrder(const SVideoModeFieldInfo& mode);
