/*
 * Checks the UYVY wipe kernels on pictures whose two inputs hold constant bytes, so each written
 * byte shows the weight the kernel gave the source. SWipePicture (destination 0, source 255) backs
 * the exact-pattern tests for corners, cross, bands, two bands and four boxes, both hard and soft.
 * SMixPicture (destination 100, source 200) backs range checks. SFourBoxAxis, BoxRowOf and
 * FourBoxesFlatByte rebuild the four-box segment layout on their own, so the test can predict the
 * byte in flat columns. The last tests feed random edges, slopes and softness, and rely on the
 * buffers' guard pages to catch writes outside the picture.
 */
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
    // Two bytes per pixel, so a stride of 2 * width leaves no gap between rows; src gets the same
    // size.
    SWipePicture(int w, int h) : width(w), height(h), dst(static_cast<size_t>(2 * w * h)), src(dst.size())
    {
        dst.fill(0);
        src.fill(255);
    }
    // Reads the even byte of a pixel only; every byte of each input starts equal, so one byte
    // stands for the whole pixel.
    int At(int x, int y) { return dst[static_cast<size_t>(2 * (y * width + x))]; }
    uint8_t* d() { return dst.data(); }
    const uint8_t* s() { return src.data(); }
    int64_t stride() const { return 2 * width; }
    int width, height;
    CGuardedBuffer dst, src;
};

// Expected byte when weight w mixes 255 into 0. Shown(191) = 48705 >> 8 = 190 and Shown(255) =
// 254, so a ramp's top step reads 254 while a fully copied pixel reads 255.
int Shown(int weight) { return (255 * weight) >> 8; }

