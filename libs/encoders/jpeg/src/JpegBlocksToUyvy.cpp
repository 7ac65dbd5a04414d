/*
 * Turns 8-bit YCbCr samples in the four-lane layout (element k of lane l at byte 4k + l, 32 bytes
 * per row) back into UYVY rows. To422 reads one 16 x 8 set with lanes Cb, Y0, Cr, Y1. To420 reads
 * 16 lines from a luma set whose four lanes are the quadrants, plus chroma rows that each serve
 * two lines. SFixed and SFloat give the same colour conversion in 14-bit fixed point and in double
 * precision, and the SSE2 routine performs the SFixed arithmetic on eight pixel pairs at once.
 */
#include "jpeg/JpegBlocksToUyvy.h"

#include "kernels/CpuFeatures.h"

#include <algorithm>
#include <emmintrin.h>

namespace {

constexpr int kBlockRows = 8; // rows of one set of four-lane blocks
constexpr int kMcuLines = 16; // lines of one 4:2:0 MCU

uint8_t Limit(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

struct SFixed {
    // Each coefficient is the SFloat one times 16384, and each constant term also carries the +0.5
    // rounding: 20765 / 16384 is about 1.2674, which is 0.76740608 + 0.5. The shift by 14
    // therefore rounds as SFloat::Round does.
    static uint8_t U(int cb, int cr) { return Limit((14651 * cb + 1635 * cr + 20765) >> 14); }
    static uint8_t V(int cb, int cr) { return Limit((1088 * cb + 14752 * cr + 77709) >> 14); }
    static uint8_t Y(int y, int cb, int cr) { return Limit((14074 * y - 1662 * cb - 2981 * cr + 864572) >> 14); }
};

struct SFloat {
    // The truncating cast after +0.5 rounds half up for non-negative values; negative results end
    // at 0 through Limit either way.
    static uint8_t Round(double v) { return Limit(static_cast<int>(v + 0.5)); }
    static uint8_t U(int cb, int cr) { return Round(0.89422732 * cb + 0.09977732 * cr + 0.76740608); }
    static uint8_t V(int cb, int cr) { return Round(0.06643186 * cb + 0.90041986 * cr + 4.24297984); }
    static uint8_t Y(int y, int cb, int cr)
    {
        return Round(0.859 * y - 0.10143796 * cb - 0.18191596 * cr + 52.26930176);
    }
};

template <class F>
void WritePair(uint8_t* out, int cb, int cr, int y0, int y1)
{
    // UYVY order is U, first Y, V, second Y, and both Y values share the pair's Cb and Cr.
    out[0] = F::U(cb, cr);
    out[1] = F::Y(y0, cb, cr);
    out[2] = F::V(cb, cr);
    out[3] = F::Y(y1, cb, cr);
}

template <class F>
void To422(uint8_t* destination, const uint8_t* blocks, size_t stride, int rows)
{
    rows = std::min(rows, kBlockRows);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = blocks + 32 * r;
        uint8_t* out = destination + r * stride;
        for (int k = 0; k < 8; ++k) {
            // Pair k takes chroma element k (Cb from lane 0, Cr from lane 2) and two luma
            // elements. Pairs 0..3 read Y0 (lane 1) and pairs 4..7 read Y1 (lane 3); k = 5 reads
            // Y1 elements 2 and 3 for output pixels 10 and 11.
            const int lane = k < 4 ? 1 : 3;
            const int element = 2 * (k & 3);
            WritePair<F>(out + 4 * k, row[4 * k], row[4 * k + 2], row[4 * element + lane],
                         row[4 * (element + 1) + lane]);
        }
    }
}

template <class F>
void To420(uint8_t* destination, const uint8_t* luma, const uint8_t* chroma, size_t stride, int lines)
{
    auto writeLine = [&](int line, int chromaRow) {
        const int half = line < 8 ? 0 : 2;
        const uint8_t* lumaRow = luma + 32 * (line % 8);
        uint8_t* out = destination + line * stride;
        for (int k = 0; k < 8; ++k) {
            const int p = 2 * k;
            const int lane = half + (p < 8 ? 0 : 1);
            // A chroma row holds Cb in lane 0 and Cr in lane 1 of element k.
            const uint8_t* c = chroma + 32 * chromaRow + 4 * k;
            WritePair<F>(out + 4 * k, c[0], c[1], lumaRow[4 * (p % 8) + lane], lumaRow[4 * (p % 8 + 1) + lane]);
        }
    };
    if (lines < 2)
        return;
    lines = std::min(lines, kMcuLines);
    const int firstPairs = std::min(4, lines / 2);
    const int secondPairs = lines > 9 ? (lines - 8) / 2 : 0;
    for (int i = 0; i < firstPairs; ++i) {
        writeLine(2 * i, i);
        writeLine(2 * i + 1, i);
    }
    for (int i = 0; i < secondPairs; ++i) {
        writeLine(8 + 2 * i, 4 + i);
        writeLine(9 + 2 * i, 4 + i);
    }
}

using V = __m128i;

V Pair(int low, int high)
{
    // Places low in the low word and high in the high word of every dword, so _mm_madd_epi16
    // against Cb|Cr word pairs yields low * Cb + high * Cr per dword.
    return _mm_set1_epi32(
        static_cast<int>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xffff)));
}

