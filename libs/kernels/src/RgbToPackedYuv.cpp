/*
 * Converts 3- and 4-byte B, G, R(, A) pixels to packed 4:2:2 YUV (UYVY or YUYV) with BT.709 or
 * BT.601 fixed-point weights, and single colours to packed Y, U, V words. ConvertPlain gives each
 * pixel its own luma and each pair one U and V from the pair's average. For 4-byte input
 * ConvertRgb32Dispatch picks an SSE4.1 or SSE2 kernel; both run ConvertRows, sharing its chroma
 * math and byte interleaving and differing only in how luma sums and alpha bytes are gathered.
 * Pixels left over from the vector kernels take the plain path.
 */
#include "kernels/RgbToPackedYuv.h"

#include "SimdDispatch.h"
#include "kernels/CpuFeatures.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

using kernels_detail::BestSimd;
using kernels_detail::ESimd;
using kernels_detail::SplitRow;

// Y = ((cY . RGB + round) >> shift) + 16; U, V = ((c . RGB + round) >> shift) + 128.
struct SCoefficients {
    int yR, yG, yB;
    int uR, uG, uB;
    int vR, vG, vB;
    int shift;
};

// Weights scaled by 16384 for shift 14; the 8-bit sets below follow the same pattern scaled by
// 256.
constexpr SCoefficients kBt709Fixed14 = {2998, 10060, 1016, -1655, -5538, 7193, 7193, -6537, -656, 14};
constexpr SCoefficients kBt601Fixed14 = {4211, 8257, 1606, -2425, -4768, 7193, 7193, -6029, -1164, 14};
constexpr SCoefficients kBt601Fixed8 = {66, 129, 25, -38, -74, 112, 112, -94, -18, 8};
constexpr SCoefficients kBt709Fixed8 = {47, 157, 16, -26, -87, 112, 112, -102, -10, 8};

int Clamp255(int v) { return std::min(std::max(v, 0), 255); }

int Weigh(int cR, int cG, int cB, int r, int g, int b, const SCoefficients& c)
{
    // Adding half of 1 << shift before the shift rounds the result to nearest.
    return (cR * r + cG * g + cB * b + (1 << (c.shift - 1))) >> c.shift;
}

uint8_t LumaOf(const SCoefficients& c, int r, int g, int b)
{
    // With kBt601Fixed8 and white (255, 255, 255): (220 * 255 + 128) >> 8 = 219, plus 16 gives
    // 235; U's weights sum to 0, so white's U is 128.
    return static_cast<uint8_t>(Clamp255(Weigh(c.yR, c.yG, c.yB, r, g, b, c) + 16));
}
uint8_t UOf(const SCoefficients& c, int r, int g, int b)
{
    return static_cast<uint8_t>(Clamp255(Weigh(c.uR, c.uG, c.uB, r, g, b, c) + 128));
}
uint8_t VOf(const SCoefficients& c, int r, int g, int b)
{
    return static_cast<uint8_t>(Clamp255(Weigh(c.vR, c.vG, c.vB, r, g, b, c) + 128));
}

enum class EOrder { kUyvy, kYuyv };

// One row of pixel pairs; bpp is 3 or 4 (B, G, R first). alpha may be null.
template <int Bpp, EOrder Order>
void ConvertRowPlain(const uint8_t* src, uint8_t* dst, uint8_t* alpha, int32_t pairs, const SCoefficients& c)
{
    for (int32_t k = 0; k < pairs; ++k) {
        const uint8_t* p0 = src + 2 * k * Bpp;
        const uint8_t* p1 = p0 + Bpp;
        // Chroma uses the pair's average, truncated by the shift; luma uses each pixel alone.
        const int b = (p0[0] + p1[0]) >> 1, g = (p0[1] + p1[1]) >> 1, r = (p0[2] + p1[2]) >> 1;
        const uint8_t y0 = LumaOf(c, p0[2], p0[1], p0[0]);
        const uint8_t y1 = LumaOf(c, p1[2], p1[1], p1[0]);
        const uint8_t u = UOf(c, r, g, b), v = VOf(c, r, g, b);
        uint8_t* d = dst + 4 * k;
        // UYVY stores U, Y0, V, Y1; YUYV stores Y0, U, Y1, V.
        if (Order == EOrder::kUyvy) {
            d[0] = u, d[1] = y0, d[2] = v, d[3] = y1;
        } else {
            d[0] = y0, d[1] = u, d[2] = y1, d[3] = v;
        }
        // Byte 3 is copied, which only the 4-byte callers ask for.
        if (alpha) {
            alpha[2 * k] = p0[3];
            alpha[2 * k + 1] = p1[3];
        }
    }
}

