#pragma once

// Helpers of the resizer tests: guarded buffers, table reading, and a reference row kernel written
// from the shared arithmetic (vertical sums >> 6, then horizontal sums >> 6, both truncating).
#include "../GuardedBuffer.h"
#include "resize/UyvyResize.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace resize_test {

using kernels_test::CGuardedBuffer;

// Shape of a ratio class's tables as the tests see them.
struct SClassInfo {
    const char* name;
    int taps;
    int pairBytes;
    int lineBytes;
    int advanceAt;
    bool upscale;   // one stored weight per tap pair, complement implied
    bool stepField; // window step in bytes 19..22
    int codes;      // advance codes the set-up may write
    ResizeRowCallback rows;
};

inline const std::vector<SClassInfo>& Classes()
{
    static const std::vector<SClassInfo> kClasses = {
        {"Upscale", 2, 4, 10, 3, true, false, 18, ResizeUyvyRowsUpscale},
        {"UpTo2", 3, 10, 15, 9, false, false, 27, ResizeUyvyRowsUpTo2},
        {"UpTo3", 4, 13, 20, 12, false, false, 36, ResizeUyvyRowsUpTo3},
        {"UpTo4", 5, 16, 25, 15, false, false, 45, ResizeUyvyRowsUpTo4},
        {"UpTo5", 6, 19, 30, 18, false, false, 54, ResizeUyvyRowsUpTo5},
        {"Over5", 6, 23, 30, 18, false, true, 9, ResizeUyvyRowsOver5},
    };
    return kClasses;
}

inline const SClassInfo& ClassNamed(const std::string& name)
{
    for (const SClassInfo& c : Classes())
        if (name == c.name)
            return c;
    throw std::invalid_argument(name);
}

inline int32_t Le32(const uint8_t* at)
{
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

struct SLineRecord {
    std::vector<int> weights;
    std::vector<int32_t> indices;
};

inline SLineRecord LineRecord(const SClassInfo& c, const uint8_t* table, int line)
{
    const uint8_t* r = table + line * c.lineBytes;
    SLineRecord rec;
    for (int t = 0; t < c.taps; ++t) {
        rec.weights.push_back(r[t]);
        rec.indices.push_back(Le32(r + c.taps + 4 * t));
    }
    return rec;
}

// Weights of one pair record as the kernels apply them: chroma, Y0, Y1 (taps each).
struct SPairWeights {
    std::vector<int> chroma, y0, y1;
};

inline SPairWeights PairWeights(const SClassInfo& c, const uint8_t* r)
{
    SPairWeights w;
    if (c.upscale) {
        w.chroma = {r[0], 64 - r[0]};
        w.y0 = {r[1], 64 - r[1]};
        w.y1 = {r[2], 64 - r[2]};
        return w;
    }
    for (int t = 0; t < c.taps; ++t) {
        w.chroma.push_back(r[t]);
        w.y0.push_back(r[c.taps + t]);
        w.y1.push_back(r[2 * c.taps + t]);
    }
    return w;
}

inline int Advance(const SClassInfo& c, const uint8_t* r) { return r[c.advanceAt]; }

// Window step in source pairs after a pair.
inline int Step(const SClassInfo& c, const uint8_t* r)
{
    return c.stepField ? Le32(r + 3 * c.taps + 1) : Advance(c, r) / 9;
}

// Reference row: for output pair q with window offset p, v(x) = (sum of w_k * line_k[p + x]) >> 6,
// then each output byte the sum of its taps' weights times v at the tap's byte, >> 6.
inline void ReferenceRow(const SClassInfo& c, uint8_t* dst, int width, const std::vector<const uint8_t*>& lines,
                         const std::vector<int>& weights, const uint8_t* pairs)
{
    const int count = width / 2;
    long p = 0;
    for (int q = 0; q < count; ++q) {
        const uint8_t* r = pairs + q * c.pairBytes;
        const auto v = [&](long x) {
            int sum = 0;
            for (size_t k = 0; k < lines.size(); ++k)
                sum += weights[k] * lines[k][p + x];
            return sum >> 6;
        };
        const int code = Advance(c, r);
        const int a = code % 3, b = code / 3 % 3;
        const int y1Start = c.taps - 2 + b;
        const SPairWeights w = PairWeights(c, r);
        int u = 0, vv = 0, y0 = 0, y1 = 0;
        for (int t = 0; t < c.taps; ++t) {
            u += w.chroma[t] * v(4 * t);
            vv += w.chroma[t] * v(4 * t + 2);
            y0 += w.y0[t] * v(2 * (a + t) + 1);
            y1 += w.y1[t] * v(2 * (y1Start + t) + 1);
        }
        dst[4 * q + 0] = static_cast<uint8_t>(u >> 6);
        dst[4 * q + 1] = static_cast<uint8_t>(y0 >> 6);
        dst[4 * q + 2] = static_cast<uint8_t>(vv >> 6);
        dst[4 * q + 3] = static_cast<uint8_t>(y1 >> 6);
        if (q + 1 < count)
            p += 4 * Step(c, r);
    }
}

// Tables of one geometry, each in a guarded buffer of exactly the size the entry points give.
struct SResizeTables {
    SResizeTables(int aw, int ah, int sw, int sh)
        : line(static_cast<size_t>(GetResizeLineTableSize(aw, ah, sw, sh))),
          row(static_cast<size_t>(GetResizeRowTableSize(aw, ah, sw, sh)))
    {
    }
    CGuardedBuffer line;
    CGuardedBuffer row;
    ResizeRowCallback rows = nullptr;
};

} // namespace resize_test
