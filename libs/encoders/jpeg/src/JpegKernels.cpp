/*
 * Portable encoder kernels: conversion of UYVY rows into four-lane int16 blocks, a forward AAN DCT
 * with quantisation, and AC clamping, with JpegSelectKernels choosing these or the SSE2 set. In
 * the four-lane layout, row r and column c of lane l sit at 32 * r + 4 * c + l. Lane 0 holds Cb,
 * lane 2 Cr, lane 1 pixels 0 to 7 and lane 3 pixels 8 to 15 of the 16-pixel row.
 */
#include "jpeg/JpegKernels.h"

#include "kernels/CpuFeatures.h"

#include <algorithm>

namespace {

int16_t S16(int v) { return static_cast<int16_t>(v); }

// Colour conversion of one pixel pair, 14-bit fixed point, flooring shifts.
int CbOf(int u, int v) { return ((18482 * u - 2057 * v + 2945) >> 14) - 128; }
// With u = v = 128 both chroma results come to 0; for Cb, (2102400 + 2945) >> 14 = 128, and 128 -
// 128 = 0.
int CrOf(int u, int v) { return ((18351 * v - 1356 * u - 70072) >> 14) - 128; }
// With neutral chroma, luma 16 maps to -128, since (305136 + 710400 - 1007308) >> 14 = 0, and luma
// 235 maps to 127.
int LumaOf(int y, int u, int v) { return ((19071 * y + 1902 * u + 3648 * v - 1007308) >> 14) - 128; }

// Writes the eight pairs of one row; convert(u, y, v, kind) gives kind 0 Cb, 1 Cr, 2 luma.
template <class Convert>
void RowToBlocks(const uint8_t* row, int16_t* out, Convert convert)
{
    // Pair k puts one Cb and one Cr at element k; its two lumas go to elements 2k and 2k + 1 of
    // lane 1 for k < 4, or of lane 3 counting from pair 4.
    for (int k = 0; k < 8; ++k) {
        const int u = row[4 * k], y0 = row[4 * k + 1], v = row[4 * k + 2], y1 = row[4 * k + 3];
        const int lane = k < 4 ? 1 : 3;
        const int element = 2 * (k & 3);
        out[4 * k] = S16(convert(u, 0, v, 0));
        out[4 * k + 2] = S16(convert(u, 0, v, 1));
        out[4 * element + lane] = S16(convert(u, y0, v, 2));
        out[4 * (element + 1) + lane] = S16(convert(u, y1, v, 2));
    }
}

// One AAN pass over eight values p[0], p[step], ..., int16 intermediates.
void Aan(int16_t* p, int step)
{
    const int16_t d0 = p[0], d1 = p[step], d2 = p[2 * step], d3 = p[3 * step];
    const int16_t d4 = p[4 * step], d5 = p[5 * step], d6 = p[6 * step], d7 = p[7 * step];
    const int16_t t0 = S16(d0 + d7), t7 = S16(d0 - d7), t1 = S16(d1 + d6), t6 = S16(d1 - d6);
    const int16_t t2 = S16(d2 + d5), t5 = S16(d2 - d5), t3 = S16(d3 + d4), t4 = S16(d3 - d4);
    const int16_t t10 = S16(t0 + t3), t13 = S16(t0 - t3), t11 = S16(t1 + t2), t12 = S16(t1 - t2);
    p[0] = S16(t10 + t11);
    p[4 * step] = S16(t10 - t11);
    // The multipliers are 16.16 fixed point: 46341, 25080, 35468 and 85627 over 65536 give the
    // float constants used below, and each intermediate is cut to int16.
    const int16_t z1 = S16((S16(t12 + t13) * 46341) >> 16);
    p[2 * step] = S16(t13 + z1);
    p[6 * step] = S16(t13 - z1);
    const int16_t u10 = S16(t4 + t5), u11 = S16(t5 + t6), u12 = S16(t6 + t7);
    const int z5 = S16(u10 - u12) * 25080;
    const int16_t z2 = S16((u10 * 35468 + z5) >> 16);
    const int16_t z4 = S16((u12 * 85627 + z5) >> 16);
    const int16_t z3 = S16((u11 * 46341) >> 16);
    const int16_t z11 = S16(t7 + z3), z13 = S16(t7 - z3);
    p[5 * step] = S16(z13 + z2);
    p[3 * step] = S16(z13 - z2);
    p[step] = S16(z11 + z4);
    p[7 * step] = S16(z11 - z4);
}

// The same pass in single precision.
void AanFloat(float* p, int step)
{
    const float d0 = p[0], d1 = p[step], d2 = p[2 * step], d3 = p[3 * step];
    const float d4 = p[4 * step], d5 = p[5 * step], d6 = p[6 * step], d7 = p[7 * step];
    const float t0 = d0 + d7, t7 = d0 - d7, t1 = d1 + d6, t6 = d1 - d6;
    const float t2 = d2 + d5, t5 = d2 - d5, t3 = d3 + d4, t4 = d3 - d4;
    const float t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    p[0] = t10 + t11;
    p[4 * step] = t10 - t11;
    const float z1 = (t12 + t13) * 0.70710677f;
    p[2 * step] = t13 + z1;
    p[6 * step] = t13 - z1;
    const float u10 = t4 + t5, u11 = t5 + t6, u12 = t6 + t7;
    const float z5 = (u10 - u12) * 0.38268343f;
    const float z2 = 0.5411961f * u10 + z5, z4 = 1.306563f * u12 + z5, z3 = u11 * 0.70710677f;
    const float z11 = t7 + z3, z13 = t7 - z3;
    p[5 * step] = z13 + z2;
    p[3 * step] = z13 - z2;
    p[step] = z11 + z4;
    p[7 * step] = z11 - z4;
}

// Rows, then columns, of one lane of the four-lane layout.
template <class T, class Pass>
void Transform(T* data, int lane, Pass pass)
{
    // Step 4 walks along a row within one lane; step 32 walks down a column.
    for (int r = 0; r < 8; ++r)
        pass(data + 32 * r + lane, 4);
    for (int c = 0; c < 8; ++c)
        pass(data + 4 * c + lane, 32);
}

} // namespace