template <int Bpp, EOrder Order = EOrder::kUyvy>
void ConvertPlain(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst, int64_t dstStride,
                  uint8_t* alpha, int64_t alphaStride, const SCoefficients& c)
{
    for (int32_t row = 0; row < height; ++row) {
        ConvertRowPlain<Bpp, Order>(src + row * srcStride, dst + row * dstStride,
                                    alpha ? alpha + row * alphaStride : nullptr, width / 2, c);
    }
}

template <int Bpp>
void ConvertPlainFlipped(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                         int64_t dstStride)
{
    if (height < 1)
        return;
    // Starts at the last source row and walks up with a negated stride, so output row 0 comes from
    // the bottom row; BT.709 weights and no alpha.
    ConvertPlain<Bpp>(src + (height - 1) * srcStride, width, height, -srcStride, dst, dstStride, nullptr, 0,
                      kBt709Fixed14);
}

// Constant vectors of 16-bit lanes laid over a pixel's B, G, R, A widened to words.
struct SVectorTables {
    alignas(16) int16_t lumaBgr0[8]; // (B, G, R, 0) x 2
    alignas(16) int16_t lumaBr[8];   // even bytes (B, R) x 4
    alignas(16) int16_t lumaG0[8];   // odd bytes (G, A) x 4
    alignas(16) int16_t chromaA[8];  // (U's B, U's G, V's R, 0) x 2
    alignas(16) int16_t chromaB[8];  // (U's R, 0, V's B, V's G) x 2
};

constexpr int16_t S16(int v) { return static_cast<int16_t>(v); }

constexpr SVectorTables MakeTables(const SCoefficients& c)
{
    return {{S16(c.yB), S16(c.yG), S16(c.yR), 0, S16(c.yB), S16(c.yG), S16(c.yR), 0},
            {S16(c.yB), S16(c.yR), S16(c.yB), S16(c.yR), S16(c.yB), S16(c.yR), S16(c.yB), S16(c.yR)},
            {S16(c.yG), 0, S16(c.yG), 0, S16(c.yG), 0, S16(c.yG), 0},
            {S16(c.uB), S16(c.uG), S16(c.vR), 0, S16(c.uB), S16(c.uG), S16(c.vR), 0},
            {S16(c.uR), 0, S16(c.vB), S16(c.vG), S16(c.uR), 0, S16(c.vB), S16(c.vG)}};
}

constexpr SVectorTables kBt709Tables = MakeTables(kBt709Fixed14);
constexpr SVectorTables kBt601Tables = MakeTables(kBt601Fixed14);
// Offsets 128 and 16 at the 14-bit scale, plus 8192, half of 16384, to round the shift.
constexpr int kChromaBias = 128 * 16384 + 8192;
constexpr int kLumaBias = 16 * 16384 + 8192;

__m128i Load(const int16_t* table) { return _mm_load_si128(reinterpret_cast<const __m128i*>(table)); }

