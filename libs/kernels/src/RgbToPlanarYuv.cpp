#include "kernels/RgbToPlanarYuv.h"

#include "SimdDispatch.h"

#include <immintrin.h>

namespace {

using kernels_detail::BestSimd;
using kernels_detail::ESimd;
using kernels_detail::SplitRow;

// Destination planes and the byte distance between source rows (negative for bottom-up buffers).
struct SPlanes {
    uint8_t* y;
    int64_t yStride;
    uint8_t* u;
    int64_t uStride;
    uint8_t* v;
    int64_t vStride;
};

uint8_t LumaOf(int r, int g, int b) { return static_cast<uint8_t>((66 * r + 129 * g + 25 * b + 4096) >> 8); }
uint8_t UOf(int r, int g, int b) { return static_cast<uint8_t>((112 * b - 74 * g - 38 * r + 32768) >> 8); }
uint8_t VOf(int r, int g, int b) { return static_cast<uint8_t>((112 * r - 94 * g - 18 * b + 32768) >> 8); }

// Blocks [from, to) of one block row; top and bottom are the block row's two source rows.
template <int Bpp>
void BlockRowPlain(const uint8_t* top, const uint8_t* bottom, const SPlanes& p, int64_t i, int32_t from, int32_t to)
{
    uint8_t* y0 = p.y + 2 * i * p.yStride;
    uint8_t* y1 = y0 + p.yStride;
    for (int32_t k = from; k < to; ++k) {
        const uint8_t* a = top + 2 * k * Bpp;
        const uint8_t* b = a + Bpp;
        const uint8_t* c = bottom + 2 * k * Bpp;
        const uint8_t* d = c + Bpp;
        y0[2 * k] = LumaOf(a[2], a[1], a[0]);
        y0[2 * k + 1] = LumaOf(b[2], b[1], b[0]);
        y1[2 * k] = LumaOf(c[2], c[1], c[0]);
        y1[2 * k + 1] = LumaOf(d[2], d[1], d[0]);
        const int blue = (a[0] + b[0] + c[0] + d[0]) >> 2;
        const int green = (a[1] + b[1] + c[1] + d[1]) >> 2;
        const int red = (a[2] + b[2] + c[2] + d[2]) >> 2;
        p.u[i * p.uStride + k] = UOf(red, green, blue);
        p.v[i * p.vStride + k] = VOf(red, green, blue);
    }
}

// Luma of four B, G, R, A pixels in 32-bit lanes: even bytes (B, R) and odd bytes (G, A) weighed.
inline __m128i LumaOfFour(__m128i pixels)
{
    const __m128i even = _mm_and_si128(pixels, _mm_set1_epi16(0x00ff));
    const __m128i odd = _mm_srli_epi16(pixels, 8);
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(even, _mm_setr_epi16(25, 66, 25, 66, 25, 66, 25, 66)),
                                      _mm_madd_epi16(odd, _mm_setr_epi16(129, 0, 129, 0, 129, 0, 129, 0)));
    return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(4096)), 8);
}

inline void StoreLumaOfEight(const uint8_t* src, uint8_t* dst)
{
    const __m128i a = LumaOfFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
    const __m128i b = LumaOfFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16)));
    const __m128i words = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(words, words));
}

// U0, V0, U1, V1 in 32-bit lanes from two blocks' mean channels as words (B, G, R, A) x 2.
inline __m128i ChromaOfTwo(__m128i means)
{
    const __m128i swapped = _mm_shuffle_epi32(means, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(means, _mm_setr_epi16(112, -74, 112, 0, 112, -74, 112, 0)),
                                      _mm_madd_epi16(swapped, _mm_setr_epi16(-38, 0, -18, -94, -38, 0, -18, -94)));
    return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(32768)), 8);
}

// Four blocks' U and V, as (U0, V0, U1, V1) and (U2, V2, U3, V3) lanes, stored as bytes.
inline void StoreChromaOfFour(__m128i first, __m128i second, uint8_t* u, uint8_t* v)
{
    const __m128i words = _mm_packs_epi32(first, second);
    const __m128i us = _mm_and_si128(words, _mm_set1_epi32(0xffff));
    const __m128i vs = _mm_srli_epi32(words, 16);
    const __m128i bytesU = _mm_packus_epi16(_mm_packs_epi32(us, us), _mm_setzero_si128());
    const __m128i bytesV = _mm_packus_epi16(_mm_packs_epi32(vs, vs), _mm_setzero_si128());
    const int valueU = _mm_cvtsi128_si32(bytesU), valueV = _mm_cvtsi128_si32(bytesV);
    __builtin_memcpy(u, &valueU, 4);
    __builtin_memcpy(v, &valueV, 4);
}

