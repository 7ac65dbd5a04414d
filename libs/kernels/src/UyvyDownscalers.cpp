/*
 * Shrinks UYVY rows by whole factors, 2 or 4 across and 1, 2 or 4 down, either by averaging a box
 * of samples or by copying chosen bytes. Each public entry point only picks a row map, saying
 * which source rows feed each output row, and a box shape. Box builds the row pointers for each
 * output row and lets SplitRow divide the output pairs between an SSSE3 or SSE2 vector callback,
 * chosen by BestSimd, and BoxRowPlain. The vector code averages down with Vertical and across with
 * a Halve shuffle. Merge variants average the result into what dst already holds, Fields variants
 * send even and odd source rows to two outputs, and DecimateRows copies bytes without averaging.
 */
#include "kernels/UyvyDownscalers.h"

#include "SimdDispatch.h"

#include <immintrin.h>

#include <cstring>

namespace {

using kernels_detail::BestSimd;
using kernels_detail::ESimd;
using kernels_detail::SplitRow;

// Which source rows feed output row r: first row r * period + offset, then every rowStep rows.
struct SRowMap {
    int32_t outRows;
    // With {height / 2, 2, 0, 1} and two box rows, output row r reads source rows 2r and 2r + 1.
    int32_t period;
    int32_t offset;
    int32_t rowStep;
};

// Size of the row pointer array in Box; every Rows used here is 1, 2 or 4.
constexpr int kMaxRows = 4;

// Byte offsets, within a group, of the samples of each output byte (U, Y0, V, Y1).
constexpr int kAcross2[4][2] = {{0, 4}, {1, 3}, {2, 6}, {5, 7}};
// A 16-byte group holds eight pixels; the first output Y averages Y0..Y3 at bytes 1, 3, 5, 7 and
// the second Y4..Y7 at 9, 11, 13, 15.
constexpr int kAcross4[4][4] = {{0, 4, 8, 12}, {1, 3, 5, 7}, {2, 6, 10, 14}, {9, 11, 13, 15}};

// Floor of log2; Rows * Across is 2, 4, 8 or 16 in every use, so the shift divides exactly by the
// sample count.
constexpr int Log2(int n) { return n <= 1 ? 0 : 1 + Log2(n / 2); }

template <int Across>
constexpr int SampleOffset(int kind, int i)
{
    return Across == 2 ? kAcross2[kind][i] : kAcross4[kind][i];
}

// Plain box mean of output pairs [from, pairs).
template <int Rows, int Across, bool Merge>
void BoxRowPlain(const uint8_t* const* rows, uint8_t* dst, int32_t from, int32_t pairs)
{
    // Source bytes consumed per output pair: 8 for Across 2, 16 for Across 4.
    constexpr int kGroup = 4 * Across;
    for (int32_t k = from; k < pairs; ++k) {
        for (int kind = 0; kind < 4; ++kind) {
            int sum = 0;
            for (int j = 0; j < Rows; ++j)
                for (int i = 0; i < Across; ++i)
                    sum += rows[j][kGroup * k + SampleOffset<Across>(kind, i)];
            // This mean truncates: samples 10 and 13 give 23 >> 1 = 11, while _mm_avg_epu8 in the
            // vector path gives 12.
            const int mean = sum >> Log2(Rows * Across);
            uint8_t& d = dst[4 * k + kind];
            // Merge averages with the byte already in dst, also truncating.
            d = static_cast<uint8_t>(Merge ? (mean + d) >> 1 : mean);
        }
    }
}

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Rounding-up means down the box rows of 16 bytes at `offset`.
template <int Rows>
inline __m128i Vertical(const uint8_t* const* rows, int32_t offset)
{
    // One row is loaded as is, two are averaged, and four are the average of two pair averages: 0,
    // 0, 0, 1 gives 0 and 1, then 1.
    if (Rows == 1)
        return Load16(rows[0] + offset);
    const __m128i top = _mm_avg_epu8(Load16(rows[0] + offset), Load16(rows[1] + offset));
    if (Rows == 2)
        return top;
    return _mm_avg_epu8(top, _mm_avg_epu8(Load16(rows[2] + offset), Load16(rows[3] + offset)));
}

// Halving across: each 8-byte group g0..g7 (U0 Y0 V0 Y1 U1 Y2 V1 Y3) of a and then b becomes
// R(g0, g4), R(g1, g3), R(g2, g6), R(g5, g7).
struct SHalveSse2 {
    static inline __m128i Halve(__m128i a, __m128i b)
    {
        // Lane order 0, 2, 1, 3 puts the first dword of each of a's two groups in the low 64 bits
        // and the second dwords in the high 64 bits.
        const __m128i a2 = _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i b2 = _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i first = _mm_unpacklo_epi64(a2, b2);  // U0 Y0 V0 Y1 of each group
        const __m128i second = _mm_unpackhi_epi64(a2, b2); // U1 Y2 V1 Y3
        // Bytes 0 and 2 of each dword hold the U and V averages; the luma bytes of this average
        // are dropped by the mask.
        const __m128i chroma = _mm_and_si128(_mm_avg_epu8(first, second), _mm_set1_epi32(0x00ff00ff));
        const __m128i lumaMask = _mm_set1_epi32(0x0000ff00);
        // Shifting each dword right by 16 moves Y1 under Y0, so byte 1 holds the average of Y0 and
        // Y1.
        const __m128i firstLuma = _mm_and_si128(_mm_avg_epu8(first, _mm_srli_epi32(first, 16)), lumaMask);
        const __m128i secondLuma = _mm_and_si128(_mm_avg_epu8(second, _mm_srli_epi32(second, 16)), lumaMask);
        // secondLuma moves from byte 1 to byte 3, completing U Y V Y in each dword.
        return _mm_or_si128(_mm_or_si128(chroma, firstLuma), _mm_slli_epi32(secondLuma, 16));
    }
};

struct SHalveSsse3 {
    __attribute__((target("ssse3"))) static inline __m128i Halve(__m128i a, __m128i b)
    {
        // pickFirst gathers U0 Y0 V0 Y2 of each 8-byte group and pickSecond U1 Y1 V1 Y3, so one
        // byte average yields the result; the -1 entries zero the upper half, which unpacklo fills
        // from b.
        const __m128i pickFirst = _mm_setr_epi8(0, 1, 2, 5, 8, 9, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i pickSecond = _mm_setr_epi8(4, 3, 6, 7, 12, 11, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i first = _mm_unpacklo_epi64(_mm_shuffle_epi8(a, pickFirst), _mm_shuffle_epi8(b, pickFirst));
        const __m128i second = _mm_unpacklo_epi64(_mm_shuffle_epi8(a, pickSecond), _mm_shuffle_epi8(b, pickSecond));
        return _mm_avg_epu8(first, second);
    }
};

// With Merge the 16 new bytes are averaged, rounding up, with the 16 bytes already in dst.
template <bool Merge>
inline void Store16(uint8_t* d, __m128i v)
{
    if (Merge)
        v = _mm_avg_epu8(v, Load16(d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
}

// Writes only the low 8 bytes, so bytes past them in dst stay untouched.
template <bool Merge>
inline void Store8(uint8_t* d, __m128i v)
{
    if (Merge)
        v = _mm_avg_epu8(v, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
}

// Moves 4 bytes through memcpy; the old bytes are read every time but used only with Merge.
template <bool Merge>
inline void Store4(uint8_t* d, __m128i v)
{
    int32_t old = 0;
    std::memcpy(&old, d, 4);
    if (Merge)
        v = _mm_avg_epu8(v, _mm_cvtsi32_si128(old));
    const int32_t value = _mm_cvtsi128_si32(v);
    std::memcpy(d, &value, 4);
}

// The first `pairs` output pairs of one output row (an even number when Across is 2).
template <class H, int Rows, int Across, bool Merge>
inline void BoxRowVector(const uint8_t* const* rows, uint8_t* dst, int32_t pairs)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t k = 0;
    // With Across 2 an output pair takes 8 source bytes, so four pairs take two 16-byte loads and
    // fill 16 output bytes.
    if (Across == 2) {
        for (; k + 4 <= pairs; k += 4)
            Store16<Merge>(dst + 4 * k, H::Halve(Vertical<Rows>(rows, 8 * k), Vertical<Rows>(rows, 8 * k + 16)));
        // Two remaining pairs use one 16-byte load, zero as the second input, and store only the 8
        // valid bytes; a single remaining pair is not handled here.
        if (k + 2 <= pairs) {
            Store8<Merge>(dst + 4 * k, H::Halve(Vertical<Rows>(rows, 8 * k), zero));
            k += 2;
        }
        return;
    }
    // With Across 4 four pairs take 64 source bytes; the first Halve shrinks each 16-byte group to
    // 8 bytes and the second to 4.
    for (; k + 4 <= pairs; k += 4) {
        const __m128i front = H::Halve(Vertical<Rows>(rows, 16 * k), Vertical<Rows>(rows, 16 * k + 16));
        const __m128i back = H::Halve(Vertical<Rows>(rows, 16 * k + 32), Vertical<Rows>(rows, 16 * k + 48));
        Store16<Merge>(dst + 4 * k, H::Halve(front, back));
    }
    // Remaining pairs go one at a time: one 16-byte load halved twice against zero leaves 4 valid
    // bytes.
    for (; k < pairs; ++k)
        Store4<Merge>(dst + 4 * k, H::Halve(H::Halve(Vertical<Rows>(rows, 16 * k), zero), zero));
}

template <int Rows, int Across, bool Merge>
__attribute__((target("ssse3"), flatten)) void BoxRowSsse3(const uint8_t* const* rows, uint8_t* dst, int32_t pairs)
{
    BoxRowVector<SHalveSsse3, Rows, Across, Merge>(rows, dst, pairs);
}

template <int Rows, int Across, bool Merge>
void BoxRowSse2(const uint8_t* const* rows, uint8_t* dst, int32_t pairs)
{
    BoxRowVector<SHalveSse2, Rows, Across, Merge>(rows, dst, pairs);
}

// Each output row from its box rows; the vector paths leave a last odd pair to the plain formula.
template <int Rows, int Across, bool Merge>
void Box(const uint8_t* src, int32_t width, int64_t srcStride, const SRowMap& map, uint8_t* dst, int64_t dstStride)
{
    // Width is in pixels: width 1920 with Across 4 gives 240 pairs, that is 480 output pixels;
    // leftover source pixels are skipped.
    const int32_t pairs = width / (2 * Across);
    if (pairs < 1)
        return;
    const ESimd path = BestSimd<ESimd::kSsse3, ESimd::kSse2>();
    for (int32_t r = 0; r < map.outRows; ++r) {
        const uint8_t* rows[kMaxRows];
        for (int j = 0; j < Rows; ++j)
            rows[j] = src + (int64_t{r} * map.period + map.offset + int64_t{j} * map.rowStep) * srcStride;
        uint8_t* d = dst + r * dstStride;
        // With Across 2 the vector path handles pairs only in twos, so SplitRow gets a granularity
        // of 2.
        SplitRow<Across == 2 ? 2 : 1>(
            path, pairs,
            [&](int32_t whole) {
                if (path == ESimd::kSsse3)
                    BoxRowSsse3<Rows, Across, Merge>(rows, d, whole);
                else
                    BoxRowSse2<Rows, Across, Merge>(rows, d, whole);
            },
            [&](int32_t first, int32_t end) { BoxRowPlain<Rows, Across, Merge>(rows, d, first, end); });
    }
}

template <int Rows, int Across>
void BoxFields(const uint8_t* src, int32_t width, int32_t outRows, int64_t srcStride, uint8_t* firstDst,
               uint8_t* secondDst, int64_t dstStride)
{
    // One box row takes source row 2r + offset; two box rows take 4r + offset and 4r + offset + 2,
    // so offset 0 reads even source rows and 1 odd rows.
    const int32_t period = Rows == 1 ? 2 : 4;
    Box<Rows, Across, false>(src, width, srcStride, {outRows, period, 0, 2}, firstDst, dstStride);
    Box<Rows, Across, false>(src, width, srcStride, {outRows, period, 1, 2}, secondDst, dstStride);
}

// Bytes picked from each group of `groupBytes` for one output pair.
void DecimateRows(const uint8_t* src, int32_t groupBytes, int32_t pairs, int64_t srcStride, const SRowMap& map,
                  uint8_t* dst, int64_t dstStride)
{
    // Byte 5 is Y2 of an 8-byte group and byte 9 is Y4 of a 16-byte group; U and V come from the
    // group's first 4 bytes, so groupBytes 8 gives U0 Y0 V0 Y2.
    const int secondLuma = groupBytes == 8 ? 5 : 9;
    for (int32_t r = 0; r < map.outRows; ++r) {
        const uint8_t* s = src + (int64_t{r} * map.period + map.offset) * srcStride;
        uint8_t* d = dst + r * dstStride;
        for (int32_t k = 0; k < pairs; ++k) {
            const uint8_t* g = s + groupBytes * k;
            const uint8_t pair[4] = {g[0], g[1], g[2], g[secondLuma]};
            std::memcpy(d + 4 * k, pair, 4);
        }
    }
}

} // namespace

void DownscaleUyvyHalf(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                       int64_t dstStride)
{
    // 2x2 box over rows 2r and 2r + 1; with an odd height the last row is not read.
    Box<2, 2, false>(src, width, srcStride, {height / 2, 2, 0, 1}, dst, dstStride);
}

void DownscaleUyvyQuarter(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                          int64_t dstStride)
{
    // 4x4 box over rows 4r..4r + 3.
    Box<4, 4, false>(src, width, srcStride, {height / 4, 4, 0, 1}, dst, dstStride);
}

void DownscaleUyvyHalfWidth(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                            int64_t dstStride)
{
    // One box row per output row, so only the width is halved.
    Box<1, 2, false>(src, width, srcStride, {height, 1, 0, 1}, dst, dstStride);
}

void MergeUyvyHalfWidth(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                        int64_t dstStride)
{
    // Same averaging as DownscaleUyvyHalfWidth, then averaged into dst: rounding up in the vector
    // path, truncating in BoxRowPlain.
    Box<1, 2, true>(src, width, srcStride, {height, 1, 0, 1}, dst, dstStride);
}

void DownscaleUyvyHalfWidthFields(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride,
                                  uint8_t* firstDst, uint8_t* secondDst, int64_t dstStride)
{
    // height / 2 output rows per field: source row 2r goes to firstDst and 2r + 1 to secondDst.
    BoxFields<1, 2>(src, width, height / 2, srcStride, firstDst, secondDst, dstStride);
}

void DownscaleUyvyQuarterWidthHalfHeight(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride,
                                         uint8_t* dst, int64_t dstStride)
{
    // Two rows down and four pixels across per output sample.
    Box<2, 4, false>(src, width, srcStride, {height / 2, 2, 0, 1}, dst, dstStride);
}

void MergeUyvyQuarterWidthHalfHeight(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                                     int64_t dstStride)
{
    Box<2, 4, true>(src, width, srcStride, {height / 2, 2, 0, 1}, dst, dstStride);
}

void DownscaleUyvyQuarterFields(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* firstDst,
                                uint8_t* secondDst, int64_t dstStride)
{
    // Each field takes two rows of four, 4r and 4r + 2 for firstDst, 4r + 1 and 4r + 3 for
    // secondDst, and averages four pixels across.
    BoxFields<2, 4>(src, width, height / 4, srcStride, firstDst, secondDst, dstStride);
}

void DownscaleUyvyQuarterFieldsFast(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride,
                                    uint8_t* firstDst, uint8_t* secondDst, int64_t dstStride)
{
    // Each output pair stands for eight source pixels, one 16-byte group.
    const int32_t pairs = width / 8;
    uint8_t* dsts[2] = {firstDst, secondDst};
    for (int field = 0; field < 2; ++field) {
        for (int32_t r = 0; r < height / 4; ++r) {
            // Each field's output row r reads the single source row 4r + field.
            const uint8_t* row = src + (4 * int64_t{r} + field) * srcStride;
            uint8_t* d = dsts[field] + r * dstStride;
            for (int32_t k = 0; k < pairs; ++k) {
                // The group's first two source pairs halved as a reduction by 2 across.
                const uint8_t* front = row + 16 * k;
                // One row pointer and the range [0, 1) write one output pair from the first 8 of
                // the group's 16 bytes; the other 8 are not read.
                BoxRowPlain<1, 2, false>(&front, d + 4 * k, 0, 1);
            }
        }
    }
}

void DecimateUyvyHalf(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                      int64_t dstStride)
{
    // Each 8-byte group of four pixels gives one output pair, from source rows 2r.
    DecimateRows(src, 8, width / 4, srcStride, {height / 2, 2, 0, 1}, dst, dstStride);
}

void DecimateUyvyHalfOddRows(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                             int64_t dstStride)
{
    // Same as DecimateUyvyHalf but from source rows 2r + 1.
    DecimateRows(src, 8, width / 4, srcStride, {height / 2, 2, 1, 1}, dst, dstStride);
}

void DecimateUyvyHalfFields(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* firstDst,
                            uint8_t* secondDst, int64_t dstStride)
{
    // firstDst gets even source rows and secondDst odd rows.
    DecimateRows(src, 8, width / 4, srcStride, {height / 2, 2, 0, 1}, firstDst, dstStride);
    DecimateRows(src, 8, width / 4, srcStride, {height / 2, 2, 1, 1}, secondDst, dstStride);
}

void DecimateUyvyQuarter(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                         int64_t dstStride)
{
    // Each 16-byte group of eight pixels gives one output pair, from source rows 4r.
    DecimateRows(src, 16, width / 8, srcStride, {height / 4, 4, 0, 1}, dst, dstStride);
}

void DecimateUyvyQuarterOddRows(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                                int64_t dstStride)
{
    // Source rows 4r + 1 instead of 4r.
    DecimateRows(src, 16, width / 8, srcStride, {height / 4, 4, 1, 1}, dst, dstStride);
}
