/*
 * Checks the soft-edged UYVY rectangle copies by copying an all-255 source onto an all-0
 * destination, so each pixel's first byte reads back the weight it was blended with, through
 * Shown. Straight fades, zero fades against CopyRectUyvy, slanted edges and rectangles off the
 * picture are checked on hand-worked pixels. The rounded-corner copies are checked on worked
 * pixels. The four single outside corners are also checked against CRoundModel, which rebuilds the
 * expected bytes from random pictures, so each kernel must match it byte for byte on the
 * kPathPlain and kPathAll paths.
 */
#include "kernels/SoftCopies.h"

#include "PictureTestSupport.h"
#include "kernels/RectFills.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace picture_test;

// Destination bytes 0 and source bytes 255: a pixel's first byte is (255 w) >> 8 for its weight.
struct SPictures {
    // Each pixel takes 2 bytes, so both buffers hold 2 × w × h bytes with rows 2 × w apart;
    // callers pass 2 × w as both strides.
    SPictures(int w, int h) : width(w), height(h), dst(static_cast<size_t>(2 * w * h)), src(dst.size())
    {
        dst.fill(0);
        src.fill(255);
    }
    int At(int x, int y) { return dst[static_cast<size_t>(2 * (y * width + x))]; }
    int width, height;
    CGuardedBuffer dst, src;
};

// Weight 256 shows 255 but Shown(255) = 65025 >> 8 = 254, so the first ramp column can be told
// apart from the fully copied ones.
int Shown(int w) { return (255 * w) >> 8; }

using SoftFn = void (*)(uint8_t*, int64_t, const uint8_t*, int64_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                        int32_t, int32_t);

// Soft-copies the rectangle from column x0 to x1 over both rows of a w × 2 picture and returns the
// shown byte of every pixel of row 1.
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
    // Fade 4 on columns 0 to 8: columns 0 to 3 are copied, then columns 4 to 7 take the right ramp
    // 255, 191, 127, 63, a step of 64, and columns 8 and 9 stay 0.
    EXPECT_EQ(Row(CopyRectUyvySoftRight, 0, 8, 4),
              (std::vector<int>{255, 255, 255, 255, Shown(255), Shown(191), Shown(127), Shown(63), 0, 0}));
    // The left ramp rises 0, 63, 127, 191 from x0, so the rectangle's own edge column keeps the
    // destination.
    EXPECT_EQ(Row(CopyRectUyvySoftLeft, 0, 8, 4),
              (std::vector<int>{Shown(0), Shown(63), Shown(127), Shown(191), 255, 255, 255, 255, 0, 0}));
    // On a rectangle 6 wide the two fades of 4 overlap: the row rises on the left ramp and drops
    // to 127 and 63 on the last two columns of the right one.
    EXPECT_EQ(Row(CopyRectUyvySoftSides, 0, 6, 4),
              (std::vector<int>{Shown(0), Shown(63), Shown(127), Shown(191), Shown(127), Shown(63), 0, 0, 0, 0}));
    // A fade of 8 on a rectangle 4 wide: x1 − fade = −4 lies left of the picture, and the expected
    // row starts at weight 255 in column 0 and falls by 32, the step of a fade of 8.
    EXPECT_EQ(Row(CopyRectUyvySoftRight, 0, 4, 8),
              (std::vector<int>{Shown(255), Shown(223), Shown(191), Shown(159), 0, 0, 0, 0, 0, 0}));
    // Outside columns with fade 0: the rectangle's own columns stay, the rest of its rows copied.
    EXPECT_EQ(Row(CopyRectUyvyOutsideColumnsSoft, 2, 6, 0),
              (std::vector<int>{255, 255, 0, 0, 0, 0, 255, 255, 255, 255}));
}

