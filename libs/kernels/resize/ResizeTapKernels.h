#pragma once

// The row kernel family shared by the ratio classes: one templated plain kernel per class and
// number of source lines, with one straight-line path per advance code chosen from a table, and
// the row callback that picks a kernel per output line.
#include "resize/UyvyResize.h"
#include "src/SimdDispatch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace resize_detail {

// Table shape of a ratio class with `Taps` taps per axis. The window spans Taps source pairs;
// Y0 starts at window pixel a, Y1 at window pixel Taps - 2 + b.
template <int Taps, bool StepField = false>
struct SResizeTapClass {
    static constexpr int kTaps = Taps;
    static constexpr int kLineBytes = 5 * Taps;
    static constexpr int kPairBytes = 3 * Taps + 1 + (StepField ? 4 : 0);
    static constexpr int kAdvanceAt = 3 * Taps;
    static constexpr int kStepAt = 3 * Taps + 1;
    static constexpr bool kStepField = StepField;
    // Advance codes: a + 3b + 9s with s below Taps, or a + 3b where the step has its own field.
    static constexpr int kCodes = StepField ? 9 : 9 * Taps;
};

// The enlargement class: one stored weight per tap pair, its complement formed by the kernel.
struct SResizeUpscale {
    static constexpr int kTaps = 2;
    static constexpr int kLineBytes = 10;
    static constexpr int kPairBytes = 4;
    static constexpr int kAdvanceAt = 3;
    static constexpr int kCodes = 18;
};

using SResizeUpTo2 = SResizeTapClass<3>;
using SResizeUpTo3 = SResizeTapClass<4>;
using SResizeUpTo4 = SResizeTapClass<5>;
using SResizeUpTo5 = SResizeTapClass<6>;
using SResizeOver5 = SResizeTapClass<6, true>;

inline int32_t ReadLe32(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return static_cast<int32_t>(v); // x86-64 is little-endian
}

inline void WriteLe32(uint8_t* at, int32_t value) { std::memcpy(at, &value, 4); }

template <int K>
inline int Vertical(const uint8_t* const* lines, const int32_t* weights, int32_t at)
{
    int sum = 0;
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k)
        sum += weights[k] * lines[k][at];
    return sum >> 6;
}

// One output pair of a reduction class at window offset p, with luma codes A and B.
template <class C, int K, int A, int B>
inline void ResizePairTaps(uint8_t* out, const uint8_t* const* lines, const int32_t* weights, int32_t p,
                           const uint8_t* r)
{
    constexpr int T = C::kTaps;
    constexpr int kY1 = T - 2 + B;
    constexpr int kFirst = A < kY1 ? A : kY1;
    constexpr int kLast = A + T - 1 > kY1 + T - 1 ? A + T - 1 : kY1 + T - 1;
    int u = 0, v = 0;
#pragma GCC unroll 8
    for (int t = 0; t < T; ++t) {
        u += r[t] * Vertical<K>(lines, weights, p + 4 * t);
        v += r[t] * Vertical<K>(lines, weights, p + 4 * t + 2);
    }
    int luma[kLast + 1];
#pragma GCC unroll 16
    for (int j = kFirst; j <= kLast; ++j)
        luma[j] = Vertical<K>(lines, weights, p + 2 * j + 1);
    int y0 = 0, y1 = 0;
#pragma GCC unroll 8
    for (int t = 0; t < T; ++t) {
        y0 += r[T + t] * luma[A + t];
        y1 += r[2 * T + t] * luma[kY1 + t];
    }
    out[0] = static_cast<uint8_t>(u >> 6);
    out[1] = static_cast<uint8_t>(y0 >> 6);
    out[2] = static_cast<uint8_t>(v >> 6);
    out[3] = static_cast<uint8_t>(y1 >> 6);
}

// One output pair of advance code Code: the pair at window offset p, then the window's move in
// source pairs.
template <class C, int K, int Code>
int ResizePairOfCode(uint8_t* out, const uint8_t* const* lines, const int32_t* weights, int32_t p, const uint8_t* r)
{
    ResizePairTaps<C, K, Code % 3, Code / 3 % 3>(out, lines, weights, p, r);
    return Code / 9;
}

