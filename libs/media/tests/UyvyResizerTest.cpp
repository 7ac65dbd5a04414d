/*
 * Checks the UYVY resizer's geometry: the source is fitted into the target keeping its shape, and
 * the remainder becomes bars. It then checks UYVY and RGB32 output by filling each target with a
 * marker byte and requiring every byte to be overwritten with picture or bar. Construction or
 * SetGeometry computes the geometry and the row and line tables that the resize calls read. A
 * refused SetGeometry leaves the previous geometry in place, and a resizer without geometry
 * refuses to resize.
 */
#include "media/UyvyResizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Expected active size and bar widths for a given target size, source size and pair of pixel
// aspects.
struct SGeometryCase {
    int targetWidth, targetHeight, sourceWidth, sourceHeight;
    // 720 × 1.4222222 / 576 ≈ 1.778, the shape of 1024×576, so the anamorphic source fills the
    // square-pixel target.
    double sourceAspect, targetAspect;
    // The left bar is kept to whole pixel pairs. With target aspect 1.0001, the 900 active columns
    // become an even 898, and the 382 left over split as 190 and 192 rather than 191 each.
    int activeWidth, activeHeight, left, right, top, bottom;
};

// Every active size is even, and an odd remainder goes to the right or bottom bar. 575 lines leave
// 171 around the 404 active, split 85 above and 86 below, and 1281 columns leave a right bar of
// 191.
TEST(UyvyResizer, Geometry)
{
    // A NaN aspect gives the same no-bar result as a zero aspect.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An infinite or enormous aspect ratio collapses one active dimension to zero, so all of it
    // becomes bar split in half: 288 and 288 lines, or 360 and 360 columns.
    const double inf = std::numeric_limits<double>::infinity();
    // Letterbox: 1080 × 720 / 1920 = 405 lines, cut to an even 404, and the 172 left split 86
    // above and 86 below. Pillarbox: 720 × 720 / 576 = 900 columns, leaving 190 each side. Against
    // an exact 720 lines, 724 stays within the tolerance and fills the target, while 728 gets a
    // 720-line picture with 4-line bars.
    const SGeometryCase cases[] = {
        {720, 576, 1920, 1080, 1, 1, 720, 404, 0, 0, 86, 86},  // letterbox
        {1280, 720, 720, 576, 1, 1, 900, 720, 190, 190, 0, 0}, // pillarbox
        {640, 360, 1280, 720, 1, 1, 640, 360, 0, 0, 0, 0},     // equal shapes
        {720, 576, 1920, 1080, 0, 1, 720, 576, 0, 0, 0, 0},    // aspect 0: no bars
        {720, 576, 1920, 1080, 1, 0, 720, 576, 0, 0, 0, 0},
        {1280, 724, 1920, 1080, 1, 1, 1280, 724, 0, 0, 0, 0},       // within the tolerance
        {1280, 728, 1920, 1080, 1, 1, 1280, 720, 0, 0, 4, 4},       // just outside it
        {1024, 576, 720, 576, 1.4222222, 1, 1024, 576, 0, 0, 0, 0}, // 16:9 anamorphic into square pixels
        {722, 576, 1920, 1080, 1, 1, 722, 406, 0, 0, 85, 85},
        {1280, 720, 720, 576, 1, 1.0001, 898, 720, 190, 192, 0, 0}, // left bar whole pixel pairs
        // Odd targets: the active area is even, the remainder is bar.
        {721, 577, 1920, 1080, 0, 0, 720, 576, 0, 1, 0, 1},
        {1281, 720, 720, 576, 1, 1, 900, 720, 190, 191, 0, 0},
        {720, 575, 1920, 1080, 1, 1, 720, 404, 0, 0, 85, 86},
        // Extreme aspects stay inside the picture.
        {720, 576, 1920, 1080, nan, 1, 720, 576, 0, 0, 0, 0},
        {720, 576, 1920, 1080, inf, 1, 720, 0, 0, 0, 288, 288},
        {720, 576, 1920, 1080, 1e300, 1e-300, 720, 0, 0, 0, 288, 288},
        {720, 576, 1920, 1080, 1e-300, 1e300, 0, 576, 360, 360, 0, 0},
    };
    for (const SGeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " -> " << c.targetWidth << "x"
                                        << c.targetHeight << " aspects " << c.sourceAspect << "/" << c.targetAspect);
        const UyvyResizer r(c.targetWidth, c.targetHeight, c.sourceWidth, c.sourceHeight, 0, c.sourceAspect,
                            c.targetAspect);
        EXPECT_EQ(c.activeWidth, r.GetActiveWidth());
        EXPECT_EQ(c.activeHeight, r.GetActiveHeight());
        EXPECT_EQ(c.left, r.GetLeft());
        EXPECT_EQ(c.right, r.GetRight());
        EXPECT_EQ(c.top, r.GetTop());
        EXPECT_EQ(c.bottom, r.GetBottom());
    }
}

