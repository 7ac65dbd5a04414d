/*
 * Tests CInt128 arithmetic, a bit helper and CGrowingLinearModel. The model keeps the count and
 * the sums of x, y, x², xy and y² of its points, measured from an origin (X0, Y0) that moves as
 * points arrive. SumsAbout recomputes those sums directly in native 128-bit integers about
 * whatever origin the model holds. ExpectExactSums compares them with the model's fields and
 * checks how far the origin sits from the mean. ClockPoints supplies reproducible, noisy lines
 * with large coordinates for the model tests.
 */
#include "base/CGrowingLinearModel.h"
#include "base/CInt128.h"
#include "bit_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using base::CGrowingLinearModel;
using base::CInt128;

namespace {

using Point = std::pair<int64_t, int64_t>;
using U128 = unsigned __int128;

struct SSums {
    __int128 x = 0, y = 0, xx = 0, xy = 0, yy = 0;
};

// The sums of the points about (X0, Y0), computed directly.
SSums SumsAbout(const std::vector<Point>& points, int64_t X0, int64_t Y0)
{
    SSums s;
    for (const auto& [x, y] : points) {
        const __int128 dx = x - X0, dy = y - Y0;
        s.x += dx;
        s.y += dy;
        s.xx += dx * dx;
        s.xy += dx * dy;
        s.yy += dy * dy;
    }
    return s;
}

void ExpectExactSums(const CGrowingLinearModel& m, const std::vector<Point>& points)
{
    // The reference is taken about the model's own current origin, because the model's sums are
    // relative to it.
    const SSums s = SumsAbout(points, m.X0, m.Y0);
    EXPECT_EQ(m.Sum1, points.size());
    EXPECT_EQ(m.SumX, s.x);
    EXPECT_EQ(m.SumY, s.y);
    EXPECT_TRUE(m.SumXX.Signed() == s.xx);
    EXPECT_TRUE(m.SumXY.Signed() == s.xy);
    EXPECT_TRUE(m.SumYY.Signed() == s.yy);
    // The origin follows the mean: truncating division leaves residuals in (-3N/2, N/2].
    const int64_t n = static_cast<int64_t>(points.size());
    // SumX and SumY are sums of deviations from the origin, that is n times (mean - origin). For
    // example, x = 0, 0, 0, 3 gives origin 1 and SumX -1, and 2 * -1 lies inside (-12, 4].
    for (int64_t residual : {int64_t(m.SumX), int64_t(m.SumY)}) {
        EXPECT_GT(2 * residual, -3 * n);
        EXPECT_LE(2 * residual, n);
    }
}

CGrowingLinearModel ModelOf(const std::vector<Point>& points)
{
    CGrowingLinearModel m;
    // Start takes the first point and the rest are added in order, so points must not be empty.
    m.Start(points[0].first, points[0].second);
    for (size_t i = 1; i < points.size(); ++i)
        m.AddDataPoint(points[i].first, points[i].second);
    return m;
}

// A noisy clock line with large absolute values.
std::vector<Point> ClockPoints(size_t count, uint32_t seed)
{
    std::mt19937_64 rng(seed);
    // x advances 4000 to 6000 per point, and y follows x with slope 41 and a large offset, plus up
    // to ±30000 of jitter.
    std::uniform_int_distribution<int64_t> step(4000, 6000), jitter(-30000, 30000);
    std::vector<Point> points;
    int64_t x = 987654321012LL;
    for (size_t i = 0; i < count; ++i) {
        x += step(rng);
        points.emplace_back(x, x * 41 + 131234567890123456LL + jitter(rng));
    }
    return points;
}

} // namespace

TEST(Int128, FullProductMatchesNativeProduct)
{
    // Values at the 32- and 64-bit boundaries, where carries between partial products arise, are
    // joined by 200 seeded random values; every pair is checked against the native product.
    std::vector<uint64_t> values = {0,
                                    1,
                                    2,
                                    0xffffffffull,
                                    0x100000000ull,
                                    0xffffffffffffffffull,
                                    0x8000000000000000ull,
                                    0x80000000ffffffffull,
                                    0xfffffffe00000001ull};
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200; ++i)
        values.push_back(rng());
    for (uint64_t a : values)
        for (uint64_t b : values) {
            uint64_t low, high;
            base::FullProduct64(a, b, low, high);
            const U128 want = static_cast<U128>(a) * b;
            ASSERT_EQ(low, static_cast<uint64_t>(want)) << a << " " << b;
            ASSERT_EQ(high, static_cast<uint64_t>(want >> 64)) << a << " " << b;
        }
}