// U0, V0, U1, V1 in 32-bit lanes from four pixels, each pair averaged rounding up.
inline __m128i ChromaOfFour(__m128i pixels, const SVectorTables& t)
{
    // Swapping neighbouring pixels lets one byte average give pair 0's average in lane 0 and pair
    // 1's in lane 2; those two lanes are then widened to B, G, R, A words.
    const __m128i swapped = _mm_shuffle_epi32(pixels, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128i averaged = _mm_avg_epu8(pixels, swapped);
    const __m128i pairs = _mm_unpacklo_epi8(_mm_shuffle_epi32(averaged, _MM_SHUFFLE(2, 0, 2, 0)), _mm_setzero_si128());
    const __m128i halvesSwapped = _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1));
    // madd with chromaA gives lanes B*uB + G*uG and R*vR for each pair; swapping 32-bit lanes
    // lines (R, A) up with (uR, 0) and (B, G) with (vB, vG), so the sum's lanes are U0, V0, U1, V1
    // in full.
    const __m128i sum =
        _mm_add_epi32(_mm_madd_epi16(pairs, Load(t.chromaA)), _mm_madd_epi16(halvesSwapped, Load(t.chromaB)));
    return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kChromaBias)), 14);
}

// Luma sums in 32-bit lanes become (sum + bias) >> 14 in the upper halves; chroma fills the lower.
inline void StoreFour(__m128i lumaSums, __m128i chroma, uint8_t* dst)
{
    // Shifting the biased sum left by 2 puts bits 14 and up in the upper 16-bit half, which then
    // holds (sum + bias) >> 14; the mask clears the rest so chroma can be ORed into the lower
    // halves.
    const __m128i luma = _mm_and_si128(_mm_slli_epi32(_mm_add_epi32(lumaSums, _mm_set1_epi32(kLumaBias)), 2),
                                       _mm_set1_epi32(static_cast<int>(0xffff0000u)));
    // Lanes now read U0 Y0, V0 Y1, U1 Y2, V1 Y3 as words; unsigned-saturating packing to bytes
    // gives eight bytes of UYVY for four pixels.
    const __m128i words = _mm_or_si128(luma, chroma);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(words, words));
}

inline void StoreAlpha(__m128i alphaBytes, uint8_t* alpha)
{
    // Writes the low four bytes, the alpha of four pixels.
    const int value = _mm_cvtsi128_si32(alphaBytes);
    std::memcpy(alpha, &value, 4);
}

// U0, V0, U1, V1, U2, V2, U3, V3 as words from eight pixels, each pair averaged rounding up.
inline __m128i ChromaOfEight(__m128i first, __m128i second, const SVectorTables& t)
{
    // Single-precision shuffles gather pixels 0, 2, 4, 6 and 1, 3, 5, 7 from the two loads, so one
    // byte average yields all four pairs; the low and high halves are then widened and weighted as
    // in ChromaOfFour.
    const __m128i evens =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odds =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i averaged = _mm_avg_epu8(evens, odds);
    auto chromaOfTwo = [&t](__m128i pairs) {
        const __m128i halvesSwapped = _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128i sum =
            _mm_add_epi32(_mm_madd_epi16(pairs, Load(t.chromaA)), _mm_madd_epi16(halvesSwapped, Load(t.chromaB)));
        return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kChromaBias)), 14);
    };
    const __m128i zero = _mm_setzero_si128();
    // Signed 32-to-16 packing keeps lane order, giving U0, V0 through U3, V3.
    return _mm_packs_epi32(chromaOfTwo(_mm_unpacklo_epi8(averaged, zero)),
                           chromaOfTwo(_mm_unpackhi_epi8(averaged, zero)));
}

// Eight luma sums (two vectors of 32-bit lanes) and the chroma words, each saturated to a byte
// as in StoreFour, interleaved into 16 bytes. The luma shift is arithmetic: a negative biased sum
// gives the same negative word as StoreFour's upper half, which packs to 0.
inline void StoreEight(__m128i lumaSums0, __m128i lumaSums1, __m128i chroma, uint8_t* dst)
{
    const __m128i bias = _mm_set1_epi32(kLumaBias);
    const __m128i luma = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lumaSums0, bias), 14),
                                         _mm_srai_epi32(_mm_add_epi32(lumaSums1, bias), 14));
    // Chroma and luma words are each saturated to bytes, then interleaved U0 Y0 V0 Y1 and so on
    // into 16 bytes of UYVY.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_unpacklo_epi8(_mm_packus_epi16(chroma, chroma), _mm_packus_epi16(luma, luma)));
}

