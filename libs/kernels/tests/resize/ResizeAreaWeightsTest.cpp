#include "resize/UyvyResize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

using Taps = std::vector<std::pair<int, int>>; // (weight, index)

// Runs one weight function and returns its taps.
template <class Fn>
Taps Collect(Fn compute)
{
    int32_t count = -1;
    uint8_t w[16] = {};
    int32_t idx[16] = {};
    compute(&count, w, idx);
    Taps taps;
    for (int k = 0; k < count; ++k)
        taps.emplace_back(w[k], idx[k]);
    return taps;
}

Taps Weights(int n, bool drop, int i, float r)
{
    return Collect([&](int32_t* count, uint8_t* w, int32_t* idx) {
        ComputeResizeWeights(n, count, w, idx, drop, static_cast<float>(i), r);
    });
}

Taps FieldWeights(int n, int field, int i, float r)
{
    return Collect([&](int32_t* count, uint8_t* w, int32_t* idx) {
        ComputeResizeWeightsField(n, count, w, idx, field, static_cast<float>(i), r);
    });
}

// Ratio 20, sample 0: 4 at each of 0 to 13 (14 inner taps at most), 8 at 19, and 0 at 20
// unless zero taps are dropped.
Taps Ratio20(bool drop)
{
    Taps taps;
    for (int k = 0; k < 14; ++k)
        taps.emplace_back(4, k);
    taps.emplace_back(8, 19);
    if (!drop)
        taps.emplace_back(0, 20);
    return taps;
}

struct SCase {
    int n;
    bool drop;
    int i;
    float ratio;
    Taps expected;
};

TEST(ResizeAreaWeights, ProgressiveEdgeCases)
{
    const SCase cases[] = {
        {1920, false, 0, 1.5f, {{43, 0}, {21, 1}}},
        {1920, false, 1, 1.5f, {{21, 1}, {43, 2}}},
        {1920, false, 2, 1.5f, {{43, 3}, {21, 4}}},
        // Ratio 2: the zero third tap goes with or without dropping.
        {1920, false, 0, 2.0f, {{32, 0}, {32, 1}}},
        {1920, true, 0, 2.0f, {{32, 0}, {32, 1}}},
        {1920, false, 7, 2.0f, {{32, 14}, {32, 15}}},
        {1920, true, 959, 2.0f, {{32, 1918}, {32, 1919}}},
        {1920, false, 0, 3.0f, {{21, 0}, {21, 1}, {22, 2}, {0, 3}}},
        {1920, true, 0, 3.0f, {{21, 0}, {21, 1}, {22, 2}}},
        {1080, true, 0, 4.0f, {{16, 0}, {16, 1}, {16, 2}, {16, 3}}},
        {1920, false, 0, 20.0f, Ratio20(false)},
        {1920, true, 0, 20.0f, Ratio20(true)},
        {720, true, 0, 0.75f, {{64, 0}, {0, 1}}},
        {720, true, 1, 0.75f, {{21, 0}, {43, 1}}},
        // The end is held at n - 0.01: the last sample never names n.
        {1080, true, 1079, 1.0f, {{64, 1079}, {0, 1079}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " i " << c.i << " ratio " << c.ratio << " drop " << c.drop);
        EXPECT_EQ(Weights(c.n, c.drop, c.i, c.ratio), c.expected);
    }
}

struct SFieldCase {
    int n;
    int field;
    int i;
    float ratio;
    Taps expected;
};

TEST(ResizeAreaWeights, FieldEdgeCases)
{
    const SFieldCase cases[] = {
        {1080, 0, 0, 2.0f, {{48, 0}, {16, 2}}},
        {1080, 1, 1, 2.0f, {{16, 1}, {48, 3}}},
        {1080, 0, 0, 1.5f, {{55, 0}, {9, 2}}},
        {1080, 1, 1, 2.5f, {{6, 1}, {45, 3}, {13, 5}}},
        {1080, 1, 1, 0.5f, {{43, 1}, {21, 1}}},
        // Ratio 1: every line on itself, the last lines of both fields included...
        {1080, 0, 0, 1.0f, {{64, 0}}},
        {1080, 1, 1, 1.0f, {{64, 1}}},
        {1080, 0, 540, 1.0f, {{64, 540}}},
        {1080, 0, 1078, 1.0f, {{64, 1078}}},
        // ...except the last line of field 1, whose start is held at n - 2 (a line of field 0).
        {1080, 1, 1079, 1.0f, {{32, 1077}, {32, 1079}}},
    };
    for (const SFieldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " line " << c.i << " ratio " << c.ratio);
        EXPECT_EQ(FieldWeights(c.n, c.field, c.i, c.ratio), c.expected);
    }
}

