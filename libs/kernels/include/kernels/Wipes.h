#pragma once

#include <cstdint>

// Wipe transitions on UYVY pictures (2 bytes per pixel): the source is mixed into the
// destination in place inside a shape of edges and soft-edge widths. Destination and source have
// the same width and height; strides in bytes. Ramps are 16.16 values whose full scale is
// 0xffff00; a softness below 1 gives a hard edge. Nothing outside [0, width) x [0, height) is
// touched.

// The source fills the corners left free by the cross of columns [x0, x1) and rows [y0, y1).
void WipeUyvyCorners(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                     int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t softY, int32_t softX);
// The complement: the source fills the cross.
void WipeUyvyCross(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                   int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t softY, int32_t softX);
// The source fills the boxes [c0, c1) and [c2, c3) x [r0, r1) and [r2, r3).
void WipeUyvyFourBoxes(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                       int32_t height, int32_t c0, int32_t c1, int32_t c2, int32_t c3, int32_t r0, int32_t r1,
                       int32_t r2, int32_t r3, int32_t softY, int32_t softX);
void WipeUyvyFourBoxesInverse(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                              int32_t height, int32_t c0, int32_t c1, int32_t c2, int32_t c3, int32_t r0, int32_t r1,
                              int32_t r2, int32_t r3, int32_t softY, int32_t softX);
// One slanted band between a left and a right edge over rows [firstRow, endRow); each edge moves
// by its slope per row.
void WipeUyvyBand(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width, int32_t height,
                  float leftSlope, float rightSlope, int32_t leftEdge, int32_t firstRow, int32_t rightEdge,
                  int32_t endRow, int32_t leftSoftness, int32_t rightSoftness);
void WipeUyvyBandInverse(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                         int32_t height, float leftSlope, float rightSlope, int32_t leftEdge, int32_t firstRow,
                         int32_t rightEdge, int32_t endRow, int32_t leftSoftness, int32_t rightSoftness);
// Two bands, between edges e1 and e2 and between e3 and e4.
void WipeUyvyTwoBands(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                      int32_t height, float slope1, float slope2, float slope3, float slope4, int32_t e1, int32_t e2,
                      int32_t e3, int32_t e4, int32_t firstRow, int32_t endRow, int32_t risingSoftness,
                      int32_t fallingSoftness);
void WipeUyvyTwoBandsInverse(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                             int32_t height, float slope1, float slope2, float slope3, float slope4, int32_t e1,
                             int32_t e2, int32_t e3, int32_t e4, int32_t firstRow, int32_t endRow,
                             int32_t risingSoftness, int32_t fallingSoftness);
