#pragma once

#include <cstdint>

// Fixed-ratio reductions of UYVY pictures: by 2 or 4 across, by 1, 2 or 4 down, averaging whole
// boxes of source samples or picking samples. Strides are in bytes; source pixels and rows that
// do not fill a whole group or set of rows are not read.
//
// Box averages: the plain path writes the mean rounded down; the vector paths (SSSE3, SSE2,
// identical results) take rounding-up byte averages, rows first, then pairwise across in source
// order, and may be up to 1 (2 for the 4 x 4 box) higher. Merge variants average the result into
// the destination: (m + d) >> 1 plain, rounding up on the vector paths.

void DownscaleUyvyHalf(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                       int64_t dstStride);
void DownscaleUyvyQuarter(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                          int64_t dstStride);
void DownscaleUyvyHalfWidth(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                            int64_t dstStride);
void MergeUyvyHalfWidth(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                        int64_t dstStride);
// First destination from source rows 2r, second from rows 2r + 1.
void DownscaleUyvyHalfWidthFields(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride,
                                  uint8_t* firstDst, uint8_t* secondDst, int64_t dstStride);
void DownscaleUyvyQuarterWidthHalfHeight(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride,
                                         uint8_t* dst, int64_t dstStride);
void MergeUyvyQuarterWidthHalfHeight(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                                     int64_t dstStride);
// 4 x 2 boxes within a field: rows 4r and 4r + 2, and 4r + 1 and 4r + 3.
void DownscaleUyvyQuarterFields(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* firstDst,
                                uint8_t* secondDst, int64_t dstStride);
// Plain only: rows 4r and 4r + 1, the first two source pairs of each group averaged two by two.
void DownscaleUyvyQuarterFieldsFast(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride,
                                    uint8_t* firstDst, uint8_t* secondDst, int64_t dstStride);

// Point sampling: by 2 keeps pixels 4k and 4k + 2 with the chroma of pair 2k, by 4 pixels 8k and
// 8k + 4 with the chroma of pair 4k.
void DecimateUyvyHalf(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                      int64_t dstStride);
void DecimateUyvyHalfOddRows(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                             int64_t dstStride);
void DecimateUyvyHalfFields(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* firstDst,
                            uint8_t* secondDst, int64_t dstStride);
void DecimateUyvyQuarter(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                         int64_t dstStride);
void DecimateUyvyQuarterOddRows(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                                int64_t dstStride);
