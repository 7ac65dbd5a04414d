#include "kernels/SoftCopies.h"

#include "PictureTestSupport.h"
#include "kernels/RectFills.h"

#include <gtest/gtest.h>

namespace {

using namespace picture_test;

// Destination bytes 0 and source bytes 255: a pixel's first byte is (255 w) >> 8 for its weight.
struct SPictures {
    SPictures(int w, int h) : width(w), height(h), dst(static_cast<size_t>(2 * w * h)), src(dst.size())
    {
        dst.fill(0);
        src.fill(255);
    }
    int At(int x, int y) { return dst[static_cast<size_t>(2 * (y * width + x))]; }
    int width, height;
    CGuardedBuffer dst, src;
};

int Shown(int w) { return (255 * w) >> 8; }

using SoftFn = void (*)(uint8_t*, int64_t, const uint8_t*, int64_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                        int32_t, int32_t);

std::vector<int> Row(SoftFn fn, int x0, int x1, int fade, int w = 10)
{
    SPictures p(w, 2);
    fn(p.dst.data(), 2 * w, p.src.data(), 2 * w, w, 2, x0, 0, x1, 2, fade);
    std::vector<int> row;
    for (int x = 0; x < w; ++x)
        row.push_back(p.At(x, 1));
    return row;
}

TEST(SoftCopies, HorizontalFades)
{
    EXPECT_EQ(Row(CopyRectUyvySoftRight, 0, 8, 4),
              (std::vector<int>{255, 255, 255, 255, Shown(255), Shown(191), Shown(127), Shown(63), 0, 0}));
    EXPECT_EQ(Row(CopyRectUyvySoftLeft, 0, 8, 4),
              (std::vector<int>{Shown(0), Shown(63), Shown(127), Shown(191), 255, 255, 255, 255, 0, 0}));
    EXPECT_EQ(Row(CopyRectUyvySoftSides, 0, 6, 4),
              (std::vector<int>{Shown(0), Shown(63), Shown(127), Shown(191), Shown(127), Shown(63), 0, 0, 0, 0}));
    EXPECT_EQ(Row(CopyRectUyvySoftRight, 0, 4, 8),
              (std::vector<int>{Shown(255), Shown(223), Shown(191), Shown(159), 0, 0, 0, 0, 0, 0}));
    // Outside columns with fade 0: the rectangle's own columns stay, the rest of its rows copied.
    EXPECT_EQ(Row(CopyRectUyvyOutsideColumnsSoft, 2, 6, 0),
              (std::vector<int>{255, 255, 0, 0, 0, 0, 255, 255, 255, 255}));
}

TEST(SoftCopies, ZeroFadeIsThePlainCopy)
{
    for (SoftFn fn : {CopyRectUyvySoftRight, CopyRectUyvySoftLeft, CopyRectUyvySoftSides, CopyRectUyvySoftTop,
                      CopyRectUyvySoftBottom, CopyRectUyvySoftTopBottom}) {
        SPictures soft(12, 6), plain(12, 6);
        FillRandom(soft.src, 3);
        plain.src.assign(soft.src.bytes());
        fn(soft.dst.data(), 24, soft.src.data(), 24, 12, 6, 3, 1, 10, 5, 0);
        CopyRectUyvy(plain.dst.data(), 24, plain.src.data(), 24, 12, 6, 3, 1, 10, 5);
        EXPECT_EQ(soft.dst.bytes(), plain.dst.bytes());
    }
}

TEST(SoftCopies, VerticalFades)
{
    SPictures p(4, 20);
    CopyRectUyvySoftBottom(p.dst.data(), 8, p.src.data(), 8, 4, 20, 0, 10, 4, 14, 8);
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(p.At(0, y) != 0, y >= 6 && y < 14) << y;
    SPictures tb(4, 12);
    CopyRectUyvySoftTopBottom(tb.dst.data(), 8, tb.src.data(), 8, 4, 12, 0, 2, 4, 10, 2);
    const int expected[12] = {0, 0, Shown(0), Shown(127), 255, 255, 255, 255, Shown(255), Shown(127), 0, 0};
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ(tb.At(1, y), expected[y]) << y;
    SPictures out(4, 12);
    CopyRectUyvyOutsideRowsSoft(out.dst.data(), 8, out.src.data(), 8, 4, 12, 0, 2, 4, 10, 2);
    const int outside[12] = {255, 255, Shown(255), Shown(127), 0, 0, 0, 0, Shown(0), Shown(127), 255, 255};
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ(out.At(1, y), outside[y]) << y;
    SPictures top(2, 8);
    CopyRectUyvySoftTop(top.dst.data(), 4, top.src.data(), 4, 2, 8, 0, 1, 2, 7, 2);
    const int fromTop[8] = {0, Shown(0), Shown(127), 255, 255, 255, 255, 0};
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(top.At(0, y), fromTop[y]) << y;
}

TEST(SoftCopies, SlantedEdgesMoveByTheirSlope)
{
    SPictures p(16, 5);
    CopyRectUyvySlantedRight(p.dst.data(), 32, p.src.data(), 32, 16, 5, 0.5f, 0, 0, 10, 5, 0);
    const int edges[5] = {10, 10, 10, 10, 12};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(p.At(x, y), x < edges[y] ? 255 : 0) << x << "," << y;
    SPictures left(16, 3);
    CopyRectUyvySlantedLeft(left.dst.data(), 32, left.src.data(), 32, 16, 3, 2.0f, 4, 0, 14, 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(left.At(x, y), x >= 4 + 2 * y && x < 14 ? 255 : 0) << x << "," << y;
}

TEST(SoftCopies, RectanglesOutsideThePictureDrawNothing)
{
    for (SoftFn fn : {CopyRectUyvySoftRight, CopyRectUyvySoftLeft, CopyRectUyvySoftSides, CopyRectUyvySoftTop,
                      CopyRectUyvySoftBottom, CopyRectUyvySoftTopBottom}) {
        for (int fade : {0, 3, 40}) {
            SPictures p(8, 4);
            fn(p.dst.data(), 16, p.src.data(), 16, 8, 4, 20, 1, 30, 3, fade);
            fn(p.dst.data(), 16, p.src.data(), 16, 8, 4, -30, 10, -20, 30, fade);
            EXPECT_EQ(p.dst.bytes(), std::vector<uint8_t>(p.dst.size(), 0)) << fade;
        }
    }
}

} // namespace

namespace {

using RoundFn = void (*)(uint8_t*, int64_t, const uint8_t*, int64_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         int32_t, int32_t, int32_t);

TEST(SoftCopies, RoundedCornerWorkedPixels)
{
    SPictures in(12, 12), out(12, 12);
    CopyRectUyvyRoundBottomRight(in.dst.data(), 24, in.src.data(), 24, 12, 12, 0, 0, 8, 8, 4, 4);
    EXPECT_EQ(in.At(4, 4), 255);
    EXPECT_EQ(in.At(5, 4), Shown(192));
    EXPECT_EQ(in.At(7, 7), 0);
    EXPECT_EQ(in.At(7, 2), Shown(63));
    EXPECT_EQ(in.At(2, 7), Shown(63));
    EXPECT_EQ(in.At(2, 2), 255);
    EXPECT_EQ(in.At(9, 2), 0);
    CopyOutsideRectUyvyRoundBottomRight(out.dst.data(), 24, out.src.data(), 24, 12, 12, 0, 0, 8, 8, 4, 4);
    EXPECT_EQ(out.At(4, 4), 0);
    EXPECT_EQ(out.At(5, 4), Shown(64));
    EXPECT_EQ(out.At(2, 2), 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            if (x >= 8 || y >= 8) {
                EXPECT_EQ(out.At(x, y), 255) << x << "," << y;
            }
}

TEST(SoftCopies, RoundedZeroFadesCopyPairs)
{
    const RoundFn inside[] = {CopyRectUyvyRoundTopLeft, CopyRectUyvyRoundTopRight, CopyRectUyvyRoundBottomLeft,
                              CopyRectUyvyRoundBottomRight};
    for (RoundFn fn : inside) {
        SPictures round(12, 6), plain(12, 6);
        fn(round.dst.data(), 24, round.src.data(), 24, 12, 6, 2, 1, 10, 5, 0, 0);
        CopyRectUyvy(plain.dst.data(), 24, plain.src.data(), 24, 12, 6, 2, 1, 10, 5);
        EXPECT_EQ(round.dst.bytes(), plain.dst.bytes());
    }
    SPictures all(12, 6), plain(12, 6);
    CopyRectUyvyRounded(all.dst.data(), 24, all.src.data(), 24, 12, 6, 2, 1, 10, 5, 0, 0, 0, 0);
    CopyRectUyvy(plain.dst.data(), 24, plain.src.data(), 24, 12, 6, 2, 1, 10, 5);
    EXPECT_EQ(all.dst.bytes(), plain.dst.bytes());
    // Outside with even corners: the rectangle stays, every pair outside it is copied.
    SPictures outside(12, 6);
    CopyOutsideRectUyvyRounded(outside.dst.data(), 24, outside.src.data(), 24, 12, 6, 2, 1, 10, 5, 0, 0, 0, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(outside.At(x, y), (x >= 2 && x < 10 && y >= 1 && y < 5) ? 0 : 255) << x << "," << y;
}

TEST(SoftCopies, RoundedFourCornersAreComplementaryInShape)
{
    // Inside and outside with the same fades: where one shows the source fully the other keeps
    // the destination, and the middle of the rectangle belongs to the inside form.
    SPictures in(20, 16), out(20, 16);
    CopyRectUyvyRounded(in.dst.data(), 40, in.src.data(), 40, 20, 16, 2, 2, 18, 14, 3, 4, 5, 2);
    CopyOutsideRectUyvyRounded(out.dst.data(), 40, out.src.data(), 40, 20, 16, 2, 2, 18, 14, 3, 4, 5, 2);
    EXPECT_EQ(in.At(10, 8), 255);
    EXPECT_EQ(out.At(10, 8), 0);
    EXPECT_EQ(in.At(0, 0), 0);
    EXPECT_EQ(out.At(0, 0), 255);
    EXPECT_EQ(out.At(19, 15), 255);
    // On a band, the inside ramp and the mirrored outside ramp add up to the full weight.
    EXPECT_EQ(in.At(10, 3), Shown(85));
    EXPECT_EQ(out.At(10, 3), Shown(170));
    // Wide fades split at the midpoints without writing outside the picture.
    // Pixel (4, 4) lies in the bottom-right corner centred on (1, 1): distance sqrt(18) / 9.
    SPictures wide(8, 8), wideOut(8, 8);
    CopyRectUyvyRounded(wide.dst.data(), 16, wide.src.data(), 16, 8, 8, -2, -2, 10, 10, 9, 9, 9, 9);
    CopyOutsideRectUyvyRounded(wideOut.dst.data(), 16, wideOut.src.data(), 16, 8, 8, -2, -2, 10, 10, 9, 9, 9, 9);
    EXPECT_EQ(wide.At(4, 4), Shown(256 - 121));
    EXPECT_EQ(wideOut.At(4, 4), Shown(121));
}

} // namespace
