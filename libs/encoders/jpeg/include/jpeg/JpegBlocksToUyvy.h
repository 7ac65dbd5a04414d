#pragma once

#include <cstddef>
#include <cstdint>

// Output conversions of decoded blocks (8-bit samples, level shift undone, four-lane layout, rows
// of 32 bytes) back to limited-range BT.709 UYVY.

// 4:2:2 blocks (lanes Cb, Y0, Cr, Y1): rows of 16 pixels, one per block row, stride bytes apart;
// at most the 8 rows the blocks hold are written.
void JpegBlocksToUyvy422(uint8_t* destination, const uint8_t* blocks, size_t stride, int rows);
void JpegBlocksToUyvy422Plain(uint8_t* destination, const uint8_t* blocks, size_t stride, int rows);
void JpegBlocksToUyvy422Float(uint8_t* destination, const uint8_t* blocks, size_t stride, int rows);
void JpegBlocksToUyvy422Sse2(uint8_t* destination, const uint8_t* blocks, size_t stride, int rows);

// 4:2:0: luma lanes top-left, top-right, bottom-left, bottom-right of a 16 x 16 MCU; chroma lanes
// 0 and 1 Cb and Cr. Writes pairs of 16-pixel lines sharing a chroma row, at most the 16 lines
// of the MCU.
void JpegBlocksToUyvy420(uint8_t* destination, const uint8_t* luma, const uint8_t* chroma, size_t stride, int lines);
void JpegBlocksToUyvy420Float(uint8_t* destination, const uint8_t* luma, const uint8_t* chroma, size_t stride,
                              int lines);
