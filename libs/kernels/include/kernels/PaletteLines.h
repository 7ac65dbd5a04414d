#pragma once

#include <cstdint>

// Lines on 32-bit pictures and a 16-colour code of 8 x 8 blocks (four bits a block, the even
// block in the high nibble).

// Bytes 0, 1, 2 of `colour` into each pixel of the line inside the picture; rows are 4 x width
// bytes apart. Stepped along the longer axis (along y on a tie), from the end with the smaller
// coordinate up to but not including the other end, in 16.16 positions.
void DrawLine32(uint8_t* pixels, int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                uint32_t colour);
// The palette entry with the smallest sum of absolute differences; ties keep the lower index.
int32_t NearestPaletteIndex(int32_t c0, int32_t c1, int32_t c2);
// 2 n blocks along one strip of 8 rows; samples blockBytes / 8 bytes apart, blocks
// (blockBytes / 8) x 8 bytes apart.
void EncodePaletteBlocks32(const uint8_t* pixels, int32_t stride, uint8_t* codes, int32_t n, int32_t blockBytes);
// UYVY blocks of 4 pairs, through BT.709 RGB without limiting.
void EncodePaletteBlocksUyvy(const uint8_t* pixels, int32_t stride, uint8_t* codes, int32_t n);
void DrawPaletteBlocks32(uint8_t* pixels, int32_t stride, const uint8_t* codes, int32_t n, int32_t blockBytes);
