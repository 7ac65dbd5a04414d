/*
 * Blends, fades, averages, gains and overlays 8-bit planes row by row, treating UYVY rows as pixel
 * pairs whose U and V bytes take the mean of the two pixels' alpha weights. Each public entry
 * converts its double factor, where it has one, into a weight out of 256, and picks the SIMD path
 * once with BestSimd. Most rows are then handed to SplitRow, with an SSE2 kernel that steps in
 * fixed blocks and a scalar kernel over a [first, end) range. The paired kernels follow the same
 * formula but can round chroma weights and intermediate shifts differently, so their results may
 * differ by one.
 */
#include "kernels/BlendKernels.h"

#include "SimdDispatch.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace {

using kernels_detail::BestSimd;
using kernels_detail::ESimd;
using kernels_detail::SplitRow;

// Truncates toward zero: 0.5 gives 128, 1.0 gives 256, 0.003 gives 0.
int Factor(double x) { return static_cast<int>(x * 256.0); }
// Maps alpha 0..255 onto 0..256 so that full opacity replaces exactly: 255 -> 256, 128 -> 129, 127
// -> 127.
int Stretch(int a) { return a + (a >> 7); }
// w is the source weight out of 256: w = 256 yields s and w = 0 yields d.
uint8_t Mix(int d, int s, int w) { return static_cast<uint8_t>((d * (256 - w) + s * w) >> 8); }
uint8_t Clamp(int v) { return static_cast<uint8_t>(std::min(v, 255)); }

template <class P, class S>
P* Row(P* base, S stride, int64_t row)
{
    // The offset is formed in 64 bits so that row times stride cannot wrap a 32-bit int on large
    // planes.
    return base + row * static_cast<int64_t>(stride);
}

// Calls rowFn(d, s, a) with the matching rows of a destination, a source and an alpha plane.
template <class DS, class SS, class AS, class RowFn>
void EachRow(int32_t rows, uint8_t* dst, DS dstStride, const uint8_t* src, SS srcStride, const uint8_t* alpha,
             AS alphaStride, RowFn&& rowFn)
{
    for (int32_t r = 0; r < rows; ++r)
        rowFn(Row(dst, dstStride, r), Row(src, srcStride, r), Row(alpha, alphaStride, r));
}

// Load8 reads eight bytes, Widen8 zero-extends them to words, and Store8 packs words back with
// unsigned saturation at 255.
__m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
__m128i Widen8(const uint8_t* p) { return _mm_unpacklo_epi8(Load8(p), _mm_setzero_si128()); }
void Store8(uint8_t* p, __m128i words)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
}
__m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// (a * b) >> 8 on words whose products fit 16 bits.
__m128i MulShift(__m128i a, __m128i b) { return _mm_srli_epi16(_mm_mullo_epi16(a, b), 8); }
// Each word with its pair neighbour's rounded mean: (w0, w1, ...) -> (R(w0, w1), R(w0, w1), ...).
__m128i PairMean(__m128i w)
{
    // Swapping words 0/1 and 2/3 in each half lines every pixel up with its partner; _mm_avg_epu16
    // rounds up, (a + b + 1) >> 1.
    const __m128i swapped =
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_avg_epu16(w, swapped);
}

// --- BlendPicture

void BlendBytesPlain(uint8_t* d, const uint8_t* s, int32_t first, int32_t end, int f)
{
    for (int32_t i = first; i < end; ++i)
        d[i] = Mix(d[i], s[i], f);
}

// Unpacking a byte against itself gives v * 257, and mulhi with weight << 8 keeps roughly v *
// weight. For f = 128 and d = s = 255, each term is 32767, the sum is 65534, and >> 8 gives 255,
// as Mix does. count must be a multiple of 8.
void BlendBytesSse2(uint8_t* d, const uint8_t* s, int32_t count, int f)
{
    // With f in 1..255 both weights fit an unsigned word; the int16 cast only reinterprets the
    // bits for mulhi_epu16.
    const __m128i wd = _mm_set1_epi16(static_cast<int16_t>((256 - f) << 8));
    const __m128i ws = _mm_set1_epi16(static_cast<int16_t>(f << 8));
    for (int32_t i = 0; i < count; i += 8) {
        const __m128i dv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i));
        const __m128i sv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
        const __m128i sum = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(dv, dv), wd),
                                          _mm_mulhi_epu16(_mm_unpacklo_epi8(sv, sv), ws));
        Store8(d + i, _mm_srli_epi16(sum, 8));
    }
}