// Per row: steps of eight pixels, then one of four where the width asks for it. Luma gives the
// four luma sums of four pixels, Alpha their four A bytes in the low lane.
template <class Luma, class Alpha>
inline void ConvertRows(const uint8_t* src, int32_t width4, int32_t height, int64_t srcStride, uint8_t* dst,
                        int64_t dstStride, uint8_t* alpha, int64_t alphaStride, const SVectorTables& t, Luma luma,
                        Alpha alphaOf)
{
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* s = src + row * srcStride;
        uint8_t* d = dst + row * dstStride;
        uint8_t* a = alpha ? alpha + row * alphaStride : nullptr;
        int32_t x = 0;
        // width4 is expected to be a multiple of 4, so at most one 4-pixel step follows the
        // 8-pixel ones. Source advances 4 bytes per pixel, output 2 and alpha 1.
        for (; x + 8 <= width4; x += 8) {
            const __m128i first = load(s + 4 * x), second = load(s + 4 * x + 16);
            StoreEight(luma(first), luma(second), ChromaOfEight(first, second, t), d + 2 * x);
            if (a) {
                StoreAlpha(alphaOf(first), a + x);
                StoreAlpha(alphaOf(second), a + x + 4);
            }
        }
        if (x < width4) {
            const __m128i pixels = load(s + 4 * x);
            StoreFour(luma(pixels), ChromaOfFour(pixels, t), d + 2 * x);
            if (a)
                StoreAlpha(alphaOf(pixels), a + x);
        }
    }
}

// SSE2 variant: even bytes (B, R) and odd bytes (G, A) multiply-added with their own vectors.
void ConvertRowsSse2(const uint8_t* src, int32_t width4, int32_t height, int64_t srcStride, uint8_t* dst,
                     int64_t dstStride, uint8_t* alpha, int64_t alphaStride, const SVectorTables& t)
{
    const __m128i lumaBr = Load(t.lumaBr), lumaG0 = Load(t.lumaG0);
    auto luma = [lumaBr, lumaG0](__m128i pixels) {
        // As 16-bit lanes, the low bytes are B and R and the high bytes G and A; madd with (yB,
        // yR) and (yG, 0) leaves each pixel's luma sum in its own 32-bit lane.
        const __m128i even = _mm_and_si128(pixels, _mm_set1_epi16(0x00ff));
        const __m128i odd = _mm_srli_epi16(pixels, 8);
        return _mm_add_epi32(_mm_madd_epi16(even, lumaBr), _mm_madd_epi16(odd, lumaG0));
    };
    auto alphaOf = [](__m128i pixels) {
        // Shifting each pixel right by 24 leaves A alone; two saturating packs move the four
        // values into the low four bytes.
        const __m128i alphaWords = _mm_packs_epi32(_mm_srli_epi32(pixels, 24), _mm_setzero_si128());
        return _mm_packus_epi16(alphaWords, alphaWords);
    };
    ConvertRows(src, width4, height, srcStride, dst, dstStride, alpha, alphaStride, t, luma, alphaOf);
}