void JpegUyvyToBlocksPlain(const uint8_t* source, int16_t* blocks, size_t stride, int rows)
{
    for (int r = 0; r < rows; ++r) {
        RowToBlocks(source + r * stride, blocks + 32 * r, [](int u, int y, int v, int kind) {
            return kind == 0 ? CbOf(u, v) : kind == 1 ? CrOf(u, v) : LumaOf(y, u, v);
        });
    }
}

void JpegUyvyToBlocksFloat(const uint8_t* source, int16_t* blocks, size_t stride, int rows)
{
    for (int r = 0; r < rows; ++r) {
        RowToBlocks(source + r * stride, blocks + 32 * r, [](int u, int y, int v, int kind) {
            const float fu = static_cast<float>(u), fv = static_cast<float>(v), fy = static_cast<float>(y);
            const float value = kind == 0   ? 1.12807f * fu - 0.12556f * fv - 0.32f
                                : kind == 1 ? 1.12009f * fv - 0.08277f * fu - 4.777f
                                            : 1.164f * fy + 0.11608f * fu + 0.22265f * fv - 61.981f;
            return static_cast<int>(value + 0.5f) - 128;
        });
    }
}

// Works on a copy, so the input blocks stay unchanged.
void JpegFdctQuantizePlain(const int16_t* blocks, int16_t* coefficients, const int16_t* reciprocals,
                           const uint8_t* zigzag)
{
    int16_t work[256];
    std::copy(blocks, blocks + 256, work);
    for (int lane = 0; lane < 4; ++lane)
        Transform(work, lane, Aan);
    for (int k = 0; k < 64; ++k) {
        for (int l = 0; l < 4; ++l) {
            // Adding half before the shift rounds to nearest: 1000 * 6554 + 32768, shifted right
            // by 16, gives 100. The result goes to the coefficient's zig-zag position in the same
            // lane.
            const int product = work[4 * k + l] * reciprocals[4 * k + l] + 32768;
            coefficients[4 * zigzag[k] + l] = S16(product >> 16);
        }
    }
}

void JpegFdctQuantizeFloat(const int16_t* blocks, int16_t* coefficients, const float* divisors, const uint8_t* zigzag)
{
    float work[256];
    std::copy(blocks, blocks + 256, work);
    for (int lane = 0; lane < 4; ++lane)
        Transform(work, lane, AanFloat);
    for (int k = 0; k < 64; ++k) {
        // The cast truncates toward zero; divisors must hold 256 entries in the same lane layout.
        for (int l = 0; l < 4; ++l)
            coefficients[4 * zigzag[k] + l] = S16(static_cast<int>(work[4 * k + l] * divisors[4 * k + l]));
    }
}

void JpegClampAcPlain(int16_t* coefficients)
{
    // Starting at 4 leaves the DC of all four lanes unclamped; AC values stay within ±1023,
    // category 10 at most.
    for (int i = 4; i < 256; ++i)
        coefficients[i] = std::clamp<int16_t>(coefficients[i], -1023, 1023);
}

SJpegKernels JpegSelectKernels()
{
    // The SSE2 set is chosen whenever CpuHasSse2 reports it; otherwise the plain set is used.
    if (CpuHasSse2())
        return {JpegUyvyToBlocksSse2, JpegFdctQuantizeSse2, JpegClampAcSse2};
    return {JpegUyvyToBlocksPlain, JpegFdctQuantizePlain, JpegClampAcPlain};
}
