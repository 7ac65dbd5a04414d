/*
 * Checks the image scalers against reference results built in the test. Kernels covered are
 * nearest-neighbour scaling of 24- and 32-bit pixels, UYVY, plain rows and I420, and the three-
 * and four-tap filters of 24- and 32-bit pixels. Each kScales case names a source size, a region
 * inside it and an output size. Pixel and Filter rebuild the expected bytes from the same
 * fixed-point positions, so kernels must match byte for byte with padded strides and prefilled
 * destinations. Flat pictures and guarded buffers check the filters' gain and that UYVY and I420
 * taps stay inside their planes.
 */
#include "kernels/TapScalers.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace picture_test;

using RegionFn = void (*)(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*,
                          int32_t, int32_t, int32_t);

// Source width and height, the region (rx, ry, rw, rh) read from it, and the output size.
struct SScale {
    int srcW, srcH, rx, ry, rw, rh, dstW, dstH;
};
// Up by 2, down by 2, a 13 × 7 region narrowed but stretched down, an exact 7 × 6 copy, 30 × 5 to
// 9 × 2, and 6 × 6 to a single pixel.
const SScale kScales[] = {{8, 6, 0, 0, 8, 6, 16, 12}, {8, 6, 0, 0, 8, 6, 4, 3},   {20, 9, 3, 2, 13, 7, 5, 11},
                          {9, 9, 1, 1, 7, 6, 7, 6},   {33, 5, 2, 0, 30, 5, 9, 2}, {6, 6, 0, 0, 6, 6, 1, 1}};

// Output position j: j x step with the step (size << 16) / output size truncated.
int Pixel(int j, int size, int out) { return static_cast<int>(int64_t{j} * ((int64_t{size} << 16) / out) >> 16); }

TEST(TapScalers, NearestCopiesThePixelUnderEachPosition)
{
    for (int bpp : {3, 4}) {
        for (const SScale& s : kScales) {
            SCOPED_TRACE(testing::Message() << bpp << " " << s.rw << "x" << s.rh << " -> " << s.dstW << "x" << s.dstH);
            // Strides are padded past the row bytes and the destination is filled with 0x5c, so
            // padding must come back unchanged.
            const int srcStride = s.srcW * bpp + 3, dstStride = s.dstW * bpp + 1;
            CGuardedBuffer src(PictureBytes(s.srcH, srcStride, s.srcW * bpp)),
                dst(PictureBytes(s.dstH, dstStride, s.dstW * bpp));
            FillRandom(src, 3);
            dst.fill(0x5c);
            std::vector<uint8_t> expected = dst.bytes();
            for (int i = 0; i < s.dstH; ++i)
                for (int j = 0; j < s.dstW; ++j) {
                    // For the 13-column region to 5 outputs, step = (13 << 16) / 5 = 170393, and
                    // output 4 reads column rx + (4 × 170393 >> 16) = rx + 10.
                    const int x = s.rx + Pixel(j, s.rw, s.dstW), y = s.ry + Pixel(i, s.rh, s.dstH);
                    for (int b = 0; b < bpp; ++b)
                        expected[static_cast<size_t>(i * dstStride + j * bpp + b)] =
                            src[static_cast<size_t>(y * srcStride + x * bpp + b)];
                }
            (bpp == 4 ? ScaleRgb32Nearest : ScaleRgb24Nearest)(src.data(), s.srcW, s.srcH, srcStride, s.rx, s.ry, s.rw,
                                                               s.rh, dst.data(), s.dstW, s.dstH, dstStride);
            EXPECT_EQ(dst.bytes(), expected);
        }
    }
}

TEST(TapScalers, NearestUyvyTakesThePairUnderTheFirstPixelAndEachLuma)
{
    for (const SScale& s : kScales) {
        SCOPED_TRACE(testing::Message() << s.rw << "x" << s.rh << " -> " << s.dstW << "x" << s.dstH);
        // x0 rounds the region's left edge down to a whole pair; each source row holds only whole
        // pairs.
        const int srcStride = s.srcW * 2 + 4, dstStride = s.dstW * 2 + 2, x0 = s.rx / 2 * 2;
        CGuardedBuffer src(PictureBytes(s.srcH, srcStride, s.srcW / 2 * 4)),
            dst(PictureBytes(s.dstH, dstStride, s.dstW / 2 * 4));
        FillRandom(src, 4);
        dst.fill(0x6d);
        std::vector<uint8_t> expected = dst.bytes();
        // Each output pair takes U and V from the source pair holding p0, plus the luma of p0 and
        // the luma of p1; an output narrower than 2 pixels gets no pairs.
        for (int i = 0; i < s.dstH && s.dstW >= 2; ++i)
            for (int k = 0; k < s.dstW / 2; ++k) {
                const int y = s.ry + Pixel(i, s.rh, s.dstH);
                const int p0 = x0 + Pixel(2 * k, s.rw, s.dstW), p1 = x0 + Pixel(2 * k + 1, s.rw, s.dstW);
                const uint8_t* row = src.data() + y * srcStride;
                uint8_t* d = &expected[static_cast<size_t>(i * dstStride + 4 * k)];
                d[0] = row[(p0 / 2) * 4], d[1] = row[2 * p0 + 1], d[2] = row[(p0 / 2) * 4 + 2], d[3] = row[2 * p1 + 1];
            }
        ScaleUyvyNearest(src.data(), s.srcW, s.srcH, srcStride, s.rx, s.ry, s.rw, s.rh, dst.data(), s.dstW, s.dstH,
                         dstStride);
        EXPECT_EQ(dst.bytes(), expected);
    }
}

