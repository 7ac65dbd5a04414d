#pragma once

#include <cstdint>

// Deinterlacing and field operations. Averages are byte by byte (10-bit component by component
// for "10bit uyvy"), so they serve any layout of whole-byte components. The plain blend of a row
// with its neighbours is (((above + below) >> 1) + own) >> 1; the vector form rounds both halvings
// up and may give one more.

// Rows 0 and height - 1 copied, every other row blended; the vector path covers whole 16-byte
// blocks when the row is longer than 16 bytes.
void DeinterlaceBlend(const uint8_t* src, int32_t rowBytes, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t dstStride);
// One row from the source row and the rows one stride above and below it.
void DeinterlaceBlendRow(uint8_t* dstRow, const uint8_t* srcRow, int32_t srcStride, int32_t count);
// Rounding-up form on the first 16 x (count / 16) bytes only.
void DeinterlaceBlendRowSse(uint8_t* dstRow, const uint8_t* srcRow, int32_t srcStride, int32_t count);
// "10bit uyvy" rows of whole six-pixel groups; blended words have bits 30-31 clear.
void DeinterlaceBlend10BitUyvy(const uint8_t* src, int32_t width, int32_t height, int32_t stride, uint8_t* dst);

// A frame of 2 x fieldHeight rows blended from two field pictures; 16, 24 or 32 bits per pixel.
// With 32 bits per pixel the fourth byte of each blended pixel keeps what the frame held.
void DeinterlaceBlendFields(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t fieldHeight,
                            int32_t bitsPerPixel, int32_t stride, uint8_t* dst);
void DeinterlaceBlendFields16(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t fieldHeight,
                              int32_t stride, uint8_t* dst);
void DeinterlaceBlendFields24(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t fieldHeight,
                              int32_t stride, uint8_t* dst);
void DeinterlaceBlendFields32(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t fieldHeight,
                              int32_t stride, uint8_t* dst);

// In place: odd rows 1 .. 2m - 1 (m = height / 2 - 1) become the truncated average of their
// neighbours. 16 bits per pixel runs the 4-byte routine on width / 2 groups.
void InterpolateOddRows(uint8_t* picture, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t stride);
void InterpolateOddRows24(uint8_t* picture, int32_t width, int32_t height, int32_t stride);
// Bytes 0-2 of each 4-byte group; the fourth is kept.
void InterpolateOddRows32(uint8_t* picture, int32_t width, int32_t height, int32_t stride);

// For i < pairs: destination row 2i = source row 2i, row 2i + 1 = truncated average of source
// rows 2i and 2i + 2.
void LineDoubleField(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int64_t rowBytes,
                     int32_t pairs);
// Rounding-up average on the first 16 x (rowBytes / 16) bytes only.
void LineDoubleFieldSse2(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int64_t rowBytes,
                         int32_t pairs);
// A full 2-byte-per-pixel frame from one field of another; heights below 2 write nothing.
void LineDoubleTopFieldUyvy(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int32_t width,
                            int32_t height);
void LineDoubleBottomFieldUyvy(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int32_t width,
                               int32_t height);

// Even rows from the first picture, odd rows from the second; all three at stride rowBytes.
void WeaveFields(const uint8_t* first, const uint8_t* second, int64_t rowBytes, int64_t rows, uint8_t* dst);
