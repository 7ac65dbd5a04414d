#pragma once

#include <cstdint>

// Bilinear scalers: each output pixel is interpolated from the 2 x 2 source pixels around its
// 16.16 fixed-point position, weighted by the eight bits below the integer part. Region scalers
// read only the region (x, y, width, height) of the source; the source width and height are not
// consulted. End-aligned scalers map the last output pixel and row onto the region's last ones:
// step = ((region size - 1) << 16) / (output size - 1); start-aligned ones (UYVY, I420) use
// ((region size - 1) << 16) / output size.

// The SSE2 path stretches the fractions (f + (f >> 7)) and interpolates down, then across, each
// with a shift of 8; the plain path weighs all four pixels at once with a shift of 16.
void ScaleRgb32Bilinear(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                        int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                        int32_t dstHeight, int32_t dstStride);
void ScaleRgb24Bilinear(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                        int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                        int32_t dstHeight, int32_t dstStride);
void ScaleGray8Bilinear(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                        int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                        int32_t dstHeight, int32_t dstStride);
// Start-aligned; the region starts at the pair holding regionX. Chroma is sampled at half the
// pair's first pixel position.
void ScaleUyvyBilinear(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                       int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                       int32_t dstHeight, int32_t dstStride);
// The whole source into the destination keeping the display aspect, with black bars.
void ScaleUyvyBilinearFit(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, uint8_t* dst,
                          int32_t dstWidth, int32_t dstHeight, int32_t dstStride, double srcPixelAspect,
                          double targetPixelAspect);
// Planar 4:2:0; the chroma planes share one stride and use the luma steps.
void ScaleI420Bilinear(const uint8_t* srcY, int32_t srcWidth, int32_t srcHeight, int32_t srcYStride,
                       const uint8_t* srcU, int32_t srcChromaStride, const uint8_t* srcV, uint8_t* dstY,
                       int32_t dstWidth, int32_t dstHeight, int32_t dstYStride, uint8_t* dstU, int32_t dstChromaStride,
                       uint8_t* dstV);

// Vertical-only over rows stored one after the other; weights from the 16-bit fraction.
void ScaleRowsLinear(const uint8_t* src, int32_t srcRows, int32_t rowBytes, uint8_t* dst, int32_t dstRows);
// Rows 0 .. rows - 2 at positions i x step; row rows - 1 is left to the caller.
void InterpolateRowsLinear(const uint8_t* src, int32_t rowBytes, uint8_t* dst, int32_t rows, int32_t step);

// Inner pixels with the given steps; each reads the pixel to the right and the row below.
void ScaleRgb32BilinearInner(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                             int32_t height, int32_t stepX, int32_t stepY);
void ScaleRgb32BilinearInnerSse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                                 int32_t height, int32_t stepX, int32_t stepY);
void ScaleRgb24BilinearInner(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                             int32_t height, int32_t stepX, int32_t stepY);
void ScaleGray8BilinearInner(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                             int32_t height, int32_t stepX, int32_t stepY);
