#pragma once

#include <cstdint>

// Framed copies and coloured wipe bands on UYVY pictures (W x H pixels). The rectangle
// (x0, y0, x1, y1) has exclusive right and bottom edges; colours are Y, U, V stored U, Y, V, Y.
// Fills write whole pairs from a range's first column.

// The inside copied from the source, frames of the given widths filled with the colour; frames
// that overlap meet at the midpoints.
void CopyRectUyvyFramed(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                        int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t top, int32_t bottom, int32_t left,
                        int32_t right, int32_t luma, int32_t u, int32_t v);
// The source above a colour band ending at y1, faded over `softness` rows on each side.
void CopyRectUyvyBandBottom(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                            int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t softness,
                            int32_t bandHeight, int32_t luma, int32_t u, int32_t v);
// A colour band starting at y0, then the source until y1.
void CopyRectUyvyBandTop(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                         int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t softness, int32_t bandHeight,
                         int32_t luma, int32_t u, int32_t v);