// Rounding-up means: rows first, then columns.
inline __m128i RoundedMeansOfTwo(__m128i top, __m128i bottom)
{
    const __m128i rows = _mm_avg_epu8(top, bottom);
    const __m128i both = _mm_avg_epu8(rows, _mm_shuffle_epi32(rows, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_unpacklo_epi8(_mm_shuffle_epi32(both, _MM_SHUFFLE(3, 1, 2, 0)), _mm_setzero_si128());
}

// Groups of four blocks of one block row with rounding-up means; returns the blocks done.
int32_t BlockRowRounded(const uint8_t* top, const uint8_t* bottom, const SPlanes& p, int64_t i, int32_t blocks)
{
    uint8_t* y0 = p.y + 2 * i * p.yStride;
    int32_t k = 0;
    for (; k + 4 <= blocks; k += 4) {
        const uint8_t* t = top + 8 * k;
        const uint8_t* b = bottom + 8 * k;
        StoreLumaOfEight(t, y0 + 2 * k);
        StoreLumaOfEight(b, y0 + p.yStride + 2 * k);
        auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
        StoreChromaOfFour(ChromaOfTwo(RoundedMeansOfTwo(load(t), load(b))),
                          ChromaOfTwo(RoundedMeansOfTwo(load(t + 16), load(b + 16))), p.u + i * p.uStride + k,
                          p.v + i * p.vStride + k);
    }
    return k;
}

// Channel sums of two 2 x 2 blocks from four pixels of each row, in 32-bit lanes 0 and 2:
// even bytes as words (B, R), odd bytes as words (G, A).
inline void BlockSumsOfTwo(__m128i top, __m128i bottom, __m128i& evenSums, __m128i& oddSums)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    const __m128i even = _mm_add_epi16(_mm_and_si128(top, lowBytes), _mm_and_si128(bottom, lowBytes));
    const __m128i odd = _mm_add_epi16(_mm_srli_epi16(top, 8), _mm_srli_epi16(bottom, 8));
    evenSums = _mm_add_epi16(even, _mm_srli_epi64(even, 32));
    oddSums = _mm_add_epi16(odd, _mm_srli_epi64(odd, 32));
}

// One chroma value per block (lanes 0 and 2) from the truncated means.
inline __m128i ChromaOfMeans(__m128i evenSums, __m128i oddSums, __m128i evenWeights, __m128i oddWeights)
{
    return _mm_add_epi32(_mm_madd_epi16(_mm_srli_epi16(evenSums, 2), evenWeights),
                         _mm_madd_epi16(_mm_srli_epi16(oddSums, 2), oddWeights));
}

// Lanes 0 and 2 of each argument, in order, biased and shifted.
inline __m128i GatherChroma(__m128i front, __m128i back)
{
    const __m128i lanes =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(front), _mm_castsi128_ps(back), _MM_SHUFFLE(2, 0, 2, 0)));
    return _mm_srli_epi32(_mm_add_epi32(lanes, _mm_set1_epi32(32768)), 8);
}

