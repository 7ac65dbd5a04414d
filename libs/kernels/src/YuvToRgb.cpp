/*
 * Converts packed 4:2:2 (UYVY, YUYV and a 10-bit packed form), planar 4:2:0 and interleaved 4:4:4
 * YUV pictures into 24- or 32-bit RGB or BGR rows using fixed-point arithmetic. Each public entry
 * point picks a coefficient set (SSet), an output pixel layout (SOut) and, for packed input, a
 * byte layout. It passes them to a row-walking driver that calls PutPixel for each pixel. For
 * 32-bit BGR output, the packed and I420 drivers hand SplitRow both an SSE2 row routine and a
 * plain one; FourPixels reproduces PutPixel's arithmetic four pixels at a time. Every channel ends
 * up clamped to 0..255, either by the clip table or by saturating packs.
 */
#include "kernels/YuvToRgb.h"

#include "SimdDispatch.h"

#include <emmintrin.h>

#include <array>
#include <cstring>

namespace {

using kernels_detail::BestSimd;
using kernels_detail::ESimd;
using kernels_detail::SplitRow;

// Offset added to a shifted channel value before table lookup, so negative results index the table
// from zero.
constexpr int kClipLow = 300;

// Entry i holds i - 300 clamped to 0..255, so ClipToByte accepts -300..679. For example, i = 0
// gives 0 (from -300), i = 400 gives 100, and i = 979 gives 255. The extremes PutPixel can produce
// fit inside: BT.709 blue ranges from (-4512 - 539*128) >> 8 = -288 to (75990 - 4512 + 539*127) >>
// 8 = 546.
constexpr std::array<uint8_t, 980> MakeClipTable()
{
    std::array<uint8_t, 980> table = {};
    for (int i = 0; i < 980; ++i) {
        const int v = i - kClipLow;
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return table;
}

constexpr std::array<uint8_t, 980> kClipTable = MakeClipTable();

// Integer coefficients scaled by 256; PutPixel shifts each sum right by 8. The BT.601 sets share
// every factor and differ only in the luma bias.
struct SSet {
    int cY, cRv, cGu, cGv, cBu, bias;
};

constexpr SSet kBt601Packed = {298, 409, 100, 208, 516, 4512};
constexpr SSet kBt709Packed = {298, 457, 54, 136, 539, 4512};
constexpr SSet kBt601Planar = {298, 409, 100, 208, 516, 4640};
constexpr SSet kBt601Full444 = {298, 409, 100, 208, 516, 4768};

// How a pixel is stored: bytes per pixel, R first or B first, and the fourth byte: kKeep leaves
// it, any other value is written.
constexpr int kKeep = -1;
struct SOut {
    int bpp;
    bool rgbOrder;
    int alpha;
};

constexpr SOut kBgr24 = {3, false, kKeep};
constexpr SOut kBgrx32 = {4, false, kKeep};
constexpr SOut kBgra32 = {4, false, 255};

// Converts one YUV triple to three bytes at d. Each channel is (cY*y - bias + chroma terms) >> 8,
// then clipped. For example, y = u = v = 128 with kBt601Packed gives 298*128 - 4512 = 33632, and
// 33632 >> 8 = 131 for all three channels, since the chroma terms are zero.
void PutPixel(uint8_t* d, const SSet& s, int y, int u, int v, const SOut& o)
{
    // Chroma is centred so that 128 contributes nothing.
    u -= 128;
    v -= 128;
    const int luma = s.cY * y - s.bias;
    const uint8_t b = ClipToByte((luma + s.cBu * u) >> 8);
    const uint8_t g = ClipToByte((luma - s.cGu * u - s.cGv * v) >> 8);
    const uint8_t r = ClipToByte((luma + s.cRv * v) >> 8);
    // Blue goes to byte 0 for BGR layouts and to byte 2 when rgbOrder is set; red takes the other
    // end, and green is always byte 1.
    d[o.rgbOrder ? 2 : 0] = b;
    d[1] = g;
    d[o.rgbOrder ? 0 : 2] = r;
    // A three-byte pixel never has its fourth byte touched, whatever alpha holds.
    if (o.bpp == 4 && o.alpha != kKeep)
        d[3] = static_cast<uint8_t>(o.alpha);
}

// Byte positions of Y0, U, Y1, V within a packed pair.
struct SPairLayout {
    int y0, u, y1, v;
};
// UYVY stores U, Y0, V, Y1 and YUYV stores Y0, U, Y1, V; both share one U and one V per two
// pixels.
constexpr SPairLayout kUyvy = {1, 0, 3, 2};
constexpr SPairLayout kYuyv = {0, 1, 2, 3};

// Converts pairs [first, end): each pair reads four source bytes at 4*k and writes two output
// pixels starting at pixel 2*k.
void PackedRowPlain(const uint8_t* src, uint8_t* dst, int32_t first, int32_t end, const SPairLayout& l, const SSet& s,
                    const SOut& o)
{
    for (int32_t k = first; k < end; ++k) {
        const uint8_t* p = src + 4 * k;
        // Both pixels of a pair get the pair's shared U and V.
        PutPixel(dst + 2 * k * o.bpp, s, p[l.y0], p[l.u], p[l.v], o);
        PutPixel(dst + (2 * k + 1) * o.bpp, s, p[l.y1], p[l.u], p[l.v], o);
    }
}

// Four pixels from two pairs: B, G, R in 32-bit lanes, exactly as the plain formulas.
struct SVectorSet {
    // Each 32-bit lane holds two signed 16-bit factors for _mm_madd_epi16, low word first; bias is
    // the negated SSet bias.
    __m128i yBu, yGu, y0, gv, rv, bias;
};

// Builds the coefficient vectors so that madd against a lane holding luma in its low word and U in
// its high word gives cY*y plus the U term. The gv and rv vectors multiply V alone, because their
// high factor is zero.
SVectorSet VectorSetOf(const SSet& s)
{
    // Places lo in bits 0-15 and hi in bits 16-31 of every lane; negative factors keep their
    // 16-bit two's-complement form.
    auto pair = [](int lo, int hi) {
        return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(hi) << 16) | (lo & 0xffff)));
    };
    return {pair(s.cY, s.cBu), pair(s.cY, -s.cGu), pair(s.cY, 0),
            pair(-s.cGv, 0),   pair(s.cRv, 0),     _mm_set1_epi32(-s.bias)};
}

