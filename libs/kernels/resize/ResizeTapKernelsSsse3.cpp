// SSSE3 row kernels of the classes up to a reduction of 3. The vertical values of the current
// window sit in the top 4T bytes of one register, each source byte's value formed once per line;
// per output pair one byte shuffle gathers the window values of all four outputs, one
// multiply-add applies the record's weights, and the two halves (taps 0-1 and 2-3) are added.
// Every sum stays below 64 * 255, so the bytes equal those of the plain kernels.
#include "resize/ResizeTapKernels.h"

#include <tmmintrin.h>

#include <array>

namespace resize_detail {
namespace {

#define VL_SSSE3 __attribute__((target("ssse3"), always_inline)) inline

struct SMask {
    alignas(16) uint8_t bytes[16];
};

constexpr uint8_t kZero = 0x80;

// Byte of the gather and weight registers for output X (0 U, 1 Y0, 2 V, 3 Y1) and tap t:
// taps 0 and 1 in the low half, 2 and 3 in the high half, so that lane X sums taps 0-1 and
// lane 4 + X taps 2-3.
constexpr int GatherAt(int x, int t) { return (t / 2) * 8 + x * 2 + t % 2; }

// Window byte of output X's tap t for luma codes a and b, in a window of T pairs.
constexpr int WindowByte(int taps, int x, int t, int a, int b)
{
    switch (x) {
    case 0:
        return 4 * t;
    case 1:
        return 2 * (a + t) + 1;
    case 2:
        return 4 * t + 2;
    default:
        return 2 * (taps - 2 + b + t) + 1;
    }
}

template <int T>
constexpr std::array<SMask, 9> GatherMasks()
{
    std::array<SMask, 9> masks{};
    for (int code = 0; code < 9; ++code) {
        for (int i = 0; i < 16; ++i)
            masks[code].bytes[i] = kZero;
        for (int x = 0; x < 4; ++x) {
            for (int t = 0; t < T; ++t)
                masks[code].bytes[GatherAt(x, t)] =
                    static_cast<uint8_t>(16 - 4 * T + WindowByte(T, x, t, code % 3, code / 3));
        }
    }
    return masks;
}

// Spreads a reduction record (chroma at 0, Y0 at T, Y1 at 2T) into the gather order.
template <int T>
constexpr SMask WeightSpread()
{
    SMask mask{};
    for (int i = 0; i < 16; ++i)
        mask.bytes[i] = kZero;
    for (int t = 0; t < T; ++t) {
        mask.bytes[GatherAt(0, t)] = static_cast<uint8_t>(t);
        mask.bytes[GatherAt(1, t)] = static_cast<uint8_t>(T + t);
        mask.bytes[GatherAt(2, t)] = static_cast<uint8_t>(t);
        mask.bytes[GatherAt(3, t)] = static_cast<uint8_t>(2 * T + t);
    }
    return mask;
}

// The enlargement record c, y0, y1: tap 0 takes the byte (first mask), tap 1 its complement
// (64 minus the second mask's pick).
struct SUpscaleSpread {
    SMask stored;
    SMask complement;
    SMask sixtyFour;
};

constexpr SUpscaleSpread UpscaleSpread()
{
    SUpscaleSpread s{};
    for (int i = 0; i < 16; ++i) {
        s.stored.bytes[i] = kZero;
        s.complement.bytes[i] = kZero;
        s.sixtyFour.bytes[i] = 0;
    }
    const uint8_t source[4] = {0, 1, 0, 2};
    for (int x = 0; x < 4; ++x) {
        s.stored.bytes[GatherAt(x, 0)] = source[x];
        s.complement.bytes[GatherAt(x, 1)] = source[x];
        s.sixtyFour.bytes[GatherAt(x, 1)] = 64;
    }
    return s;
}

template <int T>
struct SMasks {
    static constexpr std::array<SMask, 9> kGather = GatherMasks<T>();
    static constexpr SMask kWeights = WeightSpread<T>();
};
constexpr SUpscaleSpread kUpscale = UpscaleSpread();

VL_SSSE3 __m128i LoadMask(const SMask& m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m.bytes)); }

VL_SSSE3 __m128i Load32(const uint8_t* at)
{
    int32_t v;
    std::memcpy(&v, at, 4);
    return _mm_cvtsi32_si128(v);
}

VL_SSSE3 __m128i Load64(const uint8_t* at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)); }

