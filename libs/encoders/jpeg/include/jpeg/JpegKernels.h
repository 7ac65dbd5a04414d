#pragma once

#include <cstddef>
#include <cstdint>

// Kernels of the JPEG coder over one MCU of 16 x 8 pixels held as four interleaved 8 x 8 blocks:
// element k (row * 8 + column, or the zig-zag index once quantised) of lane l lies at 4k + l,
// the lanes being Cb, Y0 (left 8 columns), Cr, Y1 (right 8 columns). Buffers hold 256 int16 and
// are 16-byte aligned.

// UYVY rows of 16 pixels (32 bytes) to level-shifted full-range BT.601 YCbCr; rows 1..8.
using JpegUyvyToBlocksFn = void (*)(const uint8_t* source, int16_t* blocks, size_t stride, int rows);
// AAN forward DCT of the four blocks, then quantisation by the 4-lane int16 reciprocals into
// zig-zag order (zigzag maps a natural index to its zig-zag position).
using JpegFdctQuantizeFn = void (*)(const int16_t* blocks, int16_t* coefficients, const int16_t* reciprocals,
                                    const uint8_t* zigzag);
// Limits the AC coefficients (zig-zag positions 1..63) of the four blocks to -1023..1023.
using JpegClampAcFn = void (*)(int16_t* coefficients);

void JpegUyvyToBlocksPlain(const uint8_t* source, int16_t* blocks, size_t stride, int rows);
void JpegUyvyToBlocksSse2(const uint8_t* source, int16_t* blocks, size_t stride, int rows);
// Single-precision form of the same conversion (decimal coefficients, + 0.5, truncated).
void JpegUyvyToBlocksFloat(const uint8_t* source, int16_t* blocks, size_t stride, int rows);

void JpegFdctQuantizePlain(const int16_t* blocks, int16_t* coefficients, const int16_t* reciprocals,
                           const uint8_t* zigzag);
// The same arithmetic on the four blocks at once, with saturating 16-bit sums: the same results as
// the plain kernel for level-shifted samples.
void JpegFdctQuantizeSse2(const int16_t* blocks, int16_t* coefficients, const int16_t* reciprocals,
                          const uint8_t* zigzag);
// Single-precision transform; quantised value = trunc(coefficient * divisor) with 4-lane float
// divisors.
void JpegFdctQuantizeFloat(const int16_t* blocks, int16_t* coefficients, const float* divisors, const uint8_t* zigzag);

void JpegClampAcPlain(int16_t* coefficients);
void JpegClampAcSse2(int16_t* coefficients);

struct SJpegKernels {
    JpegUyvyToBlocksFn uyvyToBlocks;
    JpegFdctQuantizeFn fdctQuantize;
    JpegClampAcFn clampAc;
};

// SSE2 kernels when the processor reports SSE2, the plain ones otherwise.
SJpegKernels JpegSelectKernels();
