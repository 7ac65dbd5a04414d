#include "kernels/FramedCopies.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace picture_test;

// Destination bytes 0, source bytes 200, colour bytes 100 (Y = U = V = 100): a pixel's first
// byte tells what it received.
struct SPictures {
    SPictures(int w, int h) : width(w), height(h), dst(static_cast<size_t>(2 * w * h)), src(dst.size())
    {
        dst.fill(0);
        src.fill(200);
    }
    int At(int x, int y) { return dst[static_cast<size_t>(2 * (y * width + x))]; }
    int64_t stride() const { return 2 * width; }
    int width, height;
    CGuardedBuffer dst, src;
};

int Mix(int d, int s, int w) { return (d * (256 - w) + s * w) >> 8; }

TEST(FramedCopies, FramesSurroundTheCopiedInside)
{
    SPictures p(16, 10);
    CopyRectUyvyFramed(p.dst.data(), p.stride(), p.src.data(), p.stride(), 16, 10, 2, 1, 14, 9, 2, 1, 2, 4, 100, 100,
                       100);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inRect = x >= 2 && x < 14 && y >= 1 && y < 9;
            const bool inside = x >= 4 && x < 10 && y >= 3 && y < 8;
            EXPECT_EQ(p.At(x, y), inside ? 200 : inRect ? 100 : 0) << x << "," << y;
        }
    // All widths 0: a plain copy.
    SPictures copy(8, 4);
    CopyRectUyvyFramed(copy.dst.data(), 16, copy.src.data(), 16, 8, 4, 0, 0, 8, 4, 0, 0, 0, 0, 100, 100, 100);
    EXPECT_EQ(copy.dst.bytes(), copy.src.bytes());
    // Side frames wider than the rectangle meet at the midpoint: nothing is copied.
    SPictures meet(8, 2);
    CopyRectUyvyFramed(meet.dst.data(), 16, meet.src.data(), 16, 8, 2, 0, 0, 8, 2, 0, 0, 6, 6, 100, 100, 100);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(meet.At(x, 0), 100) << x;
    // An odd left frame leaves its last pixel unfilled.
    SPictures odd(8, 1);
    CopyRectUyvyFramed(odd.dst.data(), 16, odd.src.data(), 16, 8, 1, 0, 0, 8, 1, 0, 0, 3, 0, 100, 100, 100);
    EXPECT_EQ(odd.At(1, 0), 100);
    EXPECT_EQ(odd.At(2, 0), 0);
    EXPECT_EQ(odd.At(3, 0), 200);
}

TEST(FramedCopies, BottomBandFadesOnBothSides)
{
    SPictures p(8, 20);
    CopyRectUyvyBandBottom(p.dst.data(), p.stride(), p.src.data(), p.stride(), 8, 20, 0, 0, 8, 16, 4, 8, 100, 100, 100);
    const int up[4] = {0, 63, 127, 191}, down[4] = {255, 191, 127, 63};
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(p.At(x, y), 200);
            EXPECT_EQ(p.At(x, 4 + y), Mix(200, 100, up[y])) << y;
            EXPECT_EQ(p.At(x, 8 + y), 100);
            EXPECT_EQ(p.At(x, 12 + y), Mix(0, 100, down[y])) << y;
            EXPECT_EQ(p.At(x, 16 + y), 0);
        }
    }
}

TEST(FramedCopies, ThinBandsTintAndHardBandsFrame)
{
    // Softness 8, band 4: rows 8-11 have both fades.
    SPictures p(4, 16);
    CopyRectUyvyBandBottom(p.dst.data(), p.stride(), p.src.data(), p.stride(), 4, 16, 0, 0, 4, 16, 8, 4, 100, 100, 100);
    const int step = 0xffff00 / 8;
    for (int y = 8; y < 12; ++y) {
        const int inner = ((y - 4) * step) >> 16, outer = (0xffff00 - (y - 8) * step) >> 16;
        EXPECT_EQ(p.At(0, y), Mix(0, Mix(200, 100, inner), outer)) << y;
    }
    // Softness 1: the framed copy with a bottom frame of the band rounded down to even.
    for (bool bottom : {true, false}) {
        SPictures band(10, 12), framed(10, 12);
        (bottom ? CopyRectUyvyBandBottom : CopyRectUyvyBandTop)(band.dst.data(), 20, band.src.data(), 20, 10, 12, 1, 2,
                                                                9, 11, 1, 5, 100, 100, 100);
        CopyRectUyvyFramed(framed.dst.data(), 20, framed.src.data(), 20, 10, 12, 0, 2, 8, 11, bottom ? 0 : 4,
                           bottom ? 4 : 0, 0, 0, 100, 100, 100);
        EXPECT_EQ(band.dst.bytes(), framed.dst.bytes()) << bottom;
    }
}

TEST(FramedCopies, TopBandFadesFromTheDestinationIntoTheSource)
{
    SPictures p(6, 20);
    CopyRectUyvyBandTop(p.dst.data(), p.stride(), p.src.data(), p.stride(), 6, 20, 0, 2, 6, 18, 4, 8, 100, 100, 100);
    const int up[4] = {0, 63, 127, 191}, down[4] = {255, 191, 127, 63};
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(p.At(0, 2 + y), Mix(0, 100, up[y])) << y;
        EXPECT_EQ(p.At(0, 6 + y), 100) << y;
        EXPECT_EQ(p.At(0, 10 + y), Mix(200, 100, down[y])) << y;
        EXPECT_EQ(p.At(0, 14 + y), 200) << y;
    }
    EXPECT_EQ(p.At(0, 0), 0);
    EXPECT_EQ(p.At(0, 18), 0);
}

TEST(FramedCopies, RectanglesOutsideThePictureDrawOnlyInside)
{
    SPictures p(6, 4);
    CopyRectUyvyFramed(p.dst.data(), 12, p.src.data(), 12, 6, 4, -10, -10, 40, 40, 12, 12, 12, 12, 100, 100, 100);
    // Frames of 12 from -10 reach columns 0-1 and rows 0-1; the rest of the picture is inside.
    EXPECT_EQ(p.At(0, 0), 100);
    EXPECT_EQ(p.At(1, 3), 100);
    EXPECT_EQ(p.At(2, 3), 200);
    // The bands on the same buffers, which end at guard pages.
    CopyRectUyvyBandBottom(p.dst.data(), 12, p.src.data(), 12, 6, 4, -9, -9, 41, 41, 6, 30, 100, 100, 100);
    CopyRectUyvyBandTop(p.dst.data(), 12, p.src.data(), 12, 6, 4, -9, -9, 41, 41, 6, 30, 100, 100, 100);
}

} // namespace