// Eight source bytes (two pairs) to four B, G, R, 0 pixels.
template <bool Uyvy>
__m128i FourPixels(__m128i pairs, const SVectorSet& c)
{
    // Widens the eight bytes to 16-bit words, so each 32-bit lane holds one byte pair. For UYVY
    // the lanes are (U0,Y0), (V0,Y1), (U1,Y2), (V1,Y3).
    const __m128i words = _mm_unpacklo_epi8(pairs, _mm_setzero_si128());
    const __m128i low = _mm_set1_epi32(0xffff);
    // UYVY has luma in each lane's high word and chroma in the low word; YUYV has them the other
    // way round.
    const __m128i luma = Uyvy ? _mm_srli_epi32(words, 16) : _mm_and_si128(words, low);
    const __m128i chroma =
        _mm_sub_epi32(Uyvy ? _mm_and_si128(words, low) : _mm_srli_epi32(words, 16), _mm_set1_epi32(128));
    // Lanes 0 and 2 hold U0 and U1, so this copies U0 to pixels 0-1 and U1 to pixels 2-3; V is
    // taken likewise from lanes 1 and 3.
    const __m128i u = _mm_shuffle_epi32(chroma, _MM_SHUFFLE(2, 2, 0, 0));
    // Masks V to its low 16 bits so madd sees it as a signed word.
    const __m128i v = _mm_and_si128(_mm_shuffle_epi32(chroma, _MM_SHUFFLE(3, 3, 1, 1)), low);
    const __m128i yu = _mm_or_si128(luma, _mm_slli_epi32(u, 16));
    // Blue is cY*y + cBu*u - bias, shifted right by 8, the same sum PutPixel computes.
    const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yu, c.yBu), c.bias), 8);
    const __m128i g =
        _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(yu, c.yGu), _mm_madd_epi16(v, c.gv)), c.bias), 8);
    const __m128i r =
        _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(yu, c.y0), _mm_madd_epi16(v, c.rv)), c.bias), 8);
    // Bytes B0-3, R0-3, G0-3, 0 x 4, saturated as the clip table clamps; then interleaved.
    const __m128i planes = _mm_packus_epi16(_mm_packs_epi32(b, r), _mm_packs_epi32(g, _mm_setzero_si128()));
    // Interleaves bytes 0-7 with bytes 8-15, giving B0 G0 B1 G1 ... followed by R0 0 R1 0 ....
    const __m128i first = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
    // Interleaving 16-bit pairs yields B G R 0 for each of the four pixels.
    return _mm_unpacklo_epi16(first, _mm_srli_si128(first, 8));
}