// Exactly N bytes (4, 8, 12 or 16) in the low bytes of a register.
template <int N>
VL_SSSE3 __m128i LoadBytes(const uint8_t* at)
{
    if constexpr (N == 4)
        return Load32(at);
    else if constexpr (N == 8)
        return Load64(at);
    else if constexpr (N == 12)
        return _mm_unpacklo_epi64(Load64(at), Load32(at + 8));
    else
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Line weights as byte pairs (w0, w1) and (w2, w3) for the multiply-add of interleaved lines.
struct SLineWeights {
    __m128i w01;
    __m128i w23;
};

template <int K>
VL_SSSE3 SLineWeights SpreadLineWeights(const int32_t* weights)
{
    SLineWeights w;
    w.w01 = _mm_set1_epi16(static_cast<int16_t>((weights[0] & 0xff) | (weights[1] & 0xff) << 8));
    w.w23 = _mm_setzero_si128();
    if constexpr (K == 3)
        w.w23 = _mm_set1_epi16(static_cast<int16_t>(weights[2] & 0xff));
    if constexpr (K == 4)
        w.w23 = _mm_set1_epi16(static_cast<int16_t>((weights[2] & 0xff) | (weights[3] & 0xff) << 8));
    return w;
}

// Vertical sums of 8 interleaved source bytes per line pair, as 16-bit lanes shifted by 6.
template <bool High>
VL_SSSE3 __m128i Interleave(__m128i a, __m128i b)
{
    if constexpr (High)
        return _mm_unpackhi_epi8(a, b);
    else
        return _mm_unpacklo_epi8(a, b);
}

template <int K, bool High>
VL_SSSE3 __m128i VerticalHalf(const __m128i* l, const SLineWeights& w)
{
    __m128i sum = _mm_maddubs_epi16(Interleave<High>(l[0], l[1]), w.w01);
    if constexpr (K >= 3) {
        const __m128i fourth = K == 4 ? l[3] : _mm_setzero_si128();
        sum = _mm_add_epi16(sum, _mm_maddubs_epi16(Interleave<High>(l[2], fourth), w.w23));
    }
    return _mm_srli_epi16(sum, 6);
}

// Vertical values of N source bytes from offset `at`, in the low N bytes.
template <int K, int N>
VL_SSSE3 __m128i VerticalBytes(const uint8_t* const* lines, int32_t at, const SLineWeights& w)
{
    __m128i l[4];
    for (int k = 0; k < K; ++k)
        l[k] = LoadBytes<N>(lines[k] + at);
    const __m128i lo = VerticalHalf<K, false>(l, w);
    if constexpr (N > 8)
        return _mm_packus_epi16(lo, VerticalHalf<K, true>(l, w));
    else
        return _mm_packus_epi16(lo, lo);
}

template <class C>
VL_SSSE3 __m128i PairWeights(const uint8_t* r)
{
    if constexpr (C::kPairBytes == 4) {
        // Four-byte load: the enlargement's row table has no spare bytes after its last record.
        const __m128i rec = Load32(r);
        const __m128i stored = _mm_shuffle_epi8(rec, LoadMask(kUpscale.stored));
        const __m128i picked = _mm_shuffle_epi8(rec, LoadMask(kUpscale.complement));
        return _mm_add_epi8(stored, _mm_sub_epi8(LoadMask(kUpscale.sixtyFour), picked));
    } else {
        // 16-byte load; the last record's tail reaches into the table's 32 spare bytes.
        const __m128i rec = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
        return _mm_shuffle_epi8(rec, LoadMask(SMasks<C::kTaps>::kWeights));
    }
}

// Moves the window on by S pairs: the 4S values entering it come from the source bytes after the
// old window.
template <class C, int K, int S>
VL_SSSE3 __m128i Slide(__m128i window, const uint8_t* const* lines, int32_t p, const SLineWeights& w)
{
    const __m128i entering = VerticalBytes<K, 4 * S>(lines, p + 4 * C::kTaps, w);
    return _mm_alignr_epi8(entering, window, 4 * S);
}

template <class C, int K>
__attribute__((target("ssse3"))) void RowSsse3(uint8_t* dst, int32_t width, const uint8_t* const* lines,
                                               const int32_t* weights, const uint8_t* pairs)
{
    constexpr int T = C::kTaps;
    const int32_t count = width / 2;
    if (count <= 0)
        return;
    const SLineWeights w = SpreadLineWeights<K>(weights);
    const __m128i first = VerticalBytes<K, 4 * T>(lines, 0, w);
    __m128i window = _mm_slli_si128(first, 16 - 4 * T);
    int32_t p = 0;
    for (int32_t q = 0; q < count; ++q) {
        const uint8_t* r = pairs + static_cast<ptrdiff_t>(q) * C::kPairBytes;
        const int code = r[C::kAdvanceAt];
        const __m128i values = _mm_shuffle_epi8(window, LoadMask(SMasks<T>::kGather[code % 9]));
        __m128i sums = _mm_maddubs_epi16(values, PairWeights<C>(r));
        if constexpr (T > 2)
            sums = _mm_add_epi16(sums, _mm_srli_si128(sums, 8));
        const __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(sums, 6), sums);
        const int32_t out = _mm_cvtsi128_si32(bytes);
        std::memcpy(dst + 4 * static_cast<ptrdiff_t>(q), &out, 4);
        switch (code / 9) {
        case 1:
            window = Slide<C, K, 1>(window, lines, p, w);
            p += 4;
            break;
        case 2:
            if constexpr (T > 2) {
                window = Slide<C, K, 2>(window, lines, p, w);
                p += 8;
            }
            break;
        case 3:
            if constexpr (T > 3) {
                window = Slide<C, K, 3>(window, lines, p, w);
                p += 12;
            }
            break;
        default:
            break;
        }
    }
}