TEST(Wipes, HardCornersCopyTheFourCornerBoxes)
{
    SWipePicture p(16, 8);
    // Column edges 5 and 9 behave as 4 and 8, as the expected pattern shows: rows 2..3 and columns
    // 4..7 form the cross that keeps the destination.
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
    // Includes a cross covering the whole picture (0, 0, 16, 8) and one of zero width (x0 == x1 ==
    // 3).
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
    // The last two arguments give softness 0 for rows and 4 for columns. The weight steps by
    // 0xffff00 / 4 = 0x3fffc0, so (1 * 0x3fffc0) >> 16 = 63. Columns 4..7, before x0 = 8, fall
    // 255, 191, 127, 63.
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
    // Left edges 4 and 5 must give the same band, since the odd edge rounds down to its pixel
    // pair.
    for (int left : {4, 5}) {
        SWipePicture p(16, 4);
        // As the next test confirms, the two floats are per-row slopes of the left and right
        // edges. Then come left, first row, right and end row, so rows 1..2 and columns 4..11 are
        // copied.
        WipeUyvyBand(p.d(), p.stride(), p.s(), p.stride(), 16, 4, 0.0f, 0.0f, left, 1, 12, 3, 0, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(p.At(x, y), (y >= 1 && y < 3 && x >= 4 && x < 12) ? 255 : 0) << left << " " << x << "," << y;
    }
    // Crossed edges: the band writes nothing, its inverse copies the row.
    SWipePicture band(16, 1), inverse(16, 1);
    // Left edge 12 lies right of right edge 4, even with softness 2 on both axes.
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
    // Row y runs from 2 + 2y to 10 + 4y. For example, row 3 copies columns 8..21.
    WipeUyvyBand(p.d(), p.stride(), p.s(), p.stride(), 32, 4, 2.0f, 4.0f, 2, 0, 10, 4, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(p.At(x, y), (x >= 2 + 2 * y && x < 10 + 4 * y) ? 255 : 0) << x << "," << y;
}

TEST(Wipes, TwoBandsKeepTheSecondBandWhenTheFirstCrosses)
{
    SWipePicture p(24, 1);
    // The first band's edges 10 and 4 cross, so only the second band, 14..20, is copied in rows
    // [0, 1).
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
    // Column box [2, 7) copies 4 pixels (2..5), and [10, 16) copies 10..15. Row boxes [1, 4) and
    // [6, 11) are used exactly.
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
    // Row softness 3, column softness 4. Only bytes outside both boxes are checked in the loop;
    // the ramps are sampled below.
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

// The cuts of one axis of the four-box wipe from its edges e, written out from their definitions:
// rising [lo0, in0) and [lo1, in1), full [in0, out0) and [in1, out1), falling [out0, hi0) and
// [out1, hi1).
struct SFourBoxAxis {
    // Example with e = {4, 16, 20, 34}, s = 4, n = 40: between = 18; box one rises over [4, 8), is
    // full over [8, 12) and falls over [12, 16); box two rises over [20, 24), is full over [24,
    // 30) and falls over [30, 34). Crossed or close edges make ramps meet at the midpoint and
    // empty the full range.
    SFourBoxAxis(const int (&e)[4], int s, int n)
    {
        auto clamp = [](int64_t v, int64_t lo, int64_t hi) { return static_cast<int>(v < lo ? lo : std::min(hi, v)); };
        // Midpoint limited to [0, n]. A sum of -1 truncates to 0, and any sum below that is forced
        // to 0.
        auto mid = [n](int64_t p, int64_t q) {
            return p + q < -1 ? 0 : static_cast<int>(std::min<int64_t>(n, (p + q) / 2));
        };
        // Split between the two boxes: box one's falling ramp ends no later than this, and box
        // two's rising ramp starts no earlier.
        const int between = mid(e[1], e[2]);
        lo[0] = clamp(e[0], 0, n);
        out[0] = mid(e[0], e[1]);
        in[0] = clamp(int64_t{e[0]} + s, lo[0], out[0]);
        // The full range of box one may pass its own midpoint only as far as e1 - s reaches, and
        // never past between.
        if (int64_t{e[1]} - s >= out[0])
            out[0] = std::min(between, e[1] - s);
        hi[0] = clamp(e[1], out[0], between);
        const int second = mid(e[2], e[3]);
        // When e2 lies before between, the lower box starts at between, so the two boxes do not
        // overlap.
        lo[1] = e[2] >= between ? std::min(n, e[2]) : between;
        in[1] = clamp(int64_t{e[2]} + s, lo[1], second);
        out[1] = int64_t{e[3]} - s >= second ? static_cast<int>(std::min<int64_t>(n, int64_t{e[3]} - s)) : second;
        hi[1] = e[3] < out[1] ? out[1] : std::min(n, e[3]);
    }
    int lo[2], in[2], out[2], hi[2];
};

enum class EBoxRow { Rising, Full, Falling, Untouched };

// The segment a row lies in, rising rows first, then full, then falling; the upper box before the
// lower one.
EBoxRow BoxRowOf(const SFourBoxAxis& rows, int row, int& box)
{
    const int* from[] = {rows.lo, rows.in, rows.out};
    const int* to[] = {rows.in, rows.out, rows.hi};
    // When segments overlap, the first match wins: a row that is both rising and full counts as
    // rising.
    for (int kind = 0; kind < 3; ++kind)
        for (box = 0; box < 2; ++box)
            if (row >= from[kind][box] && row < to[kind][box])
                return static_cast<EBoxRow>(kind);
    // box is left at 2 here; the Untouched case does not read it.
    return EBoxRow::Untouched;
}

// The byte a flat column of `row` holds after the wipe of D by S.
int FourBoxesFlatByte(const int (&r)[4], int sy, int height, int row, bool inverse, int d, int s)
{
    // A row softness below 1 gives a step of 0.
    const int64_t full = 0xffff00, hy = sy < 1 ? 0 : full / sy;
    int box = 0;
    int64_t v = 0;
    switch (BoxRowOf(SFourBoxAxis(r, sy, height), row, box)) {
    case EBoxRow::Rising:
        // Measured from the raw edge, not the clamped start: with r0 = -4 and sy = 5, row 0 gets 4
        // * hy.
        v = (row - int64_t{r[2 * box]}) * hy;
        break;
    case EBoxRow::Falling:
        v = full - (row - (int64_t{r[2 * box + 1]} - sy)) * hy;
        break;
    case EBoxRow::Full:
        return inverse ? d : s;
    case EBoxRow::Untouched:
        return inverse ? s : d;
    }
    // Inverse flips the weight. With d = 100, s = 200 and w = 63: (100 * 193 + 200 * 63) >> 8 =
    // 31900 >> 8 = 124.
    const int64_t w = (inverse ? full - v : v) >> 16;
    return static_cast<int>((d * (256 - w) + s * w) >> 8);
}

// D of 100 and S of 200: every byte a wipe writes lies between the two.
struct SMixPicture {
    SMixPicture(int w, int h) : width(w), height(h), dst(static_cast<size_t>(2 * w * h)), src(dst.size())
    {
        dst.fill(kD);
        src.fill(kS);
    }
    void FourBoxes(const int (&c)[4], const int (&r)[4], int sy, int sx, bool inverse)
    {
        // Both kernels take the same arguments, so either fits one pointer.
        auto wipe = inverse ? WipeUyvyFourBoxesInverse : WipeUyvyFourBoxes;
        wipe(dst.data(), 2 * width, src.data(), 2 * width, width, height, c[0], c[1], c[2], c[3], r[0], r[1], r[2],
             r[3], sy, sx);
    }
    // i counts bytes within the row, not pixels.
    int Byte(int i, int y) { return dst[static_cast<size_t>(2 * width * y + i)]; }
    // On false, badX and badY hold the first byte outside [kD, kS]. On success they end past the
    // picture.
    bool AllBetweenDAndS(int& badX, int& badY)
    {
        for (badY = 0; badY < height; ++badY)
            for (badX = 0; badX < 2 * width; ++badX)
                if (Byte(badX, badY) < kD || Byte(badX, badY) > kS)
                    return false;
        return true;
    }
    static constexpr int kD = 100, kS = 200;
    int width, height;
    CGuardedBuffer dst, src;
};

// Row edges that cross make the segments overlap: each row takes its weight from its own segment,
// so the flat columns hold the segment's value and no byte leaves the range between D and S.
TEST(Wipes, FourBoxesWithCrossedRowEdgesStayBetweenTheTwoPictures)
{
    struct SCase {
        int w, h, c[4], r[4], sy, sx;
    };
    // Row edges cross (e.g. 9 then 1) or go negative (-53, -20); one case also softens columns.
    const SCase cases[] = {
        {8, 4, {0, 8, 8, 8}, {0, 3, -53, 20}, 3, 0},     {12, 10, {0, 6, 6, 12}, {2, 9, 1, 8}, 4, 0},
        {16, 12, {2, 8, 8, 14}, {-4, 6, -20, 11}, 5, 0}, {10, 9, {0, 10, 10, 10}, {3, 5, 0, 12}, 6, 0},
        {14, 8, {1, 6, 7, 13}, {0, 7, -9, 9}, 2, 3},     {8, 6, {0, 4, 4, 8}, {1, 5, 2, 6}, 2, 0},
        {12, 10, {0, 6, 6, 12}, {1, 4, 6, 9}, 2, 0},     {16, 12, {2, 7, 9, 15}, {0, 5, 6, 12}, 3, 0},
    };
    for (const SCase& k : cases)
        for (bool inverse : {false, true}) {
            SMixPicture p(k.w, k.h);
            p.FourBoxes(k.c, k.r, k.sy, k.sx, inverse);
            int x = 0, y = 0;
            EXPECT_TRUE(p.AllBetweenDAndS(x, y)) << "case r0=" << k.r[0] << " inverse " << inverse << " at byte " << x
                                                 << ", row " << y << ": " << p.Byte(x, y);
            // Columns in [in, out) get full column weight, so the row weight alone decides their
            // byte.
            const SFourBoxAxis cols(k.c, k.sx, k.w);
            for (int row = 0; row < k.h; ++row) {
                const int want = FourBoxesFlatByte(k.r, k.sy, k.h, row, inverse, SMixPicture::kD, SMixPicture::kS);
                for (int box = 0; box < 2; ++box)
                    for (int col = cols.in[box]; col < cols.out[box]; ++col)
                        EXPECT_EQ(p.Byte(2 * col + 1, row), want)
                            << "case r0=" << k.r[0] << " inverse " << inverse << " column " << col << ", row " << row;
            }
        }
}

// Random crossed and sorted edges with every softness: no byte leaves the range between D and S.
TEST(Wipes, FourBoxesOfRandomEdgesStayBetweenTheTwoPictures)
{
    std::mt19937 rng(55);
    // Edges in [-60, 2n + 60), so they fall outside the picture and cross each other often.
    auto edge = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(2 * n + 120)) - 60; };
    for (int round = 0; round < 4000; ++round) {
        const int w = 1 + static_cast<int>(rng() % 24), h = 1 + static_cast<int>(rng() % 24);
        const int c[4] = {edge(w), edge(w), edge(w), edge(w)}, r[4] = {edge(h), edge(h), edge(h), edge(h)};
        const int sy = static_cast<int>(rng() % 12), sx = static_cast<int>(rng() % 12);
        const bool inverse = round % 2 == 1;
        SMixPicture p(w, h);
        p.FourBoxes(c, r, sy, sx, inverse);
        int x = 0, y = 0;
        // ASSERT stops at the first failing round, so its message names all the arguments.
        ASSERT_TRUE(p.AllBetweenDAndS(x, y))
            << "round " << round << " " << w << "x" << h << " c " << c[0] << "," << c[1] << "," << c[2] << "," << c[3]
            << " r " << r[0] << "," << r[1] << "," << r[2] << "," << r[3] << " sy " << sy << " sx " << sx << " inverse "
            << inverse << ": byte " << x << ", row " << y << " is " << p.Byte(x, y);
    }
}

// Random edges, slopes and softness on pictures that end at guard pages: nothing is written
// outside the picture, and the bands touch only their rows.
TEST(Wipes, RandomArgumentsStayInsideThePicture)
{
    std::mt19937 rng(5);
    // Edges in [-30, n + 30) and softness 0..13.
    auto edge = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n + 60)) - 30; };
    auto soft = [&]() { return static_cast<int>(rng() % 14); };
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + static_cast<int>(rng() % 41), h = 1 + static_cast<int>(rng() % 17);
        SWipePicture p(w, h);
        const int64_t s = p.stride();
        // Slopes -3, -2.25, ..., 3 in steps of 0.75.
        const float slope = static_cast<float>(static_cast<int>(rng() % 9) - 4) * 0.75f;
        // Drawn before the switch so the check below knows each band's row range.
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
        // Only the band kernels (cases 4..7) have a row range to check; for the others, the guard
        // pages do the checking.
        if (round % 8 >= 4)
            for (int y = 0; y < h; ++y)
                if (y < first || y >= end) {
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(p.At(x, y), 0) << round << " " << x << "," << y;
                }
    }
}

} // namespace