// Groups of four blocks of one block row from block `from` on, with truncated means.
void BlockRowExact(const uint8_t* top, const uint8_t* bottom, const SPlanes& p, int64_t i, int32_t from, int32_t blocks)
{
    uint8_t* y0 = p.y + 2 * i * p.yStride;
    uint8_t* y1 = y0 + p.yStride;
    uint8_t* u = p.u + i * p.uStride;
    uint8_t* v = p.v + i * p.vStride;
    const __m128i evenU = _mm_setr_epi16(112, -38, 112, -38, 112, -38, 112, -38);
    const __m128i oddU = _mm_setr_epi16(-74, 0, -74, 0, -74, 0, -74, 0);
    const __m128i evenV = _mm_setr_epi16(-18, 112, -18, 112, -18, 112, -18, 112);
    const __m128i oddV = _mm_setr_epi16(-94, 0, -94, 0, -94, 0, -94, 0);
    int32_t k = from;
    for (; k + 4 <= blocks; k += 4) {
        auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
        const __m128i t0 = load(top + 8 * k), t1 = load(top + 8 * k + 16);
        const __m128i b0 = load(bottom + 8 * k), b1 = load(bottom + 8 * k + 16);
        const __m128i luma = _mm_packus_epi16(_mm_packs_epi32(LumaOfFour(t0), LumaOfFour(t1)),
                                              _mm_packs_epi32(LumaOfFour(b0), LumaOfFour(b1)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y0 + 2 * k), luma);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y1 + 2 * k), _mm_unpackhi_epi64(luma, luma));
        __m128i even0, odd0, even1, odd1;
        BlockSumsOfTwo(t0, b0, even0, odd0);
        BlockSumsOfTwo(t1, b1, even1, odd1);
        const __m128i us =
            GatherChroma(ChromaOfMeans(even0, odd0, evenU, oddU), ChromaOfMeans(even1, odd1, evenU, oddU));
        const __m128i vs =
            GatherChroma(ChromaOfMeans(even0, odd0, evenV, oddV), ChromaOfMeans(even1, odd1, evenV, oddV));
        const __m128i words = _mm_packs_epi32(us, vs);
        const __m128i bytes = _mm_packus_epi16(words, words);
        const int valueU = _mm_cvtsi128_si32(bytes), valueV = _mm_cvtsi128_si32(_mm_srli_epi64(bytes, 32));
        __builtin_memcpy(u + k, &valueU, 4);
        __builtin_memcpy(v + k, &valueV, 4);
    }
}

// SSSE3 luma of eight pixels as words. Each pixel's bytes become (B, G, R, G) so that the two
// byte-pair products, 25 B + 67 G and 66 R + 62 G, stay below 32768; their 16-bit sum wraps
// but is below 65536, so the logical shift gives the exact value.
__attribute__((target("ssse3"))) inline __m128i LumaOfEightSsse3(__m128i first, __m128i second)
{
    const __m128i order = _mm_setr_epi8(0, 1, 2, 1, 4, 5, 6, 5, 8, 9, 10, 9, 12, 13, 14, 13);
    const __m128i weights = _mm_setr_epi8(25, 67, 66, 62, 25, 67, 66, 62, 25, 67, 66, 62, 25, 67, 66, 62);
    const __m128i sums = _mm_hadd_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(first, order), weights),
                                        _mm_maddubs_epi16(_mm_shuffle_epi8(second, order), weights));
    return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(4096)), 8);
}

// Truncated channel means of the two blocks under four pixels of each row, as words (B, G, R, A) x 2.
__attribute__((target("ssse3"))) inline __m128i BlockMeansOfTwoSsse3(__m128i top, __m128i bottom)
{
    const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i sums = _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(top, order), ones),
                                       _mm_maddubs_epi16(_mm_shuffle_epi8(bottom, order), ones));
    return _mm_srli_epi16(sums, 2);
}

// U or V of eight blocks from their mean bytes (B, G, R, A) x 4 twice: the byte-pair products
// stay within 16 bits and so does their sum; adding 32768 as a wrapping word keeps it exact.
__attribute__((target("ssse3"))) inline __m128i ChromaOfEightSsse3(__m128i front, __m128i back, __m128i weights)
{
    const __m128i sums = _mm_hadd_epi16(_mm_maddubs_epi16(front, weights), _mm_maddubs_epi16(back, weights));
    return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(-32768)), 8);
}

