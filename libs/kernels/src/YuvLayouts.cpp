/*
 * Converts between packed UYVY (U, Y0, V, Y1 per pixel pair) and other YUV layouts. These include
 * planar I420 and its interlaced form, NV12 and M420 with interleaved chroma, a 10-bit packed
 * form, YUYV and YVYU reordered in place, and 4:4:4 pixels of four bytes. Conversion to I420
 * averages the chroma of two rows, and conversion from 4:4:4 averages or filters horizontal
 * neighbours. BestSimd picks an SSSE3 or SSE2 path where one exists, and SplitRow divides a row
 * between vector blocks and a plain loop. Converters working on row pairs or groups skip leftover
 * rows.
 */
#include "kernels/YuvLayouts.h"

#include "SimdDispatch.h"

#include <immintrin.h>

#include <cstring>

namespace {

using kernels_detail::BestSimd;
using kernels_detail::ESimd;
using kernels_detail::SplitRow;

// Stores one pixel pair in UYVY byte order.
void WritePair(uint8_t* d, uint8_t u, uint8_t y0, uint8_t v, uint8_t y1)
{
    d[0] = u;
    d[1] = y0;
    d[2] = v;
    d[3] = y1;
}

// One UYVY row from a luma row and chroma samples `chromaStep` bytes apart.
void PlanarRowToUyvy(const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaStep, uint8_t* dst, int32_t pairs)
{
    // Pair k takes luma 2k and 2k + 1 and the chroma sample k * chromaStep bytes in: step 1 for a
    // separate plane, 2 for interleaved U and V.
    for (int32_t k = 0; k < pairs; ++k)
        WritePair(dst + 4 * k, u[k * chromaStep], y[2 * k], v[k * chromaStep], y[2 * k + 1]);
}

// Both rows of each pair share chroma row i of the half-height planes; an odd last row or column
// is not converted.
void I420ToUyvyPlain(const uint8_t* y, int64_t yStride, const uint8_t* u, int64_t uStride, const uint8_t* v,
                     int64_t vStride, uint8_t* dst, int32_t width, int32_t height, int64_t dstStride)
{
    for (int32_t i = 0; i < height / 2; ++i) {
        const uint8_t* ui = u + i * uStride;
        const uint8_t* vi = v + i * vStride;
        PlanarRowToUyvy(y + 2 * i * yStride, ui, vi, 1, dst + 2 * i * dstStride, width / 2);
        PlanarRowToUyvy(y + (2 * i + 1) * yStride, ui, vi, 1, dst + (2 * i + 1) * dstStride, width / 2);
    }
}

// uv holds U0 V0 U1 V1 ...; interleaving it byte by byte with luma yields U0 Y0 V0 Y1 U1 Y2 ...,
// 32 output bytes from 16 pixels.
__attribute__((target("ssse3"))) void I420ToUyvyRowVector(const uint8_t* y, __m128i uv, uint8_t* dst)
{
    const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(uv, luma));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi8(uv, luma));
}

// Width a multiple of 16: 16 pixels of two rows per step.
__attribute__((target("ssse3"))) void I420ToUyvyVector(const uint8_t* y, int64_t yStride, const uint8_t* u,
                                                       int64_t uStride, const uint8_t* v, int64_t vStride, uint8_t* dst,
                                                       int32_t width, int32_t height, int64_t dstStride)
{
    for (int32_t i = 0; i < height / 2; ++i) {
        const uint8_t* y0 = y + 2 * i * yStride;
        uint8_t* d0 = dst + 2 * i * dstStride;
        for (int32_t x = 0; x < width; x += 16) {
            // Eight U and eight V bytes cover the sixteen pixels of both rows.
            const __m128i us = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + i * uStride + x / 2));
            const __m128i vs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i * vStride + x / 2));
            const __m128i uv = _mm_unpacklo_epi8(us, vs);
            I420ToUyvyRowVector(y0 + x, uv, d0 + 2 * x);
            I420ToUyvyRowVector(y0 + yStride + x, uv, d0 + dstStride + 2 * x);
        }
    }
}