// --- BlendUyvyAlpha: rows of `pairs` pixel pairs

void KeyPairsPlain(uint8_t* d, const uint8_t* s, const uint8_t* a, int32_t first, int32_t end, int f)
{
    for (int32_t k = first; k < end; ++k) {
        // Alpha is stretched, then scaled by f, so f = 256 with alpha 255 gives 256 and the source
        // is copied outright.
        const int a0 = (f * Stretch(a[2 * k])) >> 8, a1 = (f * Stretch(a[2 * k + 1])) >> 8;
        uint8_t* p = d + 4 * k;
        const uint8_t* q = s + 4 * k;
        // U and V are shared by both pixels and use the floor mean; an odd a0 + a1 makes dw + sw
        // equal 255, e.g. a0 = 1, a1 = 2 gives 254 and 1.
        const int dw = (512 - a0 - a1) >> 1, sw = (a0 + a1) >> 1;
        p[0] = static_cast<uint8_t>((p[0] * dw + q[0] * sw) >> 8);
        p[1] = Mix(p[1], q[1], a0);
        p[2] = static_cast<uint8_t>((p[2] * dw + q[2] * sw) >> 8);
        p[3] = Mix(p[3], q[3], a1);
    }
}

// Eight bytes mixed with per-byte weights w: (D (256 - w) + S w) >> 8.
__m128i MixWords(__m128i d, __m128i s, __m128i w)
{
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(256), w);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, rest), _mm_mullo_epi16(s, w)), 8);
}

// Each step covers two pairs, four alpha bytes and eight UYVY bytes, so pairs must be even. Alpha
// is averaged unstretched, before scaling, unlike KeyPairsPlain.
void KeyPairsSse2(uint8_t* d, const uint8_t* s, const uint8_t* a, int32_t pairs, int f)
{
    const __m128i vf = _mm_set1_epi16(static_cast<int16_t>(f));
    for (int32_t k = 0; k < pairs; k += 2) {
        int32_t four;
        std::memcpy(&four, a + 2 * k, 4);
        const __m128i alpha = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), _mm_setzero_si128());
        const __m128i chroma = PairMean(alpha);
        // Interleaving yields per-byte weights in U Y0 V Y1 U Y2 V Y3 order: m01, a0, m01, a1,
        // m23, a2, m23, a3. Scaling by f keeps 255 * 256 within a word.
        const __m128i w = MulShift(_mm_unpacklo_epi16(chroma, alpha), vf);
        Store8(d + 4 * k, MixWords(Widen8(d + 4 * k), Widen8(s + 4 * k), w));
    }
}

// --- FadeUyvyToColor: bytes [first, end) of a row toward the colour pattern

void FadeBytesPlain(uint8_t* d, const int colour[4], int32_t first, int32_t end, int f)
{
    // i % 4 uses the absolute byte index, so the U Y V Y phase holds for any first.
    for (int32_t i = first; i < end; ++i)
        d[i] = Mix(d[i], colour[i % 4], f);
}

// The pattern is repeated twice to fill eight bytes; its phase is right only because i starts at 0
// and steps by 8.
void FadeBytesSse2(uint8_t* d, const int colour[4], int32_t count, int f)
{
    const __m128i k =
        _mm_setr_epi16(colour[0], colour[1], colour[2], colour[3], colour[0], colour[1], colour[2], colour[3]);
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(f));
    for (int32_t i = 0; i < count; i += 8)
        Store8(d + i, MixWords(Widen8(d + i), k, w));
}

// --- ApplyFieldGains

