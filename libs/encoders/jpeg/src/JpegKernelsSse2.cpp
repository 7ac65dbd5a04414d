/*
 * SSE2 versions of the encoder's conversion, DCT-quantise and clamp kernels, writing the same
 * four-lane layout. Conversion reads each 16-pixel row as two 16-byte loads, computes chroma with
 * multiply-add on (U, V) pairs and luma in 32 bits, then packs with saturation. The DCT holds four
 * lanes of an 8x8 group as 32 registers of two elements each. It transposes so one AAN pass runs
 * along the input rows, transposes back for the columns, then quantises with the
 * add-32768-and-shift rounding. Aligned loads and stores need 16-byte aligned blocks, coefficients
 * and reciprocals.
 */
#include "jpeg/JpegKernels.h"

#include <emmintrin.h>

namespace {

using V = __m128i;

V Load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const V*>(p)); }
void Store(int16_t* p, V v) { _mm_store_si128(reinterpret_cast<V*>(p), v); }

// The 16-bit pair (low, high) in every dword, for multiply-add.
V Pair(int low, int high)
{
    // Multiply-add on words (a, b) then gives a * low + b * high in each dword.
    return _mm_set1_epi32(
        static_cast<int>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xffff)));
}

// Cb, Cr and the two luma values of four pixel pairs (16 UYVY bytes); words for luma, dwords for
// chroma.
struct SPairs {
    V cb, cr, lumaLow, lumaHigh;
};

SPairs ConvertPairs(V pixels)
{
    // Masking keeps each word's low byte, which in UYVY is U or V; shifting by 8 keeps the high
    // byte, a Y.
    const V chroma = _mm_and_si128(pixels, _mm_set1_epi16(0x00ff)); // U0 V0 U1 V1 ...
    const V luma = _mm_srli_epi16(pixels, 8);                       // Y0 Y1 Y2 Y3 ...
    const V cb = _mm_madd_epi16(chroma, Pair(18482, -2057));
    const V cr = _mm_madd_epi16(chroma, Pair(-1356, 18351));
    const V lumaChroma = _mm_madd_epi16(chroma, Pair(1902, 3648));
    const V scale = _mm_set1_epi16(19071);
    // mullo and mulhi give the low and high halves of the signed 32-bit product 19071 * Y, which
    // the unpacks join.
    const V low = _mm_mullo_epi16(luma, scale), high = _mm_mulhi_epi16(luma, scale);
    const V bias = _mm_set1_epi32(-1007308);
    // Lumas 0 to 3 take the chroma terms of pairs 0, 0, 1 and 1; lumas 4 to 7 take those of pairs
    // 2, 2, 3 and 3.
    const V y0 = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), bias),
                               _mm_shuffle_epi32(lumaChroma, _MM_SHUFFLE(1, 1, 0, 0)));
    const V y1 = _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), bias),
                               _mm_shuffle_epi32(lumaChroma, _MM_SHUFFLE(3, 3, 2, 2)));
    // The arithmetic shifts round down, as in the portable code; the caller removes the 128 level
    // after packing.
    return {_mm_srai_epi32(_mm_add_epi32(cb, _mm_set1_epi32(2945)), 14),
            _mm_srai_epi32(_mm_add_epi32(cr, _mm_set1_epi32(-70072)), 14), _mm_srai_epi32(y0, 14),
            _mm_srai_epi32(y1, 14)};
}

// One AAN pass over d[0], d[step], ... d[7 * step], each vector eight int16 values.
void Aan(V* d, int step)
{
    const V d0 = d[0], d1 = d[step], d2 = d[2 * step], d3 = d[3 * step];
    const V d4 = d[4 * step], d5 = d[5 * step], d6 = d[6 * step], d7 = d[7 * step];
    // Saturating adds clamp where the portable pass wraps.
    const V t0 = _mm_adds_epi16(d0, d7), t7 = _mm_subs_epi16(d0, d7);
    const V t1 = _mm_adds_epi16(d1, d6), t6 = _mm_subs_epi16(d1, d6);
    const V t2 = _mm_adds_epi16(d2, d5), t5 = _mm_subs_epi16(d2, d5);
    const V t3 = _mm_adds_epi16(d3, d4), t4 = _mm_subs_epi16(d3, d4);
    const V t10 = _mm_adds_epi16(t0, t3), t13 = _mm_subs_epi16(t0, t3);
    const V t11 = _mm_adds_epi16(t1, t2), t12 = _mm_subs_epi16(t1, t2);
    d[0] = _mm_adds_epi16(t10, t11);
    d[4 * step] = _mm_subs_epi16(t10, t11);
    // x * 46341 >> 16 exactly, as (x * (46341 - 65536) >> 16) + x: the same as the plain kernel.
    auto timesRoot1of2 = [](V x) { return _mm_adds_epi16(_mm_mulhi_epi16(x, _mm_set1_epi16(46341 - 65536)), x); };
    const V z1 = timesRoot1of2(_mm_adds_epi16(t12, t13));
    d[2 * step] = _mm_adds_epi16(t13, z1);
    d[6 * step] = _mm_subs_epi16(t13, z1);
    const V u10 = _mm_adds_epi16(t4, t5), u11 = _mm_adds_epi16(t5, t6), u12 = _mm_adds_epi16(t6, t7);
    // z2 = (u10 * 60548 - u12 * 25080) >> 16 and z4 = (u12 * 60547 + u10 * 25080) >> 16, each
    // formed as (a * (c - 65536) + b * c2) >> 16 + a in 32 bits and packed back with saturation.
    auto product = [](V a, V b, int ca, int cb) {
        const V coefficients = Pair(ca, cb);
        const V low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), coefficients), 16);
        const V high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), coefficients), 16);
        return _mm_adds_epi16(_mm_packs_epi32(low, high), a);
    };
    const V z2 = product(u10, u12, 60548 - 65536, -25080);
    const V z4 = product(u12, u10, 60547 - 65536, 25080);
    const V z3 = timesRoot1of2(u11);
    const V z11 = _mm_adds_epi16(t7, z3), z13 = _mm_subs_epi16(t7, z3);
    d[5 * step] = _mm_adds_epi16(z13, z2);
    d[3 * step] = _mm_subs_epi16(z13, z2);
    d[step] = _mm_adds_epi16(z11, z4);
    d[7 * step] = _mm_subs_epi16(z11, z4);
}