TEST(UyvyResizer, WithoutAspectsTheSourceFillsTheTarget)
{
    // Without the aspect arguments there is no fitting, so the whole 720×576 target is active.
    const UyvyResizer r(720, 576, 1920, 1080, 1);
    EXPECT_EQ(720, r.GetActiveWidth());
    EXPECT_EQ(576, r.GetActiveHeight());
}

TEST(UyvyResizer, SetGeometryRebuildsOnlyOnChange)
{
    UyvyResizer r(640, 360, 1280, 720, 0);
    const uint8_t* rows = r.GetRowTable();
    const uint8_t* lines = r.GetLineTable();
    // Both tables start on 32-byte boundaries. Repeating the same geometry keeps them, while
    // changing the last argument reallocates them.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(rows) % 32);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(lines) % 32);
    r.SetGeometry(640, 360, 1280, 720, 0);
    EXPECT_EQ(rows, r.GetRowTable());
    EXPECT_EQ(lines, r.GetLineTable());
    r.SetGeometry(640, 360, 1280, 720, 1);
    EXPECT_NE(rows, r.GetRowTable());
    EXPECT_NE(lines, r.GetLineTable());
}

TEST(UyvyResizer, RefusedGeometryKeepsTheLastGoodOne)
{
    UyvyResizer r(640, 360, 1280, 720, 0);
    const uint8_t* rows = r.GetRowTable();
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(r.SetGeometry(640, 360, -1280, 720, 0), std::invalid_argument) << "attempt " << attempt;
    EXPECT_EQ(640, r.GetActiveWidth());
    EXPECT_EQ(360, r.GetActiveHeight());
    EXPECT_EQ(rows, r.GetRowTable());
    // The kept geometry is still the stored one: asking for it again changes nothing.
    r.SetGeometry(640, 360, 1280, 720, 0);
    EXPECT_EQ(rows, r.GetRowTable());
}

// Fills each row with UYVY pairs of chroma 128 and the given luma across width pixels, leaving the
// stride padding at 0.
std::vector<uint8_t> GreyUyvy(int width, int height, int stride, uint8_t luma)
{
    std::vector<uint8_t> picture(size_t(stride) * height, 0);
    for (int row = 0; row < height; ++row) {
        for (int pair = 0; pair < width / 2; ++pair) {
            uint8_t* p = &picture[size_t(row) * stride + pair * 4];
            p[0] = 128;
            p[1] = luma;
            p[2] = 128;
            p[3] = luma;
        }
    }
    return picture;
}

// In UYVY each pixel is two bytes, chroma then luma, so chroma is read at byte 2x and luma at 2x +
// 1.
bool RowIs(const std::vector<uint8_t>& picture, int stride, int row, int width, uint8_t luma)
{
    for (int x = 0; x < width; ++x) {
        const uint8_t* p = &picture[size_t(row) * stride + 2 * x];
        if (p[0] != 128 || p[1] != luma)
            return false;
    }
    return true;
}

TEST(UyvyResizer, LetterboxPaintsBlackLinesAboveAndBelow)
{
    const int W = 720, H = 576, stride = W * 2;
    const std::vector<uint8_t> source = GreyUyvy(1920, 1080, 3840, 180);
    // 0xee marks bytes the resizer never wrote.
    std::vector<uint8_t> target(size_t(stride) * H, 0xee);
    UyvyResizer r(W, H, 1920, 1080, 0, 1, 1);
    r.ResizeUyvy(target.data(), stride, source.data(), 3840);
    for (int row = 0; row < H; ++row) {
        // Rows outside 86 to 489 are bar and must carry luma 16 with neutral chroma.
        const bool bar = row < 86 || row >= 86 + 404;
        EXPECT_TRUE(RowIs(target, stride, row, W, bar ? 16 : 180)) << row;
    }
}