void GainBytesPlain(uint8_t* d, const uint8_t* s, int32_t first, int32_t end, int g)
{
    // g is 0..256: 256 passes bytes unchanged, and smaller gains only darken.
    for (int32_t i = first; i < end; ++i)
        d[i] = static_cast<uint8_t>((s[i] * g) >> 8);
}

// Sixteen bytes are scaled per step as two word halves, so count must be a multiple of 16.
void GainBytesSse2(uint8_t* d, const uint8_t* s, int32_t count, int g)
{
    const __m128i vg = _mm_set1_epi16(static_cast<int16_t>(g));
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = 0; i < count; i += 16) {
        const __m128i v = Load16(s + i);
        const __m128i lo = MulShift(_mm_unpacklo_epi8(v, zero), vg);
        const __m128i hi = MulShift(_mm_unpackhi_epi8(v, zero), vg);
        Store16(d + i, _mm_packus_epi16(lo, hi));
    }
}

// --- Overlays: pixels [first, end) of a row, whole pairs

// The two halves (pixels 0-3, 4-7) of an 8-pixel block's byte weights, from the pixel weights w.
void ByteWeights(__m128i w, __m128i& low, __m128i& high)
{
    const __m128i chroma = PairMean(w);
    low = _mm_unpacklo_epi16(chroma, w);
    high = _mm_unpackhi_epi16(chroma, w);
}

void PremultipliedPlain(uint8_t* d, const uint8_t* s, const uint8_t* a, int32_t first, int32_t end, int f)
{
    // Only whole pairs are processed: an odd first or end is rounded down, leaving a lone trailing
    // pixel untouched.
    for (int32_t k = first / 2; k < end / 2; ++k) {
        const int a0 = a[2 * k], a1 = a[2 * k + 1];
        uint8_t* p = d + 4 * k;
        const uint8_t* q = s + 4 * k;
        // At full factor the premultiplied source is added whole, over the destination scaled by
        // 256 minus the stretched alpha; Clamp catches sums above 255.
        if (f == 256) {
            const int w0 = 256 - Stretch(a0), w1 = 256 - Stretch(a1), wc = (512 - Stretch(a0) - Stretch(a1)) >> 1;
            p[0] = Clamp(((p[0] * wc) >> 8) + q[0]);
            p[1] = Clamp(((p[1] * w0) >> 8) + q[1]);
            p[2] = Clamp(((p[2] * wc) >> 8) + q[2]);
            p[3] = Clamp(((p[3] * w1) >> 8) + q[3]);
            continue;
        }
        const int t0 = f * a0, t1 = f * a1;
        // b is roughly f * a / 255 rounded: f = 128 and a = 255 give (32640 + 127 + 1) >> 8 = 128.
        const int b0 = (t0 + (t0 >> 8) + 1) >> 8, b1 = (t1 + (t1 >> 8) + 1) >> 8;
        const int wc = (512 - b0 - b1) >> 1;
        p[0] = Clamp((p[0] * wc + f * q[0]) >> 8);
        p[1] = Clamp((p[1] * (256 - b0) + f * q[1]) >> 8);
        p[2] = Clamp((p[2] * wc + f * q[2]) >> 8);
        p[3] = Clamp((p[3] * (256 - b1) + f * q[3]) >> 8);
    }
}

// count is in pixels, eight per step (sixteen UYVY bytes). f = 256 needs no branch because
// MulShift by 256 leaves bytes unchanged.
void PremultipliedSse2(uint8_t* d, const uint8_t* s, const uint8_t* a, int32_t count, int f)
{
    const __m128i vf = _mm_set1_epi16(static_cast<int16_t>(f));
    const __m128i full = _mm_set1_epi16(256);
    for (int32_t k = 0; k < count; k += 8) {
        const __m128i t = MulShift(Widen8(a + k), vf);
        __m128i low, high;
        ByteWeights(_mm_sub_epi16(full, _mm_add_epi16(t, _mm_srli_epi16(t, 7))), low, high);
        const __m128i dv = Load16(d + 2 * k), sv = Load16(s + 2 * k), zero = _mm_setzero_si128();
        // Both terms are shifted before they are added, and packus saturation stands in for Clamp.
        const __m128i lo =
            _mm_add_epi16(MulShift(_mm_unpacklo_epi8(sv, zero), vf), MulShift(_mm_unpacklo_epi8(dv, zero), low));
        const __m128i hi =
            _mm_add_epi16(MulShift(_mm_unpackhi_epi8(sv, zero), vf), MulShift(_mm_unpackhi_epi8(dv, zero), high));
        Store16(d + 2 * k, _mm_packus_epi16(lo, hi));
    }
}