// Truncating byte average: the rounding-up average less the lost low bit.
inline __m128i AverageDown(__m128i a, __m128i b)
{
    // _mm_avg_epu8 rounds up, and subtracting the low bit of a xor b turns it into a floor: 3 and
    // 4 average to 4, minus 1 gives 3, like (3 + 4) >> 1.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Pairs [from, pairs) of two rows: luma is bytes 1 and 3, chroma the truncating average of the two
// rows.
void UyvyRowsToI420Plain(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                         int32_t from, int32_t pairs)
{
    for (int32_t k = from; k < pairs; ++k) {
        const uint8_t* a = s0 + 4 * k;
        const uint8_t* b = s1 + 4 * k;
        y0[2 * k] = a[1];
        y0[2 * k + 1] = a[3];
        y1[2 * k] = b[1];
        y1[2 * k + 1] = b[3];
        u[k] = static_cast<uint8_t>((a[0] + b[0]) >> 1);
        v[k] = static_cast<uint8_t>((a[2] + b[2]) >> 1);
    }
}

// Sixteen pixels per step, the same values as the plain rows.
void UyvyRowsToI420Vector(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                          int32_t pairs)
{
    // Shifting each 16-bit lane right by 8 keeps the odd luma bytes; masking with 0x00ff keeps the
    // even U and V bytes, packed as U0 V0 U1 V1 ... for eight pairs.
    const __m128i low = _mm_set1_epi16(0x00ff);
    int32_t k = 0;
    // Only whole blocks of eight pairs are converted here.
    for (; k + 8 <= pairs; k += 8) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 4 * k));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 4 * k + 16));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 4 * k));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 4 * k + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + 2 * k),
                         _mm_packus_epi16(_mm_srli_epi16(a0, 8), _mm_srli_epi16(a1, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + 2 * k),
                         _mm_packus_epi16(_mm_srli_epi16(b0, 8), _mm_srli_epi16(b1, 8)));
        const __m128i chromaA = _mm_packus_epi16(_mm_and_si128(a0, low), _mm_and_si128(a1, low));
        const __m128i chromaB = _mm_packus_epi16(_mm_and_si128(b0, low), _mm_and_si128(b1, low));
        const __m128i chroma = AverageDown(chromaA, chromaB);
        // Even bytes of the averaged chroma are U and odd bytes V; each is packed down to eight
        // bytes.
        const __m128i us = _mm_and_si128(chroma, low);
        const __m128i vs = _mm_srli_epi16(chroma, 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + k), _mm_packus_epi16(us, us));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + k), _mm_packus_epi16(vs, vs));
    }
}

// Four pairs as Y0..Y7, then U0..U3 and V0..V3.
__attribute__((target("ssse3"))) inline __m128i PartLumaFromChroma(const uint8_t* p)
{
    const __m128i part = _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, 0, 4, 8, 12, 2, 6, 10, 14);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), part);
}

// SSSE3 form: one byte shuffle per 16 source bytes parts luma from chroma.
__attribute__((target("ssse3"))) void UyvyRowsToI420Ssse3(const uint8_t* s0, const uint8_t* s1, uint8_t* y0,
                                                          uint8_t* y1, uint8_t* u, uint8_t* v, int32_t pairs)
{
    int32_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        // Each call turns four pairs into eight luma bytes and four each of U and V.
        const __m128i a0 = PartLumaFromChroma(s0 + 4 * k), a1 = PartLumaFromChroma(s0 + 4 * k + 16);
        const __m128i b0 = PartLumaFromChroma(s1 + 4 * k), b1 = PartLumaFromChroma(s1 + 4 * k + 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + 2 * k), _mm_unpacklo_epi64(a0, a1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + 2 * k), _mm_unpacklo_epi64(b0, b1));
        // U0..U3 V0..V3 U4..U7 V4..V7 averaged, then U0..U7 and V0..V7.
        const __m128i chroma = AverageDown(_mm_unpackhi_epi64(a0, a1), _mm_unpackhi_epi64(b0, b1));
        const __m128i ordered = _mm_shuffle_epi32(chroma, _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + k), ordered);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + k), _mm_unpackhi_epi64(ordered, ordered));
    }
}