TEST(UyvyResizer, OddTargetsLeaveNothingUnwritten)
{
    const struct {
        int W, H, interlaced;
    } targets[] = {{721, 577, 0}, {721, 577, 1}, {355, 201, 2}, {1281, 719, 1}};
    const std::vector<uint8_t> source = GreyUyvy(1920, 1080, 3840, 180);
    for (const auto& t : targets) {
        SCOPED_TRACE(testing::Message() << t.W << "x" << t.H << " interlaced " << t.interlaced);
        // The stride is rounded up to 16 bytes, and padding beyond the picture width is not
        // checked.
        const int stride = (t.W * 2 + 15) & ~15;
        std::vector<uint8_t> target(size_t(stride) * t.H, 0xee);
        UyvyResizer r(t.W, t.H, 1920, 1080, t.interlaced, 1, 1);
        EXPECT_EQ(0, r.GetActiveWidth() % 2);
        EXPECT_EQ(0, r.GetActiveHeight() % 2);
        r.ResizeUyvy(target.data(), stride, source.data(), 3840);
        for (int row = 0; row < t.H; ++row) {
            for (int x = 0; x < t.W * 2; ++x)
                ASSERT_NE(0xee, target[size_t(row) * stride + x]) << row << "," << x;
        }
        // The odd last column and line are bar.
        EXPECT_EQ(16, target[size_t(t.H / 2) * stride + 2 * (t.W - 1) + 1]);
        EXPECT_TRUE(RowIs(target, stride, t.H - 1, t.W, 16));
    }
}

TEST(UyvyResizer, MisuseIsRefused)
{
    UyvyResizer empty;
    uint8_t picture[64] = {};
    // A default-built resizer has no geometry and throws std::logic_error. A negative target width
    // or source height throws std::invalid_argument.
    EXPECT_THROW(empty.ResizeUyvy(picture, 16, picture, 16), std::logic_error);
    EXPECT_THROW(UyvyResizer(-2, 2, 2, 2, 0), std::invalid_argument);
    EXPECT_THROW(UyvyResizer(2, 2, 2, -2, 0), std::invalid_argument);
}

} // namespace

namespace {

TEST(UyvyResizer, Rgb32LetterboxBarsAreZeroBytes)
{
    // Rgb32 uses 4 bytes per pixel. Bars are written as zero in all four bytes, while active rows
    // take the all-0xff source.
    const int W = 720, H = 576, stride = W * 4;
    const std::vector<uint8_t> source(size_t(1920) * 4 * 1080, 0xff);
    std::vector<uint8_t> target(size_t(stride) * H, 0xee);
    const UyvyResizer r(W, H, 1920, 1080, 0, 1, 1);
    r.ResizeRgb32(target.data(), stride, source.data(), 1920 * 4);
    for (int row = 0; row < H; ++row) {
        const uint8_t expected = (row < 86 || row >= 490) ? 0 : 0xff;
        for (int x = 0; x < stride; ++x)
            ASSERT_EQ(expected, target[size_t(row) * stride + x]) << row << "," << x;
    }
}

TEST(UyvyResizer, Rgb32NeedsAnActiveAreaOfTwoByTwo)
{
    uint8_t picture[64] = {};
    const UyvyResizer narrow(1, 8, 4, 4, 0);
    // A 1-pixel-wide target leaves an even active width of 0, which ResizeRgb32 refuses. A 3-line
    // target gives 2 active lines, which it accepts.
    EXPECT_EQ(0, narrow.GetActiveWidth());
    EXPECT_THROW(narrow.ResizeRgb32(picture, 4, picture, 16), std::invalid_argument);
    const UyvyResizer flat(8, 3, 8, 1, 0);
    EXPECT_EQ(2, flat.GetActiveHeight());
    uint8_t target[8 * 4 * 3];
    EXPECT_NO_THROW(flat.ResizeRgb32(target, 32, picture, 32));
}

} // namespace
