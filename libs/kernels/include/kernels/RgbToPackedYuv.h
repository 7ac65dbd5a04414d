#pragma once

#include <cstdint>

// RGB32 (B, G, R, A) and RGB24 (B, G, R) pictures to packed 4:2:2 YUV, and single-colour
// conversions. Y per pixel; U and V once per pixel pair from the pair's averaged channels.
// A last odd pixel of a row is neither read nor written. Strides are in bytes.

// 14-bit BT.709; the vector path averages each pair rounding up (U, V may be one higher).
void ConvertRgb32ToUyvy(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                        int64_t dstStride);
// 14-bit BT.601; vector path as above.
void ConvertRgb32ToUyvyBt601(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                             int64_t dstStride);
// As above, also copying each converted pixel's A byte into a plane of one byte per pixel.
void ConvertRgb32ToUyvyAlpha(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                             int64_t dstStride, uint8_t* alpha, int64_t alphaStride);
void ConvertRgb32ToUyvyAlphaBt601(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                                  int64_t dstStride, uint8_t* alpha, int64_t alphaStride);
// Rows read bottom-up: output row r holds source row height - 1 - r. Plain path only.
void ConvertRgb32ToUyvyFlipped(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                               int64_t dstStride);
void ConvertRgb24ToUyvy(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                        int64_t dstStride);
void ConvertRgb24ToUyvyFlipped(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                               int64_t dstStride);
// 8-bit BT.601.
void ConvertRgb24ToUyvyBt601(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                             int64_t dstStride);
// 8-bit BT.601 into YUYV; tightly packed rows (width x 4 or x 3 bytes in, width x 2 out).
void ConvertRgb32ToYuyv(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);
void ConvertRgb24ToYuyv(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);

// Single colours: Y = (cY . RGB + 4096) >> 8, U and V = (c . RGB + 32768) >> 8, clamped to 0..255.
// A UYVY pair of one colour: bytes U, Y, V, Y in memory.
uint32_t RgbToUyvyPair(uint8_t red, uint8_t green, uint8_t blue);
uint32_t RgbToUyvyPairBt709(uint8_t red, uint8_t green, uint8_t blue);
void RgbToYuv(uint8_t red, uint8_t green, uint8_t blue, uint8_t* y, uint8_t* u, uint8_t* v);
void RgbToYuvBt709(uint8_t red, uint8_t green, uint8_t blue, uint8_t* y, uint8_t* u, uint8_t* v);
// Pixel value with A in bits 24-31, R 16-23, G 8-15, B 0-7; result Y in bits 0-7, U 8-15,
// V 16-23 and the pixel's A in 24-31.
uint32_t Bgra32ToYuva(uint32_t pixel);
uint32_t Bgra32ToYuvaBt709(uint32_t pixel);
// Y, U and V each scaled by k = A + (A >> 7): (value x k) >> 8.
uint32_t Bgra32ToYuvaPremultipliedBt709(uint32_t pixel);
uint32_t RgbaToYuvaPremultipliedBt709(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

// The vector kernels with their coefficient vectors passed in (eight 16-bit lanes each, laid over a
// pixel's B, G, R, A widened to words): luma (B, G, R, 0) x 2, or for the SSE2 kernels (G, 0) x 4
// and (B, R) x 4; chroma (U's B, U's G, V's R, 0) x 2 and (U's R, 0, V's B, V's G) x 2. They
// convert the first width rounded down to a multiple of 4 pixels of each row (nothing below 4),
// averaging pairs rounding up. The horizontal-add and shuffle kernels need CpuHasSse41() to return 1.
void ConvertRgb32ToUyvyHaddKernel(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                                  int64_t dstStride, const int16_t* luma, const int16_t* chromaA,
                                  const int16_t* chromaB);
void ConvertRgb32ToUyvySse2Kernel(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                                  int64_t dstStride, const int16_t* lumaG0, const int16_t* lumaBr,
                                  const int16_t* chromaA, const int16_t* chromaB);
void ConvertRgb32ToUyvyAlphaSse2Kernel(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride,
                                       uint8_t* dst, int64_t dstStride, uint8_t* alpha, int64_t alphaStride,
                                       const int16_t* lumaG0, const int16_t* lumaBr, const int16_t* chromaA,
                                       const int16_t* chromaB);
void ConvertRgb32ToUyvyAlphaShuffleKernel(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride,
                                          uint8_t* dst, int64_t dstStride, uint8_t* alpha, int64_t alphaStride,
                                          const int16_t* luma, const int16_t* chromaA, const int16_t* chromaB);