// Horizontal-add variant: each pixel's two partial products summed with a horizontal add.
__attribute__((target("sse4.1"), flatten)) void ConvertRowsHadd(const uint8_t* src, int32_t width4, int32_t height,
                                                                int64_t srcStride, uint8_t* dst, int64_t dstStride,
                                                                uint8_t* alpha, int64_t alphaStride,
                                                                const SVectorTables& t)
{
    const __m128i lumaTable = Load(t.lumaBgr0);
    auto luma = [lumaTable](__m128i pixels) __attribute__((target("sse4.1")))
    {
        const __m128i zero = _mm_setzero_si128();
        // Each widened half holds two pixels; madd with (yB, yG, yR, 0) leaves each pixel as two
        // partial sums, and the horizontal add joins neighbours, giving pixels 0 to 3 in order.
        return _mm_hadd_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), lumaTable),
                              _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), lumaTable));
    };
    auto alphaOf = [](__m128i pixels) __attribute__((target("sse4.1")))
    {
        // Picks byte 3 of each pixel; the -1 entries zero the other bytes.
        return _mm_shuffle_epi8(pixels, _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    };
    ConvertRows(src, width4, height, srcStride, dst, dstStride, alpha, alphaStride, t, luma, alphaOf);
}

void ConvertRgb32Dispatch(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                          int64_t dstStride, uint8_t* alpha, int64_t alphaStride, const SCoefficients& c,
                          const SVectorTables& t)
{
    // Only the two SSE paths are compared; any path other than kSse41 uses the SSE2 kernel.
    const ESimd path = BestSimd<ESimd::kSse41, ESimd::kSse2>();
    SplitRow<4>(
        path, width,
        [&](int32_t whole) {
            if (path == ESimd::kSse41)
                ConvertRowsHadd(src, whole, height, srcStride, dst, dstStride, alpha, alphaStride, t);
            else
                ConvertRowsSse2(src, whole, height, srcStride, dst, dstStride, alpha, alphaStride, t);
        },
        [&](int32_t first, int32_t end) {
            // The rest of each row, from first to end, goes through the plain path, with source,
            // output and alpha advanced by first pixels at 4, 2 and 1 bytes each.
            ConvertPlain<4>(src + first * 4, end - first, height, srcStride, dst + first * 2, dstStride,
                            alpha ? alpha + first : nullptr, alphaStride, c);
        });
}

// Tables from vectors passed by a caller; the lanes a kernel does not use stay 0.
SVectorTables TablesOf(const int16_t* luma, const int16_t* lumaG0, const int16_t* lumaBr, const int16_t* chromaA,
                       const int16_t* chromaB)
{
    // Zero-initialised, so a null vector leaves its lanes 0; each given pointer supplies exactly
    // eight int16 values.
    SVectorTables t = {};
    auto copy = [](int16_t* to, const int16_t* from) {
        if (from)
            std::memcpy(to, from, 8 * sizeof(int16_t));
    };
    copy(t.lumaBgr0, luma);
    copy(t.lumaG0, lumaG0);
    copy(t.lumaBr, lumaBr);
    copy(t.chromaA, chromaA);
    copy(t.chromaB, chromaB);
    return t;
}

// Single colours: no rounding term, luma bias 16 x 256, chroma bias 128 x 256.
int SingleLuma(const SCoefficients& c, int r, int g, int b)
{
    // With kBt601Fixed8 and white: 220 * 255 + 4096 = 60196, and >> 8 gives 235.
    return Clamp255((c.yR * r + c.yG * g + c.yB * b + 4096) >> 8);
}
int SingleU(const SCoefficients& c, int r, int g, int b)
{
    return Clamp255((c.uR * r + c.uG * g + c.uB * b + 32768) >> 8);
}
int SingleV(const SCoefficients& c, int r, int g, int b)
{
    return Clamp255((c.vR * r + c.vG * g + c.vB * b + 32768) >> 8);
}

uint32_t PairWord(const SCoefficients& c, int r, int g, int b)
{
    const uint32_t y = static_cast<uint32_t>(SingleLuma(c, r, g, b));
    // Bytes U, Y, V, Y from low to high: one UYVY group of two pixels of the same colour.
    return static_cast<uint32_t>(SingleU(c, r, g, b)) | y << 8 | static_cast<uint32_t>(SingleV(c, r, g, b)) << 16 |
           y << 24;
}