// Four RGB32 pixels with their fourth byte kept or set.
class CStoreFour {
public:
    // For a fixed alpha, m_Alpha holds it in the top byte of each lane; with kKeep that vector is
    // built but not used.
    explicit CStoreFour(int alpha)
        : m_Keep(alpha == kKeep), m_Alpha(_mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(alpha & 255) << 24)))
    {
    }
    void operator()(uint8_t* dst, __m128i rgb) const
    {
        __m128i* d = reinterpret_cast<__m128i*>(dst);
        // With kKeep, the destination's existing 16 bytes are read first and only their fourth
        // bytes are merged back; the 0 that FourPixels leaves in that byte makes the OR exact.
        const __m128i top = m_Keep ? _mm_andnot_si128(_mm_set1_epi32(0x00ffffff), _mm_loadu_si128(d)) : m_Alpha;
        _mm_storeu_si128(d, _mm_or_si128(rgb, top));
    }

private:
    bool m_Keep;
    __m128i m_Alpha;
};

// Each step converts two pairs: it reads 8 bytes at src + 4*k and writes four 4-byte pixels (16
// bytes) at dst + 8*k.
template <bool Uyvy>
void PackedRowSse2(const uint8_t* src, uint8_t* dst, int32_t pairs, const SVectorSet& c, int alpha)
{
    const CStoreFour store(alpha);
    for (int32_t k = 0; k < pairs; k += 2)
        store(dst + 8 * k, FourPixels<Uyvy>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 4 * k)), c));
}

// Eight pixels per step: the row's Y and its four U and V bytes interleaved as UYVY.
void I420RowSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int32_t pairs, const SVectorSet& c,
                 int alpha)
{
    const CStoreFour store(alpha);
    // Reads four chroma bytes through memcpy, so the pointer needs no alignment.
    auto load4 = [](const uint8_t* p) {
        int32_t word;
        std::memcpy(&word, p, 4);
        return _mm_cvtsi32_si128(word);
    };
    for (int32_t k = 0; k < pairs; k += 4) {
        // Produces U0 V0 U1 V1 U2 V2 U3 V3 from four U and four V bytes.
        const __m128i chroma = _mm_unpacklo_epi8(load4(u + k), load4(v + k));
        // Interleaving that with eight Y bytes gives U0 Y0 V0 Y1 ..., the UYVY order
        // FourPixels<true> expects.
        const __m128i uyvy = _mm_unpacklo_epi8(chroma, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + 2 * k)));
        store(dst + 8 * k, FourPixels<true>(uyvy, c));
        // The upper eight UYVY bytes are the second four pixels, written 16 bytes further on; each
        // step covers four pairs (32 output bytes).
        store(dst + 8 * k + 16, FourPixels<true>(_mm_srli_si128(uyvy, 8), c));
    }
}

