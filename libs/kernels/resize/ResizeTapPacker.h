#pragma once

// The set-up shared by the reduction classes: area weights into work records, then packed into
// the class's line table and row table.
#include "resize/ResizeTapKernels.h"

#include <algorithm>
#include <vector>

namespace resize_detail {

// Weights of a tap set in `slots` slots; the weights beyond the last slot are added to it
// (8-bit sum) when `foldRest`, dropped otherwise.
inline void FitWeights(uint8_t* out, int slots, const uint8_t* weights, int count, bool foldRest)
{
    for (int t = 0; t < slots; ++t)
        out[t] = t < count ? weights[t] : 0;
    if (foldRest) {
        for (int t = slots; t < count; ++t)
            out[slots - 1] = static_cast<uint8_t>(out[slots - 1] + weights[t]);
    }
}

// Line record of T slots; slots beyond the set repeat its last index.
template <class C>
void PackLineRecord(uint8_t* record, const ResizeWeightSpan& span)
{
    constexpr int T = C::kTaps;
    FitWeights(record, T, span.weights, span.count, true);
    for (int t = 0; t < T; ++t)
        WriteLe32(record + T + 4 * t, span.indices[std::min(t, span.count - 1)]);
}

// Start code of a luma set: 0 or 1 when it starts at `at` or one pixel on, 2 otherwise.
inline int LumaCode(int32_t first, int32_t at) { return first == at ? 0 : first == at + 1 ? 1 : 2; }

// Window step after pair q, held back so that the window stays within the source's `pairsIn`
// whole pairs and follows the next chroma set's start.
template <class C>
int WindowStep(const ResizePairSpans* spans, int32_t q, int32_t count, int32_t h, int32_t pairsIn)
{
    constexpr int T = C::kTaps;
    if (q == count - 1 || h >= pairsIn - T)
        return 0;
    const int32_t next = spans[q + 1].chromaIndices[0];
    for (int s = 1; s < T - 1; ++s) {
        if (h >= pairsIn - T - s || next <= h + s)
            return s;
    }
    return T - 1;
}

// Over5's step: to the next chroma set's start, never past the last whole window; 0 after the
// last pair.
inline int32_t WindowStepOver5(const ResizePairSpans* spans, int32_t q, int32_t count, int32_t h, int32_t pairsIn)
{
    if (q == count - 1)
        return 0;
    const int32_t target = std::min(spans[q + 1].chromaIndices[0], pairsIn - SResizeOver5::kTaps);
    return std::max(0, target - h);
}

template <class C>
void PackPairRecords(uint8_t* rowTable, const ResizePairSpans* spans, int32_t count, int32_t srcWidth)
{
    constexpr int T = C::kTaps;
    const int32_t pairsIn = srcWidth / 2;
    int32_t off = 0;
    for (int32_t q = 0; q < count; ++q) {
        uint8_t* r = rowTable + static_cast<ptrdiff_t>(q) * C::kPairBytes;
        const ResizePairSpans& sp = spans[q];
        const int32_t h = off / 2;
        FitWeights(r + T, T, sp.y0Weights, sp.y0Count, C::kStepField);
        FitWeights(r + 2 * T, T, sp.y1Weights, sp.y1Count, C::kStepField);
        // A chroma set starting one pair into the window is stored shifted by one pair.
        if (sp.chromaIndices[0] == h + 1) {
            r[0] = 0;
            FitWeights(r + 1, T - 1, sp.chromaWeights, sp.chromaCount, C::kStepField);
        } else {
            FitWeights(r, T, sp.chromaWeights, sp.chromaCount, C::kStepField);
        }
        const int a = LumaCode(sp.y0Indices[0], off);
        const int b = LumaCode(sp.y1Indices[0], off + T - 2);
        int32_t step;
        if constexpr (C::kStepField) {
            step = WindowStepOver5(spans, q, count, h, pairsIn);
            WriteLe32(r + C::kStepAt, step);
            r[C::kAdvanceAt] = static_cast<uint8_t>(a + 3 * b);
        } else {
            step = WindowStep<C>(spans, q, count, h, pairsIn);
            r[C::kAdvanceAt] = static_cast<uint8_t>(a + 3 * b + 9 * step);
        }
        off += 2 * step;
    }
}

// Set-up of a reduction class: stores the callback, fills the work records, packs both tables.
template <class C>
void SetupResizeTaps(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight, int32_t interlaced,
                     uint8_t* lineTable, uint8_t* rowTable, ResizeRowCallback* callback, ResizeRowCallback rows)
{
    *callback = rows;
    const int32_t height = std::max(activeHeight, 0);
    const int32_t pairs = activeWidth >= 2 ? activeWidth / 2 : 0;
    std::vector<ResizeWeightSpan> lineSpans(static_cast<size_t>(height));
    std::vector<ResizePairSpans> pairSpans(static_cast<size_t>(pairs));
    FillResizeWorkTables(activeWidth, height, srcWidth, srcHeight, interlaced, lineSpans.data(), pairSpans.data());
    for (int32_t y = 0; y < height; ++y)
        PackLineRecord<C>(lineTable + static_cast<ptrdiff_t>(y) * C::kLineBytes, lineSpans[y]);
    PackPairRecords<C>(rowTable, pairSpans.data(), pairs, srcWidth);
}

} // namespace resize_detail