TEST(Int128, MulWrapsModulo2To128)
{
    std::mt19937_64 rng(11);
    for (int i = 0; i < 1000; ++i) {
        CInt128 v;
        v.X[0] = rng();
        v.X[1] = rng();
        // Every third case has a zero high word, so multipliers below 2^64 are covered too.
        const uint64_t low = rng(), high = i % 3 == 0 ? 0 : rng();
        // Unsigned __int128 multiplication wraps modulo 2^128, which is the result Mul must match.
        const U128 want = v.Unsigned() * ((static_cast<U128>(high) << 64) | low);
        CInt128 got = v;
        got.Mul(low, high);
        ASSERT_TRUE(got.Unsigned() == want);
        const unsigned k = static_cast<unsigned>(rng());
        CInt128 assigned;
        assigned.AssignProduct(v, k);
        EXPECT_TRUE(assigned.Unsigned() == v.Unsigned() * k);
        EXPECT_TRUE((v * k).Unsigned() == v.Unsigned() * k);
    }
}

TEST(Int128, ExtendedValueIsUnsigned)
{
    EXPECT_EQ(CInt128(-1).ToExtended(), 0x1p128L); // 2^128 - 1 rounded to 64 mantissa bits
    EXPECT_EQ(CInt128(__int128(1) << 100).ToExtended(), 0x1p100L);
    EXPECT_EQ(CInt128(12345).ToExtended(), 12345.0L);
    // TopBitSet reports bit 127, which is set for -1 and clear for 2^126.
    EXPECT_TRUE(CInt128(-1).TopBitSet());
    EXPECT_FALSE(CInt128(__int128(1) << 126).TopBitSet());
}

TEST(BitUtils, MulByBit)
{
    EXPECT_EQ(uint32_mul_by_bit(0xdeadbeef, 1), 0xdeadbeefu);
    EXPECT_EQ(uint32_mul_by_bit(0xdeadbeef, 0), 0u);
    // A bit argument above 1 fails an assertion.
    EXPECT_DEATH(uint32_mul_by_bit(1, 2), "b <= 1");
}

TEST(GrowingLinearModel, IncrementalSumsAreExact)
{
    const std::vector<Point> points = ClockPoints(5000, 1);
    std::vector<Point> prefix;
    CGrowingLinearModel m;
    m.Start(points[0].first, points[0].second);
    prefix.push_back(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        m.AddDataPoint(points[i].first, points[i].second);
        prefix.push_back(points[i]);
        // The sums are checked at every 997th point along the way and once more at the end.
        if (i % 997 == 0)
            ExpectExactSums(m, prefix);
    }
    ExpectExactSums(m, points);
}

TEST(GrowingLinearModel, OriginRounding)
{
    struct Case {
        int64_t sx, origin, sumX;
    };
    // The four points are x = 0, 0, 0, sx. For sx = 3 the mean is 0.75, the origin 1 and SumX -1 -
    // 1 - 1 + 2 = -1. For sx = -6 the mean is -1.5, the origin -1 and SumX 1 + 1 + 1 - 5 = -2. For
    // sx = -5 the mean is -1.25, but the origin stays 0.
    const Case cases[] = {{-3, 0, -3}, {-5, 0, -5}, {3, 1, -1}, {-6, -1, -2}, {2, 1, -2}, {-2, 0, -2}};
    for (const Case& c : cases) {
        CGrowingLinearModel m;
        m.Start(0, 0);
        m.AddDataPoint(0, 0);
        m.AddDataPoint(0, 0);
        m.AddDataPoint(c.sx, 0);
        EXPECT_EQ(m.X0, c.origin) << c.sx;
        EXPECT_EQ(m.SumX, c.sumX) << c.sx;
        ExpectExactSums(m, {{0, 0}, {0, 0}, {0, 0}, {c.sx, 0}});
    }
}

TEST(GrowingLinearModel, SubStartDataLeavesExactSumsOfTheRest)
{
    const std::vector<Point> points = ClockPoints(3000, 2);
    for (size_t cut : {size_t(1), size_t(17), size_t(1500), size_t(2999)}) {
        const std::vector<Point> head(points.begin(), points.begin() + cut);
        const std::vector<Point> rest(points.begin() + cut, points.end());
        CGrowingLinearModel m = ModelOf(points);
        // Removing the model of the first cut points must leave the exact sums of the remaining
        // points, about whatever origin m holds afterwards.
        m.SubStartData(ModelOf(head));
        ExpectExactSums(m, rest);
        // Points added after the cut stay exact too.
        std::vector<Point> more = rest;
        // The model must keep accepting points after the subtraction, with its sums staying exact.
        for (const Point& p : ClockPoints(50, 3)) {
            m.AddDataPoint(p.first, p.second);
            more.push_back(p);
        }
        ExpectExactSums(m, more);
    }
}

TEST(GrowingLinearModel, SubtractingEverythingEmptiesTheModel)
{
    const std::vector<Point> points = ClockPoints(10, 4);
    CGrowingLinearModel m = ModelOf(points);
    // Subtracting the model from itself leaves a zero count and zero sums.
    m.SubStartData(m);
    EXPECT_EQ(m.Sum1, 0u);
    EXPECT_TRUE(m.SumXX.Signed() == 0);
}