#undef VL_SSSE3

} // namespace

template <class C, int K>
void ResizeRowTapsSsse3(uint8_t* dst, int32_t width, const uint8_t* const* lines, const int32_t* weights,
                        const uint8_t* pairs)
{
    RowSsse3<C, K>(dst, width, lines, weights, pairs);
}

template void ResizeRowTapsSsse3<SResizeUpscale, 2>(uint8_t*, int32_t, const uint8_t* const*, const int32_t*,
                                                    const uint8_t*);
template void ResizeRowTapsSsse3<SResizeUpTo2, 2>(uint8_t*, int32_t, const uint8_t* const*, const int32_t*,
                                                  const uint8_t*);
template void ResizeRowTapsSsse3<SResizeUpTo2, 3>(uint8_t*, int32_t, const uint8_t* const*, const int32_t*,
                                                  const uint8_t*);
template void ResizeRowTapsSsse3<SResizeUpTo3, 2>(uint8_t*, int32_t, const uint8_t* const*, const int32_t*,
                                                  const uint8_t*);
template void ResizeRowTapsSsse3<SResizeUpTo3, 3>(uint8_t*, int32_t, const uint8_t* const*, const int32_t*,
                                                  const uint8_t*);
template void ResizeRowTapsSsse3<SResizeUpTo3, 4>(uint8_t*, int32_t, const uint8_t* const*, const int32_t*,
                                                  const uint8_t*);

} // namespace resize_detail

namespace {

// A named SSSE3 kernel: its source lines and weights gathered for the class's row.
template <class C, size_t K>
void NamedRowSsse3(uint8_t* dst, int32_t width, const std::array<const uint8_t*, K>& lines,
                   const std::array<int32_t, K>& weights, const uint8_t* pairs)
{
    resize_detail::RowSsse3<C, static_cast<int>(K)>(dst, width, lines.data(), weights.data(), pairs);
}

} // namespace

void ResizeUyvyRowUpscaleSsse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1, uint32_t weight0,
                               uint32_t weight1, const uint8_t* pairs)
{
    NamedRowSsse3<resize_detail::SResizeUpscale, 2>(
        dst, width, {src0, src1}, {static_cast<int32_t>(weight0), static_cast<int32_t>(weight1)}, pairs);
}

void ResizeUyvyRowUpTo2Rows2Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  int32_t weight0, int32_t weight1, const uint8_t* pairs)
{
    NamedRowSsse3<resize_detail::SResizeUpTo2, 2>(dst, width, {src0, src1}, {weight0, weight1}, pairs);
}

void ResizeUyvyRowUpTo2Rows3Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  const uint8_t* src2, int32_t weight0, int32_t weight1, int32_t weight2,
                                  const uint8_t* pairs)
{
    NamedRowSsse3<resize_detail::SResizeUpTo2, 3>(dst, width, {src0, src1, src2}, {weight0, weight1, weight2}, pairs);
}

void ResizeUyvyRowUpTo3Rows2Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  int32_t weight0, int32_t weight1, const uint8_t* pairs)
{
    NamedRowSsse3<resize_detail::SResizeUpTo3, 2>(dst, width, {src0, src1}, {weight0, weight1}, pairs);
}

void ResizeUyvyRowUpTo3Rows3Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  const uint8_t* src2, int32_t weight0, int32_t weight1, int32_t weight2,
                                  const uint8_t* pairs)
{
    NamedRowSsse3<resize_detail::SResizeUpTo3, 3>(dst, width, {src0, src1, src2}, {weight0, weight1, weight2}, pairs);
}

void ResizeUyvyRowUpTo3Rows4Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  const uint8_t* src2, const uint8_t* src3, int32_t weight0, int32_t weight1,
                                  int32_t weight2, int32_t weight3, const uint8_t* pairs)
{
    NamedRowSsse3<resize_detail::SResizeUpTo3, 4>(dst, width, {src0, src1, src2, src3},
                                                  {weight0, weight1, weight2, weight3}, pairs);
}