// With fade 0 each of the six soft copies must give exactly CopyRectUyvy's bytes on the same
// random source, the odd left column x0 = 3 included.
TEST(SoftCopies, ZeroFadeIsThePlainCopy)
{
    for (SoftFn fn : {CopyRectUyvySoftRight, CopyRectUyvySoftLeft, CopyRectUyvySoftSides, CopyRectUyvySoftTop,
                      CopyRectUyvySoftBottom, CopyRectUyvySoftTopBottom}) {
        SPictures soft(12, 6), plain(12, 6);
        FillRandom(soft.src, 3);
        // The plain picture gets the same random source, so the two destinations can be compared
        // byte for byte.
        plain.src.assign(soft.src.bytes());
        fn(soft.dst.data(), 24, soft.src.data(), 24, 12, 6, 3, 1, 10, 5, 0);
        CopyRectUyvy(plain.dst.data(), 24, plain.src.data(), 24, 12, 6, 3, 1, 10, 5);
        EXPECT_EQ(soft.dst.bytes(), plain.dst.bytes());
    }
}

TEST(SoftCopies, VerticalFades)
{
    SPictures p(4, 20);
    // A fade of 8 on a rectangle only 4 rows high (10 to 14): the expected nonzero rows are 6 to
    // 13, the 8 rows ending at y1; rows 0 to 5 and 14 onward stay 0.
    CopyRectUyvySoftBottom(p.dst.data(), 8, p.src.data(), 8, 4, 20, 0, 10, 4, 14, 8);
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(p.At(0, y) != 0, y >= 6 && y < 14) << y;
    SPictures tb(4, 12);
    CopyRectUyvySoftTopBottom(tb.dst.data(), 8, tb.src.data(), 8, 4, 12, 0, 2, 4, 10, 2);
    // Fade 2 on rows 2 to 10: the top ramp gives weights 0 and 127 on rows 2 and 3, the bottom
    // ramp 255 and 127 on rows 8 and 9, and rows 0, 1, 10 and 11 are untouched.
    const int expected[12] = {0, 0, Shown(0), Shown(127), 255, 255, 255, 255, Shown(255), Shown(127), 0, 0};
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ(tb.At(1, y), expected[y]) << y;
    SPictures out(4, 12);
    CopyRectUyvyOutsideRowsSoft(out.dst.data(), 8, out.src.data(), 8, 4, 12, 0, 2, 4, 10, 2);
    // The outside form copies the rows beyond the rectangle and mirrors each ramp: 255 then 127
    // going in from the top, 0 then 127 at the bottom, while rows 4 to 7 keep the destination.
    const int outside[12] = {255, 255, Shown(255), Shown(127), 0, 0, 0, 0, Shown(0), Shown(127), 255, 255};
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ(out.At(1, y), outside[y]) << y;
    SPictures top(2, 8);
    CopyRectUyvySoftTop(top.dst.data(), 4, top.src.data(), 4, 2, 8, 0, 1, 2, 7, 2);
    // Only the top fades: rows 1 and 2 take weights 0 and 127, rows 3 to 6 are copied, and rows 0
    // and 7 lie outside the rectangle.
    const int fromTop[8] = {0, Shown(0), Shown(127), 255, 255, 255, 255, 0};
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(top.At(0, y), fromTop[y]) << y;
}