// Two source rows into two luma rows and one chroma row of each plane.
void UyvyRowsToI420(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                    int32_t pairs, ESimd path)
{
    // The vector callback gets a count it converts in blocks of eight pairs, and the plain
    // callback a [first, end) range of pairs.
    SplitRow<8>(
        path, pairs,
        [&](int32_t whole) {
            if (path == ESimd::kSsse3)
                UyvyRowsToI420Ssse3(s0, s1, y0, y1, u, v, whole);
            else
                UyvyRowsToI420Vector(s0, s1, y0, y1, u, v, whole);
        },
        [&](int32_t first, int32_t end) { UyvyRowsToI420Plain(s0, s1, y0, y1, u, v, first, end); });
}

// 10-bit samples of a group, low bits first, to their top eight bits; `samples` of them.
void TenBitSamplesToBytes(const uint8_t* src, uint8_t* dst, int samples)
{
    for (int i = 0; i < samples; ++i) {
        uint32_t word = 0;
        // Sample i sits in 32-bit word i / 3 at bit 10 * (i % 3), and the extra shift of 2 drops
        // its two low bits; for i = 4 that is word 1, bits 12 to 19. memcpy reads the word in host
        // byte order.
        std::memcpy(&word, src + 4 * (i / 3), 4);
        dst[i] = static_cast<uint8_t>((word >> (10 * (i % 3) + 2)) & 255);
    }
}

// U, Y0, V and Y1 are the byte offsets of each component within a four-byte pair of the input
// layout; all four are read before writing, so the reorder works in place.
template <int U, int Y0, int V, int Y1>
void ReorderToUyvy(uint8_t* picture, int32_t width, int32_t height, int64_t stride)
{
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* p = picture + row * stride;
        for (int32_t k = 0; k < width / 2; ++k) {
            uint8_t* g = p + 4 * k;
            const uint8_t u = g[U], y0 = g[Y0], v = g[V], y1 = g[Y1];
            WritePair(g, u, y0, v, y1);
        }
    }
}

const uint8_t* Pixel444(const uint8_t* row, int32_t x) { return row + 4 * x; }

uint8_t Average(int a, int b) { return static_cast<uint8_t>((a + b) >> 1); }

// 4:4:4 pixels hold Y, U and V in bytes 0 to 2; a pair keeps both luma values and the truncating
// average of its two chroma samples.
void Yuvx444PairAveraged(const uint8_t* row, uint8_t* dst, int32_t k)
{
    const uint8_t* p0 = Pixel444(row, 2 * k);
    const uint8_t* p1 = p0 + 4;
    WritePair(dst + 4 * k, Average(p0[1], p1[1]), p0[0], Average(p0[2], p1[2]), p1[0]);
}

// Pair k is centred on pixel 2k: chroma averages neighbours 2k - 1 and 2k + 1, then averages that
// with pixel 2k. It reads pixel 2k - 1, so k must be at least 1.
void Yuvx444PairFiltered(const uint8_t* row, uint8_t* dst, int32_t k)
{
    const uint8_t* c = Pixel444(row, 2 * k);
    const uint8_t* l = c - 4;
    const uint8_t* r = c + 4;
    WritePair(dst + 4 * k, Average(Average(l[1], r[1]), c[1]), c[0], Average(Average(l[2], r[2]), c[2]), r[0]);
}

// Four filtered pairs from pixels 2k - 1 to 2k + 7: left (L), centre (C) and right (R) pixels
// of each pair, F = avg(avg(L, C), avg(C, R)) on every byte.
struct SFilterInputs {
    __m128i left, centre, right;
};

// Each _mm_avg_epu8 rounds half up.
inline __m128i FilterAll(const SFilterInputs& in)
{
    return _mm_avg_epu8(_mm_avg_epu8(in.left, in.centre), _mm_avg_epu8(in.centre, in.right));
}

// Pixels 0, 2, 4, 6 and pixels 1, 3, 5, 7 of the eight from p.
struct SEvenOdd {
    __m128i even, odd;
};

// Reorders each load's 32-bit pixels to 0, 2, 1, 3, so the low halves join into the even pixels
// and the high halves into the odd ones.
SEvenOdd SplitSse2(const uint8_t* p)
{
    const __m128i a = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i b =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), _MM_SHUFFLE(3, 1, 2, 0));
    return {_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)};
}