// Works on width/2 pairs per row, so an odd width leaves the last destination pixel unwritten.
void ConvertPacked(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                   int32_t dstStride, const SPairLayout& l, const SSet& s, const SOut& o)
{
    // The layout is taken as UYVY when U sits at byte 0.
    const bool uyvy = l.u == kUyvy.u;
    // The vector store writes only B, G, R and a fourth byte, so the SSE2 path is offered just for
    // 4-byte BGR output; all other layouts use the plain path.
    const ESimd path = o.bpp == 4 && !o.rgbOrder ? BestSimd<ESimd::kSse2>() : ESimd::kPlain;
    const SVectorSet c = VectorSetOf(s);
    for (int32_t row = 0; row < height; ++row) {
        // Row offsets are computed in 64 bits so that row * stride cannot overflow int32 on tall,
        // wide pictures.
        const uint8_t* srcRow = src + int64_t{row} * srcStride;
        uint8_t* dstRow = dst + int64_t{row} * dstStride;
        // The first lambda converts pairs from the row's start in SSE2 steps; the second converts
        // a pair range [first, end) with the scalar formula.
        SplitRow<2>(
            path, width / 2,
            [&](int32_t whole) {
                if (uyvy)
                    PackedRowSse2<true>(srcRow, dstRow, whole, c, o.alpha);
                else
                    PackedRowSse2<false>(srcRow, dstRow, whole, c, o.alpha);
            },
            [&](int32_t first, int32_t end) { PackedRowPlain(srcRow, dstRow, first, end, l, s, o); });
    }
}

// Writes a half-size picture: each output pixel comes from a 2x2 block of the UYVY source, spread
// over two source rows. An odd height or width drops the leftover row or column. The byte
// positions are fixed at the UYVY layout.
void ConvertUyvyHalf(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                     int32_t dstStride, const SSet& s, const SOut& o)
{
    for (int32_t row = 0; row < height / 2; ++row) {
        const uint8_t* top = src + int64_t{2 * row} * srcStride;
        const uint8_t* bottom = top + srcStride;
        uint8_t* d = dst + int64_t{row} * dstStride;
        for (int32_t k = 0; k < width / 2; ++k) {
            const uint8_t* a = top + 4 * k;
            const uint8_t* b = bottom + 4 * k;
            // Averages the four Y samples with truncation, e.g. 10, 11, 12 and 13 give 46 >> 2 =
            // 11; U and V are averaged over the two rows.
            const int y = (a[1] + a[3] + b[1] + b[3]) >> 2;
            PutPixel(d + k * o.bpp, s, y, (a[0] + b[0]) >> 1, (a[2] + b[2]) >> 1, o);
        }
    }
}

// Decodes groups of six pixels stored in 16 bytes, with BT.709 coefficients fixed; pixels past the
// last full group (width % 6) are left unwritten.
void Convert10Bit(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                  const SOut& o)
{
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* s = src + int64_t{row} * srcStride;
        uint8_t* d = dst + int64_t{row} * dstStride;
        for (int32_t group = 0; group < width / 6; ++group) {
            int samples[12];
            for (int i = 0; i < 12; ++i) {
                // Sample i lies in little-endian word i/3 of the group, at bit 10*(i%3).
                const uint8_t* w = s + 16 * group + 4 * (i / 3);
                const uint32_t word = w[0] | w[1] << 8 | w[2] << 16 | static_cast<uint32_t>(w[3]) << 24;
                // Keeps the top eight of the ten bits; for example, i = 4 reads bits 12-19 of the
                // group's second word.
                samples[i] = static_cast<int>((word >> (2 + 10 * (i % 3))) & 255);
            }
            for (int j = 0; j < 3; ++j) {
                // Samples run U, Y, V, Y, so each set of four feeds two pixels that share U and V.
                const int u = samples[4 * j], v = samples[4 * j + 2];
                uint8_t* out = d + (6 * group + 2 * j) * o.bpp;
                PutPixel(out, kBt709Packed, samples[4 * j + 1], u, v, o);
                PutPixel(out + o.bpp, kBt709Packed, samples[4 * j + 3], u, v, o);
            }
        }
    }
}

// Converts 4:2:0 planes: every chroma row serves two luma rows, and each chroma byte serves two
// horizontal pixels.
void ConvertI420(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                 int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride, const SOut& o)
{
    const ESimd path = o.bpp == 4 && !o.rgbOrder ? BestSimd<ESimd::kSse2>() : ESimd::kPlain;
    const SVectorSet c = VectorSetOf(kBt601Planar);
    // Rounds height down to even, so an odd final row is left unwritten.
    for (int32_t row = 0; row < height / 2 * 2; ++row) {
        const uint8_t* yRow = y + int64_t{row} * yStride;
        // Chroma planes are indexed at half the luma row.
        const uint8_t* uRow = u + int64_t{row / 2} * uStride;
        const uint8_t* vRow = v + int64_t{row / 2} * vStride;
        uint8_t* d = dst + int64_t{row} * dstStride;
        SplitRow<4>(
            path, width / 2, [&](int32_t whole) { I420RowSse2(yRow, uRow, vRow, d, whole, c, o.alpha); },
            [&](int32_t first, int32_t end) {
                // Converts pixels 2*first up to 2*end; pixel x takes chroma x/2.
                for (int32_t x = 2 * first; x < 2 * end; ++x)
                    PutPixel(d + x * o.bpp, kBt601Planar, yRow[x], uRow[x / 2], vRow[x / 2], o);
            });
    }
}

