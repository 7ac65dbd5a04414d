#include "kernels/Keystone.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace picture_test;

struct SWarp {
    SWarp(int w, int h, int64_t srcPad = 0, int64_t dstPad = 0)
        : width(w), height(h), srcStride(2 * w + srcPad), dstStride(2 * w + dstPad), maskStride(w + 3),
          src(PictureBytes(h, srcStride, 2 * w)), dst(PictureBytes(h, dstStride, 2 * w)),
          mask(PictureBytes(h, maskStride, w))
    {
        FillRandom(src, 77);
        dst.fill(0xab);
        mask.fill(0xcd);
    }
    void Run(double f0, double f1, double f2, double f3, bool writeMask = true)
    {
        KeystoneWarpUyvy(width, height, src.data(), srcStride, dst.data(), dstStride, f0, f1, f2, f3, mask.data(),
                         maskStride, writeMask ? 1 : 0);
    }
    std::vector<uint8_t> SrcPixel(int x, int y) const
    {
        const uint8_t* p = src.data() + y * srcStride + 2 * x;
        return {p[0], p[1]};
    }
    std::vector<uint8_t> DstPixel(int x, int y) const
    {
        const uint8_t* p = dst.data() + y * dstStride + 2 * x;
        return {p[0], p[1]};
    }
    int Mask(int x, int y) const { return mask.data()[y * maskStride + x]; }

    int width, height;
    int64_t srcStride, dstStride, maskStride;
    CGuardedBuffer src, dst, mask;
};

void ExpectIdentity(const SWarp& warp)
{
    for (int y = 0; y < warp.height; ++y)
        for (int x = 0; x < warp.width; ++x) {
            ASSERT_EQ(warp.DstPixel(x, y), warp.SrcPixel(x, y)) << x << "," << y;
            ASSERT_EQ(warp.Mask(x, y), 255) << x << "," << y;
        }
}

TEST(Keystone, FullFractionsCopyTheSource)
{
    for (int w : {1, 7, 16, 1920, 2000}) {
        SCOPED_TRACE(w);
        SWarp warp(w, 6);
        warp.Run(0, 1, 0, 1);
        ExpectIdentity(warp);
    }
}

TEST(Keystone, FractionsOutsideTheUnitRangeAreLimited)
{
    SWarp warp(12, 8);
    warp.Run(-0.5, 1.5, -3.0, 7.0);
    ExpectIdentity(warp);
}

TEST(Keystone, WideSourceStridesAreServed)
{
    SWarp warp(8, 4, 40000);
    warp.Run(0, 1, 0, 1);
    ExpectIdentity(warp);
}

TEST(Keystone, NotANumberClearsTheDestinationOnly)
{
    SWarp warp(6, 4, 0, 4);
    const std::vector<uint8_t> maskBefore = warp.mask.bytes();
    warp.Run(std::numeric_limits<double>::quiet_NaN(), 1, 0, 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(warp.DstPixel(x, y), (std::vector<uint8_t>{0, 0}));
        // The bytes between rows are not the picture's and stay.
        if (y < 3) {
            EXPECT_EQ(warp.dst.data()[y * warp.dstStride + 12], 0xab);
        }
    }
    EXPECT_EQ(warp.mask.bytes(), maskBefore);
}

TEST(Keystone, SqueezedLeftColumn)
{
    const int w = 16, h = 16;
    SWarp warp(w, h);
    warp.Run(0.25, 0.75, 0, 1);
    // Case 4: rows [0, 4) cover [xl, W) with xl falling from W, rows [4, 12) everything, rows
    // [12, 16) cover [xr, W) with xr rising from 0. Column 0 shows rows [4, 12) as source rows
    // 2 (y - 4) and row 12 as the last source row.
    for (int y = 0; y < h; ++y) {
        const bool covered = y >= 4 && y <= 12;
        EXPECT_EQ(warp.Mask(0, y), covered ? 255 : 0) << y;
        EXPECT_EQ(warp.DstPixel(0, y),
                  covered ? warp.SrcPixel(0, std::min(h - 1, 2 * (y - 4))) : (std::vector<uint8_t>{0, 0}))
            << y;
    }
    // The right column is covered from row 1 on: xl starts at W.
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(warp.Mask(w - 1, y), y >= 1 ? 255 : 0) << y;
    // Row 1 covers [12, 16), row 13 [4, 16).
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(warp.Mask(x, 1), x >= 12 ? 255 : 0) << x;
        EXPECT_EQ(warp.Mask(x, 13), x >= 4 ? 255 : 0) << x;
    }
}

TEST(Keystone, RowRoundsInGroupsAndTruncatesTheRest)
{
    // Source rows hold their own index; top 0 and scale 1.5 put row 1 at 1.5.
    const int w = 8, h = 4;
    CGuardedBuffer src(static_cast<size_t>(2 * w * h)), dst(static_cast<size_t>(2 * w));
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 2 * w; ++i)
            src[static_cast<size_t>(y * 2 * w + i)] = static_cast<uint8_t>(y);
    dst.fill(9);
    float top[w], scale[w];
    for (int x = 0; x < w; ++x)
        top[x] = 0.0f, scale[x] = 1.5f;
    KeystoneRowUyvy(src.data(), 2 * w, dst.data(), h, 1, 1, 6, top, scale);
    EXPECT_EQ(dst.bytes(), (std::vector<uint8_t>{9, 9, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 9, 9}));
    // Far rows are limited to the picture.
    for (int x = 0; x < w; ++x)
        scale[x] = 100.0f;
    KeystoneRowUyvy(src.data(), 2 * w, dst.data(), h, 3, 0, 7, top, scale);
    std::vector<uint8_t> expected(2 * w, 3);
    expected[2 * w - 2] = expected[2 * w - 1] = 9;
    EXPECT_EQ(dst.bytes(), expected);
}

} // namespace