// U, V (four dwords each) and the luma's chroma terms of four pixel pairs' Cb, Cr words.
void ChromaTerms(V cbCr, V& u, V& v, V& y)
{
    // u and v come out shifted and complete. y keeps the offset plus the chroma part unshifted, so
    // Luma can add the scaled sample before its own shift.
    u = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(cbCr, Pair(14651, 1635)), _mm_set1_epi32(20765)), 14);
    v = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(cbCr, Pair(1088, 14752)), _mm_set1_epi32(77709)), 14);
    y = _mm_add_epi32(_mm_madd_epi16(cbCr, Pair(-1662, -2981)), _mm_set1_epi32(864572));
}

// Eight luma words scaled and joined with the chroma terms of their four pairs.
V Luma(V samples, V chromaTerms)
{
    const V scale = _mm_set1_epi16(14074);
    // mullo and mulhi give the low and high halves of each 32-bit product, and the unpacks rejoin
    // them. Each pair's chroma term is duplicated so pixels 0 and 1 share pair 0's term.
    const V low = _mm_mullo_epi16(samples, scale), high = _mm_mulhi_epi16(samples, scale);
    const V first =
        _mm_add_epi32(_mm_unpacklo_epi16(low, high), _mm_shuffle_epi32(chromaTerms, _MM_SHUFFLE(1, 1, 0, 0)));
    const V second =
        _mm_add_epi32(_mm_unpackhi_epi16(low, high), _mm_shuffle_epi32(chromaTerms, _MM_SHUFFLE(3, 3, 2, 2)));
    // Signed saturation to 16 bits here, followed by the unsigned byte pack, clamps to 0..255 as
    // Limit does.
    return _mm_packs_epi32(_mm_srai_epi32(first, 14), _mm_srai_epi32(second, 14));
}

} // namespace

void JpegBlocksToUyvy422Plain(uint8_t* destination, const uint8_t* blocks, size_t stride, int rows)
{
    To422<SFixed>(destination, blocks, stride, rows);
}

void JpegBlocksToUyvy422Float(uint8_t* destination, const uint8_t* blocks, size_t stride, int rows)
{
    To422<SFloat>(destination, blocks, stride, rows);
}

void JpegBlocksToUyvy422Sse2(uint8_t* destination, const uint8_t* blocks, size_t stride, int rows)
{
    const V lowWord = _mm_set1_epi32(0xffff);
    rows = std::min(rows, kBlockRows);
    for (int r = 0; r < rows; ++r) {
        const V a = _mm_loadu_si128(reinterpret_cast<const V*>(blocks + 32 * r));
        const V b = _mm_loadu_si128(reinterpret_cast<const V*>(blocks + 32 * r + 16));
        V uA, vA, yA, uB, vB, yB;
        // Keeping each word's low byte leaves lane 0 (Cb) in even words and lane 2 (Cr) in odd
        // words, so every dword holds one pixel pair's Cb and Cr; a holds elements 0..3 and b
        // holds elements 4..7.
        ChromaTerms(_mm_and_si128(a, _mm_set1_epi16(0x00ff)), uA, vA, yA);
        ChromaTerms(_mm_and_si128(b, _mm_set1_epi16(0x00ff)), uB, vB, yB);
        // Odd bytes as dwords: lane 1 in the low words, lane 3 in the high words.
        const V oddA = _mm_srli_epi16(a, 8), oddB = _mm_srli_epi16(b, 8);
        // Gathers Y0 elements 0..3 from a and 4..7 from b into eight words; the values stay below
        // 256, so the signed pack keeps them as they are.
        const V lane1 = _mm_packs_epi32(_mm_and_si128(oddA, lowWord), _mm_and_si128(oddB, lowWord));
        const V lane3 = _mm_packs_epi32(_mm_srli_epi32(oddA, 16), _mm_srli_epi32(oddB, 16));
        // Y0 pairs use chroma elements 0..3 and Y1 pairs use elements 4..7, matching To422's k < 4
        // and k >= 4 split.
        const V left = Luma(lane1, yA), right = Luma(lane3, yB);
        const V u = _mm_packs_epi32(uA, uB), v = _mm_packs_epi32(vA, vB);
        // Interleaving gives bytes U0 V0 U1 V1 … U7 V7. Luma holds Y0 then Y1, so the two byte
        // unpacks emit U Y V Y for pixels 0..15 in order.
        const V chroma = _mm_packus_epi16(_mm_unpacklo_epi16(u, v), _mm_unpackhi_epi16(u, v));
        const V luma = _mm_packus_epi16(left, right);
        uint8_t* out = destination + r * stride;
        _mm_storeu_si128(reinterpret_cast<V*>(out), _mm_unpacklo_epi8(chroma, luma));
        _mm_storeu_si128(reinterpret_cast<V*>(out + 16), _mm_unpackhi_epi8(chroma, luma));
    }
}

void JpegBlocksToUyvy422(uint8_t* destination, const uint8_t* blocks, size_t stride, int rows)
{
    if (CpuHasSse2())
        JpegBlocksToUyvy422Sse2(destination, blocks, stride, rows);
    else
        JpegBlocksToUyvy422Plain(destination, blocks, stride, rows);
}

void JpegBlocksToUyvy420(uint8_t* destination, const uint8_t* luma, const uint8_t* chroma, size_t stride, int lines)
{
    To420<SFixed>(destination, luma, chroma, stride, lines);
}

void JpegBlocksToUyvy420Float(uint8_t* destination, const uint8_t* luma, const uint8_t* chroma, size_t stride,
                              int lines)
{
    To420<SFloat>(destination, luma, chroma, stride, lines);
}
