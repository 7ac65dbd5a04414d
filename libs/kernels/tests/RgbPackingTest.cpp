/*
 * Tests the pixel-format kernels by building each expected output with plain scalar loops and
 * comparing whole guarded buffers, so bytes a kernel must not touch keep their fill value and any
 * stray write shows. Those bytes are stride padding, bytes after the last pixel and rows outside
 * whole mask bands. Most tests sweep widths and heights that include zero and odd values. Some
 * repeat with processor features disabled through each SPath. Worked tests then pin single results
 * with hand-checked numbers.
 */
#include "kernels/RgbPacking.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace picture_test;

// Zero sizes check that an empty picture writes nothing, and odd widths leave a last pixel or pair
// without a partner.
const int kWidths[] = {0, 1, 2, 3, 5, 8, 17};
const int kHeights[] = {0, 1, 3};

TEST(RgbPacking, Rgb555ToRgb32AndRgb24)
{
    for (int bpp : {3, 4}) {
        for (int w : kWidths) {
            for (int h : kHeights) {
                SCOPED_TRACE(testing::Message() << bpp << " " << w << "x" << h);
                const size_t n = static_cast<size_t>(w * h);
                // Buffers get at least one byte, so a zero-pixel picture still has filled bytes
                // that must stay unchanged.
                CGuardedBuffer src(std::max<size_t>(1, 2 * n)), dst(std::max<size_t>(1, bpp * n));
                FillRandom(src, 5);
                dst.fill(0x3c);
                std::vector<uint8_t> expected = dst.bytes();
                for (size_t i = 0; i < n; ++i) {
                    // The RGB555 word is little-endian. Bits 0-4, 5-9 and 10-14 go to bytes 0, 1
                    // and 2, each multiplied by 8. In the 32-bit case the expected fourth byte
                    // keeps the 0x3c fill, so that byte must not be written.
                    const int word = src[2 * i] + 256 * src[2 * i + 1];
                    expected[bpp * i] = static_cast<uint8_t>(word % 32 * 8);
                    expected[bpp * i + 1] = static_cast<uint8_t>(word / 32 % 32 * 8);
                    expected[bpp * i + 2] = static_cast<uint8_t>(word / 1024 % 32 * 8);
                }
                (bpp == 4 ? ConvertRgb555ToRgb32 : ConvertRgb555ToRgb24)(src.data(), w, h, dst.data());
                EXPECT_EQ(dst.bytes(), expected);
            }
        }
    }
    const uint8_t white[2] = {0xff, 0x7f};
    uint8_t out[4] = {1, 2, 3, 4};
    // Word 0x7fff has 31 in every field, and 31 * 8 = 248; the fourth byte 4 must survive.
    ConvertRgb555ToRgb32(white, 1, 1, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{248, 248, 248, 4}));
}

// RGB24 to RGB32 moves four bytes per pixel but the last: the destination may end right after
// the last pixel's R.
TEST(RgbPacking, Rgb24ToRgb32KeepsTheNextBlueAndStopsAtTheLastPixel)
{
    for (int w : kWidths) {
        for (int h : kHeights) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            const size_t n = static_cast<size_t>(w * h);
            // For n > 0 the destination holds 4n - 1 bytes, so writing a fourth byte for the last
            // pixel would reach the guard.
            CGuardedBuffer src(std::max<size_t>(1, 3 * n)), dst(n == 0 ? 1 : 4 * n - 1),
                back(std::max<size_t>(1, 3 * n));
            FillRandom(src, 9);
            dst.fill(0x11);
            std::vector<uint8_t> expected = dst.bytes();
            // Pixel i below n - 1 copies four source bytes, the fourth being the next pixel's
            // first byte. With n = 2, dst is s0 s1 s2 s3 s3 s4 s5.
            for (size_t i = 0; i < n; ++i)
                for (size_t b = 0; b < (i + 1 < n ? 4u : 3u); ++b)
                    expected[4 * i + b] = src[3 * i + b];
            ConvertRgb24ToRgb32(src.data(), w, h, dst.data());
            EXPECT_EQ(dst.bytes(), expected);
            // Back to RGB24: the same bytes.
            if (n > 0) {
                // The 4n - 1 converted bytes go into a full 4n-byte buffer. Dropping every fourth
                // byte must then give the source back.
                CGuardedBuffer full(4 * n);
                full.assign(dst.bytes());
                ConvertRgb32ToRgb24(full.data(), w, h, back.data());
                EXPECT_EQ(back.bytes(), src.bytes());
            }
        }
    }
    // Null pointers are refused.
    uint8_t one[4] = {};
    // Each call passes one null pointer; the test only needs these calls to return without
    // touching memory.
    ConvertRgb24ToRgb32(nullptr, 1, 1, one);
    ConvertRgb24ToRgb32(one, 1, 1, nullptr);
    ConvertRgb32ToRgb24(nullptr, 1, 1, one);
    ConvertRgb32ToRgb24(one, 1, 1, nullptr);
    ConvertRgb24ToRgb32Rows(nullptr, 3, 1, 1, one, 4);
}