void ExpectValidSet(const Taps& taps, int n, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_GE(taps.size(), 1u);
    ASSERT_LE(taps.size(), 16u);
    int sum = 0;
    for (size_t k = 0; k < taps.size(); ++k) {
        sum += taps[k].first;
        EXPECT_GE(taps[k].second, 0);
        EXPECT_LT(taps[k].second, n);
        if (k > 0) {
            EXPECT_GE(taps[k].second, taps[k - 1].second);
        }
    }
    EXPECT_EQ(sum, 64);
}

TEST(ResizeAreaWeights, EverySetSumsTo64WithinTheAxis)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ratios(0.2f, 40.0f);
    const int counts[] = {2, 3, 4, 7, 13, 100, 479, 1080, 1920};
    for (int n : counts) {
        for (int round = 0; round < 12; ++round) {
            const float r = round == 0 ? 1.0f : ratios(rng);
            SCOPED_TRACE(testing::Message() << "n " << n << " ratio " << r);
            const int outputs = std::max(1, static_cast<int>(n / r));
            for (int i = 0; i < outputs; ++i) {
                ExpectValidSet(Weights(n, true, i, r), n, "dropping");
                ExpectValidSet(Weights(n, false, i, r), n, "keeping");
                ExpectValidSet(FieldWeights(n, i % 2, i, r), n, "field");
                // Spans cut at 14 inner lines may keep a share on a line of the other field.
                if (r >= 12.0f)
                    continue;
                for (const auto& tap : FieldWeights(n, i % 2, i, r))
                    EXPECT_EQ(tap.second % 2, i % 2) << "line of the other field";
            }
        }
    }
}

// On axes of 2^18 samples and more, a single-precision position cannot hold the end margin below
// the sample count: the last span must still end inside the axis.
TEST(ResizeAreaWeights, LastSpanOfALongAxisEndsInside)
{
    for (const int n : {131073, 262145, 300001, 600003, 1000005}) {
        for (const int outputs : {n - 1, n - 3, n / 2, n / 7}) {
            const float r = static_cast<float>(n) / static_cast<float>(outputs);
            SCOPED_TRACE(testing::Message() << "n " << n << " outputs " << outputs);
            const int last = outputs - 1;
            ExpectValidSet(Weights(n, true, last, r), n, "dropping");
            ExpectValidSet(Weights(n, false, last, r), n, "keeping");
            ExpectValidSet(FieldWeights(n, last % 2, last, r), n, "field");
        }
    }
}

TEST(ResizeAreaWeights, WorkTablesOfAnOddInterlacedHeightFillTheLastLine)
{
    const int aw = 8, ah = 5, sw = 24, sh = 11;
    std::vector<ResizeWeightSpan> lines(ah);
    std::vector<ResizePairSpans> pairs(aw / 2);
    // Leftovers that an unfilled record would expose.
    for (auto& span : lines)
        std::memset(&span, 0x5a, sizeof span);
    FillResizeWorkTables(aw, ah, sw, sh, 1, lines.data(), pairs.data());
    const float rv = static_cast<float>(sh) / ah;
    for (int i = 0; i < ah; ++i) {
        SCOPED_TRACE(i);
        Taps got;
        for (int k = 0; k < lines[i].count; ++k)
            got.emplace_back(lines[i].weights[k], lines[i].indices[k]);
        EXPECT_EQ(got, FieldWeights(sh, i % 2, i, rv));
        for (int k = lines[i].count; k < 16; ++k)
            EXPECT_EQ(lines[i].weights[k], 0) << "cleared beyond the taps";
    }
}

TEST(ResizeAreaWeights, WorkTablesOfOneInterlacedSourceLineStayOnIt)
{
    std::vector<ResizeWeightSpan> lines(3);
    std::vector<ResizePairSpans> pairs(2);
    FillResizeWorkTables(4, 3, 16, 1, 1, lines.data(), pairs.data());
    for (const auto& span : lines) {
        for (int k = 0; k < span.count; ++k)
            EXPECT_EQ(span.indices[k], 0);
    }
}

TEST(ResizeAreaWeights, WorkTablesOfPairsUseThePixelAndPairAxes)
{
    const int aw = 1280, sw = 1920;
    std::vector<ResizeWeightSpan> lines(2);
    std::vector<ResizePairSpans> pairs(aw / 2);
    FillResizeWorkTables(aw, 2, sw, 3, 0, lines.data(), pairs.data());
    const ResizePairSpans& p1 = pairs[1];
    EXPECT_EQ(p1.y0Count, 2);
    EXPECT_EQ(p1.y0Indices[0], 3); // pixel 2 of the output: 43 at 3, 21 at 4
    EXPECT_EQ(p1.y0Weights[0], 43);
    EXPECT_EQ(p1.y1Indices[0], 4);
    EXPECT_EQ(p1.chromaIndices[0], 1); // pair 1 of the output over source pairs 1 and 2
    EXPECT_EQ(p1.chromaWeights[0], 21);
    EXPECT_EQ(p1.chromaWeights[1], 43);
    EXPECT_EQ(p1.chromaWeights[2], 0);
}

} // namespace
