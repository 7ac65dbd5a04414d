#pragma once

#include <cstdint>

// Picture rotations, flips and red-blue swaps over caller-owned memory. A 90-degree rotation of a
// w x h source gives h columns and w rows: counter-clockwise, destination (w - 1 - x, y) =
// source (y, x); clockwise, destination (x, h - 1 - y) = source (y, x); by 180 degrees,
// destination (h - 1 - y, w - 1 - x) = source (y, x). Strides are signed byte distances;
// source and destination must not overlap.

// Exchanges rows i and h - 1 - i, stride bytes each (bytes between rows travel with them).
// Nothing for a height below 2 or a stride below 4.
void FlipRowsInPlace(uint8_t* picture, int32_t stride, int32_t height);

// Byte 0 and byte 2 of every pixel exchanged.
void SwapRedBlue24(uint8_t* picture, int32_t width, int32_t height, int32_t stride);
void SwapRedBlue32(uint8_t* picture, int32_t width, int32_t height, int32_t stride);
void SwapRedBlue24Contiguous(uint8_t* picture, int32_t width, int32_t height);
void SwapRedBlue32Contiguous(uint8_t* picture, int32_t width, int32_t height);
// Strided rows unless the stride is 0 or the row's size; 24 or 32 bits, otherwise nothing.
void SwapRedBlueInPlace(uint8_t* picture, int32_t width, int32_t height, int32_t stride, int32_t bitsPerPixel);
// Copies with bytes 0 and 2 exchanged; byte 3 of a 4-byte destination pixel stays.
void CopySwapRedBlue24(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride);
void CopySwapRedBlue32(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride);
void CopySwapRedBlue(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride,
                     int32_t bitsPerPixel);

// 4-, 3- and 1-byte pixels. The tiled forms walk the source in 128 x 128 tiles, same result.
void Rotate32Ccw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride);
void Rotate32By180(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                   int32_t dstStride);
void Rotate32Cw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride);
void Rotate32CcwTiled(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t dstStride);
void Rotate32CwTiled(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                     int32_t dstStride);
void Rotate24Ccw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride);
void Rotate24By180(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                   int32_t dstStride);
void Rotate24Cw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride);
void Rotate24CcwTiled(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t dstStride);
void Rotate24CwTiled(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                     int32_t dstStride);
void Rotate8Ccw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride);
void Rotate8By180(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                  int32_t dstStride);
void Rotate8Cw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride);
// 4:2:2 pairs. A 90-degree turn keeps every luma sample and gives each destination pair the
// truncating average of the chroma of the two source rows it spans; an odd last column or row is
// dropped, and a height below 2 writes nothing. By 180 degrees each pair's pixels swap places.
void RotateUyvyCcw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                   int32_t dstStride);
void RotateUyvyBy180(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                     int32_t dstStride);
void RotateUyvyCw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                  int32_t dstStride);
void RotateYuyvCcw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                   int32_t dstStride);
void RotateYuyvBy180(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                     int32_t dstStride);
void RotateYuyvCw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                  int32_t dstStride);

// I420: the luma plane, then (for a height of 2 or more) the U and V planes of w / 2 x h / 2.
void RotateI420Ccw(const uint8_t* srcY, int32_t srcYStride, const uint8_t* srcU, int32_t srcUStride,
                   const uint8_t* srcV, int32_t srcVStride, int32_t width, int32_t height, uint8_t* dstY,
                   int32_t dstYStride, uint8_t* dstU, int32_t dstUStride, uint8_t* dstV, int32_t dstVStride);
void RotateI420By180(const uint8_t* srcY, int32_t srcYStride, const uint8_t* srcU, int32_t srcUStride,
                     const uint8_t* srcV, int32_t srcVStride, int32_t width, int32_t height, uint8_t* dstY,
                     int32_t dstYStride, uint8_t* dstU, int32_t dstUStride, uint8_t* dstV, int32_t dstVStride);
void RotateI420Cw(const uint8_t* srcY, int32_t srcYStride, const uint8_t* srcU, int32_t srcUStride, const uint8_t* srcV,
                  int32_t srcVStride, int32_t width, int32_t height, uint8_t* dstY, int32_t dstYStride, uint8_t* dstU,
                  int32_t dstUStride, uint8_t* dstV, int32_t dstVStride);