TEST(RgbPacking, Rgb24ToRgb32Rows)
{
    for (int w : kWidths) {
        for (int h : kHeights) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            // Strides are longer than the row bytes by 2 and 3, so padding between rows must keep
            // its fill.
            const int srcStride = 3 * w + 2, dstStride = 4 * w + 3;
            CGuardedBuffer src(PictureBytes(h, srcStride, 3 * w)),
                dst(PictureBytes(h, dstStride, std::max(0, 4 * w - 1)));
            FillRandom(src, 2);
            dst.fill(0x22);
            std::vector<uint8_t> expected = dst.bytes();
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x)
                    for (int b = 0; b < (x + 1 < w ? 4 : 3); ++b)
                        expected[static_cast<size_t>(r * dstStride + 4 * x + b)] =
                            src[static_cast<size_t>(r * srcStride + 3 * x + b)];
            ConvertRgb24ToRgb32Rows(src.data(), srcStride, w, h, dst.data(), dstStride);
            EXPECT_EQ(dst.bytes(), expected);
        }
    }
}

TEST(RgbPacking, InPlaceExpandAndPackRoundTrip)
{
    for (int w : kWidths) {
        for (int h : kHeights) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            const size_t n = static_cast<size_t>(w * h);
            // The buffer holds n RGB24 pixels in its first 3n bytes and has room for n RGB32
            // pixels.
            CGuardedBuffer buffer(std::max<size_t>(1, 4 * n));
            FillRandom(buffer, 4);
            const std::vector<uint8_t> before = buffer.bytes();
            ExpandRgb24ToRgb32InPlace(buffer.data(), w, h);
            // Pixel i becomes before[3i..3i+3], so the last pixel's fourth byte is before[3n], the
            // byte just after the packed data. With one pixel those four bytes are already in
            // place, so the whole buffer must be unchanged.
            if (n >= 2) {
                for (size_t i = 0; i < n; ++i)
                    for (size_t b = 0; b < 4; ++b)
                        EXPECT_EQ(buffer[4 * i + b], before[3 * i + b]) << i << " " << b;
            } else {
                EXPECT_EQ(buffer.bytes(), before);
            }
            PackRgb32ToRgb24InPlace(buffer.data(), w, h);
            // Only the first 3n bytes are compared. The tail after packing is not checked.
            EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(3 * n), buffer.data()));
        }
    }
}

