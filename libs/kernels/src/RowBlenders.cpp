/*
 * Blends rows of 2-byte UYVY pixels from a source into a destination, using a weight from 0 to 256
 * for the source's share. The uniform and elliptical blends have an SSE2 path, which BestSimd
 * picks and SplitRow feeds whole groups of four pixels, while the plain loop takes the rest.
 * Ramped and colour blends are plain loops only. The plain ellipse code rounds the weights of
 * pixels that fall inside whole groups the way the vector conversion does in the default rounding
 * mode, so those pixels come out alike on either path.
 */
#include "kernels/RowBlenders.h"

#include "SimdDispatch.h"

#include <emmintrin.h>

#include <cmath>

namespace {

using kernels_detail::BestSimd;
using kernels_detail::ESimd;
using kernels_detail::SplitRow;

// Weighted mean (d * (256 - w) + s * w) >> 8: w = 0 keeps d, w = 256 gives s, and w = 128 with d =
// 100, s = 200 gives 150.
uint8_t Mix(int d, int s, int w) { return static_cast<uint8_t>((d * (256 - w) + s * w) >> 8); }

// first and end count pixels; each pixel is two bytes, and both bytes get the same weight.
void BlendPixels(uint8_t* dst, const uint8_t* src, int32_t first, int32_t end, int32_t w)
{
    for (int32_t i = 2 * first; i < 2 * end; ++i)
        dst[i] = Mix(dst[i], src[i], w);
}

// Eight bytes with the word pairs (weight of d, weight of s) of their pixels, from `coefficients`
// holding one (d weight | s weight << 16) per pixel.
inline void BlendEight(uint8_t* dst, const uint8_t* src, __m128i coefficients)
{
    const __m128i zero = _mm_setzero_si128();
    // Four pixels (eight bytes) of each row are widened to 16-bit words.
    const __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), zero);
    const __m128i s = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)), zero);
    // Interleaving the d and s words lets madd form d * dWeight + s * sWeight per byte.
    // Duplicating each 32-bit coefficient gives both bytes of a pixel that pixel's weights, and a
    // weight of 256 still fits a signed word.
    const __m128i low =
        _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(d, s), _mm_unpacklo_epi32(coefficients, coefficients)), 8);
    const __m128i high =
        _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(d, s), _mm_unpackhi_epi32(coefficients, coefficients)), 8);
    // Each result is at most 255, so both packs leave it unchanged.
    const __m128i words = _mm_packs_epi32(low, high);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(words, words));
}

inline __m128i Coefficients(__m128i dWeights, __m128i sWeights)
{
    // One lane per pixel, with the destination weight in the low word and the source weight in the
    // high word.
    return _mm_or_si128(dWeights, _mm_slli_epi32(sWeights, 16));
}

void BlendRowSse2(uint8_t* dst, const uint8_t* src, int32_t pixels, int32_t w)
{
    const __m128i c = Coefficients(_mm_set1_epi32(256 - w), _mm_set1_epi32(w));
    // pixels must be a multiple of 4, which SplitRow ensures.
    for (int32_t i = 0; i < pixels; i += 4)
        BlendEight(dst + 2 * i, src + 2 * i, c);
}

// The grouped weight: rounded to nearest, ties to even.
int GroupedWeight(int32_t dx, float a, float c)
{
    const float x = static_cast<float>(dx);
    // Computes sqrt(dx^2 / a + c) * 256 and clamps it to [0, 256]; the root is below 1 inside the
    // ellipse.
    float r = std::sqrt(x * x / a + c) * 256.0f;
    r = r > 256.0f ? 256.0f : r;
    r = r < 0.0f ? 0.0f : r;
    return static_cast<int>(std::nearbyint(r));
}

// The single-pixel weight: truncated toward zero.
int SingleWeight(int32_t dx, float a, float c)
{
    // Same value as GroupedWeight, but scaled in double and truncated, so 127.6 gives 127 here and
    // 128 there.
    const double r = std::sqrt(static_cast<float>(dx * dx) / a + c) * 256.0;
    return r > 256.0 ? 256 : r < 0.0 ? 0 : static_cast<int>(r);
}

// Pixels [first, end) of an elliptical blend; grouped weights below `grouped`.
void EllipsePlain(uint8_t* dst, const uint8_t* src, int32_t first, int32_t end, int32_t grouped, int32_t cx, float a,
                  float c, bool inside)
{
    for (int32_t k = first; k < end; ++k) {
        // Pixels below grouped would have gone through EllipseSse2 on an SSE2 CPU, so they use its
        // rounding.
        const int t = k < grouped ? GroupedWeight(k - cx, a, c) : SingleWeight(k - cx, a, c);
        // Inside blends keep the source near the centre: a root of 0 gives weight 256.
        const int w = inside ? 256 - t : t;
        dst[2 * k] = Mix(dst[2 * k], src[2 * k], w);
        dst[2 * k + 1] = Mix(dst[2 * k + 1], src[2 * k + 1], w);
    }
}