// m[r * 4 + j] holds the four lanes of elements (r, 2j) and (r, 2j + 1); the result holds the
// same for the transposed matrix.
void Transpose(const V* m, V* t)
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const V top = m[(2 * i) * 4 + j], bottom = m[(2 * i + 1) * 4 + j];
            // Low halves of rows 2i and 2i + 1 at column pair j become row 2j at column pair i,
            // and high halves become row 2j + 1.
            t[(2 * j) * 4 + i] = _mm_unpacklo_epi64(top, bottom);
            t[(2 * j + 1) * 4 + i] = _mm_unpackhi_epi64(top, bottom);
        }
    }
}

} // namespace

void JpegUyvyToBlocksSse2(const uint8_t* source, int16_t* blocks, size_t stride, int rows)
{
    const V level = _mm_set1_epi16(128);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = source + r * stride;
        const SPairs left = ConvertPairs(_mm_loadu_si128(reinterpret_cast<const V*>(row)));
        // The loads are unaligned, since a row start need not be aligned.
        const SPairs right = ConvertPairs(_mm_loadu_si128(reinterpret_cast<const V*>(row + 16)));
        const V cb = _mm_sub_epi16(_mm_packs_epi32(left.cb, right.cb), level);
        const V cr = _mm_sub_epi16(_mm_packs_epi32(left.cr, right.cr), level);
        const V y0 = _mm_sub_epi16(_mm_packs_epi32(left.lumaLow, left.lumaHigh), level);
        const V y1 = _mm_sub_epi16(_mm_packs_epi32(right.lumaLow, right.lumaHigh), level);
        // After interleaving, element j of a row holds Cb of pair j, luma pixel j, Cr of pair j
        // and luma pixel j + 8, in lane order 0 to 3.
        const V cbY0Low = _mm_unpacklo_epi16(cb, y0), crY1Low = _mm_unpacklo_epi16(cr, y1);
        const V cbY0High = _mm_unpackhi_epi16(cb, y0), crY1High = _mm_unpackhi_epi16(cr, y1);
        int16_t* out = blocks + 32 * r;
        Store(out, _mm_unpacklo_epi32(cbY0Low, crY1Low));
        Store(out + 8, _mm_unpackhi_epi32(cbY0Low, crY1Low));
        Store(out + 16, _mm_unpacklo_epi32(cbY0High, crY1High));
        Store(out + 24, _mm_unpackhi_epi32(cbY0High, crY1High));
    }
}

void JpegFdctQuantizeSse2(const int16_t* blocks, int16_t* coefficients, const int16_t* reciprocals,
                          const uint8_t* zigzag)
{
    V m[32], t[32];
    for (int i = 0; i < 32; ++i)
        m[i] = Load(blocks + 8 * i);
    Transpose(m, t);
    // Each transposed register row is an input column, so this pass runs along the input rows; the
    // pass after transposing back runs along the columns.
    for (int j = 0; j < 4; ++j)
        Aan(t + j, 4);
    Transpose(t, m);
    for (int j = 0; j < 4; ++j)
        Aan(m + j, 4);
    const V round = _mm_set1_epi32(32768);
    for (int i = 0; i < 32; ++i) {
        const int k = 2 * i; // natural index of the register's first element
        const V reciprocal = Load(reciprocals + 4 * k);
        // The 32-bit product plus 32768, shifted right by 16 and packed with saturation, matches
        // the portable rounding.
        const V low = _mm_mullo_epi16(m[i], reciprocal), high = _mm_mulhi_epi16(m[i], reciprocal);
        const V first = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), round), 16);
        const V second = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), round), 16);
        const V quantised = _mm_packs_epi32(first, second);
        // The low half holds the four lanes of natural index k and the high half those of k + 1;
        // each half goes to its own zig-zag position.
        _mm_storel_epi64(reinterpret_cast<V*>(coefficients + 4 * zigzag[k]), quantised);
        _mm_storel_epi64(reinterpret_cast<V*>(coefficients + 4 * zigzag[k + 1]),
                         _mm_unpackhi_epi64(quantised, quantised));
    }
}

void JpegClampAcSse2(int16_t* coefficients)
{
    const V low = _mm_set1_epi16(-1023), high = _mm_set1_epi16(1023);
    // Ones over the first four words keep the DC of all four lanes as it was.
    const V dcMask = _mm_set_epi32(0, 0, -1, -1);
    for (int i = 0; i < 32; ++i) {
        const V value = Load(coefficients + 8 * i);
        V clamped = _mm_min_epi16(_mm_max_epi16(value, low), high);
        if (i == 0)
            clamped = _mm_or_si128(_mm_and_si128(dcMask, value), _mm_andnot_si128(dcMask, clamped));
        Store(coefficients + 8 * i, clamped);
    }
}