TEST(RgbPacking, AlphaPlaneFillAndByteReversal)
{
    for (const SPath& path : {kPathPlain, kPathAll}) {
        for (int w : kWidths) {
            for (int h : kHeights) {
                SCOPED_TRACE(testing::Message() << path.name << " " << w << "x" << h);
                // Three different paddings catch a kernel that uses the wrong stride for the
                // source, the destination or the plane.
                const int srcStride = 4 * w + 4, dstStride = 4 * w + 1, planeStride = w + 3;
                CGuardedBuffer src(PictureBytes(h, srcStride, 4 * w)), dst(PictureBytes(h, dstStride, 4 * w)),
                    plane(PictureBytes(h, planeStride, w));
                FillRandom(src, 6);
                dst.fill(0x44);
                plane.fill(0x55);
                std::vector<uint8_t> expected = dst.bytes(), expectedPlane = plane.bytes();
                for (int r = 0; r < h; ++r)
                    for (int x = 0; x < w; ++x) {
                        // Reversal maps byte b of each four-byte pixel to byte 3 - b. The alpha
                        // plane takes byte 3 of each pixel, one byte per pixel.
                        for (int b = 0; b < 4; ++b)
                            expected[static_cast<size_t>(r * dstStride + 4 * x + b)] =
                                src[static_cast<size_t>(r * srcStride + 4 * x + 3 - b)];
                        expectedPlane[static_cast<size_t>(r * planeStride + x)] =
                            src[static_cast<size_t>(r * srcStride + 4 * x + 3)];
                    }
                CScopedDisabledFeatures off(path.disabled);
                ReverseBytes32(src.data(), srcStride, dst.data(), dstStride, w, h);
                // ExtractAlphaPlane takes width and height before its strides, unlike
                // ReverseBytes32.
                ExtractAlphaPlane(src.data(), w, h, plane.data(), srcStride, planeStride);
                EXPECT_EQ(dst.bytes(), expected);
                EXPECT_EQ(plane.bytes(), expectedPlane);
            }
        }
    }
    CGuardedBuffer pixels(4 * 6);
    FillRandom(pixels, 8);
    std::vector<uint8_t> expected = pixels.bytes();
    for (size_t i = 3; i < expected.size(); i += 4)
        expected[i] = 0x80;
    // FillAlpha gets no stride, so the 3 x 2 pixels are taken as 24 contiguous bytes. Every fourth
    // byte becomes 0x80 and the colour bytes stay.
    FillAlpha(pixels.data(), 3, 2, 0x80);
    EXPECT_EQ(pixels.bytes(), expected);
}

// Expected mask from a brightness test of pixel (x, y); bytes outside the bands stay.
std::vector<uint8_t> ExpectedMask(const std::vector<uint8_t>& before, int width, int height, int maskStride,
                                  const std::function<bool(int, int)>& bright)
{
    // Each whole band of eight rows gives one byte per column, with bit j from row j of the band.
    // For height 17 there are two bands and row 16 sets no bit.
    std::vector<uint8_t> mask = before;
    for (int band = 0; band < height / 8; ++band)
        for (int x = 0; x < width; ++x) {
            int byte = 0;
            for (int j = 0; j < 8; ++j)
                byte += bright(x, 8 * band + j) ? 1 << j : 0;
            mask[static_cast<size_t>(band * maskStride + x)] = static_cast<uint8_t>(byte);
        }
    return mask;
}

// Adds bytes 0-2 of pixel (x, y), giving a value from 0 to 765.
int Sum(const CGuardedBuffer& src, int stride, int x, int y)
{
    const size_t at = static_cast<size_t>(y * stride + 4 * x);
    return src.data()[at] + src.data()[at + 1] + src.data()[at + 2];
}

TEST(RgbPacking, MasksTouchOnlyTheirWholeBands)
{
    for (int w : {0, 1, 5, 16}) {
        for (int h : {0, 7, 8, 17, 24}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            const int srcStride = 4 * w + 8, maskStride = w + 5, extraStride = w + 1;
            CGuardedBuffer src(PictureBytes(h, srcStride, 4 * w)), extra(PictureBytes(h, extraStride, w));
            // The mask has h / 8 band rows plus four spare bytes. Heights 0 and 7 give no band, so
            // all of it must stay 0xee.
            CGuardedBuffer mask(PictureBytes(h / 8, maskStride, w) + 4);
            FillRandom(src, 12);
            FillRandom(extra, 13);
            mask.fill(0xee);
            const std::vector<uint8_t> before = mask.bytes();
            BuildBrightMask(src.data(), w, h, srcStride, mask.data(), maskStride);
            EXPECT_EQ(mask.bytes(), ExpectedMask(before, w, h, maskStride,
                                                 [&](int x, int y) { return Sum(src, srcStride, x, y) > 384; }));
            mask.fill(0xee);
            uint64_t total = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    total += static_cast<uint64_t>(Sum(src, srcStride, x, y));
            // The mean is taken in 64 bits over all w * h sums, and an empty picture uses 0.
            const int mean = w * h > 0 ? static_cast<int>(total / static_cast<uint64_t>(w * h)) : 0;
            // Threshold t is the mean less 48, clamped to [96, 588]. A pixel is bright when its
            // sum plus its extra-plane byte exceeds t.
            const int t = std::min(std::max(mean - 48, 96), 588);
            BuildAdaptiveMask(src.data(), w, h, srcStride, mask.data(), maskStride, extra.data(), extraStride);
            EXPECT_EQ(mask.bytes(), ExpectedMask(before, w, h, maskStride, [&](int x, int y) {
                          return Sum(src, srcStride, x, y) + extra[static_cast<size_t>(y * extraStride + x)] > t;
                      }));
        }
    }
}

