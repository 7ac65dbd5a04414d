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
