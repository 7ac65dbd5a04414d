#include "kernels/Wipes.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using namespace picture_test;

// A destination of 0 bytes and a source of 255 bytes, W x H pixels, rows without gaps: the
// destination's first byte of pixel (x, y) is (255 w) >> 8 for the weight w it received.
struct SWipePicture {
    SWipePicture(int w, int h) : width(w), height(h), dst(static_cast<size_t>(2 * w * h)), src(dst.size())
    {
        dst.fill(0);
        src.fill(255);
    }
    int At(int x, int y) { return dst[static_cast<size_t>(2 * (y * width + x))]; }
    uint8_t* d() { return dst.data(); }
    const uint8_t* s() { return src.data(); }
    int64_t stride() const { return 2 * width; }
    int width, height;
    CGuardedBuffer dst, src;
};

int Shown(int weight) { return (255 * weight) >> 8; }

TEST(Wipes, HardCornersCopyTheFourCornerBoxes)
{
    SWipePicture p(16, 8);
    WipeUyvyCorners(p.d(), p.stride(), p.s(), p.stride(), 16, 8, 5, 2, 9, 4, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool corner = (y < 2 || y >= 4) && (x < 4 || x >= 8);
            EXPECT_EQ(p.At(x, y), corner ? 255 : 0) << x << "," << y;
        }
}