TEST(RgbPacking, BrightMaskWorkedGrey)
{
    // Column 0 grey (sum 384), column 1 one step brighter.
    std::vector<uint8_t> src(8 * 8, 128);
    // Pixel 1 of each row starts at byte 4, so byte 6 is its third byte and its sum is 385.
    for (int y = 0; y < 8; ++y)
        src[static_cast<size_t>(8 * y + 6)] = 129;
    uint8_t mask[2] = {0x55, 0x55};
    BuildBrightMask(src.data(), 2, 8, 8, mask, 2);
    // 384 is not above 384, so no bit is set. Column 1 passes in all eight rows.
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[1], 0xff);
}

// Columns of fixed sums give the mean; column 0 is probed with the extra plane rows around t.
TEST(RgbPacking, AdaptiveThresholdIsClampedMeanLess48)
{
    struct SCase {
        std::vector<int> columnSums;
        int threshold;
    };
    // Means: (30 + 170) / 2 = 100, less 48 gives 52 and clamps to 96. (0 + 400) / 2 = 200 gives
    // 152. 2800 / 4 = 700 gives 652 and clamps to 588.
    const SCase cases[] = {{{30, 170}, 96}, {{0, 400}, 152}, {{505, 765, 765, 765}, 588}};
    for (const SCase& c : cases) {
        const int w = static_cast<int>(c.columnSums.size());
        std::vector<uint8_t> src(static_cast<size_t>(32 * w), 0), extra(static_cast<size_t>(8 * w), 0);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < w; ++x)
                for (int b = 0; b < 3; ++b)
                    src[static_cast<size_t>(4 * w * y + 4 * x + b)] = static_cast<uint8_t>(
                        c.columnSums[static_cast<size_t>(x)] / 3 + (b < c.columnSums[static_cast<size_t>(x)] % 3));
            // Column 0 gets an extra byte of t - sum - 4 + y, so sum plus extra is t - 4 + y,
            // which exceeds t only for y from 5 to 7.
            extra[static_cast<size_t>(w * y)] = static_cast<uint8_t>(c.threshold - c.columnSums[0] - 4 + y);
        }
        std::vector<uint8_t> mask(static_cast<size_t>(w), 0);
        BuildAdaptiveMask(src.data(), w, 8, 4 * w, mask.data(), w, extra.data(), w);
        // Rows 0-4 reach at most t, rows 5-7 exceed it.
        EXPECT_EQ(mask[0], 0xe0) << c.threshold;
    }
}

// 8192 x 8192 white pixels but one black column: the sum passes 2^32, the mean stays 764.
TEST(RgbPacking, AdaptiveMeanSumsIn64Bits)
{
    const int w = 8192, h = 8192;
    CGuardedBuffer row(4 * w), extra(w), mask(static_cast<size_t>(w) * (h / 8));
    row.fill(255);
    row[0] = row[1] = row[2] = 0;
    extra.fill(100);
    // Strides of 0 make all 8192 rows read the same pixel row and extra row. The sum is about
    // 5.1e10, and the mean 765 * 8191 / 8192 truncates to 764, so t = min(716, 588) = 588.
    BuildAdaptiveMask(row.data(), w, h, 0, mask.data(), w, extra.data(), 0);
    EXPECT_EQ(mask[0], 0); // 0 + 100 <= 588
    // A white column sums to 765, and 765 + 100 > 588 in every band.
    EXPECT_EQ(mask[1], 0xff);
    EXPECT_EQ(mask[mask.size() - w], 0);
}

