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

// The warp written from its definition with tables as wide as the picture: edge rows, per-column
// top and scale, the six band cases with xl and xr, and the row rule (grouped columns of a
// covered range rounded, the rest truncated).
class CWarpModel {
public:
    CWarpModel(const SWarp& warp, double f0, double f1, double f2, double f3)
        : m_Warp(warp), m_Dst(static_cast<size_t>(warp.width * warp.height * 2), 0),
          m_Mask(static_cast<size_t>(warp.width * warp.height), 0)
    {
        const int W = warp.width, H = warp.height;
        const float h = static_cast<float>(H), w = static_cast<float>(W);
        const float TL = static_cast<float>(std::min(f0, f1)) * h, BL = static_cast<float>(f1) * h;
        const float TR = static_cast<float>(std::min(f2, f3)) * h, BR = static_cast<float>(f3) * h;
        float top = TL, bottom = BL;
        for (int x = 0; x < W; ++x, top += (TR - TL) / w, bottom += (BR - BL) / w) {
            m_Top.push_back(top);
            m_Scale.push_back(bottom - top > 0 ? h / (bottom - top) : 0.0f);
        }
        const float ct = TR != TL ? w / (TR - TL) : 0.0f, cb = BR != BL ? w / (BR - BL) : 0.0f;
        // Covered columns of a band: 0 or an edge position from the left, the other to the right.
        enum EEdge { kZero, kEnd, kXl, kXr };
        struct SBand {
            float from, to;
            EEdge p, q;
        };
        SBand bands[3];
        float xl = 0, xr = 0;
        auto set = [&bands](SBand a, SBand b, SBand c) { bands[0] = a, bands[1] = b, bands[2] = c; };
        if (TL <= TR && BR <= BL) {
            set({TL, TR, kZero, kXl}, {TR, BR, kZero, kEnd}, {BR, BL, kZero, kXr}), xr = w;
        } else if (TL <= TR && BL < TR) {
            set({TL, BL, kZero, kXl}, {BL, TR, kXr, kXl}, {TR, BR, kXr, kEnd});
        } else if (TL <= TR) {
            set({TL, TR, kZero, kXl}, {TR, BL, kZero, kEnd}, {BL, BR, kXr, kEnd});
        } else if (BL <= BR) {
            set({TR, TL, kXl, kEnd}, {TL, BL, kZero, kEnd}, {BL, BR, kXr, kEnd}), xl = w;
        } else if (BR < TL) {
            set({TR, BR, kXl, kEnd}, {BR, TL, kXl, kXr}, {TL, BL, kZero, kXr}), xl = w, xr = w;
        } else {
            set({TR, TL, kXl, kEnd}, {TL, BR, kZero, kEnd}, {BR, BL, kZero, kXr}), xl = w, xr = w;
        }
        for (const SBand& band : bands) {
            for (int y = static_cast<int>(band.from); y < static_cast<int>(band.to); ++y) {
                auto at = [&](EEdge e) {
                    const int v = e == kZero ? 0 : e == kEnd ? W : static_cast<int>(e == kXl ? xl : xr);
                    return std::clamp(v, 0, W);
                };
                Row(y, at(band.p), at(band.q));
                if (band.p == kXl || band.q == kXl)
                    xl += ct;
                if (band.p == kXr || band.q == kXr)
                    xr += cb;
            }
        }
    }

    void Expect(const SWarp& warp) const
    {
        for (int y = 0; y < warp.height; ++y) {
            for (int x = 0; x < warp.width; ++x) {
                const size_t at = static_cast<size_t>(y * warp.width + x);
                ASSERT_EQ(warp.DstPixel(x, y), (std::vector<uint8_t>{m_Dst[2 * at], m_Dst[2 * at + 1]}))
                    << x << "," << y;
                ASSERT_EQ(warp.Mask(x, y), m_Mask[at]) << x << "," << y;
            }
        }
    }

private:
    void Row(int y, int p, int q)
    {
        const int W = m_Warp.width, H = m_Warp.height;
        for (int x = p; x < q; ++x) {
            const float r = (static_cast<float>(y) - m_Top[x]) * m_Scale[x];
            int row;
            if (x < p + (q - p) / 4 * 4)
                row = static_cast<int>(std::nearbyint(std::clamp(r, 0.0f, static_cast<float>(H - 1))));
            else
                row = r < 0 ? 0 : r >= static_cast<float>(H) ? H - 1 : static_cast<int>(r);
            const std::vector<uint8_t> pixel = m_Warp.SrcPixel(x, row);
            const size_t at = static_cast<size_t>(y * W + x);
            m_Dst[2 * at] = pixel[0], m_Dst[2 * at + 1] = pixel[1];
            m_Mask[at] = 255;
        }
    }

    const SWarp& m_Warp;
    std::vector<float> m_Top, m_Scale;
    std::vector<uint8_t> m_Dst, m_Mask;
};

// Wider pictures than one table strip warp as one picture: the edges run on across the strips.
TEST(Keystone, WidePicturesWarpAsOnePicture)
{
    struct SCase {
        int width;
        double f0, f1, f2, f3;
    };
    // Every band case; ranges whose groups of four straddle a strip's end; edge steps exact in
    // floats and others, accumulated column by column.
    const SCase cases[] = {
        // clang-format off
        {1024, 0.25, 0.75, 0, 1},           {2048, 0.25, 0.75, 0, 1},
        {4096, 0.25, 0.75, 0, 1},           {2048, 0, 1, 0.125, 0.875},
        {2048, 0, 0.25, 0.5, 1},            {2048, 0, 0.75, 0.25, 1},
        {2048, 0.5, 1, 0, 0.25},            {2048, 0.25, 1, 0, 0.5},
        {4096, 0.5, 1, 0, 0.25},            {1937, 0.1875, 0.8125, 0.1875, 0.8125},
        {3843, 0.125, 0.875, 0.125, 0.875}, {2050, 0.25, 0.75, 0, 1},
        {2050, 0.5, 1, 0, 0.25},            {2901, 0.1, 0.9, 0.3, 0.6},
        // clang-format on
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.f0 << " " << c.f1 << " " << c.f2 << " " << c.f3);
        SWarp warp(c.width, 64, 6, 10);
        warp.Run(c.f0, c.f1, c.f2, c.f3);
        CWarpModel(warp, c.f0, c.f1, c.f2, c.f3).Expect(warp);
    }
}

} // namespace
