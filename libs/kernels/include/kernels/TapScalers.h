#pragma once

#include <cstdint>

// Nearest-neighbour and three- and four-tap scalers. Region arguments as the bilinear scalers:
// the region (x, y, width, height) of the source is scaled to the destination; the source width
// and height are not consulted; UYVY regions start at the pair holding x. Positions are 16.16
// from 0 with the fraction (position >> 8) & 255.
// Nearest: step = (region size << 16) / destination size. Three taps: step =
// ((region size - 2) << 16) / destination size, weights (256 - f, 256, f) each way, >> 18.
// Four taps: step = ((region size - 3) << 16) / destination size, across (256 - f, 240, 240, f),
// down ((2048 - 8f) / 9, 240, 240, 8f / 9), >> 19.

void ScaleRgb32Nearest(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                       int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                       int32_t dstHeight, int32_t dstStride);
void ScaleRgb24Nearest(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                       int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                       int32_t dstHeight, int32_t dstStride);
// Each pair copies the source pair under its first pixel, then takes the luma under each pixel.
void ScaleUyvyNearest(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                      int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                      int32_t dstHeight, int32_t dstStride);
// Output row pairs from a source row and the row below it (limited to the region); chroma at half
// the positions.
void ScaleI420Nearest(const uint8_t* srcY, int32_t srcWidth, int32_t srcHeight, int32_t srcYStride, const uint8_t* srcU,
                      int32_t srcChromaStride, const uint8_t* srcV, int32_t regionX, int32_t regionY,
                      int32_t regionWidth, int32_t regionHeight, uint8_t* dstY, int32_t dstWidth, int32_t dstHeight,
                      int32_t dstYStride, uint8_t* dstU, int32_t dstChromaStride, uint8_t* dstV);
// Rows stored one after the other.
void ScaleRowsNearest(const uint8_t* src, int32_t srcRows, int32_t rowBytes, uint8_t* dst, int32_t dstRows);

// B, G, R written; the fourth byte stays.
void ScaleRgb32Tap3(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                    int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                    int32_t dstHeight, int32_t dstStride);
void ScaleRgb32Tap4(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                    int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                    int32_t dstHeight, int32_t dstStride);
void ScaleRgb24Tap3(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                    int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                    int32_t dstHeight, int32_t dstStride);
void ScaleRgb24Tap4(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                    int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                    int32_t dstHeight, int32_t dstStride);
// Chroma taps from half the first pixel's position; taps past the region's last pair read that
// pair again.
void ScaleUyvyTap3(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                   int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                   int32_t dstHeight, int32_t dstStride);
void ScaleUyvyTap4(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t regionX,
                   int32_t regionY, int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth,
                   int32_t dstHeight, int32_t dstStride);
// Whole source; chroma samples with the luma steps, taps past the last chroma sample read it again.
void ScaleI420Tap3(const uint8_t* srcY, int32_t srcWidth, int32_t srcHeight, int32_t srcYStride, const uint8_t* srcU,
                   int32_t srcChromaStride, const uint8_t* srcV, uint8_t* dstY, int32_t dstWidth, int32_t dstHeight,
                   int32_t dstYStride, uint8_t* dstU, int32_t dstChromaStride, uint8_t* dstV);
void ScaleI420Tap4(const uint8_t* srcY, int32_t srcWidth, int32_t srcHeight, int32_t srcYStride, const uint8_t* srcU,
                   int32_t srcChromaStride, const uint8_t* srcV, uint8_t* dstY, int32_t dstWidth, int32_t dstHeight,
                   int32_t dstYStride, uint8_t* dstU, int32_t dstChromaStride, uint8_t* dstV);