using ResizePairFunction = int(uint8_t* out, const uint8_t* const* lines, const int32_t* weights, int32_t p,
                               const uint8_t* r);

template <class C, int K, int... Codes>
constexpr std::array<ResizePairFunction*, sizeof...(Codes)> ResizePairTable(std::integer_sequence<int, Codes...>)
{
    return {&ResizePairOfCode<C, K, Codes>...};
}

// The pair step of every advance code of class C, indexed by the code.
template <class C, int K>
inline constexpr auto kResizePairSteps = ResizePairTable<C, K>(std::make_integer_sequence<int, C::kCodes>());

// Plain row kernel of class C over K source lines.
template <class C, int K>
void ResizeRowTaps(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    static_assert(K >= 2 && K <= C::kTaps);
    const uint8_t* lines[K];
    int32_t weights[K];
    for (int k = 0; k < K; ++k) {
        lines[k] = rows[k].line;
        weights[k] = rows[k].weight;
    }
    const int32_t count = width / 2;
    int32_t p = 0;
    for (int32_t q = 0; q < count; ++q) {
        const uint8_t* r = pairs + static_cast<ptrdiff_t>(q) * C::kPairBytes;
        const int code = r[C::kAdvanceAt];
        if (code < C::kCodes)
            p += 4 * kResizePairSteps<C, K>[code](dst + 4 * q, lines, weights, p, r);
        // The window moves on after every pair but the last.
        if constexpr (C::kStepField) {
            if (q + 1 < count)
                p += 4 * ReadLe32(r + C::kStepAt);
        }
    }
}

using ResizeRowKernel = ResizeRowFunction*;
using ResizeRowKernelSsse3 = void (*)(uint8_t*, int32_t, const uint8_t* const*, const int32_t*, const uint8_t*);

// SSSE3 row kernel of class C over K source lines (instantiated for Upscale, UpTo2 and UpTo3).
template <class C, int K>
void ResizeRowTapsSsse3(uint8_t* dst, int32_t width, const uint8_t* const* lines, const int32_t* weights,
                        const uint8_t* pairs);

// Number of source lines of a line record: the first m from 2 on whose index repeats the next.
template <class C>
inline int CountRecordLines(const int32_t* indices)
{
    int m = 2;
    while (m < C::kTaps && indices[m - 1] != indices[m])
        ++m;
    return m;
}

// Row callback of class C: plain[m - 2] or ssse3[m - 2] per output line of m source lines; the
// SSSE3 set is used for the whole picture when there is one and the processor has SSSE3.
template <class C>
void ResizeRowsTaps(uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, const uint8_t* src,
                    int32_t srcStride, const uint8_t* lineTable, const uint8_t* rowTable, const ResizeRowKernel* plain,
                    const ResizeRowKernelSsse3* ssse3)
{
    constexpr int T = C::kTaps;
    const bool fast =
        ssse3 != nullptr && kernels_detail::BestSimd<kernels_detail::ESimd::kSsse3>() != kernels_detail::ESimd::kPlain;
    ResizeSourceRow rows[T] = {};
    const uint8_t* lines[T];
    int32_t weights[T];
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* record = lineTable + static_cast<ptrdiff_t>(y) * C::kLineBytes;
        int32_t indices[T];
        for (int t = 0; t < T; ++t) {
            indices[t] = ReadLe32(record + T + 4 * t);
            weights[t] = record[t];
            lines[t] = src + static_cast<ptrdiff_t>(indices[t]) * srcStride;
        }
        const int m = CountRecordLines<C>(indices);
        if (fast) {
            ssse3[m - 2](dst, width, lines, weights, rowTable);
        } else {
            for (int t = 0; t < m; ++t)
                rows[t] = {lines[t], weights[t]};
            plain[m - 2](dst, width, rows, rowTable);
        }
        dst += dstStride;
    }
}

} // namespace resize_detail