TEST(SoftCopies, SlantedEdgesMoveByTheirSlope)
{
    SPictures p(16, 5);
    // Slope 0.5 with fade 0: the expected right edge stays at column 10 on rows 0 to 3 and moves
    // to 12 on row 4, where 0.5 × 4 reaches a whole two-pixel step; columns before the edge are
    // copied and the rest stay 0.
    CopyRectUyvySlantedRight(p.dst.data(), 32, p.src.data(), 32, 16, 5, 0.5f, 0, 0, 10, 5, 0);
    const int edges[5] = {10, 10, 10, 10, 12};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(p.At(x, y), x < edges[y] ? 255 : 0) << x << "," << y;
    SPictures left(16, 3);
    // Slope 2 moves the left edge two columns per row from x0 = 4, giving 4, 6, 8 on rows 0 to 2,
    // while the right edge stays at 14.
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
            // One rectangle lies right of the 8-column picture and one lies left of and below it;
            // with any fade, 40 included, the destination must stay all zero.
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
    // As in CRoundModel, the bottom-right corner is centred on (x1 − 4, y1 − 4) = (4, 4). Pixel
    // (5, 4) lies 1/4 of the fade away, distance 64, so the inside weight is 256 − 64 = 192 and
    // the outside weight is 64. Pixel (7, 7) lies at 256 × sqrt(9/16 + 9/16) ≈ 272, past the
    // ellipse, so it gets nothing.
    CopyRectUyvyRoundBottomRight(in.dst.data(), 24, in.src.data(), 24, 12, 12, 0, 0, 8, 8, 4, 4);
    EXPECT_EQ(in.At(4, 4), 255);
    EXPECT_EQ(in.At(5, 4), Shown(192));
    EXPECT_EQ(in.At(7, 7), 0);
    // Row 2 is above the corner rows, so (7, 2) lies on the right edge's plain ramp 255, 191, 127,
    // 63 over columns 4 to 7; (2, 7) is the same on the bottom edge.
    EXPECT_EQ(in.At(7, 2), Shown(63));
    EXPECT_EQ(in.At(2, 7), Shown(63));
    EXPECT_EQ(in.At(2, 2), 255);
    EXPECT_EQ(in.At(9, 2), 0);
    CopyOutsideRectUyvyRoundBottomRight(out.dst.data(), 24, out.src.data(), 24, 12, 12, 0, 0, 8, 8, 4, 4);
    EXPECT_EQ(out.At(4, 4), 0);
    EXPECT_EQ(out.At(5, 4), Shown(64));
    EXPECT_EQ(out.At(2, 2), 0);
    // Every pixel right of or below the rectangle lies in the quadrant or sides beyond the corner
    // and is copied in full.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            if (x >= 8 || y >= 8) {
                EXPECT_EQ(out.At(x, y), 255) << x << "," << y;
            }
}

// With both fades 0, every single-corner copy and the four-corner copy must match CopyRectUyvy
// over (2, 1)-(10, 5).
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
    // The rectangle passes all four picture edges, and each fade of 9 is wider than half of its 12
    // columns and rows, so the corner regions meet.
    CopyRectUyvyRounded(wide.dst.data(), 16, wide.src.data(), 16, 8, 8, -2, -2, 10, 10, 9, 9, 9, 9);
    CopyOutsideRectUyvyRounded(wideOut.dst.data(), 16, wideOut.src.data(), 16, 8, 8, -2, -2, 10, 10, 9, 9, 9, 9);
    // 256 × sqrt(18) / 9 ≈ 120.7 rounds to 121; the inside weight is its complement 135, the
    // outside weight 121 itself.
    EXPECT_EQ(wide.At(4, 4), Shown(256 - 121));
    EXPECT_EQ(wideOut.At(4, 4), Shown(121));
}

// The four single-corner outside copies against a model written from their definition: the
// quadrant beyond the corner copied, the mirrored ramps on the edges and the outside elliptical
// weights in the corner (grouped pixels of a segment rounded, the last n mod 4 truncated).
struct SCorner {
    const char* name;
    RoundFn fn;
    // left and top name the corner that is rounded; CRoundModel mirrors every range by them.
    bool left, top;
};

const SCorner kOutsideCorners[] = {
    {"OutsideTopLeft", CopyOutsideRectUyvyRoundTopLeft, true, true},
    {"OutsideTopRight", CopyOutsideRectUyvyRoundTopRight, false, true},
    {"OutsideBottomLeft", CopyOutsideRectUyvyRoundBottomLeft, true, false},
    {"OutsideBottomRight", CopyOutsideRectUyvyRoundBottomRight, false, false},
};

// A rectangle from (x0, y0) up to but excluding (x1, y1), with fadeV rows and fadeH columns of
// softening at the corner.
struct SRoundCase {
    int x0, y0, x1, y1, fadeV, fadeH;
};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : std::min(v, hi); }

// The picture model: destination and source bytes of W x H pixels, rows `stride` bytes apart.
class CRoundModel {
public:
    // Holds references only: the expected bytes are changed in place, and both vectors must
    // outlive the model.
    CRoundModel(std::vector<uint8_t>& dst, const std::vector<uint8_t>& src, int W, int H, int dstStride, int srcStride)
        : m_Dst(dst), m_Src(src), m_W(W), m_H(H), m_DstStride(dstStride), m_SrcStride(srcStride)
    {
    }