void StraightPlain(uint8_t* d, uint8_t* b, const uint8_t* s, const uint8_t* a, int32_t first, int32_t end)
{
    for (int32_t k = first / 2; k < end / 2; ++k) {
        const int a0 = Stretch(a[2 * k]), a1 = Stretch(a[2 * k + 1]), m = (a0 + a1) >> 1;
        uint8_t* p = d + 4 * k;
        const uint8_t* q = s + 4 * k;
        p[0] = Mix(p[0], q[0], m);
        p[1] = Mix(p[1], q[1], a0);
        p[2] = Mix(p[2], q[2], m);
        p[3] = Mix(p[3], q[3], a1);
    }
    // Composites the destination alpha as a + b (256 - Stretch(a)) >> 8 over the same pairs: b =
    // 255 and a = 128 give 126 + 128 = 254.
    for (int32_t i = first / 2 * 2; i < end / 2 * 2; ++i)
        b[i] = static_cast<uint8_t>(((b[i] * (256 - Stretch(a[i]))) >> 8) + a[i]);
}

// Destination byte weights are 256 minus the source weights, so chroma uses the rounded-up mean
// where StraightPlain floors it.
void StraightSse2(uint8_t* d, uint8_t* b, const uint8_t* s, const uint8_t* a, int32_t count)
{
    const __m128i full = _mm_set1_epi16(256), zero = _mm_setzero_si128();
    for (int32_t k = 0; k < count; k += 8) {
        const __m128i raw = Widen8(a + k);
        const __m128i stretched = _mm_add_epi16(raw, _mm_srli_epi16(raw, 7));
        const __m128i rest = _mm_sub_epi16(full, stretched);
        __m128i sLow, sHigh, dLow, dHigh;
        ByteWeights(stretched, sLow, sHigh);
        dLow = _mm_sub_epi16(full, sLow);
        dHigh = _mm_sub_epi16(full, sHigh);
        const __m128i dv = Load16(d + 2 * k), sv = Load16(s + 2 * k);
        const __m128i lo =
            _mm_add_epi16(MulShift(_mm_unpacklo_epi8(sv, zero), sLow), MulShift(_mm_unpacklo_epi8(dv, zero), dLow));
        const __m128i hi =
            _mm_add_epi16(MulShift(_mm_unpackhi_epi8(sv, zero), sHigh), MulShift(_mm_unpackhi_epi8(dv, zero), dHigh));
        Store16(d + 2 * k, _mm_packus_epi16(lo, hi));
        Store8(b + k, _mm_add_epi16(MulShift(Widen8(b + k), rest), raw));
    }
}

} // namespace

void BlendPicture(int32_t rows, int32_t rowBytes, uint8_t* dst, int32_t dstStride, const uint8_t* src,
                  int32_t srcStride, double factor)
{
    const int f = std::min(Factor(factor), 256);
    // Zero, negative, or sub-1/256 factors leave dst untouched.
    if (f <= 0 || rowBytes <= 0)
        return;
    const ESimd path = BestSimd<ESimd::kSse2>();
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* d = Row(dst, dstStride, r);
        const uint8_t* s = Row(src, srcStride, r);
        if (f >= 256) {
            // At full weight the row is plainly copied; memmove tolerates d and s overlapping.
            std::memmove(d, s, static_cast<size_t>(rowBytes));
            continue;
        }
        SplitRow<8>(
            path, rowBytes, [&](int32_t whole) { BlendBytesSse2(d, s, whole, f); },
            [&](int32_t first, int32_t end) { BlendBytesPlain(d, s, first, end, f); });
    }
}

