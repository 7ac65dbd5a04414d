/*
 * Tests the JPEG kernels: UYVY to level-shifted blocks, forward DCT with quantisation, AC
 * clamping, and kernel selection by CPU features. An SBlocks holds four 8×8 blocks interleaved,
 * element k of lane l at index 4 × k + l. Lanes 1 and 3 take the luma of the first and second
 * eight pixels of a 16-pixel row, and lanes 0 and 2 take chroma. Each SSE2 kernel must match its
 * plain counterpart exactly, and the float kernels may differ by one. The plain DCT is checked
 * against a double-precision evaluation of the definition.
 */
#include "jpeg/JpegKernels.h"
#include "jpeg/JpegTables.h"

#include "kernels/CpuFeaturesTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct alignas(16) SBlocks {
    int16_t v[256];
};

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Level-shifted blocks from random samples in -range..range-1.
SBlocks RandomBlocks(unsigned seed, int range)
{
    std::mt19937 random(seed);
    SBlocks b{};
    for (auto& v : b.v)
        v = static_cast<int16_t>(static_cast<int>(random() % (2 * range)) - range);
    return b;
}

// Reciprocals of a uniform quantiser q, four lanes.
SBlocks Reciprocals(int q)
{
    SBlocks r{};
    for (int k = 0; k < 64; ++k) {
        for (int l = 0; l < 4; ++l)
            r.v[4 * k + l] = static_cast<int16_t>(65536.0 / (q * kJpegAan[k / 8] * kJpegAan[k % 8] * 8.0));
    }
    return r;
}

// The DCT of the standard's definition, in double precision.
double ReferenceDct(const SBlocks& b, int lane, int u, int v)
{
    // The two-dimensional DCT-II, with the factor √½ at frequency 0 and a final division by 4. u
    // pairs with rows (y) and v with columns (x).
    const double pi = std::acos(-1.0);
    double sum = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            sum +=
                b.v[4 * (8 * y + x) + lane] * std::cos((2 * x + 1) * v * pi / 16) * std::cos((2 * y + 1) * u * pi / 16);
    }
    return sum * (u ? 1 : std::sqrt(0.5)) * (v ? 1 : std::sqrt(0.5)) / 4;
}

TEST(JpegKernels, UyvyToBlocksSse2MatchesPlainAndFloatIsWithinOne)
{
    for (int rows = 1; rows <= 8; ++rows) {
        // Eight rows of a 40-byte stride; the kernels are called with each row count from 1 to 8.
        const std::vector<uint8_t> source = RandomBytes(8 * 40, 7 + rows);
        SBlocks plain{}, sse2{}, flt{};
        JpegUyvyToBlocksPlain(source.data(), plain.v, 40, rows);
        JpegUyvyToBlocksSse2(source.data(), sse2.v, 40, rows);
        JpegUyvyToBlocksFloat(source.data(), flt.v, 40, rows);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(sse2.v[i], plain.v[i]) << "rows " << rows << " index " << i;
            ASSERT_NEAR(flt.v[i], plain.v[i], 1) << "rows " << rows << " index " << i;
        }
    }
}

TEST(JpegKernels, UyvyToBlocksPlacesLanes)
{
    std::vector<uint8_t> row(32);
    for (int k = 0; k < 8; ++k) {
        // Chroma 128 is neutral, so lanes 0 and 2 should come out near 0.
        row[4 * k] = 128, row[4 * k + 2] = 128;
        row[4 * k + 1] = static_cast<uint8_t>(16 + 20 * k); // pixel 2k
        row[4 * k + 3] = static_cast<uint8_t>(26 + 20 * k); // pixel 2k + 1
    }
    SBlocks b{};
    JpegUyvyToBlocksPlain(row.data(), b.v, 32, 1);
    for (int pixel = 0; pixel < 16; ++pixel) {
        const int lane = pixel < 8 ? 1 : 3, element = pixel % 8;
        const int y = row[2 * pixel + 1];
        // Pixels 0..7 land in lane 1 and 8..15 in lane 3. Luma y = 166 gives round(150 × 255 /
        // 219) - 128 = 175 - 128 = 47.
        EXPECT_NEAR(b.v[4 * element + lane], std::lround((y - 16) * 255.0 / 219.0) - 128, 1) << pixel;
    }
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(b.v[4 * k], 0, 1);
        EXPECT_NEAR(b.v[4 * k + 2], 0, 1);
    }
}