    // Blends both bytes of pixel x with weight w out of 256: 256 takes the source exactly, 0 keeps
    // the destination, and 128 over 0 and 255 gives 127.
    void Blend(int x, int y, int w)
    {
        for (int b = 0; b < 2; ++b) {
            uint8_t& d = m_Dst[static_cast<size_t>(y * m_DstStride + 2 * x + b)];
            const int s = m_Src[static_cast<size_t>(y * m_SrcStride + 2 * x + b)];
            d = static_cast<uint8_t>((d * (256 - w) + s * w) >> 8);
        }
    }
    // Copies columns c0 to c1 of rows r0 to r1 at full weight; empty or reversed ranges copy
    // nothing.
    void Copy(int c0, int c1, int r0, int r1)
    {
        for (int y = r0; y < r1; ++y)
            for (int x = c0; x < c1; ++x)
                Blend(x, y, 256);
    }

    // Applies one outside-corner copy to the expected bytes. It copies the band beyond the
    // corner's horizontal edge and the columns beyond its vertical edge on the rectangle's rows.
    // Inside the rectangle it blends the mirrored ramps along the two edges and the elliptical
    // weights in the corner block.
    void Outside(const SCorner& corner, const SRoundCase& c)
    {
        const int W = m_W, H = m_H;
        if (c.fadeV == 0 && c.fadeH == 0) {
            // Whole pairs of the quadrant outside the rectangle (the cases use even corners).
            const int top = Clamp(c.y0, 0, H), bottomEnd = std::min(c.y1, H), below = Clamp(c.y1, 0, H);
            const int L = Clamp(c.x0, 0, W), right = Clamp(c.x1, 0, W);
            // The band of rows beyond the corner's horizontal edge spans from the picture edge on
            // the corner's side to the rectangle's far column; the next call copies the columns
            // beyond the vertical edge on the rectangle's own rows.
            const int rowsBeyondFrom = corner.top ? 0 : below, rowsBeyondTo = corner.top ? top : H;
            Copy(corner.left ? 0 : L, corner.left ? right : W, rowsBeyondFrom, rowsBeyondTo);
            Copy(corner.left ? 0 : right, corner.left ? L : W, top, bottomEnd);
            return;
        }
        // Steps for weights (0xffff00 − d × s) >> 16 inside and (d × s) >> 16 outside. With fade
        // 4, s = 0x3fffc0, d = 0 to 3 gives 255, 191, 127, 63 inside and 0, 63, 127, 191 outside.
        // A zero fade leaves its band empty, so step 0 is never used.
        const int sV = c.fadeV > 0 ? 0xffff00 / c.fadeV : 0, sH = c.fadeH > 0 ? 0xffff00 / c.fadeH : 0;
        // xi and yi are the corner's centre: fadeH columns in from its vertical edge and fadeV
        // rows in from its horizontal edge.
        const int xi = corner.left ? c.x0 + c.fadeH : c.x1 - c.fadeH;
        const int yi = corner.top ? c.y0 + c.fadeV : c.y1 - c.fadeV;
        // Each bound is clamped between the previous one and the picture edge, so L ≤ k ≤ R and
        // top ≤ r ≤ B hold even for rectangles partly or wholly off the picture.
        const int L = Clamp(c.x0, 0, W), k = Clamp(xi, L, W), R = Clamp(c.x1, k, W);
        const int top = Clamp(c.y0, 0, H), r = Clamp(yi, top, H), B = Clamp(c.y1, r, H);
        // cornerFrom to cornerTo are the fade columns next to the corner's vertical edge, and
        // innerFrom to innerTo are the rest of the rectangle's columns.
        const int cornerFrom = corner.left ? L : k, cornerTo = corner.left ? k : R;
        const int innerFrom = corner.left ? k : L, innerTo = corner.left ? R : k;
        if (corner.top)
            Copy(corner.left ? 0 : L, corner.left ? R : W, 0, top);
        else
            Copy(corner.left ? 0 : L, corner.left ? R : W, B, H);
        // Each rectangle row first copies the columns beyond the vertical edge. Rows outside the
        // corner's fadeV rows then take the edge ramp; corner rows take the row's vertical ramp
        // plus the elliptical corner weights.
        for (int y = top; y < B; ++y) {
            Copy(corner.left ? 0 : R, corner.left ? L : W, y, y + 1);
            const bool cornerRow = corner.top ? y < r : y >= r;
            if (!cornerRow) {
                for (int x = cornerFrom; x < cornerTo; ++x)
                    Blend(x, y, (corner.left ? 0xffff00 - (x - c.x0) * sH : (x - xi) * sH) >> 16);
                continue;
            }
            const int rowWeight = (corner.top ? 0xffff00 - (y - c.y0) * sV : (y - yi) * sV) >> 16;
            for (int x = innerFrom; x < innerTo; ++x)
                Blend(x, y, rowWeight);
            // Elliptical distance from (xi, yi), scaled so the ellipse with half-axes fadeH and
            // fadeV is at 256; beyond it the weight is capped at 256, a full copy. Zero fades
            // never reach this code, since their corner rows or columns are empty.
            const float a = static_cast<float>(c.fadeH * c.fadeH);
            const float cv = static_cast<float>((y - yi) * (y - yi)) / static_cast<float>(c.fadeV * c.fadeV);
            // With n = 6 corner columns, j = 0 to 3 round to nearest while j = 4 and 5 truncate.
            const int n = cornerTo - cornerFrom, grouped = n / 4 * 4;
            for (int j = 0; j < n; ++j) {
                const int dx = cornerFrom + j - xi;
                const float distance = 256.0f * std::sqrt(static_cast<float>(dx * dx) / a + cv);
                const float limited = std::min(distance, 256.0f);
                const int t = j < grouped ? static_cast<int>(std::nearbyint(limited)) : static_cast<int>(limited);
                Blend(cornerFrom + j, y, t);
            }
        }
    }

private:
    std::vector<uint8_t>& m_Dst;
    const std::vector<uint8_t>& m_Src;
    int m_W, m_H, m_DstStride, m_SrcStride;
};