void AveragePicture(int32_t rows, uint64_t rowBytes, uint8_t* dst, int64_t dstStride, const uint8_t* src,
                    int64_t srcStride)
{
    const ESimd path = BestSimd<ESimd::kSse2>();
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* d = Row(dst, dstStride, r);
        const uint8_t* s = Row(src, srcStride, r);
        SplitRow<16>(
            path, rowBytes,
            [&](uint64_t whole) {
                for (uint64_t i = 0; i < whole; i += 16)
                    Store16(d + i, _mm_avg_epu8(Load16(d + i), Load16(s + i)));
            },
            [&](uint64_t first, uint64_t end) {
                for (uint64_t i = first; i < end; ++i)
                    d[i] = static_cast<uint8_t>((d[i] + s[i]) >> 1);
            });
    }
}

void BlendUyvyAlpha(int32_t rows, int32_t rowBytes, uint8_t* dst, int32_t dstStride, const uint8_t* src,
                    int32_t srcStride, double factor, const uint8_t* alpha, int32_t alphaStride)
{
    const int f = std::min(Factor(factor), 256);
    // Under four bytes there is no whole UYVY pair; bytes past rowBytes / 4 pairs are also left
    // alone.
    if (f <= 0 || rowBytes < 4)
        return;
    const ESimd path = BestSimd<ESimd::kSse2>();
    EachRow(rows, dst, dstStride, src, srcStride, alpha, alphaStride,
            [&](uint8_t* d, const uint8_t* s, const uint8_t* a) {
                SplitRow<2>(
                    path, rowBytes / 4, [&](int32_t whole) { KeyPairsSse2(d, s, a, whole, f); },
                    [&](int32_t first, int32_t end) { KeyPairsPlain(d, s, a, first, end, f); });
            });
}

void BlendUyvyAlphaAt(int32_t x, int32_t y, int32_t srcWidth, int32_t srcHeight, uint8_t* dst, int32_t dstStride,
                      int32_t dstWidth, int32_t dstHeight, const uint8_t* src, int32_t srcStride, int32_t maxWidth,
                      int32_t maxHeight, const uint8_t* alpha, int32_t alphaStride, double factor)
{
    // Counts the pixels of a span at `at` that fall inside [0, room), capped at most. With room
    // 1920: at = -10 and size 100 give 90; at = 1900 and size 100 give 20.
    auto visible = [](int64_t at, int64_t size, int64_t room, int64_t most) {
        const int64_t seen = at + size <= room ? size + std::min<int64_t>(at, 0) : room - std::max<int64_t>(at, 0);
        return std::min(seen, most);
    };
    const int64_t w = visible(x, srcWidth, dstWidth, maxWidth), h = visible(y, srcHeight, dstHeight, maxHeight);
    // This is non-positive when the source lies wholly off an edge, e.g. at >= room or at + size
    // <= 0.
    if (w <= 0 || h <= 0)
        return;
    // A negative position skips that many source pixels and rows.
    const int64_t skipX = -std::min(x, 0), skipY = -std::min(y, 0);
    // UYVY uses two bytes per pixel and alpha uses one, hence 2 * w and 2 * skipX against a bare
    // skipX. An odd w loses its last pixel to whole-pair processing.
    BlendUyvyAlpha(static_cast<int32_t>(h), static_cast<int32_t>(2 * w),
                   Row(dst, dstStride, std::max(y, 0)) + 2 * int64_t{std::max(x, 0)}, dstStride,
                   Row(src, srcStride, skipY) + 2 * skipX, srcStride, factor, Row(alpha, alphaStride, skipY) + skipX,
                   alphaStride);
}

