/*
 * Checks scaleNineSliceImage pixel by pixel against a reference built here, under which corners
 * are copied unchanged while edges and centre are stretched. Source paints a 12x10 image: each
 * corner pixel gets its own colour, and every other piece is one flat colour. Reference maps each
 * target pixel back to one source pixel according to the piece it lies in. The parameterized test
 * compares every pixel for two formats and six sizes. The plain tests cover the own-size copy,
 * null results for a null source or a non-positive size, and a target smaller than the borders.
 */
#include "QtUtils/ScaleNineSliceImage.h"

#include <gtest/gtest.h>

#include <QtGui/QColor>

#include <string>

namespace {
// Border widths: left, top, right, bottom. With the 12x10 source the middle piece is 5x5 (12-3-4
// by 10-2-3). Band(x, 12, 3, 4) gives 0 for x 0..2, 1 for 3..7 and 2 for 8..11.
constexpr int kL = 3, kT = 2, kR = 4, kB = 3;
constexpr int kSw = 12, kSh = 10;

// Which of the nine pieces (0..2 per axis) a coordinate falls into.
int Band(int v, int size, int lo, int hi) { return v < lo ? 0 : (v >= size - hi ? 2 : 1); }

// Corners carry a distinct colour per pixel (they are copied unscaled); edges and centre one colour
// per piece, so any stretch of them keeps that colour.
QImage Source(QImage::Format format)
{
    QImage img(kSw, kSh, format);
    for (int y = 0; y < kSh; ++y)
        for (int x = 0; x < kSw; ++x) {
            // Works out which piece this source pixel lies in.
            const int bx = Band(x, kSw, kL, kR), by = Band(y, kSh, kT, kB);
            const bool corner = bx != 1 && by != 1;
            // Corner colours change with x and y, and their blue differs per corner (bx + 3 * by
            // gives 0, 6, 24, 30 after scaling), so a misplaced corner pixel shows. Alpha varies
            // too, which tests that it survives.
            const QColor c = corner ? QColor(20 * x, 20 * y, 30 * (bx + 3 * by), 255 - 10 * x)
                                    : QColor(60 * bx + 30, 70 * by + 20, 200, 120 + 40 * bx);
            img.setPixelColor(x, y, c);
        }
    return img;
}

// The reference: each target pixel taken from the piece it lies in, by the piece's own rule.
QImage Reference(const QImage& src, int w, int h)
{
    QImage ref(w, h, src.format());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int bx = Band(x, w, kL, kR), by = Band(y, h, kT, kB);
            // Right-band pixels keep their distance from the right edge. For w = 40 the band
            // starts at 36, so x = 37 reads source column 37 - 36 + 8 = 9. Middle pieces read
            // column kL, since any column of a flat piece has the same colour.
            const int sx = bx == 0 ? x : (bx == 2 ? x - (w - kR) + (kSw - kR) : kL);
            const int sy = by == 0 ? y : (by == 2 ? y - (h - kB) + (kSh - kB) : kT);
            // pixel/setPixel copy the raw value in the source's own format, so no colour
            // conversion enters the reference.
            ref.setPixel(x, y, src.pixel(sx, sy));
        }
    return ref;
}

struct SizeCase {
    int width;
    int height;
};

class NineSliceSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(NineSliceSizes, MatchesDrawnReference)
{
    // Runs once with alpha and once without, and the output must keep the source's format.
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32}) {
        const QImage src = Source(format);
        const SizeCase c = GetParam();
        const QImage out = scaleNineSliceImage(src, c.width, c.height, kL, kT, kR, kB);
        // A fatal check, so the pixel loop never indexes past a smaller output.
        ASSERT_EQ(out.size(), QSize(c.width, c.height));
        EXPECT_EQ(out.format(), format);
        const QImage ref = Reference(src, c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(out.pixel(x, y), ref.pixel(x, y))
                    << "at " << x << "," << y << " of " << c.width << "x" << c.height;
    }
}

// The sizes are: own size; borders only (7x5, empty middle); one pixel larger on each axis; a
// stretch along one axis only, each way; and a large stretch on both axes.
INSTANTIATE_TEST_SUITE_P(Sizes, NineSliceSizes,
                         testing::Values(SizeCase{kSw, kSh}, SizeCase{kL + kR, kT + kB}, SizeCase{13, 11},
                                         SizeCase{40, 10}, SizeCase{12, 37}, SizeCase{301, 157}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             // Names each case from its size, e.g. "w13h11".
                             return "w" + std::to_string(info.param.width) + "h" + std::to_string(info.param.height);
                         });

TEST(NineSlice, OwnSizeIsAnExactCopy)
{
    const QImage src = Source(QImage::Format_ARGB32);
    // At its own size every piece maps onto itself, so the whole result must equal the source.
    EXPECT_EQ(scaleNineSliceImage(src, kSw, kSh, kL, kT, kR, kB), src);
}

TEST(NineSlice, NullSourceOrEmptyTargetGivesNullImage)
{
    // Zero or negative target sizes, like a null source, must give a null image.
    EXPECT_TRUE(scaleNineSliceImage(QImage(), 20, 20, 1, 1, 1, 1).isNull());
    const QImage src = Source(QImage::Format_ARGB32);
    EXPECT_TRUE(scaleNineSliceImage(src, 0, 20, 1, 1, 1, 1).isNull());
    EXPECT_TRUE(scaleNineSliceImage(src, 20, -3, 1, 1, 1, 1).isNull());
}

TEST(NineSlice, TargetSmallerThanBordersDoesNotOverrun)
{
    // 4x3 is below the 7x5 that the borders need; only the output size is checked.
    const QImage out = scaleNineSliceImage(Source(QImage::Format_ARGB32), 4, 3, kL, kT, kR, kB);
    EXPECT_EQ(out.size(), QSize(4, 3));
}
} // namespace