TEST(SoftCopies, OutsideCornersMatchTheirDefinition)
{
    // The strides exceed the 48-byte rows by different amounts, so using the wrong stride touches
    // the wrong bytes.
    const int W = 24, H = 16, dstStride = 2 * W + 6, srcStride = 2 * W + 10;
    // The cases include overlapping fades, fades of zero in one or both directions, and fades
    // wider than the rectangle. Rectangles extend past every edge, or lie wholly right of or
    // wholly above-left of the picture.
    const SRoundCase cases[] = {
        {4, 3, 18, 12, 3, 5},   {5, 2, 17, 13, 4, 4}, {4, 3, 18, 12, 0, 6},   {4, 3, 18, 12, 5, 0},
        {-3, -2, 30, 20, 4, 7}, {6, 4, 10, 8, 9, 9},  {4, 2, 18, 12, 0, 0},   {30, 1, 40, 5, 3, 3},
        {1, 1, 23, 15, 6, 11},  {0, 0, 8, 8, 4, 4},   {-4, -6, -1, -2, 2, 2},
    };
    for (const SCorner& corner : kOutsideCorners) {
        for (const SRoundCase& c : cases) {
            for (const SPath& path : {kPathPlain, kPathAll}) {
                SCOPED_TRACE(testing::Message()
                             << corner.name << " " << path.name << " (" << c.x0 << "," << c.y0 << ")-(" << c.x1 << ","
                             << c.y1 << ") fades " << c.fadeV << "," << c.fadeH);
                CGuardedBuffer dst(PictureBytes(H, dstStride, 2 * W)), src(PictureBytes(H, srcStride, 2 * W));
                FillRandom(dst, 21);
                FillRandom(src, 22);
                // The model works on a copy of the random destination, so bytes the kernel must
                // leave alone, padding included, are compared too.
                std::vector<uint8_t> expected = dst.bytes();
                CRoundModel(expected, src.bytes(), W, H, dstStride, srcStride).Outside(corner, c);
                // Disables the path's CPU features until the end of this iteration, after the
                // model has already run.
                CScopedDisabledFeatures off(path.disabled);
                corner.fn(dst.data(), dstStride, src.data(), srcStride, W, H, c.x0, c.y0, c.x1, c.y1, c.fadeV, c.fadeH);
                EXPECT_EQ(dst.bytes(), expected);
            }
        }
    }
}

} // namespace