void WriteYuv(const SCoefficients& c, int r, int g, int b, uint8_t* y, uint8_t* u, uint8_t* v)
{
    *y = static_cast<uint8_t>(SingleLuma(c, r, g, b));
    *u = static_cast<uint8_t>(SingleU(c, r, g, b));
    *v = static_cast<uint8_t>(SingleV(c, r, g, b));
}

uint32_t YuvaWord(const SCoefficients& c, int r, int g, int b, uint32_t a, uint32_t k)
{
    // Each of Y, U and V is scaled by k / 256, so k 256 leaves them unchanged; Y goes lowest and
    // alpha, as given, in the top byte.
    const uint32_t y = (static_cast<uint32_t>(SingleLuma(c, r, g, b)) * k) >> 8;
    const uint32_t u = (static_cast<uint32_t>(SingleU(c, r, g, b)) * k) >> 8;
    const uint32_t v = (static_cast<uint32_t>(SingleV(c, r, g, b)) * k) >> 8;
    return y | u << 8 | v << 16 | a << 24;
}

// Pixel words hold blue in the low byte, then green, red and alpha.
int RedOf(uint32_t pixel) { return (pixel >> 16) & 255; }
int GreenOf(uint32_t pixel) { return (pixel >> 8) & 255; }
int BlueOf(uint32_t pixel) { return pixel & 255; }

} // namespace

void ConvertRgb32ToUyvy(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                        int64_t dstStride)
{
    ConvertRgb32Dispatch(src, width, height, srcStride, dst, dstStride, nullptr, 0, kBt709Fixed14, kBt709Tables);
}

void ConvertRgb32ToUyvyBt601(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                             int64_t dstStride)
{
    ConvertRgb32Dispatch(src, width, height, srcStride, dst, dstStride, nullptr, 0, kBt601Fixed14, kBt601Tables);
}

void ConvertRgb32ToUyvyAlpha(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                             int64_t dstStride, uint8_t* alpha, int64_t alphaStride)
{
    ConvertRgb32Dispatch(src, width, height, srcStride, dst, dstStride, alpha, alphaStride, kBt709Fixed14,
                         kBt709Tables);
}

void ConvertRgb32ToUyvyAlphaBt601(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                                  int64_t dstStride, uint8_t* alpha, int64_t alphaStride)
{
    ConvertRgb32Dispatch(src, width, height, srcStride, dst, dstStride, alpha, alphaStride, kBt601Fixed14,
                         kBt601Tables);
}

void ConvertRgb32ToUyvyFlipped(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                               int64_t dstStride)
{
    ConvertPlainFlipped<4>(src, width, height, srcStride, dst, dstStride);
}

void ConvertRgb24ToUyvy(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                        int64_t dstStride)
{
    // 3-byte input has no vector path and goes through ConvertPlain alone.
    ConvertPlain<3>(src, width, height, srcStride, dst, dstStride, nullptr, 0, kBt709Fixed14);
}

void ConvertRgb24ToUyvyFlipped(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                               int64_t dstStride)
{
    ConvertPlainFlipped<3>(src, width, height, srcStride, dst, dstStride);
}

void ConvertRgb24ToUyvyBt601(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                             int64_t dstStride)
{
    ConvertPlain<3>(src, width, height, srcStride, dst, dstStride, nullptr, 0, kBt601Fixed8);
}

void ConvertRgb32ToYuyv(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    // Rows are taken as tightly packed, width * 4 bytes in and width * 2 out, with BT.601 8-bit
    // weights.
    ConvertPlain<4, EOrder::kYuyv>(src, width, height, int64_t{width} * 4, dst, int64_t{width} * 2, nullptr, 0,
                                   kBt601Fixed8);
}

void ConvertRgb24ToYuyv(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    ConvertPlain<3, EOrder::kYuyv>(src, width, height, int64_t{width} * 3, dst, int64_t{width} * 2, nullptr, 0,
                                   kBt601Fixed8);
}

uint32_t RgbToUyvyPair(uint8_t red, uint8_t green, uint8_t blue) { return PairWord(kBt601Fixed8, red, green, blue); }