TEST(RgbPacking, MaskExpansionAndCrop)
{
    for (int w : {0, 1, 3, 9}) {
        for (int h : {0, 7, 8, 16, 19}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            const int maskStride = w + 2, dstStride = 4 * w + 4, bands = h / 8;
            // The destination has only bands * 8 rows, so rows past the last whole band must not
            // be written.
            CGuardedBuffer mask(PictureBytes(bands, maskStride, w)), dst(PictureBytes(bands * 8, dstStride, 4 * w));
            FillRandom(mask, 21);
            dst.fill(0x66);
            std::vector<uint8_t> expected = dst.bytes();
            for (int y = 0; y < bands * 8; ++y)
                for (int x = 0; x < w; ++x) {
                    // A set bit gives pixel 255, 255, 255, 255 and a clear bit gives 0, 0, 0, 255.
                    const bool set = mask[static_cast<size_t>(y / 8 * maskStride + x)] & (1 << (y % 8));
                    const uint8_t pixel[4] = {uint8_t(set ? 255 : 0), uint8_t(set ? 255 : 0), uint8_t(set ? 255 : 0),
                                              255};
                    std::copy(pixel, pixel + 4, expected.begin() + y * dstStride + 4 * x);
                }
            ExpandMaskToRgb32(mask.data(), w, h, maskStride, dst.data(), dstStride);
            EXPECT_EQ(dst.bytes(), expected);

            if (w < 2)
                continue;
            // The crop starts at mask column 1 and takes the remaining w - 1 columns. It needs w
            // >= 2 to hold at least one column.
            const int first = 1, count = w - 1, cropStride = count + 3;
            CGuardedBuffer crop(PictureBytes(bands, cropStride, count));
            crop.fill(0x77);
            std::vector<uint8_t> expectedCrop = crop.bytes();
            for (int b = 0; b < bands; ++b)
                for (int x = 0; x < count; ++x)
                    expectedCrop[static_cast<size_t>(b * cropStride + x)] =
                        mask[static_cast<size_t>(b * maskStride + first + x)];
            // CopyMaskRect is given the pixel height h, not the band count, and the expected crop
            // copies h / 8 band rows.
            CopyMaskRect(mask.data(), h, maskStride, crop.data(), first, count, cropStride);
            EXPECT_EQ(crop.bytes(), expectedCrop);
        }
    }
}

// Picture operations: bytes read and written per row, and the expected row.
struct SRowOp {
    const char* name;
    // Byte counts per row, as functions of width, used for buffer sizes and strides.
    int (*srcRowBytes)(int width);
    int (*dstRowBytes)(int width);
    void (*run)(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*, int32_t);
    // Fills the expected bytes of one row, given that row's source and destination.
    std::function<void(const uint8_t* src, int width, uint8_t* dst)> expect;
};

// A source byte is clamped to 16 and then looked up here to give its nibble.
const int kLevels[17] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 8, 10, 11, 12, 13, 14, 15};

int Halves(int w) { return w / 2; }
int HalvesRoundedUp(int w) { return (w + 1) / 2; }
int Bits(int w) { return (w + 7) / 8; }
int Quads(int w) { return 4 * w; }
int Pairs(int w) { return 2 * w; }
int Same(int w) { return w; }
// Only w / 2 whole pairs of four-byte pixels are read, so an odd last pixel is ignored.
int EvenQuads(int w) { return w / 2 * 8; }
int Even(int w) { return w / 2 * 2; }

