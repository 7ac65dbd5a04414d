/*
 * Checks the UYVY row blenders against Mix, a truncating weighted average with weights from 0 to
 * 256. Check fills a destination and source of n two-byte pixels with random bytes and computes
 * each expected byte from a per-byte rule. It then runs the blender with a path's features
 * disabled and compares. Tests cover constant weights, linear weight ramps, elliptic weights whose
 * rounding depends on four-pixel groups, and blends towards a fixed colour that touch only whole
 * pixel pairs.
 */
#include "kernels/RowBlenders.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace picture_test;

// A weight of 256 gives the source, 0 keeps the destination; d 0, s 255, w 128 gives 32640 / 256 =
// 127.
int Mix(int d, int s, int w) { return (d * (256 - w) + s * w) / 256; }

// Odd counts leave half a pair, and counts that are not multiples of four leave a tail outside
// whole groups.
const int kCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 13, 16, 33};
const SPath kPaths[] = {kPathPlain, kPathSse2, kPathAll};

// Runs `fn` on a guarded destination and source of n pixels and compares with expect(d, s, index).
void Check(int n, const SPath& path, const std::function<void(uint8_t*, const uint8_t*)>& fn,
           const std::function<int(int d, int s, int byte)>& expect)
{
    // Two bytes per pixel, so byte i belongs to pixel i / 2.
    CGuardedBuffer dst(static_cast<size_t>(2 * n)), src(static_cast<size_t>(2 * n));
    FillRandom(dst, 41 + n);
    FillRandom(src, 42 + n);
    std::vector<uint8_t> expected = dst.bytes();
    for (int i = 0; i < 2 * n; ++i)
        expected[static_cast<size_t>(i)] =
            static_cast<uint8_t>(expect(dst[static_cast<size_t>(i)], src[static_cast<size_t>(i)], i));
    {
        // Features stay disabled only while fn runs.
        CScopedDisabledFeatures off(path.disabled);
        fn(dst.data(), src.data());
    }
    EXPECT_EQ(dst.bytes(), expected);
}

TEST(RowBlenders, ConstantWeightOnEveryPath)
{
    for (const SPath& path : kPaths)
        for (int n : kCounts)
            for (int w : {0, 1, 128, 200, 255, 256}) {
                SCOPED_TRACE(testing::Message() << path.name << " n " << n << " w " << w);
                auto expect = [w](int d, int s, int) { return Mix(d, s, w); };
                Check(
                    n, path, [&](uint8_t* d, const uint8_t* s) { BlendRowUyvy(d, s, n, w); }, expect);
                Check(
                    n, path, [&](uint8_t* d, const uint8_t* s) { BlendRowUyvyPlain(d, s, n, w); }, expect);
            }
    uint8_t d[2] = {0, 0};
    const uint8_t s[2] = {255, 255};
    BlendRowUyvy(d, s, 1, 128);
    EXPECT_EQ(d[0], 127);
}