uint32_t RgbToUyvyPairBt709(uint8_t red, uint8_t green, uint8_t blue)
{
    return PairWord(kBt709Fixed8, red, green, blue);
}

void RgbToYuv(uint8_t red, uint8_t green, uint8_t blue, uint8_t* y, uint8_t* u, uint8_t* v)
{
    WriteYuv(kBt601Fixed8, red, green, blue, y, u, v);
}

void RgbToYuvBt709(uint8_t red, uint8_t green, uint8_t blue, uint8_t* y, uint8_t* u, uint8_t* v)
{
    WriteYuv(kBt709Fixed8, red, green, blue, y, u, v);
}

uint32_t Bgra32ToYuva(uint32_t pixel)
{
    return YuvaWord(kBt601Fixed8, RedOf(pixel), GreenOf(pixel), BlueOf(pixel), pixel >> 24, 256);
}

uint32_t Bgra32ToYuvaBt709(uint32_t pixel)
{
    return YuvaWord(kBt709Fixed8, RedOf(pixel), GreenOf(pixel), BlueOf(pixel), pixel >> 24, 256);
}

uint32_t Bgra32ToYuvaPremultipliedBt709(uint32_t pixel)
{
    const uint32_t a = pixel >> 24;
    // k = a + (a >> 7) maps 255 to 256, so opaque pixels stay unscaled; 128 gives 129 and 0 gives
    // 0. U and V are scaled along with their 128 offset, so they move toward 0 as alpha falls.
    return YuvaWord(kBt709Fixed8, RedOf(pixel), GreenOf(pixel), BlueOf(pixel), a, a + (a >> 7));
}

uint32_t RgbaToYuvaPremultipliedBt709(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    return YuvaWord(kBt709Fixed8, red, green, blue, alpha, alpha + (alpha >> 7u));
}

void ConvertRgb32ToUyvyHaddKernel(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                                  int64_t dstStride, const int16_t* luma, const int16_t* chromaA,
                                  const int16_t* chromaB)
{
    // width is rounded down to a multiple of 4 for the vector loop, so the last zero to three
    // pixels of each row are not written. Only the vectors this kernel reads are passed on.
    ConvertRowsHadd(src, width & ~3, height, srcStride, dst, dstStride, nullptr, 0,
                    TablesOf(luma, nullptr, nullptr, chromaA, chromaB));
}

void ConvertRgb32ToUyvySse2Kernel(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                                  int64_t dstStride, const int16_t* lumaG0, const int16_t* lumaBr,
                                  const int16_t* chromaA, const int16_t* chromaB)
{
    // The SSE2 kernel reads lumaBr and lumaG0 in place of the combined luma vector.
    ConvertRowsSse2(src, width & ~3, height, srcStride, dst, dstStride, nullptr, 0,
                    TablesOf(nullptr, lumaG0, lumaBr, chromaA, chromaB));
}

void ConvertRgb32ToUyvyAlphaSse2Kernel(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride,
                                       uint8_t* dst, int64_t dstStride, uint8_t* alpha, int64_t alphaStride,
                                       const int16_t* lumaG0, const int16_t* lumaBr, const int16_t* chromaA,
                                       const int16_t* chromaB)
{
    ConvertRowsSse2(src, width & ~3, height, srcStride, dst, dstStride, alpha, alphaStride,
                    TablesOf(nullptr, lumaG0, lumaBr, chromaA, chromaB));
}

void ConvertRgb32ToUyvyAlphaShuffleKernel(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride,
                                          uint8_t* dst, int64_t dstStride, uint8_t* alpha, int64_t alphaStride,
                                          const int16_t* luma, const int16_t* chromaA, const int16_t* chromaB)
{
    // The alpha plane gets four bytes per four pixels through the byte shuffle.
    ConvertRowsHadd(src, width & ~3, height, srcStride, dst, dstStride, alpha, alphaStride,
                    TablesOf(luma, nullptr, nullptr, chromaA, chromaB));
}
