/*
 * Fixed integer codes for pixel formats, covering both raw layouts and compressed kinds, and for
 * the families they fall into, plus lookups that take these codes as int32_t.
 */
#pragma once

#include <cstdint>

enum MediaPixelType : int32_t {
    MPT_None = 0,
    MPT_Rgb24 = 1,
    MPT_Rgb32 = 2,
    MPT_Uyvy = 3,
    MPT_Mjpeg = 4,
    MPT_DnxHd = 5,
    MPT_H264 = 6,
    MPT_Wmv3 = 7,
    MPT_Yuyv = 8,
    MPT_Yvyu = 9,
    MPT_Yuv12 = 10,
    MPT_Yv12 = 11,
    MPT_Uyvy10 = 12,
    MPT_M420 = 13,
    MPT_Nv12 = 14,
    MPT_Unmapped = 15, // a device pixel code without a mapping
};

// Families reported by GetPixelTypeClass.
enum EPixelTypeClass : int32_t {
    // The numbering skips 1.
    PIXEL_CLASS_OTHER = 0,
    PIXEL_CLASS_PACKED_422 = 2,
    PIXEL_CLASS_PLANAR_420 = 3,
    PIXEL_CLASS_RGB = 4,
};

const char* PixelTypeToString(int32_t type);
int32_t GetPixelTypeClass(int32_t type);
int32_t GetBitsPerPixel(int32_t type);
uint64_t GetLineBytes(int32_t type, uint64_t width);
MediaPixelType PixelTypeFromDeviceCode(int64_t deviceCode);
