#pragma once

#include <cstdint>

// Repacking between RGB555, RGB24, RGB32 and 4444, alpha and byte-order operations, 4-bit
// pictures (left pixel in the high nibble) and one-bit masks of bright pixels. RGB32 is B, G, R, A;
// 16-bit words are little-endian. Operations without a stride work on pixels stored without gaps.

// B = low five bits << 3, G = (word >> 2) & 0xF8, R = (word >> 7) & 0xF8; the fourth byte stays.
void ConvertRgb555ToRgb32(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);
void ConvertRgb555ToRgb24(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);
// Every pixel but the last moves as four bytes (the fourth is the next pixel's B), the last as
// three. Nothing for a null pointer or a zero size.
void ConvertRgb24ToRgb32(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);
// Drops A; nothing is written past the RGB24 area. Nothing for a null pointer or a zero size.
void ConvertRgb32ToRgb24(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);
// ConvertRgb24ToRgb32 row by row.
void ConvertRgb24ToRgb32Rows(const uint8_t* src, int32_t srcStride, int32_t width, int32_t height, uint8_t* dst,
                             int32_t dstStride);
// The buffer holds RGB24 pixels and has room for RGB32: pixels move from the last to the second,
// so each fourth byte holds the byte that followed the pixel. Nothing for fewer than 2 pixels.
void ExpandRgb24ToRgb32InPlace(uint8_t* buffer, int32_t width, int32_t height);
// The reverse: pixels move from the first on as four bytes each.
void PackRgb32ToRgb24InPlace(uint8_t* buffer, int32_t width, int32_t height);

void ExtractAlphaPlane(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst, int32_t srcStride,
                       int32_t dstStride);
void FillAlpha(uint8_t* buffer, int32_t width, int32_t height, uint8_t alpha);
// B, G, R, A becomes A, R, G, B. Source and destination must not overlap.
void ReverseBytes32(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                    int32_t height);

// Masks: one byte per column for each whole band of eight rows, bit j for the band's row j; a
// last partial band is ignored and only the height / 8 mask rows of width bytes are written.
// Bit set when B + G + R > 384.
void BuildBrightMask(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* mask,
                     int32_t maskStride);
// Bit set when B + G + R + extra > clamp(mean(B + G + R) - 48, 96, 588).
void BuildAdaptiveMask(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* mask,
                       int32_t maskStride, const uint8_t* extra, int32_t extraStride);
// Set bits give opaque white, clear ones opaque black.
void ExpandMaskToRgb32(const uint8_t* mask, int32_t width, int32_t height, int32_t maskStride, uint8_t* dst,
                       int32_t dstStride);
// Crop: columnCount bytes from firstColumn of each of height / 8 mask rows.
void CopyMaskRect(const uint8_t* srcMask, int32_t height, int32_t srcStride, uint8_t* dst, int32_t firstColumn,
                  int32_t columnCount, int32_t dstStride);

// 4-bit pictures. With an odd width the last pixel goes to the high nibble of one more byte.
// Levels 0 to 16 through a 17-entry table; higher levels count as 16.
void PackLevelsTo4Bit(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t dstStride);
// One bit per pixel, most significant first, to nibbles 0xF and 0x0.
void ExpandMaskTo4Bit(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t dstStride);
// Top four bits of A (or B) of pixels 2k and 2k + 1; width / 2 bytes per row.
void PackAlphaTo4Bit(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                     int32_t dstStride);
void PackBlueTo4Bit(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                    int32_t dstStride);
// width / 2 source bytes per row, each nibble << 4 as one byte.
void Unpack4BitTo8Bit(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t dstStride);
// Nibbles x 17, A 255 (the source's A nibble is ignored).
void ConvertRgb4444ToRgb32(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                           int32_t dstStride);
void ConvertRgb32ToArgb4444(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                            int32_t dstStride);