TEST(JpegKernels, FdctQuantizeEachPathMatchesTheDefinition)
{
    const SBlocks reciprocals = Reciprocals(4);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const SBlocks blocks = RandomBlocks(seed, seed <= 10 ? 128 : 190);
        SBlocks plain{}, sse2{}, flt{};
        float divisors[256];
        // The float kernel takes plain per-entry divisors, indexed by i / 4 because all four lanes
        // share one.
        for (int i = 0; i < 256; ++i)
            divisors[i] = static_cast<float>(1.0 / (4 * kJpegAan[(i / 4) / 8] * kJpegAan[(i / 4) % 8] * 8.0));
        JpegFdctQuantizePlain(blocks.v, plain.v, reciprocals.v, kJpegZigzag.data());
        JpegFdctQuantizeSse2(blocks.v, sse2.v, reciprocals.v, kJpegZigzag.data());
        JpegFdctQuantizeFloat(blocks.v, flt.v, divisors, kJpegZigzag.data());
        for (int k = 0; k < 64; ++k) {
            for (int lane = 0; lane < 4; ++lane) {
                // The quantiser is 4, so the exact quantised value is the reference divided by 4.
                const double exact = ReferenceDct(blocks, lane, k / 8, k % 8) / 4;
                // Outputs are stored at the coefficient's zig-zag position.
                const int at = 4 * kJpegZigzag[k] + lane;
                ASSERT_NEAR(plain.v[at], exact, 1.0) << "seed " << seed << " k " << k << " lane " << lane;
                ASSERT_EQ(sse2.v[at], plain.v[at]) << "seed " << seed << " k " << k << " lane " << lane;
                // The float path is compared with the truncated exact value.
                ASSERT_NEAR(flt.v[at], std::trunc(exact), 1.0) << "seed " << seed << " k " << k << " lane " << lane;
            }
        }
    }
}

TEST(JpegKernels, ClampAcLimitsAcAndKeepsDc)
{
    std::mt19937 random(3);
    SBlocks plain{};
    for (auto& v : plain.v)
        v = static_cast<int16_t>(random());
    SBlocks sse2 = plain;
    const SBlocks source = plain;
    JpegClampAcPlain(plain.v);
    JpegClampAcSse2(sse2.v);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(sse2.v[i], plain.v[i]) << i;
        // The first four entries, the DC of each lane, pass unchanged, and every AC value is
        // clamped to -1023..1023.
        const int expected = i < 4 ? source.v[i] : std::clamp<int>(source.v[i], -1023, 1023);
        ASSERT_EQ(plain.v[i], expected) << i;
    }
}

TEST(JpegKernels, SelectionFollowsTheFeatureTest)
{
    {
        cpu_features_testing::CScopedDisabledFeatures noSse2(cpu_features_testing::kSse2);
        const SJpegKernels k = JpegSelectKernels();
        EXPECT_EQ(k.uyvyToBlocks, &JpegUyvyToBlocksPlain);
        EXPECT_EQ(k.fdctQuantize, &JpegFdctQuantizePlain);
        EXPECT_EQ(k.clampAc, &JpegClampAcPlain);
    }
    const SJpegKernels k = JpegSelectKernels();
    // Without the mask, the SSE2 DCT is expected, which holds only on a machine that reports SSE2.
    EXPECT_EQ(k.fdctQuantize, &JpegFdctQuantizeSse2);
}

} // namespace