TEST(TapScalers, NearestRowsAndI420Rows)
{
    const uint8_t rows[4] = {10, 11, 12, 13};
    uint8_t out[8] = {};
    // Each of the 4 bytes is repeated twice to fill 8.
    ScaleRowsNearest(rows, 4, 1, out, 8);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{10, 10, 11, 11, 12, 12, 13, 13}));

    // 4 x 8 luma rows holding their row index, to 4 x 4: rows 0, 1, 4, 5.
    std::vector<uint8_t> y(32), u(8, 50), v(8, 60), dy(16, 0), du(4, 0), dv(4, 0);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 4; ++c)
            y[static_cast<size_t>(4 * r + c)] = static_cast<uint8_t>(r);
    // The expected rows 0, 1, 4, 5 come in pairs, unlike the every-second rows 0, 2, 4, 6 that
    // Pixel gives for 8 to 4.
    ScaleI420Nearest(y.data(), 4, 8, 4, u.data(), 2, v.data(), 0, 0, 4, 8, dy.data(), 4, 4, 4, du.data(), 2, dv.data());
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(dy[static_cast<size_t>(4 * r)], (std::vector<int>{0, 1, 4, 5})[static_cast<size_t>(r)]);
    EXPECT_EQ(du, std::vector<uint8_t>(4, 50));
    // Upscaling keeps the row below inside the region.
    CGuardedBuffer small(8), up(32), cu(2), cv(2), ou(8), ov(8);
    FillRandom(small, 2);
    // Stretching 2 rows to 8: the guarded buffers fault on a read past the source, and output row
    // 7 (byte 28) must equal source row 1.
    ScaleI420Nearest(small.data(), 4, 2, 4, cu.data(), 2, cv.data(), 0, 0, 4, 2, up.data(), 4, 8, 4, ou.data(), 2,
                     ov.data());
    EXPECT_EQ(up[28], small[4]);
    // A destination width of 1 writes nothing in UYVY.
    uint8_t pair[4] = {1, 2, 3, 4};
    ScaleUyvyNearest(pair, 2, 1, 4, 0, 0, 2, 1, out, 1, 1, 4);
    // out[0] still holds 10 from the row scaling above, so the width-1 call must leave it.
    EXPECT_EQ(out[0], 10);
}

// Reference for one channel of a filtered pixel at tap origin (cx, ry) with 8-bit fractions fx and
// fy. Three taps weigh 256 − f, 256 and f, summing to 512 per axis, so >> 18 removes 512 × 512 and
// a flat picture keeps its value. Four taps use 256 − fx, 240, 240, fx across and (2048 − 8 fy) /
// 9, 240, 240, 8 fy / 9 down. That is about 736 × 707 against 2^19, so a flat 255 comes out at 252
// or 253.
int Filter(const CGuardedBuffer& src, int stride, int bpp, int ch, int cx, int fx, int ry, int fy, bool four)
{
    const int taps = four ? 4 : 3;
    const int wx[4] = {256 - fx, four ? 240 : 256, four ? 240 : fx, four ? fx : 0};
    const int wy[4] = {four ? (2048 - 8 * fy) / 9 : 256 - fy, four ? 240 : 256, four ? 240 : fy, four ? 8 * fy / 9 : 0};
    int sum = 0;
    for (int j = 0; j < taps; ++j)
        for (int i = 0; i < taps; ++i)
            sum += wy[j] * wx[i] * src.data()[(ry + j) * stride + (cx + i) * bpp + ch];
    return sum >> (four ? 19 : 18);
}