// Left holds pixel 2k - 1 and every second pixel after it, found by splitting from one pixel
// earlier; centre and right are the even and odd pixels from c.
SFilterInputs GatherSse2(const uint8_t* c)
{
    const SEvenOdd pairs = SplitSse2(c);
    return {SplitSse2(c - 4).even, pairs.even, pairs.odd};
}

// Pairs U, Y0, V, Y1 from chroma bytes 1 and 2 of `chroma`, the luma of `centre` and `right`.
void StorePairsSse2(__m128i chroma, __m128i centre, __m128i right, uint8_t* dst)
{
    // Per 32-bit lane, U moves from byte 1 to byte 0 and V stays in byte 2. Centre luma goes to
    // byte 1, and right luma, shifted by 24, goes to byte 3, a shift that drops the lane's other
    // bytes.
    const __m128i byte0 = _mm_set1_epi32(0xff);
    const __m128i u = _mm_and_si128(_mm_srli_epi32(chroma, 8), byte0);
    const __m128i v = _mm_and_si128(chroma, _mm_set1_epi32(0xff0000));
    const __m128i y0 = _mm_slli_epi32(_mm_and_si128(centre, byte0), 8);
    const __m128i y1 = _mm_slli_epi32(right, 24);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_or_si128(u, v), _mm_or_si128(y0, y1)));
}

void FilterBlockSse2(const uint8_t* c, uint8_t* dst)
{
    const SFilterInputs in = GatherSse2(c);
    StorePairsSse2(FilterAll(in), in.centre, in.right, dst);
}

