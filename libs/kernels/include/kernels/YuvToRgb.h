#pragma once

#include <cstdint>

// YUV pictures to RGB. With u = U - 128, v = V - 128 and a set's coefficients and bias b:
//   B = clip((cY Y + cBu u - b) >> 8), G = clip((cY Y - cGu u - cGv v - b) >> 8),
//   R = clip((cY Y + cRv v - b) >> 8).
// BT.601 (298, 409, 100, 208, 516), BT.709 (298, 457, 54, 136, 539). b is 4512 for the packed
// 4:2:2 families, 4640 for I420 and three-byte 4:4:4, 4768 for four-byte 4:4:4.
// RGB32 is B, G, R and a fourth byte that is left as it was unless stated; RGB24 is B, G, R;
// the I420 "Rgb" members write R first. A last odd pixel or row is not written.

// The clamp of every result: indices -300 to 679 are valid.
uint8_t ClipToByte(int index);

void ConvertUyvyToRgb32(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                        int32_t dstStride);
void ConvertUyvyToRgb24(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                        int32_t dstStride);
// width / 2 x height / 2 output pixels, each from a 2 x 2 block: luma summed >> 2, chroma of the
// two rows summed >> 1.
void ConvertUyvyToRgb32Half(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                            int32_t dstStride);
void ConvertUyvyToRgb24Half(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                            int32_t dstStride);
// Fourth byte set to `alpha`.
void ConvertUyvyToRgb32Bt709(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                             int32_t dstStride, uint8_t alpha);
void ConvertUyvyToRgb24Bt709(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                             int32_t dstStride);
void ConvertUyvyToRgb32HalfBt709(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                                 int32_t dstStride);
void ConvertUyvyToRgb24HalfBt709(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                                 int32_t dstStride);
void ConvertYuyvToRgb32(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                        int32_t dstStride);
void ConvertYuyvToRgb24(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                        int32_t dstStride);
// Groups of six pixels in four little-endian words; the top eight bits of each sample. BT.709.
void Convert10BitUyvyToRgb32(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                             int32_t dstStride);
void Convert10BitUyvyToRgb24(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                             int32_t dstStride);

// I420, BT.601. Rgbx/Rgba/Rgb24 write R, G, B; Bgrx/Bgra/Bgr24 write B, G, R. "a" sets 255.
void ConvertI420ToRgbx32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                         int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride);
void ConvertI420ToRgba32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                         int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride);
void ConvertI420ToRgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                        int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride);
void ConvertI420ToBgrx32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                         int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride);
void ConvertI420ToBgra32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                         int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride);
void ConvertI420ToBgr24(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                        int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride);

// 4:4:4, every pixel. Four-byte sources are Y, U, V, X.
void ConvertYuvx444ToBgra32(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                            int64_t dstStride);
// The fourth byte comes from the source.
void ConvertYuva444ToBgra32(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                            int64_t dstStride);
void ConvertYuv444ToBgrx32(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                           int32_t height);

// By bits per pixel: 24 or 32; any other value writes nothing.
void ConvertUyvyToRgbBt709(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                           int32_t bitsPerPixel, int32_t dstStride);
void ConvertUyvyToRgbHalfBt709(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                               int32_t bitsPerPixel, int32_t dstStride);
void ConvertYuyvToRgb(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t bitsPerPixel, int32_t dstStride);
void Convert10BitUyvyToRgb(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                           int32_t bitsPerPixel, int32_t dstStride);
void ConvertI420ToRgb(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                      int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride,
                      int32_t bitsPerPixel);
void ConvertI420ToBgr(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                      int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride,
                      int32_t bitsPerPixel);
