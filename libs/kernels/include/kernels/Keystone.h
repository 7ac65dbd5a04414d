#pragma once

#include <cstdint>

// Keystone warp of a UYVY picture (2 bytes per pixel): each column is stretched vertically
// between a top and a bottom edge that run straight from the left column to the right one.
// Fractions of the height give the left column rows [min(f0, f1), f1) and the right column rows
// [min(f2, f3), f3); they are limited to [0, 1]. The picture rows are cleared first, and with
// `writeMask` set a mask row of width bytes per picture row gets 255 where the warp covers and 0
// elsewhere. Pictures of any width are walked in strips of at most 1920 columns.
void KeystoneWarpUyvy(int32_t width, int32_t height, const uint8_t* src, int64_t srcStride, uint8_t* dst,
                      int64_t dstStride, double f0, double f1, double f2, double f3, uint8_t* mask, int64_t maskStride,
                      uint8_t writeMask);

// One destination row: pixel x in [first, first + count) copies column x of source row
// (y - top[x]) * scale[x], limited to [0, height - 1]; rounded to nearest (ties to even) for the
// first 4 (count / 4) columns, truncated for the rest.
void KeystoneRowUyvy(const uint8_t* src, int64_t srcStride, uint8_t* dstRow, int32_t height, int32_t y, int32_t first,
                     int32_t count, const float* top, const float* scale);