// Groups of eight blocks of one block row on SSSE3.
__attribute__((target("ssse3"))) void BlockRowSsse3(const uint8_t* top, const uint8_t* bottom, const SPlanes& p,
                                                    int64_t i, int32_t blocks)
{
    uint8_t* y0 = p.y + 2 * i * p.yStride;
    uint8_t* y1 = y0 + p.yStride;
    uint8_t* u = p.u + i * p.uStride;
    uint8_t* v = p.v + i * p.vStride;
    const __m128i weightsU = _mm_setr_epi8(112, -74, -38, 0, 112, -74, -38, 0, 112, -74, -38, 0, 112, -74, -38, 0);
    const __m128i weightsV = _mm_setr_epi8(-18, -94, 112, 0, -18, -94, 112, 0, -18, -94, 112, 0, -18, -94, 112, 0);
    auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    int32_t k = 0;
    for (; k + 8 <= blocks; k += 8) {
        const uint8_t* t = top + 8 * k;
        const uint8_t* b = bottom + 8 * k;
        const __m128i t0 = load(t), t1 = load(t + 16), t2 = load(t + 32), t3 = load(t + 48);
        const __m128i b0 = load(b), b1 = load(b + 16), b2 = load(b + 32), b3 = load(b + 48);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + 2 * k),
                         _mm_packus_epi16(LumaOfEightSsse3(t0, t1), LumaOfEightSsse3(t2, t3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + 2 * k),
                         _mm_packus_epi16(LumaOfEightSsse3(b0, b1), LumaOfEightSsse3(b2, b3)));
        const __m128i front = _mm_packus_epi16(BlockMeansOfTwoSsse3(t0, b0), BlockMeansOfTwoSsse3(t1, b1));
        const __m128i back = _mm_packus_epi16(BlockMeansOfTwoSsse3(t2, b2), BlockMeansOfTwoSsse3(t3, b3));
        const __m128i chroma =
            _mm_packus_epi16(ChromaOfEightSsse3(front, back, weightsU), ChromaOfEightSsse3(front, back, weightsV));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + k), chroma);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + k), _mm_unpackhi_epi64(chroma, chroma));
    }
}

// Each block row: groups of eight blocks on SSSE3, then the whole groups of four left on SSE2,
// then single blocks on the plain formula.
template <int Bpp>
void ConvertPicture(const uint8_t* src, int64_t rowPitch, const SPlanes& p, int32_t width, int32_t height)
{
    const ESimd path = Bpp == 4 ? BestSimd<ESimd::kSsse3, ESimd::kSse2>() : ESimd::kPlain;
    const ESimd widest = path == ESimd::kSsse3 ? path : ESimd::kPlain;
    for (int32_t i = 0; i < height / 2; ++i) {
        const uint8_t* top = src + 2 * i * rowPitch;
        const uint8_t* bottom = top + rowPitch;
        SplitRow<4>(
            path, width / 2,
            [&](int32_t whole) {
                SplitRow<8>(
                    widest, whole, [&](int32_t eights) { BlockRowSsse3(top, bottom, p, i, eights); },
                    [&](int32_t first, int32_t end) { BlockRowExact(top, bottom, p, i, first, end); });
            },
            [&](int32_t first, int32_t end) { BlockRowPlain<Bpp>(top, bottom, p, i, first, end); });
    }
}

template <int Bpp>
void ConvertBottomUp(const uint8_t* src, int32_t rowLength, const SPlanes& p, int32_t width, int32_t height)
{
    if (height < 2)
        return;
    const int64_t pitch = int64_t{rowLength} * Bpp;
    ConvertPicture<Bpp>(src + (height - 1) * pitch, -pitch, p, width, height);
}

uint8_t FastLuma(uint32_t pixel)
{
    return static_cast<uint8_t>(16 + ((pixel >> 16 & 255) >> 2) + ((pixel >> 8 & 255) >> 1) + ((pixel & 255) >> 3));
}

uint32_t PixelAt(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

// Each channel halved before every addition, three channels in one word.
uint32_t HalvedPairMean(uint32_t a, uint32_t b)
{
    return (((a >> 1) & 0x7f7f7fu) + ((b >> 1) & 0x7f7f7fu)) >> 1 & 0x7f7f7fu;
}

} // namespace

void ConvertRgb32ToI420(const uint8_t* src, int32_t rowLength, uint8_t* y, int32_t yStride, uint8_t* u, int32_t uStride,
                        uint8_t* v, int32_t vStride, int32_t width, int32_t height)
{
    ConvertPicture<4>(src, int64_t{rowLength} * 4, {y, yStride, u, uStride, v, vStride}, width, height);
}

void ConvertRgb32ToI420BottomUp(const uint8_t* src, int32_t rowLength, uint8_t* y, int32_t yStride, uint8_t* u,
                                int32_t uStride, uint8_t* v, int32_t vStride, int32_t width, int32_t height)
{
    ConvertBottomUp<4>(src, rowLength, {y, yStride, u, uStride, v, vStride}, width, height);
}

void ConvertRgb24ToI420(const uint8_t* src, int32_t rowLength, uint8_t* y, int32_t yStride, uint8_t* u, int32_t uStride,
                        uint8_t* v, int32_t vStride, int32_t width, int32_t height)
{
    ConvertPicture<3>(src, int64_t{rowLength} * 3, {y, yStride, u, uStride, v, vStride}, width, height);
}

