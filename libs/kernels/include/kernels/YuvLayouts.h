#pragma once

#include <cstdint>

// Rearrangements between UYVY (U, Y0, V, Y1 per pixel pair) and the other YUV layouts. Strides
// are in bytes; a last odd pixel, and rows that do not fill a row pair (or group of four rows for
// the per-field forms), are left out.

// I420 to UYVY: output rows 2i and 2i + 1 take chroma row i. A vector path (identical results)
// runs when the width is a multiple of 16 and the height even.
void ConvertI420ToUyvy(const uint8_t* y, int64_t yStride, const uint8_t* u, int64_t uStride, const uint8_t* v,
                       int64_t vStride, uint8_t* dst, int32_t width, int32_t height, int64_t dstStride);
// Per-field I420: rows 4g and 4g + 2 take chroma row 2g, rows 4g + 1 and 4g + 3 row 2g + 1.
void ConvertI420ToUyvyInterlaced(const uint8_t* y, int64_t yStride, const uint8_t* u, int64_t uStride, const uint8_t* v,
                                 int64_t vStride, uint8_t* dst, int32_t width, int32_t height, int64_t dstStride);
// NV12: chroma rows of (U, V) byte pairs.
void ConvertNv12ToUyvy(const uint8_t* y, int64_t yStride, const uint8_t* chroma, int64_t chromaStride, uint8_t* dst,
                       int32_t width, int32_t height, int64_t dstStride);
// m420: each row pair stored as two luma rows and one row of (U, V) pairs, all at one stride.
void ConvertM420ToUyvy(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                       int64_t dstStride);
// "10bit uyvy": six pixels in four little-endian words of three 10-bit samples; each sample keeps
// its top eight bits. A last partial group of a row is converted from the padded source row.
void Convert10BitUyvyToUyvy(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                            int64_t dstStride);
// In place.
void ConvertYuyvToUyvy(uint8_t* picture, int32_t width, int32_t height, int64_t stride);
void ConvertYvyuToUyvy(uint8_t* picture, int32_t width, int32_t height, int64_t stride);
// UYVY to I420: chroma is the truncated average of the two rows (of one field for the per-field
// form).
void ConvertUyvyToI420(const uint8_t* src, int32_t width, int64_t srcStride, uint8_t* y, int64_t yStride, uint8_t* u,
                       int64_t uStride, uint8_t* v, int64_t vStride, int32_t height);
void ConvertUyvyToI420Interlaced(const uint8_t* src, int32_t width, int64_t srcStride, uint8_t* y, int64_t yStride,
                                 uint8_t* u, int64_t uStride, uint8_t* v, int64_t vStride, int32_t height);
// Packed 4:4:4 (Y, U, V, X per pixel) to UYVY, chroma averaged over the pair.
void ConvertYuvx444ToUyvy(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                          int64_t dstStride);
// As above with a [1, 2, 1] chroma filter centred on each pair's first pixel (pair 0 averaged);
// the vector paths filter with rounding-up averages and may be one higher.
void ConvertYuvx444ToUyvyFiltered(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                                  int64_t dstStride);
// Vector kernels of the averaged conversion: whole groups of eight pixels only, each pair's chroma
// averaged rounding up. The SSSE3 one needs CpuHasSsse3() to return 1.
void ConvertYuvx444ToUyvySse2(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                              int64_t dstStride);
void ConvertYuvx444ToUyvySsse3(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                               int64_t dstStride);