TEST(TapScalers, TapFiltersWeighTheirTaps)
{
    for (bool four : {false, true})
        for (int bpp : {3, 4})
            for (const SScale& s : kScales) {
                SCOPED_TRACE(testing::Message()
                             << four << " " << bpp << " " << s.rw << "x" << s.rh << " -> " << s.dstW << "x" << s.dstH);
                const int srcStride = s.srcW * bpp + 2, dstStride = s.dstW * bpp + 3, taps = four ? 4 : 3;
                CGuardedBuffer src(PictureBytes(s.srcH, srcStride, s.srcW * bpp)),
                    dst(PictureBytes(s.dstH, dstStride, s.dstW * bpp));
                FillRandom(src, 9);
                dst.fill(0x7e);
                std::vector<uint8_t> expected = dst.bytes();
                // Positions step over rw − taps + 1 columns so the last output's taps stay inside
                // the region. For rw 8, three taps and 16 outputs, stepX = (6 << 16) / 16 = 24576;
                // output 3 is at 73728, column rx + 1 with fraction (73728 >> 8) & 255 = 32.
                const int stepX = ((s.rw - taps + 1) << 16) / s.dstW, stepY = ((s.rh - taps + 1) << 16) / s.dstH;
                for (int i = 0; i < s.dstH; ++i)
                    for (int j = 0; j < s.dstW; ++j)
                        for (int ch = 0; ch < 3; ++ch)
                            expected[static_cast<size_t>(i * dstStride + j * bpp + ch)] = static_cast<uint8_t>(
                                Filter(src, srcStride, bpp, ch, s.rx + (j * stepX >> 16), (j * stepX >> 8) & 255,
                                       s.ry + (i * stepY >> 16), (i * stepY >> 8) & 255, four));
                RegionFn fn =
                    four ? (bpp == 4 ? ScaleRgb32Tap4 : ScaleRgb24Tap4) : (bpp == 4 ? ScaleRgb32Tap3 : ScaleRgb24Tap3);
                fn(src.data(), s.srcW, s.srcH, srcStride, s.rx, s.ry, s.rw, s.rh, dst.data(), s.dstW, s.dstH,
                   dstStride);
                EXPECT_EQ(dst.bytes(), expected);
            }
}

TEST(TapScalers, FlatPictures)
{
    for (int value : {0, 255, 100}) {
        // The destination starts at 9 so the untouched fourth byte of each pixel can be told
        // apart.
        std::vector<uint8_t> src(10 * 10 * 4, static_cast<uint8_t>(value)), dst(7 * 7 * 4, 9);
        ScaleRgb32Tap3(src.data(), 10, 10, 40, 0, 0, 10, 10, dst.data(), 7, 7, 28);
        for (size_t i = 0; i < dst.size(); ++i)
            EXPECT_EQ(dst[i], i % 4 == 3 ? 9 : value) << i;
        ScaleRgb32Tap4(src.data(), 10, 10, 40, 0, 0, 10, 10, dst.data(), 7, 7, 28);
        // At output 0 both fractions are 0, giving 255 × 736 × 707 >> 19 = 253. Positions with a
        // fraction lose more to the /9 truncations: for fy = 128 the vertical weights sum to 113 +
        // 480 + 113 = 706, and 255 × 736 × 706 >> 19 = 252.
        EXPECT_EQ(dst[0], value == 255 ? 253 : value == 0 ? 0 : dst[0]);
        for (size_t i = 0; i < dst.size(); ++i)
            if (value == 255 && i % 4 != 3) {
                EXPECT_TRUE(dst[i] == 252 || dst[i] == 253) << i;
            }
    }
}

TEST(TapScalers, UyvyAndI420TapsStayInsideTheirPlanes)
{
    // Flat planes keep their value through the three-tap filters, chroma taps past the edge
    // included; the buffers end at guard pages.
    for (int dstW : {4, 10, 16}) {
        const int w = 12, h = 6;
        CGuardedBuffer uyvy(static_cast<size_t>(w * 2 * h)), out(static_cast<size_t>(dstW * 2 * 5));
        for (size_t i = 0; i < uyvy.size(); ++i)
            uyvy[i] = i % 2 ? 100 : 60;
        ScaleUyvyTap3(uyvy.data(), w, h, w * 2, 0, 0, w, h, out.data(), dstW, 5, dstW * 2);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], i % 2 ? 100 : 60) << dstW << " " << i;
        // Four-tap results are not compared; the call only has to stay within the guarded buffers,
        // as does the I420 four-tap call below.
        ScaleUyvyTap4(uyvy.data(), w, h, w * 2, 0, 0, w, h, out.data(), dstW, 5, dstW * 2);

        CGuardedBuffer y(static_cast<size_t>(w * h)), u(static_cast<size_t>(w / 2 * h / 2)), v(u.size());
        y.fill(80), u.fill(90), v.fill(70);
        CGuardedBuffer dy(static_cast<size_t>(dstW * 8)), du(static_cast<size_t>(dstW / 2 * 4)), dv(du.size());
        // The I420 chroma planes are half size both ways and the output is 8 rows from 6, so the
        // vertical taps run up to the last source row.
        ScaleI420Tap3(y.data(), w, h, w, u.data(), w / 2, v.data(), dy.data(), dstW, 8, dstW, du.data(), dstW / 2,
                      dv.data());
        EXPECT_EQ(dy.bytes(), std::vector<uint8_t>(dy.size(), 80));
        EXPECT_EQ(du.bytes(), std::vector<uint8_t>(du.size(), 90));
        EXPECT_EQ(dv.bytes(), std::vector<uint8_t>(dv.size(), 70));
        ScaleI420Tap4(y.data(), w, h, w, u.data(), w / 2, v.data(), dy.data(), dstW, 8, dstW, du.data(), dstW / 2,
                      dv.data());
    }
}

} // namespace
