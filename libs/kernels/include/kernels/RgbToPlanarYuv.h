#pragma once

#include <cstdint>

// RGB32 (B, G, R, A) and RGB24 (B, G, R) pictures to I420 with 8-bit BT.601 and no rounding term:
// Y = (66 R + 129 G + 25 B + 4096) >> 8 per pixel, U = (112 B - 74 G - 38 R + 32768) >> 8 and
// V = (112 R - 94 G - 18 B + 32768) >> 8 per 2 x 2 block from the block's truncated channel means.
// Source rows lie rowLength pixels apart; a last odd column or row is left out.
void ConvertRgb32ToI420(const uint8_t* src, int32_t rowLength, uint8_t* y, int32_t yStride, uint8_t* u, int32_t uStride,
                        uint8_t* v, int32_t vStride, int32_t width, int32_t height);
// The buffer's last row is the picture's top row.
void ConvertRgb32ToI420BottomUp(const uint8_t* src, int32_t rowLength, uint8_t* y, int32_t yStride, uint8_t* u,
                                int32_t uStride, uint8_t* v, int32_t vStride, int32_t width, int32_t height);
void ConvertRgb24ToI420(const uint8_t* src, int32_t rowLength, uint8_t* y, int32_t yStride, uint8_t* u, int32_t uStride,
                        uint8_t* v, int32_t vStride, int32_t width, int32_t height);
void ConvertRgb24ToI420BottomUp(const uint8_t* src, int32_t rowLength, uint8_t* y, int32_t yStride, uint8_t* u,
                                int32_t uStride, uint8_t* v, int32_t vStride, int32_t width, int32_t height);
// Into one packed buffer (Y, then U, then V; strides width, width / 2, width / 2). Bits per pixel
// 24 or 32; any other value writes nothing.
void ConvertRgbToI420(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t bitsPerPixel,
                      uint8_t bottomUp);
// Approximate: Y = 16 + (R >> 2) + (G >> 1) + (B >> 3); chroma from halved pair sums.
void ConvertRgb32ToI420Fast(const uint8_t* src, int32_t rowLength, uint8_t* y, int32_t yStride, uint8_t* u,
                            int32_t uStride, uint8_t* v, int32_t vStride, int32_t width, int32_t height);
// SSE2 kernel over a byte stride: Y as above; block means taken as rounding-up averages of the
// two rows, then of the two columns.
void ConvertRgb32ToI420Sse2(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* y,
                            int64_t yStride, uint8_t* u, int64_t uStride, uint8_t* v, int64_t vStride);
