/*
 * Describes pixel types through one table of name, class and bits per pixel, and maps device
 * format codes to pixel types. Every lookup goes through Info, so an unrecognised type reads as
 * the first entry.
 */
#include "media/MediaPixelType.h"

namespace {

struct SPixelTypeInfo {
    const char* text;
    int32_t family;
    int32_t bitsPerPixel;
};

// Indexed by MediaPixelType 1..14.
const SPixelTypeInfo kPixelTypes[] = {
    {"Unknown", PIXEL_CLASS_OTHER, 0},
    {"Uncompressed RGB24", PIXEL_CLASS_RGB, 24},
    {"Uncompressed RGB32", PIXEL_CLASS_RGB, 32},
    {"Uncompressed uyvy", PIXEL_CLASS_PACKED_422, 16},
    {"BlackMagic Design MJPEG AVI", PIXEL_CLASS_OTHER, 0},
    {"Avid DNxHD", PIXEL_CLASS_OTHER, 0},
    {"H264", PIXEL_CLASS_OTHER, 0},
    {"WMV3", PIXEL_CLASS_OTHER, 0},
    {"yuyv", PIXEL_CLASS_PACKED_422, 16},
    {"yvyu", PIXEL_CLASS_PACKED_422, 16},
    {"yuv12", PIXEL_CLASS_PLANAR_420, 12},
    {"yv12", PIXEL_CLASS_PLANAR_420, 12},
    {"10bit uyvy", PIXEL_CLASS_PACKED_422, 10},
    {"m420", PIXEL_CLASS_PLANAR_420, 12},
    {"nv12", PIXEL_CLASS_PLANAR_420, 12},
};

const SPixelTypeInfo& Info(int32_t type)
{
    // Any type outside MPT_Rgb24..MPT_Nv12 falls back to entry 0, giving "Unknown", the other
    // class and 0 bits.
    return (type >= MPT_Rgb24 && type <= MPT_Nv12) ? kPixelTypes[type] : kPixelTypes[0];
}

} // namespace

const char* PixelTypeToString(int32_t type) { return Info(type).text; }

int32_t GetPixelTypeClass(int32_t type) { return Info(type).family; }

int32_t GetBitsPerPixel(int32_t type) { return Info(type).bitsPerPixel; }

uint64_t GetLineBytes(int32_t type, uint64_t width)
{
    // This type is laid out in 128-byte blocks of 48 pixels: width 1280 needs 27 blocks, so 3456
    // bytes.
    if (type == MPT_Uyvy10)
        return ((width + 47) / 48) * 128;
    // Other types round bits up to whole bytes: RGB24 at width 1921 gives 5763, and types with 0
    // bits give 0.
    return (width * static_cast<uint64_t>(GetBitsPerPixel(type)) + 7) / 8;
}

MediaPixelType PixelTypeFromDeviceCode(int64_t deviceCode)
{
    struct SCodeRange {
        int64_t base;
        MediaPixelType type;
    };
    static const SCodeRange kRanges[] = {
        {0x20500000, MPT_Yuyv},   {0x20500010, MPT_Uyvy},  {0x20500020, MPT_Yvyu},
        {0x20500100, MPT_Uyvy10}, {0x22550000, MPT_Yuv12},
    };
    if (deviceCode == 0)
        return MPT_None;
    if (deviceCode == 0x10000001)
        return MPT_Rgb24;
    if (deviceCode == 0x10008001)
        return MPT_Rgb32;
    // A code matches a range when it equals the base or is up to two above it: 0x20500012 gives
    // MPT_Uyvy. Anything unmatched is MPT_Unmapped.
    for (const SCodeRange& range : kRanges) {
        if (deviceCode >= range.base && deviceCode <= range.base + 2)
            return range.type;
    }
    return MPT_Unmapped;
}