// Every pixel of a 4:4:4 picture; `srcBpp` bytes per source pixel, Y, U, V first.
void Convert444(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst, int64_t dstStride,
                int srcBpp, const SSet& s, const SOut& o, bool sourceAlpha)
{
    // The destination advances four bytes per pixel whatever o.bpp is; every caller passes a
    // 4-byte layout.
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* p = src + row * srcStride;
        uint8_t* d = dst + row * dstStride;
        for (int32_t x = 0; x < width; ++x, p += srcBpp, d += 4) {
            PutPixel(d, s, p[0], p[1], p[2], o);
            // Overwrites the fourth byte with the source's own, after PutPixel has left it
            // (kBgrx32) or set it.
            if (sourceAlpha)
                d[3] = p[3];
        }
    }
}

} // namespace

// Clamps a shifted channel value to a byte; index must lie in -300..679, or the lookup leaves the
// table.
uint8_t ClipToByte(int index) { return kClipTable[static_cast<size_t>(index + kClipLow)]; }

void ConvertUyvyToRgb32(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                        int32_t dstStride)
{
    ConvertPacked(src, width, height, srcStride, dst, dstStride, kUyvy, kBt601Packed, kBgrx32);
}

void ConvertUyvyToRgb24(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                        int32_t dstStride)
{
    ConvertPacked(src, width, height, srcStride, dst, dstStride, kUyvy, kBt601Packed, kBgr24);
}

void ConvertUyvyToRgb32Half(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                            int32_t dstStride)
{
    ConvertUyvyHalf(src, width, height, srcStride, dst, dstStride, kBt601Packed, kBgrx32);
}

void ConvertUyvyToRgb24Half(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                            int32_t dstStride)
{
    ConvertUyvyHalf(src, width, height, srcStride, dst, dstStride, kBt601Packed, kBgr24);
}

// The caller chooses the fourth byte directly, including kKeep's value when widened by the uint8_t
// parameter; it is written as given.
void ConvertUyvyToRgb32Bt709(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                             int32_t dstStride, uint8_t alpha)
{
    ConvertPacked(src, width, height, srcStride, dst, dstStride, kUyvy, kBt709Packed, {4, false, alpha});
}

void ConvertUyvyToRgb24Bt709(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                             int32_t dstStride)
{
    ConvertPacked(src, width, height, srcStride, dst, dstStride, kUyvy, kBt709Packed, kBgr24);
}

void ConvertUyvyToRgb32HalfBt709(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                                 int32_t dstStride)
{
    ConvertUyvyHalf(src, width, height, srcStride, dst, dstStride, kBt709Packed, kBgrx32);
}

void ConvertUyvyToRgb24HalfBt709(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                                 int32_t dstStride)
{
    ConvertUyvyHalf(src, width, height, srcStride, dst, dstStride, kBt709Packed, kBgr24);
}

void ConvertYuyvToRgb32(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                        int32_t dstStride)
{
    ConvertPacked(src, width, height, srcStride, dst, dstStride, kYuyv, kBt601Packed, kBgrx32);
}

void ConvertYuyvToRgb24(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                        int32_t dstStride)
{
    ConvertPacked(src, width, height, srcStride, dst, dstStride, kYuyv, kBt601Packed, kBgr24);
}

void Convert10BitUyvyToRgb32(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                             int32_t dstStride)
{
    Convert10Bit(src, width, height, srcStride, dst, dstStride, kBgrx32);
}

void Convert10BitUyvyToRgb24(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                             int32_t dstStride)
{
    Convert10Bit(src, width, height, srcStride, dst, dstStride, kBgr24);
}

