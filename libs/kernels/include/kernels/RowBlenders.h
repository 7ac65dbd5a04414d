#pragma once

#include <cstdint>

// Row blenders over 2-byte pixels (UYVY), every byte alike: a weight w in 0..256 gives
// (d (256 - w) + s w) >> 8 per byte. n is a pixel count (n >= 0); source and destination rows do
// not overlap.

void BlendRowUyvy(uint8_t* dst, const uint8_t* src, int32_t n, int32_t weight);
void BlendRowUyvyPlain(uint8_t* dst, const uint8_t* src, int32_t n, int32_t weight);
// 16.16 ramp: pixel i uses value_i >> 16, value_(i+1) = value_i + step.
void BlendRowUyvyRamp(uint8_t* dst, const uint8_t* src, int32_t n, int32_t value, int32_t step);
void BlendRowUyvyRampPlain(uint8_t* dst, const uint8_t* src, int32_t n, int32_t value, int32_t step);
// Elliptical weight t = 256 sqrt((k - cx)^2 / a + c), limited to 0..256: rounded to nearest
// (ties to even) for the first 4 (n / 4) pixels, truncated for the rest. a > 0, c >= 0.
// Inside: (d t + s (256 - t)) >> 8, the source at the centre.
void BlendRowUyvyEllipseInside(uint8_t* dst, const uint8_t* src, int32_t n, int32_t cx, float a, float c);
// Every weight truncated.
void BlendRowUyvyEllipseInsidePlain(uint8_t* dst, const uint8_t* src, int32_t n, int32_t cx, float a, float c);
// Outside: (d (256 - t) + s t) >> 8, the destination at the centre.
void BlendRowUyvyEllipseOutside(uint8_t* dst, const uint8_t* src, int32_t n, int32_t cx, float a, float c);

// Colour blends on n / 2 whole pairs (U, Y, V, Y); an odd last pixel stays.
void BlendRowUyvyColor(uint8_t* row, int32_t luma, int32_t u, int32_t v, int32_t n, int32_t weight);
// Destination = (s (256 - w) + k w) >> 8.
void BlendRowUyvyColorFrom(uint8_t* dst, const uint8_t* src, int32_t luma, int32_t u, int32_t v, int32_t n,
                           int32_t weight);
// m = (s (256 - wi) + k wi) >> 8, then destination = (d (256 - wo) + m wo) >> 8.
void BlendRowUyvyTinted(uint8_t* dst, const uint8_t* src, int32_t luma, int32_t u, int32_t v, int32_t n,
                        int32_t outerWeight, int32_t innerWeight);
