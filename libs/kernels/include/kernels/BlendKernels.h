#pragma once

#include <cstdint>

// Whole-picture blend, fade and key kernels, in place on the destination. A factor x in 0..1 is
// used as f = trunc(x * 256): f = 0 leaves the destination alone. Alpha planes hold one byte per
// pixel; A' = A + (A >> 7) is the stretched alpha. Each kernel has a plain path and an SSE2 path
// taking the leading whole blocks of every row; where noted the two round differently.

// D = (D (256 - f) + S f) >> 8 per byte; f = 256 copies. SSE2 (8-byte blocks) widens each byte to
// b * 257 and may give one more.
void BlendPicture(int32_t rows, int32_t rowBytes, uint8_t* dst, int32_t dstStride, const uint8_t* src,
                  int32_t srcStride, double factor);

// Plain: (D + S) >> 1; SSE2 (16-byte blocks): (D + S + 1) >> 1.
void AveragePicture(int32_t rows, uint64_t rowBytes, uint8_t* dst, int64_t dstStride, const uint8_t* src,
                    int64_t srcStride);

// UYVY source keyed into the destination through the alpha plane, scaled by the factor; whole
// pairs only. Plain: weights (f A') >> 8, chroma from their mean. SSE2 (4-pixel blocks): weights
// (f A) >> 8, chroma (f R(A0, A1)) >> 8 with R the rounded mean.
void BlendUyvyAlpha(int32_t rows, int32_t rowBytes, uint8_t* dst, int32_t dstStride, const uint8_t* src,
                    int32_t srcStride, double factor, const uint8_t* alpha, int32_t alphaStride);

// BlendUyvyAlpha of a source placed with its top-left pixel at (x, y) (x even), clipped to the
// destination and to the maximum size.
void BlendUyvyAlphaAt(int32_t x, int32_t y, int32_t srcWidth, int32_t srcHeight, uint8_t* dst, int32_t dstStride,
                      int32_t dstWidth, int32_t dstHeight, const uint8_t* src, int32_t srcStride, int32_t maxWidth,
                      int32_t maxHeight, const uint8_t* alpha, int32_t alphaStride, double factor);

// D = (D (256 - f) + K f) >> 8 toward the colour byte K at D's place; f = 256 fills the whole pairs.
// Both paths give the same bytes.
void FadeUyvyToColor(int32_t width, int32_t rows, uint8_t* dst, int64_t dstStride, int32_t luma, int32_t u, int32_t v,
                     double factor);

// Destination row = (source row * g) >> 8 with g = trunc(gain * 256) of its field (even or odd row);
// an odd last row is not written. Both paths give the same bytes.
void ApplyFieldGains(uint8_t* dst, int64_t dstStride, int32_t rowBytes, int32_t rows, const uint8_t* src,
                     int64_t srcStride, double evenGain, double oddGain);

// Premultiplied UYVY source with alpha laid over the destination, scaled by the factor. Results
// above 255 are clamped on both paths. SSE2 takes 8-pixel blocks.
void OverlayUyvyPremultiplied(int32_t width, int32_t rows, uint8_t* dst, int64_t dstStride, const uint8_t* src,
                              int64_t srcStride, double factor, const uint8_t* alpha, int64_t alphaStride);

// Straight-alpha UYVY source laid over the destination; the destination alpha becomes
// ((B (256 - A')) >> 8) + A. SSE2 (8-pixel blocks) sums the two products separately.
void OverlayUyvyAlpha(int32_t width, int32_t rows, uint8_t* dst, int64_t dstStride, uint8_t* dstAlpha,
                      int64_t dstAlphaStride, const uint8_t* src, int64_t srcStride, const uint8_t* srcAlpha,
                      int64_t srcAlphaStride);