const SRowOp kRowOps[] = {
    {"PackLevelsTo4Bit", Same, HalvesRoundedUp, PackLevelsTo4Bit,
     [](const uint8_t* s, int w, uint8_t* d) {
         for (int x = 0; x < w; ++x) {
             const int nibble = kLevels[std::min<int>(s[x], 16)];
             // Even pixels write the high nibble and clear the low one. Odd pixels fill the low
             // nibble, so an odd width leaves the last byte's low nibble 0.
             d[x / 2] = static_cast<uint8_t>(x % 2 ? (d[x / 2] & 0xF0) | nibble : nibble * 16);
         }
     }},
    {"ExpandMaskTo4Bit", Bits, HalvesRoundedUp, ExpandMaskTo4Bit,
     [](const uint8_t* s, int w, uint8_t* d) {
         for (int x = 0; x < w; ++x) {
             // Mask bits are read most significant first, and a set bit becomes 15.
             const int nibble = (s[x / 8] & (0x80 >> (x % 8))) ? 15 : 0;
             d[x / 2] = static_cast<uint8_t>(x % 2 ? (d[x / 2] & 0xF0) | nibble : nibble * 16);
         }
     }},
    {"PackAlphaTo4Bit", EvenQuads, Halves, PackAlphaTo4Bit,
     [](const uint8_t* s, int w, uint8_t* d) {
         for (int k = 0; k < w / 2; ++k)
             d[k] = static_cast<uint8_t>(s[8 * k + 3] / 16 * 16 + s[8 * k + 7] / 16);
     }},
    {"PackBlueTo4Bit", EvenQuads, Halves, PackBlueTo4Bit,
     [](const uint8_t* s, int w, uint8_t* d) {
         for (int k = 0; k < w / 2; ++k)
             d[k] = static_cast<uint8_t>(s[8 * k] / 16 * 16 + s[8 * k + 4] / 16);
     }},
    {"Unpack4BitTo8Bit", Halves, Even, Unpack4BitTo8Bit,
     [](const uint8_t* s, int w, uint8_t* d) {
         for (int k = 0; k < w / 2; ++k) {
             d[2 * k] = static_cast<uint8_t>(s[k] / 16 * 16);
             d[2 * k + 1] = static_cast<uint8_t>(s[k] % 16 * 16);
         }
     }},
    {"ConvertRgb4444ToRgb32", Pairs, Quads, ConvertRgb4444ToRgb32,
     [](const uint8_t* s, int w, uint8_t* d) {
         for (int x = 0; x < w; ++x) {
             // Each nibble times 17 spreads 0-15 over 0-255. Byte 0 holds B low and G high, byte 1
             // holds R low, and its high nibble is unused.
             d[4 * x] = static_cast<uint8_t>(s[2 * x] % 16 * 17);
             d[4 * x + 1] = static_cast<uint8_t>(s[2 * x] / 16 * 17);
             d[4 * x + 2] = static_cast<uint8_t>(s[2 * x + 1] % 16 * 17);
             d[4 * x + 3] = 255;
         }
     }},
    {"ConvertRgb32ToArgb4444", Quads, Pairs, ConvertRgb32ToArgb4444,
     [](const uint8_t* s, int w, uint8_t* d) {
         for (int x = 0; x < w; ++x) {
             // The output bytes hold the top nibbles as B low with G high, then R low with A high.
             d[2 * x] = static_cast<uint8_t>(s[4 * x + 1] / 16 * 16 + s[4 * x] / 16);
             d[2 * x + 1] = static_cast<uint8_t>(s[4 * x + 3] / 16 * 16 + s[4 * x + 2] / 16);
         }
     }},
};

TEST(RgbPacking, FourBitAnd4444RowsMatchTheirFormulas)
{
    for (const SRowOp& op : kRowOps) {
        for (int w : kWidths) {
            for (int h : kHeights) {
                SCOPED_TRACE(testing::Message() << op.name << " " << w << "x" << h);
                // Padding of 3 and 2 bytes checks that each kernel uses both strides.
                const int srcStride = op.srcRowBytes(w) + 3, dstStride = op.dstRowBytes(w) + 2;
                CGuardedBuffer src(PictureBytes(h, srcStride, op.srcRowBytes(w))),
                    dst(PictureBytes(h, dstStride, op.dstRowBytes(w)));
                FillRandom(src, 31 + w);
                dst.fill(0x99);
                std::vector<uint8_t> expected = dst.bytes();
                for (int r = 0; r < h; ++r)
                    op.expect(src.data() + r * srcStride, w, expected.data() + r * dstStride);
                op.run(src.data(), w, h, srcStride, dst.data(), dstStride);
                EXPECT_EQ(dst.bytes(), expected);
            }
        }
    }
}

TEST(RgbPacking, WorkedNibbles)
{
    // 15 * 17 = 255 and 8 * 17 = 136; alpha is set to 255.
    const uint8_t word[2] = {0x8f, 0x0f}; // B 15, G 8, R 15
    uint8_t pixel[4] = {};
    ConvertRgb4444ToRgb32(word, 1, 1, 2, pixel, 4);
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{255, 136, 255, 255}));
    // Levels above 16 count as 16: 15 in each nibble.
    const uint8_t levels[3] = {200, 16, 255};
    uint8_t packed[2] = {};
    // Width 3 gives two bytes. The third pixel fills the high nibble of byte 1 and leaves its low
    // nibble 0.
    PackLevelsTo4Bit(levels, 3, 1, 3, packed, 2);
    EXPECT_EQ(packed[0], 0xff);
    EXPECT_EQ(packed[1], 0xf0);
}

} // namespace