TEST(Wipes, HardCornersAndCrossCoverThePictureOnce)
{
    struct SCase {
        int w, h, x0, y0, x1, y1;
    };
    const SCase cases[] = {{16, 8, 5, 2, 9, 4}, {16, 8, 0, 0, 16, 8}, {10, 6, 3, 1, 3, 5}, {12, 5, 7, 0, 11, 5}};
    for (const SCase& c : cases) {
        SWipePicture corners(c.w, c.h), cross(c.w, c.h);
        WipeUyvyCorners(corners.d(), corners.stride(), corners.s(), corners.stride(), c.w, c.h, c.x0, c.y0, c.x1, c.y1,
                        0, 0);
        WipeUyvyCross(cross.d(), cross.stride(), cross.s(), cross.stride(), c.w, c.h, c.x0, c.y0, c.x1, c.y1, 0, 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(corners.At(x, y) + cross.At(x, y), 255) << c.x0 << " " << x << "," << y;
    }
}

TEST(Wipes, SoftCornersFadeOverTheColumnsBeforeTheStripe)
{
    SWipePicture p(24, 10);
    WipeUyvyCorners(p.d(), p.stride(), p.s(), p.stride(), 24, 10, 8, 4, 12, 6, 0, 4);
    const int row[12] = {255, 255, 255, 255, Shown(255), Shown(191), Shown(127), Shown(63), 0, 0, 0, 0};
    for (int y : {0, 3, 6, 9})
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(p.At(x, y), row[x]) << x << "," << y;
    // The horizontal stripe keeps the destination.
    for (int x = 0; x < 24; ++x)
        EXPECT_EQ(p.At(x, 4), 0) << x;
    // The right side mirrors the left: ramps up from x1.
    EXPECT_EQ(p.At(12, 0), Shown(0));
    EXPECT_EQ(p.At(13, 0), Shown(63));
    EXPECT_EQ(p.At(16, 0), 255);
}

TEST(Wipes, SoftCrossMirrorsTheCornerRamps)
{
    SWipePicture p(24, 10);
    WipeUyvyCross(p.d(), p.stride(), p.s(), p.stride(), 24, 10, 8, 4, 12, 6, 0, 4);
    // Columns 4-7 ramp 0, 63, 127, 191 (0xffff00 - v); the stripe and rows 4-5 are copied.
    const int row[12] = {0, 0, 0, 0, Shown(0), Shown(63), Shown(127), Shown(191), 255, 255, 255, 255};
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(p.At(x, 0), row[x]) << x;
    for (int x = 0; x < 24; ++x)
        EXPECT_EQ(p.At(x, 5), 255) << x;
}

TEST(Wipes, BandCopiesBetweenEvenEdges)
{
    for (int left : {4, 5}) {
        SWipePicture p(16, 4);
        WipeUyvyBand(p.d(), p.stride(), p.s(), p.stride(), 16, 4, 0.0f, 0.0f, left, 1, 12, 3, 0, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(p.At(x, y), (y >= 1 && y < 3 && x >= 4 && x < 12) ? 255 : 0) << left << " " << x << "," << y;
    }
    // Crossed edges: the band writes nothing, its inverse copies the row.
    SWipePicture band(16, 1), inverse(16, 1);
    WipeUyvyBand(band.d(), 32, band.s(), 32, 16, 1, 0.0f, 0.0f, 12, 0, 4, 1, 2, 2);
    WipeUyvyBandInverse(inverse.d(), 32, inverse.s(), 32, 16, 1, 0.0f, 0.0f, 12, 0, 4, 1, 2, 2);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(band.At(x, 0), 0) << x;
        EXPECT_EQ(inverse.At(x, 0), 255) << x;
    }
}

TEST(Wipes, BandEdgesMoveByTheirSlopes)
{
    SWipePicture p(32, 4);
    WipeUyvyBand(p.d(), p.stride(), p.s(), p.stride(), 32, 4, 2.0f, 4.0f, 2, 0, 10, 4, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(p.At(x, y), (x >= 2 + 2 * y && x < 10 + 4 * y) ? 255 : 0) << x << "," << y;
}

TEST(Wipes, TwoBandsKeepTheSecondBandWhenTheFirstCrosses)
{
    SWipePicture p(24, 1);
    WipeUyvyTwoBands(p.d(), 48, p.s(), 48, 24, 1, 0, 0, 0, 0, 10, 4, 14, 20, 0, 1, 0, 0);
    for (int x = 0; x < 24; ++x)
        EXPECT_EQ(p.At(x, 0), (x >= 14 && x < 20) ? 255 : 0) << x;
    SWipePicture both(24, 1);
    WipeUyvyTwoBands(both.d(), 48, both.s(), 48, 24, 1, 0, 0, 0, 0, 2, 6, 14, 20, 0, 1, 0, 0);
    for (int x = 0; x < 24; ++x)
        EXPECT_EQ(both.At(x, 0), ((x >= 2 && x < 6) || (x >= 14 && x < 20)) ? 255 : 0) << x;
}

TEST(Wipes, HardFourBoxesAndTheirInverseAreComplements)
{
    SWipePicture boxes(20, 12), inverse(20, 12);
    const int c[4] = {2, 7, 10, 16}, r[4] = {1, 4, 6, 11};
    WipeUyvyFourBoxes(boxes.d(), 40, boxes.s(), 40, 20, 12, c[0], c[1], c[2], c[3], r[0], r[1], r[2], r[3], 0, 0);
    WipeUyvyFourBoxesInverse(inverse.d(), 40, inverse.s(), 40, 20, 12, c[0], c[1], c[2], c[3], r[0], r[1], r[2], r[3],
                             0, 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            // Box [2, 7) is the pairs from 2 for 4 pixels: columns 2-5.
            const bool inBox = ((y >= 1 && y < 4) || (y >= 6 && y < 11)) && ((x >= 2 && x < 6) || (x >= 10 && x < 16));
            EXPECT_EQ(boxes.At(x, y), inBox ? 255 : 0) << x << "," << y;
            EXPECT_EQ(inverse.At(x, y), inBox ? 0 : 255) << x << "," << y;
        }
}

TEST(Wipes, SoftFourBoxesStayInsideTheirBounds)
{
    SWipePicture p(40, 30);
    const int c[4] = {4, 16, 20, 34}, r[4] = {3, 13, 16, 27};
    WipeUyvyFourBoxes(p.d(), 80, p.s(), 80, 40, 30, c[0], c[1], c[2], c[3], r[0], r[1], r[2], r[3], 3, 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside =
                ((y >= 3 && y < 13) || (y >= 16 && y < 27)) && ((x >= 4 && x < 16) || (x >= 20 && x < 34));
            if (!inside) {
                EXPECT_EQ(p.At(x, y), 0) << x << "," << y;
            }
        }
    // A full row: rising ramp from c0, full source in the middle, falling ramp before c1.
    EXPECT_EQ(p.At(4, 8), Shown(0));
    EXPECT_EQ(p.At(5, 8), Shown(63));
    EXPECT_EQ(p.At(10, 8), 255);
    EXPECT_EQ(p.At(15, 8), Shown(63));
}

// Random edges, slopes and softness on pictures that end at guard pages: nothing is written
// outside the picture, and the bands touch only their rows.
TEST(Wipes, RandomArgumentsStayInsideThePicture)
{
    std::mt19937 rng(5);
    auto edge = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n + 60)) - 30; };
    auto soft = [&]() { return static_cast<int>(rng() % 14); };
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + static_cast<int>(rng() % 41), h = 1 + static_cast<int>(rng() % 17);
        SWipePicture p(w, h);
        const int64_t s = p.stride();
        const float slope = static_cast<float>(static_cast<int>(rng() % 9) - 4) * 0.75f;
        const int first = edge(h), end = edge(h);
        switch (round % 8) {
        case 0:
            WipeUyvyCorners(p.d(), s, p.s(), s, w, h, edge(w), edge(h), edge(w), edge(h), soft(), soft());
            break;
        case 1:
            WipeUyvyCross(p.d(), s, p.s(), s, w, h, edge(w), edge(h), edge(w), edge(h), soft(), soft());
            break;
        case 2:
            WipeUyvyFourBoxes(p.d(), s, p.s(), s, w, h, edge(w), edge(w), edge(w), edge(w), edge(h), edge(h), edge(h),
                              edge(h), soft(), soft());
            break;
        case 3:
            WipeUyvyFourBoxesInverse(p.d(), s, p.s(), s, w, h, edge(w), edge(w), edge(w), edge(w), edge(h), edge(h),
                                     edge(h), edge(h), soft(), soft());
            break;
        case 4:
            WipeUyvyBand(p.d(), s, p.s(), s, w, h, slope, -slope, edge(w), first, edge(w), end, soft(), soft());
            break;
        case 5:
            WipeUyvyBandInverse(p.d(), s, p.s(), s, w, h, slope, slope, edge(w), first, edge(w), end, soft(), soft());
            break;
        case 6:
            WipeUyvyTwoBands(p.d(), s, p.s(), s, w, h, slope, 0, -slope, 1, edge(w), edge(w), edge(w), edge(w), first,
                             end, soft(), soft());
            break;
        default:
            WipeUyvyTwoBandsInverse(p.d(), s, p.s(), s, w, h, slope, 0, -slope, 1, edge(w), edge(w), edge(w), edge(w),
                                    first, end, soft(), soft());
            break;
        }
        if (round % 8 >= 4)
            for (int y = 0; y < h; ++y)
                if (y < first || y >= end) {
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(p.At(x, y), 0) << round << " " << x << "," << y;
                }
    }
}

} // namespace