void ConvertI420ToRgbx32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                         int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride)
{
    ConvertI420(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride, {4, true, kKeep});
}

void ConvertI420ToRgba32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                         int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride)
{
    ConvertI420(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride, {4, true, 255});
}

void ConvertI420ToRgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                        int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride)
{
    ConvertI420(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride, {3, true, kKeep});
}

void ConvertI420ToBgrx32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                         int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride)
{
    ConvertI420(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride, kBgrx32);
}

void ConvertI420ToBgra32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                         int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride)
{
    ConvertI420(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride, kBgra32);
}

void ConvertI420ToBgr24(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                        int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride)
{
    ConvertI420(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride, kBgr24);
}

void ConvertYuvx444ToBgra32(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                            int64_t dstStride)
{
    // The source's fourth byte is ignored, and the output's fourth byte is set to 255.
    Convert444(src, width, height, srcStride, dst, dstStride, 4, kBt601Full444, kBgra32, false);
}

void ConvertYuva444ToBgra32(const uint8_t* src, int32_t width, int32_t height, int64_t srcStride, uint8_t* dst,
                            int64_t dstStride)
{
    // kBgrx32 leaves the fourth byte for Convert444 to copy from the source.
    Convert444(src, width, height, srcStride, dst, dstStride, 4, kBt601Full444, kBgrx32, true);
}

// Takes its arguments in a different order from its siblings (stride before width and height); the
// source has three bytes per pixel and uses the planar BT.601 bias.
void ConvertYuv444ToBgrx32(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                           int32_t height)
{
    Convert444(src, width, height, srcStride, dst, dstStride, 3, kBt601Planar, kBgrx32, false);
}

// Dispatches on 24 or 32 bits per pixel with alpha 255; any other value writes nothing.
void ConvertUyvyToRgbBt709(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                           int32_t bitsPerPixel, int32_t dstStride)
{
    if (bitsPerPixel == 24)
        ConvertUyvyToRgb24Bt709(src, width, height, srcStride, dst, dstStride);
    else if (bitsPerPixel == 32)
        ConvertUyvyToRgb32Bt709(src, width, height, srcStride, dst, dstStride, 255);
}

void ConvertUyvyToRgbHalfBt709(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                               int32_t bitsPerPixel, int32_t dstStride)
{
    if (bitsPerPixel == 24)
        ConvertUyvyToRgb24HalfBt709(src, width, height, srcStride, dst, dstStride);
    else if (bitsPerPixel == 32)
        ConvertUyvyToRgb32HalfBt709(src, width, height, srcStride, dst, dstStride);
}

void ConvertYuyvToRgb(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t bitsPerPixel, int32_t dstStride)
{
    if (bitsPerPixel == 24)
        ConvertYuyvToRgb24(src, width, height, srcStride, dst, dstStride);
    else if (bitsPerPixel == 32)
        ConvertYuyvToRgb32(src, width, height, srcStride, dst, dstStride);
}

void Convert10BitUyvyToRgb(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                           int32_t bitsPerPixel, int32_t dstStride)
{
    if (bitsPerPixel == 24)
        Convert10BitUyvyToRgb24(src, width, height, srcStride, dst, dstStride);
    else if (bitsPerPixel == 32)
        Convert10BitUyvyToRgb32(src, width, height, srcStride, dst, dstStride);
}

// A 32-bit request goes to the RGBX form, which keeps each destination fourth byte and takes the
// plain path because of its RGB order.
void ConvertI420ToRgb(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                      int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride,
                      int32_t bitsPerPixel)
{
    if (bitsPerPixel == 24)
        ConvertI420ToRgb24(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
    else if (bitsPerPixel == 32)
        ConvertI420ToRgbx32(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
}

void ConvertI420ToBgr(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride, int32_t uStride,
                      int32_t vStride, uint8_t* dst, int32_t width, int32_t height, int32_t dstStride,
                      int32_t bitsPerPixel)
{
    if (bitsPerPixel == 24)
        ConvertI420ToBgr24(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
    else if (bitsPerPixel == 32)
        ConvertI420ToBgrx32(y, u, v, yStride, uStride, vStride, dst, width, height, dstStride);
}