void EllipseSse2(uint8_t* dst, const uint8_t* src, int32_t pixels, int32_t cx, float a, float c, bool inside)
{
    const __m128 va = _mm_set1_ps(a), vc = _mm_set1_ps(c), scale = _mm_set1_ps(256.0f);
    const __m128i full = _mm_set1_epi32(256);
    for (int32_t k = 0; k < pixels; k += 4) {
        // dx of four consecutive pixels, measured from the centre column cx.
        const __m128 dx = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_setr_epi32(k, k + 1, k + 2, k + 3), _mm_set1_epi32(cx)));
        __m128 r = _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_div_ps(_mm_mul_ps(dx, dx), va), vc)), scale);
        r = _mm_max_ps(_mm_min_ps(r, scale), _mm_setzero_ps());
        const __m128i t = _mm_cvtps_epi32(r);
        const __m128i rest = _mm_sub_epi32(full, t);
        // Inside gives the destination weight t and the source 256 - t, matching EllipsePlain.
        BlendEight(dst + 2 * k, src + 2 * k, inside ? Coefficients(t, rest) : Coefficients(rest, t));
    }
}

void Ellipse(uint8_t* dst, const uint8_t* src, int32_t n, int32_t cx, float a, float c, bool inside)
{
    // n rounded down to a multiple of 4; for example, 10 gives 8.
    const int32_t grouped = n / 4 * 4;
    SplitRow<4>(
        BestSimd<ESimd::kSse2>(), n, [&](int32_t whole) { EllipseSse2(dst, src, whole, cx, a, c, inside); },
        [&](int32_t first, int32_t end) { EllipsePlain(dst, src, first, end, grouped, cx, a, c, inside); });
}

// Bytes of the whole pairs of a row, each with its colour byte U, Y, V or Y.
template <class Blend>
void ColorPairs(int32_t n, int32_t luma, int32_t u, int32_t v, Blend&& blend)
{
    // Byte i of a UYVY pair is U, Y, V, Y for i % 4 = 0..3; an odd last pixel is not touched.
    const int colour[4] = {u, luma, v, luma};
    for (int32_t i = 0; i < n / 2 * 4; ++i)
        blend(i, colour[i % 4]);
}

} // namespace

void BlendRowUyvy(uint8_t* dst, const uint8_t* src, int32_t n, int32_t weight)
{
    SplitRow<4>(
        BestSimd<ESimd::kSse2>(), n, [&](int32_t whole) { BlendRowSse2(dst, src, whole, weight); },
        [&](int32_t first, int32_t end) { BlendPixels(dst, src, first, end, weight); });
}

void BlendRowUyvyPlain(uint8_t* dst, const uint8_t* src, int32_t n, int32_t weight)
{
    BlendPixels(dst, src, 0, n, weight);
}

void BlendRowUyvyRamp(uint8_t* dst, const uint8_t* src, int32_t n, int32_t value, int32_t step)
{
    BlendRowUyvyRampPlain(dst, src, n, value, step);
}

void BlendRowUyvyRampPlain(uint8_t* dst, const uint8_t* src, int32_t n, int32_t value, int32_t step)
{
    // value is 16.16 fixed point; its integer part is the weight of pixel i, and step is added per
    // pixel. For example, value 0 with step 0x10000 gives the weights 0, 1, 2 and so on.
    for (int32_t i = 0; i < n; ++i, value += step) {
        const int w = value >> 16;
        dst[2 * i] = Mix(dst[2 * i], src[2 * i], w);
        dst[2 * i + 1] = Mix(dst[2 * i + 1], src[2 * i + 1], w);
    }
}

void BlendRowUyvyEllipseInside(uint8_t* dst, const uint8_t* src, int32_t n, int32_t cx, float a, float c)
{
    Ellipse(dst, src, n, cx, a, c, true);
}

void BlendRowUyvyEllipseInsidePlain(uint8_t* dst, const uint8_t* src, int32_t n, int32_t cx, float a, float c)
{
    // grouped 0 makes every pixel use the truncated single weight.
    EllipsePlain(dst, src, 0, n, 0, cx, a, c, true);
}

void BlendRowUyvyEllipseOutside(uint8_t* dst, const uint8_t* src, int32_t n, int32_t cx, float a, float c)
{
    Ellipse(dst, src, n, cx, a, c, false);
}

void BlendRowUyvyColor(uint8_t* row, int32_t luma, int32_t u, int32_t v, int32_t n, int32_t weight)
{
    ColorPairs(n, luma, u, v, [&](int32_t i, int k) { row[i] = Mix(row[i], k, weight); });
}

void BlendRowUyvyColorFrom(uint8_t* dst, const uint8_t* src, int32_t luma, int32_t u, int32_t v, int32_t n,
                           int32_t weight)
{
    ColorPairs(n, luma, u, v, [&](int32_t i, int k) { dst[i] = Mix(src[i], k, weight); });
}

void BlendRowUyvyTinted(uint8_t* dst, const uint8_t* src, int32_t luma, int32_t u, int32_t v, int32_t n,
                        int32_t outerWeight, int32_t innerWeight)
{
    ColorPairs(n, luma, u, v, [&](int32_t i, int k) {
        // The source is first pulled toward the colour by innerWeight, then the destination toward
        // that mix by outerWeight.
        const int m = (src[i] * (256 - innerWeight) + k * innerWeight) >> 8;
        dst[i] = Mix(dst[i], m, outerWeight);
    });
}