// Gives the same split as SplitSse2 through byte shuffles; index -1 zeroes the upper half before
// the two halves join.
__attribute__((target("ssse3"))) SEvenOdd SplitSsse3(const uint8_t* p)
{
    const __m128i even = _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i odd = _mm_setr_epi8(4, 5, 6, 7, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    return {_mm_unpacklo_epi64(_mm_shuffle_epi8(a, even), _mm_shuffle_epi8(b, even)),
            _mm_unpacklo_epi64(_mm_shuffle_epi8(a, odd), _mm_shuffle_epi8(b, odd))};
}

__attribute__((target("ssse3"))) void StorePairsSsse3(__m128i chroma, __m128i centre, __m128i right, uint8_t* dst)
{
    // The masks take U and V from bytes 1 and 2 of each chroma lane and each luma from byte 0 of
    // its lane; -1 zeroes the rest so the three results can be ORed.
    const __m128i uv = _mm_setr_epi8(1, -1, 2, -1, 5, -1, 6, -1, 9, -1, 10, -1, 13, -1, 14, -1);
    const __m128i firstLuma = _mm_setr_epi8(-1, 0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1);
    const __m128i secondLuma = _mm_setr_epi8(-1, -1, -1, 0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12);
    const __m128i out = _mm_or_si128(_mm_shuffle_epi8(chroma, uv), _mm_or_si128(_mm_shuffle_epi8(centre, firstLuma),
                                                                                _mm_shuffle_epi8(right, secondLuma)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
}

__attribute__((target("ssse3"))) void FilterBlockSsse3(const uint8_t* c, uint8_t* dst)
{
    const SEvenOdd pairs = SplitSsse3(c);
    const SFilterInputs in = {SplitSsse3(c - 4).even, pairs.even, pairs.odd};
    StorePairsSsse3(FilterAll(in), in.centre, in.right, dst);
}

// Pair 0 and the last pairs on the plain formula, the whole blocks of four between them on the
// vector path.
void Yuvx444FilteredRow(const uint8_t* row, uint8_t* dst, int32_t pairs, ESimd path)
{
    // Pair 0 has no left neighbour, so it is averaged instead.
    Yuvx444PairAveraged(row, dst, 0);
    // SplitRow sees pairs - 1 pairs, so indices shift by one: block index k starts at 1, and the
    // plain range [first, end) maps to pairs first + 1 through end.
    SplitRow<4>(
        path, pairs - 1,
        [&](int32_t whole) {
            // Each block covers pairs k to k + 3 and reads pixels 2k - 1 through 2k + 7.
            for (int32_t k = 1; k <= whole; k += 4) {
                if (path == ESimd::kSsse3)
                    FilterBlockSsse3(Pixel444(row, 2 * k), dst + 4 * k);
                else
                    FilterBlockSse2(Pixel444(row, 2 * k), dst + 4 * k);
            }
        },
        [&](int32_t first, int32_t end) {
            for (int32_t k = first + 1; k <= end; ++k)
                Yuvx444PairFiltered(row, dst, k);
        });
}

} // namespace

void ConvertI420ToUyvy(const uint8_t* y, int64_t yStride, const uint8_t* u, int64_t uStride, const uint8_t* v,
                       int64_t vStride, uint8_t* dst, int32_t width, int32_t height, int64_t dstStride)
{
    // The vector path takes whole pictures of 16-pixel rows in row pairs only.
    if (width % 16 == 0 && height % 2 == 0 && BestSimd<ESimd::kSsse3>() == ESimd::kSsse3)
        I420ToUyvyVector(y, yStride, u, uStride, v, vStride, dst, width, height, dstStride);
    else
        I420ToUyvyPlain(y, yStride, u, uStride, v, vStride, dst, width, height, dstStride);
}

void ConvertI420ToUyvyInterlaced(const uint8_t* y, int64_t yStride, const uint8_t* u, int64_t uStride, const uint8_t* v,
                                 int64_t vStride, uint8_t* dst, int32_t width, int32_t height, int64_t dstStride)
{
    // Rows come in groups of four: rows 0 and 2 of a group share chroma row 2g, and rows 1 and 3
    // share 2g + 1, so group g = 1 maps rows 4 to 7 to chroma rows 2, 3, 2, 3. Rows beyond a
    // multiple of four are not converted.
    for (int32_t g = 0; g < height / 4; ++g) {
        for (int32_t r = 0; r < 4; ++r) {
            const int64_t chromaRow = 2 * g + (r & 1);
            PlanarRowToUyvy(y + (4 * g + r) * yStride, u + chromaRow * uStride, v + chromaRow * vStride, 1,
                            dst + (4 * g + r) * dstStride, width / 2);
        }
    }
}

// Each chroma row holds U and V interleaved, U from c and V from c + 1, two bytes apart, and
// serves two luma rows.
void ConvertNv12ToUyvy(const uint8_t* y, int64_t yStride, const uint8_t* chroma, int64_t chromaStride, uint8_t* dst,
                       int32_t width, int32_t height, int64_t dstStride)
{
    for (int32_t i = 0; i < height / 2; ++i) {
        const uint8_t* c = chroma + i * chromaStride;
        for (int32_t r = 0; r < 2; ++r)
            PlanarRowToUyvy(y + (2 * i + r) * yStride, c, c + 1, 2, dst + (2 * i + r) * dstStride, width / 2);
    }
}

void ConvertM420ToUyvy(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                       int64_t dstStride)
{
    for (int32_t i = 0; i < height / 2; ++i) {
        // The source stores groups of three rows with one stride, two luma rows and then their
        // interleaved chroma row, so group i starts at row 3i.
        const uint8_t* rows = src + 3 * i * srcStride;
        const uint8_t* c = rows + 2 * srcStride;
        for (int32_t r = 0; r < 2; ++r)
            PlanarRowToUyvy(rows + r * srcStride, c, c + 1, 2, dst + (2 * i + r) * dstStride, width / 2);
    }
}

void Convert10BitUyvyToUyvy(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                            int64_t dstStride)
{
    if (width < 2)
        return;
    // A group of 16 source bytes holds 12 samples, six pixels, and becomes 12 output bytes.
    const int32_t groups = width / 6;
    // Width 10 leaves 4 pixels, giving 8 samples; width 7 leaves 1, which rounds down to 0.
    const int lastSamples = 2 * (width % 6 / 2 * 2); // whole pairs of the partial group, two samples each
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* s = src + row * srcStride;
        uint8_t* d = dst + row * dstStride;
        for (int32_t g = 0; g < groups; ++g)
            TenBitSamplesToBytes(s + 16 * g, d + 12 * g, 12);
        // The partial group may convert zero samples.
        TenBitSamplesToBytes(s + 16 * groups, d + 12 * groups, lastSamples);
    }
}

void ConvertYuyvToUyvy(uint8_t* picture, int32_t width, int32_t height, int64_t stride)
{
    // YUYV is Y0 U Y1 V, so U is byte 1, Y0 byte 0, V byte 3 and Y1 byte 2.
    ReorderToUyvy<1, 0, 3, 2>(picture, width, height, stride);
}

void ConvertYvyuToUyvy(uint8_t* picture, int32_t width, int32_t height, int64_t stride)
{
    // YVYU is Y0 V Y1 U, so U is byte 3 and V byte 1.
    ReorderToUyvy<3, 0, 1, 2>(picture, width, height, stride);
}

void ConvertUyvyToI420(const uint8_t* src, int32_t width, int64_t srcStride, uint8_t* y, int64_t yStride, uint8_t* u,
                       int64_t uStride, uint8_t* v, int64_t vStride, int32_t height)
{
    // One path is chosen per picture and used for every row pair.
    const ESimd path = BestSimd<ESimd::kSsse3, ESimd::kSse2>();
    for (int32_t i = 0; i < height / 2; ++i) {
        const uint8_t* s0 = src + 2 * i * srcStride;
        uint8_t* y0 = y + 2 * i * yStride;
        UyvyRowsToI420(s0, s0 + srcStride, y0, y0 + yStride, u + i * uStride, v + i * vStride, width / 2, path);
    }
}

void ConvertUyvyToI420Interlaced(const uint8_t* src, int32_t width, int64_t srcStride, uint8_t* y, int64_t yStride,
                                 uint8_t* u, int64_t uStride, uint8_t* v, int64_t vStride, int32_t height)
{
    const ESimd path = BestSimd<ESimd::kSsse3, ESimd::kSse2>();
    for (int32_t g = 0; g < height / 4; ++g) {
        for (int32_t field = 0; field < 2; ++field) {
            // Each field pairs rows two apart: g = 0, field 1 averages rows 1 and 3 into chroma
            // row 1. Rows beyond a multiple of four are not converted.
            const int64_t row = 4 * g + field;
            const uint8_t* s0 = src + row * srcStride;
            uint8_t* y0 = y + row * yStride;
            UyvyRowsToI420(s0, s0 + 2 * srcStride, y0, y0 + 2 * yStride, u + (2 * g + field) * uStride,
                           v + (2 * g + field) * vStride, width / 2, path);
        }
    }
}

// Converts every row and every whole pixel pair with plain averaging; an odd last column is not
// written.
void ConvertYuvx444ToUyvy(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                          int64_t dstStride)
{
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t k = 0; k < width / 2; ++k)
            Yuvx444PairAveraged(src + row * srcStride, dst + row * dstStride, k);
    }
}