void FadeUyvyToColor(int32_t width, int32_t rows, uint8_t* dst, int64_t dstStride, int32_t luma, int32_t u, int32_t v,
                     double factor)
{
    const int f = std::min(Factor(factor), 256);
    if (f <= 0 || width <= 0)
        return;
    // One UYVY pair's byte order, so colour[i % 4] matches each byte.
    const int colour[4] = {u, luma, v, luma};
    const ESimd path = BestSimd<ESimd::kSse2>();
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* d = Row(dst, dstStride, r);
        if (f == 256) {
            // Full weight paints only whole pairs, width / 2 * 4 bytes.
            for (int32_t i = 0; i < width / 2 * 4; ++i)
                d[i] = static_cast<uint8_t>(colour[i % 4]);
            continue;
        }
        // width counts pixels; four pixels are the eight bytes of one FadeBytesSse2 step.
        SplitRow<4>(
            path, width, [&](int32_t whole) { FadeBytesSse2(d, colour, 2 * whole, f); },
            [&](int32_t first, int32_t end) { FadeBytesPlain(d, colour, 2 * first, 2 * end, f); });
    }
}

void ApplyFieldGains(uint8_t* dst, int64_t dstStride, int32_t rowBytes, int32_t rows, const uint8_t* src,
                     int64_t srcStride, double evenGain, double oddGain)
{
    if (rowBytes <= 0)
        return;
    // Gains are clamped to 0..256, so gains above 1.0 act as 1.0 and negative gains zero the row.
    const int gains[2] = {std::clamp(Factor(evenGain), 0, 256), std::clamp(Factor(oddGain), 0, 256)};
    const ESimd path = BestSimd<ESimd::kSse2>();
    // Only an even number of rows is written (rows = 5 handles 0..3); row r takes gains[r % 2].
    for (int32_t r = 0; r < rows / 2 * 2; ++r) {
        uint8_t* d = Row(dst, dstStride, r);
        const uint8_t* s = Row(src, srcStride, r);
        const int g = gains[r % 2];
        SplitRow<16>(
            path, rowBytes, [&](int32_t whole) { GainBytesSse2(d, s, whole, g); },
            [&](int32_t first, int32_t end) { GainBytesPlain(d, s, first, end, g); });
    }
}

void OverlayUyvyPremultiplied(int32_t width, int32_t rows, uint8_t* dst, int64_t dstStride, const uint8_t* src,
                              int64_t srcStride, double factor, const uint8_t* alpha, int64_t alphaStride)
{
    const int f = std::min(Factor(factor), 256);
    if (f <= 0 || width <= 0)
        return;
    const ESimd path = BestSimd<ESimd::kSse2>();
    EachRow(rows, dst, dstStride, src, srcStride, alpha, alphaStride,
            [&](uint8_t* d, const uint8_t* s, const uint8_t* a) {
                // width counts pixels and each SSE2 step takes eight.
                SplitRow<8>(
                    path, width, [&](int32_t whole) { PremultipliedSse2(d, s, a, whole, f); },
                    [&](int32_t first, int32_t end) { PremultipliedPlain(d, s, a, first, end, f); });
            });
}

// With no factor, the source's straight alpha alone weighs the blend, and dstAlpha is composited
// in step with the pixels.
void OverlayUyvyAlpha(int32_t width, int32_t rows, uint8_t* dst, int64_t dstStride, uint8_t* dstAlpha,
                      int64_t dstAlphaStride, const uint8_t* src, int64_t srcStride, const uint8_t* srcAlpha,
                      int64_t srcAlphaStride)
{
    if (width <= 0)
        return;
    const ESimd path = BestSimd<ESimd::kSse2>();
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* d = Row(dst, dstStride, r);
        uint8_t* b = Row(dstAlpha, dstAlphaStride, r);
        const uint8_t* s = Row(src, srcStride, r);
        const uint8_t* a = Row(srcAlpha, srcAlphaStride, r);
        SplitRow<8>(
            path, width, [&](int32_t whole) { StraightSse2(d, b, s, a, whole); },
            [&](int32_t first, int32_t end) { StraightPlain(d, b, s, a, first, end); });
    }
}