TEST(RowBlenders, RampWeightsFollowTheValue)
{
    struct SCase {
        int value, step;
    };
    // value and step are 16.16 fixed point: pixel k has weight (value + step * k) >> 16, and
    // 0xffff00 >> 16 = 255.
    const SCase cases[] = {{0xffff00, -(0xffff00 / 4)}, {0, 0xffff00 / 7}, {0x800000, 0}, {0x10000, 0x1234}};
    for (const SCase& c : cases)
        for (int n : kCounts) {
            SCOPED_TRACE(testing::Message() << c.value << " " << c.step << " n " << n);
            // Skips counts whose ramp would pass 256 (checked at k = n) or drop below 0 by the
            // last pixel; step 0xffff00 / 7 at n = 8 gives (8 * 2396708) >> 16 = 292, so that case
            // is skipped.
            if (c.step > 0 && (c.value + int64_t{c.step} * n) >> 16 > 256)
                continue;
            if (c.step < 0 && c.value + int64_t{c.step} * (n - 1) < 0)
                continue;
            auto expect = [c](int d, int s, int byte) { return Mix(d, s, (c.value + c.step * (byte / 2)) >> 16); };
            Check(
                n, kPathAll, [&](uint8_t* d, const uint8_t* s) { BlendRowUyvyRamp(d, s, n, c.value, c.step); }, expect);
            Check(
                n, kPathAll, [&](uint8_t* d, const uint8_t* s) { BlendRowUyvyRampPlain(d, s, n, c.value, c.step); },
                expect);
        }
    // 255, 191, 127, 63 from d 0, s 255 over pixels of 0, 255 bytes: weights shown directly.
    uint8_t d[8] = {};
    const uint8_t s[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    // 255 * 191 / 256 = 190.25, so that pixel's bytes become 190.
    BlendRowUyvyRamp(d, s, 4, 0xffff00, -(0xffff00 / 4));
    EXPECT_EQ(std::vector<uint8_t>(d, d + 8), (std::vector<uint8_t>{254, 254, 190, 190, 126, 126, 62, 62}));
}

// The weights as the grouped definition reads: single precision, rounded to nearest in whole
// groups of four, truncated after them.
int Weight(int k, int n, int cx, float a, float c, bool plainTwin)
{
    // dx is the pixel's distance from the centre column; the weight is 256 * sqrt(dx * dx / a +
    // c). For a = 9 and dx = 1 that is 85.33, so both rules give 85; for a = 4 it is exactly 128.
    const int dx = k - cx;
    // Only pixels in a complete group of four take the rounded branch; for n = 3 none do.
    if (!plainTwin && k < n / 4 * 4) {
        const float x = static_cast<float>(dx);
        const float r = std::fmin(std::fmax(std::sqrt(x * x / a + c) * 256.0f, 0.0f), 256.0f);
        return static_cast<int>(std::nearbyint(r));
    }
    const double r = std::sqrt(static_cast<float>(dx * dx) / a + c) * 256.0;
    return static_cast<int>(std::fmin(r, 256.0));
}

TEST(RowBlenders, EllipseWeightsOnEveryPath)
{
    struct SCase {
        int cx;
        float a, c;
    };
    // Centres at -3 and beyond some counts place the centre off the row; c = 1.5 makes every
    // weight at least 1.22 * 256, clamped to 256.
    const SCase cases[] = {{0, 3.0f, 0.0f},    {0, 9.0f, 0.0f},  {4, 16.0f, 0.25f},
                           {-3, 100.0f, 0.5f}, {10, 2.5f, 1.5f}, {6, 64.0f, 0.0f}};
    for (const SPath& path : kPaths)
        for (const SCase& c : cases)
            for (int n : kCounts) {
                SCOPED_TRACE(testing::Message()
                             << path.name << " cx " << c.cx << " a " << c.a << " c " << c.c << " n " << n);
                auto weight = [&](int byte, bool plainTwin) { return Weight(byte / 2, n, c.cx, c.a, c.c, plainTwin); };
                Check(
                    n, path, [&](uint8_t* d, const uint8_t* s) { BlendRowUyvyEllipseInside(d, s, n, c.cx, c.a, c.c); },
                    [&](int d, int s, int byte) { return Mix(d, s, 256 - weight(byte, false)); });
                Check(
                    n, path, [&](uint8_t* d, const uint8_t* s) { BlendRowUyvyEllipseOutside(d, s, n, c.cx, c.a, c.c); },
                    [&](int d, int s, int byte) { return Mix(d, s, weight(byte, false)); });
                Check(
                    n, path,
                    [&](uint8_t* d, const uint8_t* s) { BlendRowUyvyEllipseInsidePlain(d, s, n, c.cx, c.a, c.c); },
                    [&](int d, int s, int byte) { return Mix(d, s, 256 - weight(byte, true)); });
            }
}

// Pixel 1 of a = 3: raw weight 147.80, 148 inside a group and 147 after it or in the plain twin.
TEST(RowBlenders, EllipseWorkedWeights)
{
    auto outsideWeight = [](void (*fn)(uint8_t*, const uint8_t*, int32_t, int32_t, float, float), int n, float a) {
        std::vector<uint8_t> d(static_cast<size_t>(2 * n), 0), s(static_cast<size_t>(2 * n), 0);
        // Only pixel 1's first byte is nonzero, so d[2] after the blend is (255 * weight) >> 8.
        s[2] = 255;
        s[3] = 0; // pixel 1: d 0, s 255 gives (255 t) >> 8
        fn(d.data(), s.data(), n, 0, a, 0.0f);
        return static_cast<int>(d[2]);
    };
    // At n = 4 pixel 1 is in a group and gets 148, (255 * 148) >> 8 = 147; at n = 3 it gets 147
    // and the byte becomes 146.
    EXPECT_EQ(outsideWeight(BlendRowUyvyEllipseOutside, 4, 3.0f), (255 * 148) >> 8);
    EXPECT_EQ(outsideWeight(BlendRowUyvyEllipseOutside, 3, 3.0f), (255 * 147) >> 8);
    EXPECT_EQ(outsideWeight(BlendRowUyvyEllipseOutside, 4, 4.0f), (255 * 128) >> 8);
    // For a = 9 both rules give 85, so the group split makes no difference at n = 2 or n = 8.
    EXPECT_EQ(outsideWeight(BlendRowUyvyEllipseOutside, 2, 9.0f), (255 * 85) >> 8);
    EXPECT_EQ(outsideWeight(BlendRowUyvyEllipseOutside, 8, 9.0f), (255 * 85) >> 8);
    // Inside with the centre on pixel 0 and c = 0 keeps the source there; c >= 1 keeps the destination.
    std::vector<uint8_t> d(8, 10), s(8, 200);
    BlendRowUyvyEllipseInside(d.data(), s.data(), 4, 0, 4.0f, 0.0f);
    EXPECT_EQ(d[0], 200);
    std::vector<uint8_t> kept(8, 10);
    // With c = 1 every weight reaches 256, so Inside blends with weight 0 and keeps the
    // destination.
    BlendRowUyvyEllipseInside(kept.data(), s.data(), 4, 0, 4.0f, 1.0f);
    EXPECT_EQ(kept, std::vector<uint8_t>(8, 10));
}

TEST(RowBlenders, ColourBlendsTouchWholePairs)
{
    const int luma = 200, u = 30, v = 90;
    // The colour each byte blends towards, indexed by byte % 4 in UYVY order: U, Y, V, Y.
    const int colour[4] = {u, luma, v, luma};
    for (int n : kCounts)
        for (int w : {0, 77, 256}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " w " << w);
            // Only bytes of whole pairs change: n = 5 covers 8 bytes and the fifth pixel keeps its
            // destination.
            auto inPair = [n](int byte) { return byte < n / 2 * 4; };
            Check(
                n, kPathAll, [&](uint8_t* d, const uint8_t*) { BlendRowUyvyColor(d, luma, u, v, n, w); },
                [&](int d, int, int byte) { return inPair(byte) ? Mix(d, colour[byte % 4], w) : d; });
            Check(
                n, kPathAll, [&](uint8_t* d, const uint8_t* s) { BlendRowUyvyColorFrom(d, s, luma, u, v, n, w); },
                [&](int d, int s, int byte) { return inPair(byte) ? Mix(s, colour[byte % 4], w) : d; });
            for (int inner : {0, 100, 256})
                Check(
                    n, kPathAll,
                    [&](uint8_t* d, const uint8_t* s) { BlendRowUyvyTinted(d, s, luma, u, v, n, w, inner); },
                    [&](int d, int s, int byte) {
                        // The source is first mixed towards the colour by inner, then the
                        // destination towards that result by w.
                        return inPair(byte) ? Mix(d, Mix(s, colour[byte % 4], inner), w) : d;
                    });
        }
}

} // namespace