void ConvertRgb24ToI420BottomUp(const uint8_t* src, int32_t rowLength, uint8_t* y, int32_t yStride, uint8_t* u,
                                int32_t uStride, uint8_t* v, int32_t vStride, int32_t width, int32_t height)
{
    ConvertBottomUp<3>(src, rowLength, {y, yStride, u, uStride, v, vStride}, width, height);
}

void ConvertRgbToI420(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t bitsPerPixel,
                      uint8_t bottomUp)
{
    uint8_t* u = dst + int64_t{width} * height;
    uint8_t* v = u + int64_t{width} * height / 4;
    const int32_t half = width / 2;
    if (bitsPerPixel == 24) {
        auto fn = bottomUp ? ConvertRgb24ToI420BottomUp : ConvertRgb24ToI420;
        fn(src, width, dst, width, u, half, v, half, width, height);
    } else if (bitsPerPixel == 32) {
        auto fn = bottomUp ? ConvertRgb32ToI420BottomUp : ConvertRgb32ToI420;
        fn(src, width, dst, width, u, half, v, half, width, height);
    }
}

void ConvertRgb32ToI420Fast(const uint8_t* src, int32_t rowLength, uint8_t* y, int32_t yStride, uint8_t* u,
                            int32_t uStride, uint8_t* v, int32_t vStride, int32_t width, int32_t height)
{
    for (int32_t i = 0; i < height / 2; ++i) {
        const uint8_t* top = src + 2 * int64_t{i} * rowLength * 4;
        const uint8_t* bottom = top + int64_t{rowLength} * 4;
        uint8_t* y0 = y + 2 * int64_t{i} * yStride;
        for (int32_t k = 0; k < width / 2; ++k) {
            const uint32_t a = PixelAt(top + 8 * k), b = PixelAt(top + 8 * k + 4);
            const uint32_t c = PixelAt(bottom + 8 * k), d = PixelAt(bottom + 8 * k + 4);
            y0[2 * k] = FastLuma(a);
            y0[2 * k + 1] = FastLuma(b);
            y0[yStride + 2 * k] = FastLuma(c);
            y0[yStride + 2 * k + 1] = FastLuma(d);
            const uint32_t mean = HalvedPairMean(a, b) + HalvedPairMean(c, d);
            const int blue = mean & 255, green = mean >> 8 & 255, red = mean >> 16 & 255;
            u[int64_t{i} * uStride + k] = UOf(red, green, blue);
            v[int64_t{i} * vStride + k] = VOf(red, green, blue);
        }
    }
}

void ConvertRgb32ToI420Sse2(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* y,
                            int64_t yStride, uint8_t* u, int64_t uStride, uint8_t* v, int64_t vStride)
{
    const SPlanes p = {y, yStride, u, uStride, v, vStride};
    for (int32_t i = 0; i < height / 2; ++i) {
        const uint8_t* top = src + 2 * i * srcStride;
        const uint8_t* bottom = top + srcStride;
        int32_t k = BlockRowRounded(top, bottom, p, i, width / 2);
        for (; k < width / 2; ++k) {
            // One block on its own: the two pixels' bytes in the low half, nothing else loaded.
            const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + 8 * k));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + 8 * k));
            const __m128i lumaTop = LumaOfFour(t), lumaBottom = LumaOfFour(b);
            y[2 * i * yStride + 2 * k] = static_cast<uint8_t>(_mm_cvtsi128_si32(lumaTop));
            y[2 * i * yStride + 2 * k + 1] = static_cast<uint8_t>(_mm_extract_epi16(lumaTop, 2));
            y[(2 * i + 1) * yStride + 2 * k] = static_cast<uint8_t>(_mm_cvtsi128_si32(lumaBottom));
            y[(2 * i + 1) * yStride + 2 * k + 1] = static_cast<uint8_t>(_mm_extract_epi16(lumaBottom, 2));
            const __m128i chroma = ChromaOfTwo(RoundedMeansOfTwo(t, b));
            u[i * uStride + k] = static_cast<uint8_t>(_mm_cvtsi128_si32(chroma));
            v[i * vStride + k] = static_cast<uint8_t>(_mm_extract_epi16(chroma, 2));
        }
    }
}