void ConvertYuvx444ToUyvyFiltered(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                                  int64_t dstStride)
{
    // Pair 0 reads pixels 0 and 1, so at least one pair and one row are needed.
    if (width < 2 || height < 1)
        return;
    const ESimd path = BestSimd<ESimd::kSsse3, ESimd::kSse2>();
    for (int32_t row = 0; row < height; ++row)
        Yuvx444FilteredRow(src + row * srcStride, dst + row * dstStride, width / 2, path);
}

// Eight pixels per step, writing only whole groups of eight. Chroma is the rounding-up average of
// each pixel pair, unlike the truncating Average of the plain converter, and the last width % 8
// columns are left as they are.
void ConvertYuvx444ToUyvySse2(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                              int64_t dstStride)
{
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t g = 0; g < width / 8; ++g) {
            const SEvenOdd pairs = SplitSse2(src + row * srcStride + 32 * g);
            StorePairsSse2(_mm_avg_epu8(pairs.even, pairs.odd), pairs.even, pairs.odd, dst + row * dstStride + 16 * g);
        }
    }
}

// SSSE3 form of the SSE2 converter, with a byte-shuffle split and store; it gives the same values
// and leaves the same tail columns.
__attribute__((target("ssse3"))) void ConvertYuvx444ToUyvySsse3(const uint8_t* src, int32_t width, int32_t height,
                                                                int64_t srcStride, uint8_t* dst, int64_t dstStride)
{
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t g = 0; g < width / 8; ++g) {
            const SEvenOdd pairs = SplitSsse3(src + row * srcStride + 32 * g);
            StorePairsSsse3(_mm_avg_epu8(pairs.even, pairs.odd), pairs.even, pairs.odd, dst + row * dstStride + 16 * g);
        }
    }
}
