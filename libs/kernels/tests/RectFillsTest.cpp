/*
 * Checks the rectangle fills, word fill, clamping, blits and colour blend on small pictures
 * against results worked out pixel by pixel in the test. Each case starts from a guarded 11 by 7
 * picture of random bytes, paints the expected changes onto a snapshot, runs the kernel and
 * compares the whole buffer, so stray writes to row padding, to pixels outside the clip or past
 * the end all show. The rectangles in kRects cover inside, edge-crossing, empty and wholly outside
 * cases.
 */
#include "kernels/RectFills.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace picture_test;

// Origin and size in pixels; a size of 0 covers no pixel under Inside().
struct SRect {
    int x, y, w, h;
};
// Inside, overlapping each edge, empty, and wholly outside on each side (the last two lie beyond
// the right and bottom edges: the surround fills take the whole picture).
const SRect kRects[] = {{2, 1, 5, 3},  {-3, -2, 6, 4},     {5, 4, 20, 20}, {-10, 0, 50, 1},
                        {0, 0, 11, 7}, {1, 1, 3, 0},       {1, 1, 0, 3},   {-8, 2, 5, 2},
                        {3, -9, 2, 5}, {11, 2, 4, 2},      {2, 7, 3, 3},   {-1, -1, 3, 9},
                        {1, 2, 1, 1},  {-20, -20, 60, 60}, {15, 1, 3, 3},  {1, 12, 2, 2}};
// The stride leaves 5 spare bytes after a row of 4-byte pixels, 16 after 3-byte and 27 after
// 2-byte ones, and these must stay untouched.
constexpr int kW = 11, kH = 7, kBytes = 4, kStride = kW * kBytes + 5;

bool Inside(const SRect& r, int col, int row)
{
    // The right and bottom edges are summed in 64 bits, so r.x + r.w cannot overflow; both edges
    // are exclusive.
    return col >= r.x && col < int64_t{r.x} + r.w && row >= r.y && row < int64_t{r.y} + r.h;
}

struct SPicture {
    // The last row holds only kW pixels, so the buffer ends at the guard page right after the last
    // pixel; seed 31 gives every picture of one depth the same starting bytes.
    explicit SPicture(int bpp) : buffer(PictureBytes(kH, kStride, kW * bpp)) { FillRandom(buffer, 31); }
    CGuardedBuffer buffer;
    // A snapshot of the current bytes, on which a test paints what the kernel should change.
    std::vector<uint8_t> expected() const { return buffer.bytes(); }
};

void Put(std::vector<uint8_t>& v, int col, int row, int bpp, const uint8_t* bytes)
{
    // No clipping here: col and row must lie inside the picture.
    std::memcpy(&v[row * kStride + col * bpp], bytes, bpp);
}

TEST(RectFills, FillsTouchExactlyTheClippedRectangle)
{
    for (const SRect& r : kRects) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
        SPicture p32(4), p24(3), around(4), surround(4);
        std::vector<uint8_t> e32 = p32.expected(), e24 = p24.expected(), eAround = around.expected(),
                             eSurround = surround.expected();
        // FillRect32 is passed 1, 2, 3, 4 and the pixel then reads 3, 2, 1, 4 in memory: the first
        // three arguments are stored in reverse, and FillRect24 writes the same three bytes.
        const uint8_t bgra[4] = {3, 2, 1, 4};
        // Both words go into the expected bytes in host byte order, as the kernels receive them as
        // uint32_t.
        const uint32_t outside = 0xa1b2c3d4u, inside = 0x01020304u;
        for (int row = 0; row < kH; ++row) {
            for (int col = 0; col < kW; ++col) {
                const bool in = Inside(r, col, row);
                if (in) {
                    Put(e32, col, row, 4, bgra);
                    Put(e24, col, row, 3, bgra);
                } else {
                    // FillSurround32 leaves the inside as it was, so only outside pixels change.
                    Put(eSurround, col, row, 4, reinterpret_cast<const uint8_t*>(&outside));
                }
                Put(eAround, col, row, 4, reinterpret_cast<const uint8_t*>(in ? &inside : &outside));
            }
        }
        FillRect32(p32.buffer.data(), kW, kH, kStride, r.x, r.y, r.w, r.h, 1, 2, 3, 4);
        FillRect24(p24.buffer.data(), kW, kH, kStride, r.x, r.y, r.w, r.h, 1, 2, 3);
        FillRectAndSurround32(around.buffer.data(), kW, kH, kStride, r.x, r.y, r.w, r.h, outside, inside);
        FillSurround32(surround.buffer.data(), kW, kH, kStride, r.x, r.y, r.w, r.h, outside);
        EXPECT_EQ(p32.buffer.bytes(), e32);
        EXPECT_EQ(p24.buffer.bytes(), e24);
        EXPECT_EQ(around.buffer.bytes(), eAround);
        EXPECT_EQ(surround.buffer.bytes(), eSurround);
    }
}

TEST(RectFills, FillRect32WorkedColumns)
{
    std::vector<uint8_t> row(400, 0);
    // x -10 and w 50 clip to columns 0-39, so column 40 stays 0.
    FillRect32(row.data(), 100, 1, 400, -10, 0, 50, 1, 255, 255, 255, 255);
    EXPECT_EQ(row[39 * 4], 255);
    EXPECT_EQ(row[40 * 4], 0);
    std::fill(row.begin(), row.end(), 0);
    // x 90 and w 50 clip to columns 90-99, the end of the 100-pixel row; column 89 stays 0.
    FillRect32(row.data(), 100, 1, 400, 90, 0, 50, 1, 255, 255, 255, 255);
    EXPECT_EQ(row[89 * 4 + 3], 0);
    EXPECT_EQ(row[90 * 4], 255);
    EXPECT_EQ(row[99 * 4 + 3], 255);
}

// Pair p is written when both its columns lie in [x', x' + w') and in the picture, x' and w' the
// rectangle's x and w rounded toward zero to even.
TEST(RectFills, UyvyFillWritesWholePairsOnly)
{
    const SRect extra[] = {{1, 0, 3, 7}, {-3, 0, 10, 7}, {0, 0, kW, 7}, {-1, 1, 5, 2}, {9, 0, 5, 7}, {10, 0, 2, 7}};
    std::vector<SRect> rects(std::begin(kRects), std::end(kRects));
    rects.insert(rects.end(), std::begin(extra), std::end(extra));
    for (const SRect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
        SPicture p(2);
        std::vector<uint8_t> expected = p.expected();
        // Division truncates toward zero: for {-3, 0, 10, 7}, x is -2 and w 10, so the pairs at
        // columns 0, 2, 4 and 6 are written; kW is odd, so column 10 never forms a pair.
        const int x = r.x / 2 * 2, w = r.w / 2 * 2;
        // Bytes run U, Y, V, Y: FillRectUyvy's 16, 128, 128 are luma, then the two chroma values.
        const uint8_t pair[4] = {128, 16, 128, 16};
        for (int row = std::max(r.y, 0); row < std::min(r.y + r.h, kH); ++row) {
            for (int col = 0; col + 2 <= kW; col += 2) {
                if (col >= x && col + 2 <= x + w)
                    std::memcpy(&expected[row * kStride + 2 * col], pair, 4);
            }
        }
        FillRectUyvy(p.buffer.data(), kW, kH, kStride, r.x, r.y, r.w, r.h, 16, 128, 128);
        EXPECT_EQ(p.buffer.bytes(), expected);
    }
}

TEST(RectFills, FillWordsAndClamp)
{
    CGuardedBuffer words(4 * 7);
    words.fill(0);
    // A count of 0 writes nothing; 7 words then fill the guarded buffer exactly.
    FillWords32(words.data(), 0x11223344u, 0);
    EXPECT_EQ(words[0], 0);
    FillWords32(words.data(), 0x11223344u, 7);
    for (int i = 0; i < 7; ++i) {
        uint32_t w = 0;
        std::memcpy(&w, words.data() + 4 * i, 4);
        EXPECT_EQ(w, 0x11223344u);
    }
    EXPECT_EQ(ClampInt(-5, 0, 10), 0);
    EXPECT_EQ(ClampInt(15, 0, 10), 10);
    EXPECT_EQ(ClampInt(4, 0, 10), 4);
    // With the lower bound above the upper, the lower bound is tested first: 3 is below 8 and
    // gives 8, while 9 is not below 8 but above 2 and gives 2.
    EXPECT_EQ(ClampInt(3, 8, 2), 8);
    EXPECT_EQ(ClampInt(9, 8, 2), 2);
}

// Integer division; every sum passed here is non-negative, so this is the floor.
int Floor255(int t) { return t / 255; }

TEST(RectFills, BlitsPlaceAndBlendTheClippedSource)
{
    enum EKind { kCopy, kAlpha, kPremultiplied };
    for (EKind kind : {kCopy, kAlpha, kPremultiplied}) {
        for (const SRect& r : kRects) {
            // An empty rectangle gives no source pixels to draw, so it is skipped.
            if (r.w <= 0 || r.h <= 0)
                continue;
            SCOPED_TRACE(testing::Message() << kind << " " << r.x << "," << r.y << " " << r.w << "x" << r.h);
            // Eight spare bytes per source row, and the last row ends at the guard page.
            const int srcStride = r.w * 4 + 8;
            CGuardedBuffer src(PictureBytes(r.h, srcStride, r.w * 4));
            FillRandom(src, 77);
            if (kind == kPremultiplied) {
                // A premultiplied source keeps each colour byte at or below its alpha.
                for (int i = 0; i < r.h; ++i)
                    for (int j = 0; j < r.w; ++j)
                        for (int b = 0; b < 3; ++b)
                            src[i * srcStride + 4 * j + b] =
                                std::min(src[i * srcStride + 4 * j + b], src[i * srcStride + 4 * j + 3]);
            }
            SPicture p(4);
            std::vector<uint8_t> expected = p.expected();
            for (int row = 0; row < kH; ++row) {
                for (int col = 0; col < kW; ++col) {
                    if (!Inside(r, col, row))
                        continue;
                    // The source's top-left pixel lands at (r.x, r.y), and any source pixel
                    // outside the picture is dropped.
                    const uint8_t* s = &src[(row - r.y) * srcStride + 4 * (col - r.x)];
                    uint8_t* d = &expected[row * kStride + 4 * col];
                    // Only the copy writes byte 3; both blends keep the destination's fourth byte.
                    for (int b = 0; b < (kind == kCopy ? 4 : 3); ++b) {
                        if (kind == kCopy)
                            d[b] = s[b];
                        else if (kind == kAlpha)
                            d[b] = static_cast<uint8_t>(Floor255(255 * d[b] + (s[b] - d[b]) * s[3]));
                        else
                            d[b] = static_cast<uint8_t>(s[b] + Floor255(d[b] * (255 - s[3])));
                    }
                }
            }
            auto fn = kind == kCopy ? BlitRgb32 : kind == kAlpha ? BlitRgb32Alpha : BlitRgb32Premultiplied;
            fn(p.buffer.data(), kW, kH, kStride, src.data(), r.w, r.h, srcStride, r.x, r.y);
            EXPECT_EQ(p.buffer.bytes(), expected);
        }
    }
}

TEST(RectFills, AlphaBlitWorkedValues)
{
    uint8_t d[4] = {0, 10, 200, 77};
    const uint8_t s[4] = {255, 20, 100, 128};
    BlitRgb32Alpha(d, 1, 1, 4, s, 1, 1, 4, 0, 0);
    // (255 * 0 + (255 - 0) * 128) / 255 = 128, while the fourth byte keeps 77.
    EXPECT_EQ(d[0], 128);
    EXPECT_EQ(d[3], 77);
    const uint8_t opaque[4] = {1, 2, 3, 255}, clear[4] = {9, 9, 9, 0}, none[4] = {0, 0, 0, 0};
    BlitRgb32Alpha(d, 1, 1, 4, opaque, 1, 1, 4, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>(d, d + 4)), (std::vector<uint8_t>{1, 2, 3, 77}));
    // Alpha 0 leaves the destination as it was.
    BlitRgb32Alpha(d, 1, 1, 4, clear, 1, 1, 4, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>(d, d + 4)), (std::vector<uint8_t>{1, 2, 3, 77}));
    // An all-zero premultiplied pixel adds 0 to d * 255 / 255 = d, so nothing changes.
    BlitRgb32Premultiplied(d, 1, 1, 4, none, 1, 1, 4, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>(d, d + 4)), (std::vector<uint8_t>{1, 2, 3, 77}));
    const uint8_t full[4] = {40, 50, 60, 255};
    // Premultiplied with alpha 255, the colour bytes become the source's.
    BlitRgb32Premultiplied(d, 1, 1, 4, full, 1, 1, 4, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>(d, d + 4)), (std::vector<uint8_t>{40, 50, 60, 77}));
    // A negative source stride draws nothing.
    BlitRgb32(d, 1, 1, 4, full + 4, 1, 1, -4, 0, 0);
    EXPECT_EQ(d[0], 40);
}

TEST(RectFills, ColourBlendOverThreeAndFourBytePixels)
{
    for (int extra : {0, 1}) {
        for (const SRect& r : kRects) {
            SCOPED_TRACE(testing::Message() << extra << " " << r.x << "," << r.y << " " << r.w << "x" << r.h);
            // extra 0 gives 3-byte pixels and 1 gives 4-byte ones, whose fourth byte is never
            // blended.
            const int bpp = 3 + extra;
            SPicture p(bpp);
            std::vector<uint8_t> expected = p.expected();
            // The call passes 250, 20, 30 and the bytes blended are B, G, R, so the table reads
            // {30, 20, 250}.
            const int alpha = 100, colour[3] = {30, 20, 250}; // B, G, R
            for (int row = 0; row < kH; ++row)
                for (int col = 0; col < kW; ++col)
                    if (Inside(r, col, row))
                        for (int b = 0; b < 3; ++b) {
                            uint8_t& d = expected[row * kStride + col * bpp + b];
                            // Each byte is colour * alpha / 255 plus d * (255 - alpha) / 255, each
                            // part truncated on its own.
                            d = static_cast<uint8_t>(Floor255(colour[b] * alpha) + Floor255(d * (255 - alpha)));
                        }
            BlendRectColorRgb(p.buffer.data(), kW, kH, kStride, extra, r.x, r.y, r.w, r.h, 250, 20, 30, alpha);
            EXPECT_EQ(p.buffer.bytes(), expected);
        }
    }
}

TEST(RectFills, CopyRectUyvyCopiesWholePairsOfTheClampedRegion)
{
    struct Case {
        int x0, y0, x1, y1;
    };
    // Corners x0, y0 to x1, y1, with x1 and y1 exclusive: {5,2,5,6} has no width, {2,5,7,4} ends
    // above its start and {12,0,14,7} starts past the right edge.
    const Case cases[] = {{3, 0, 9, 7},   {-4, -2, 4, 3}, {0, 0, 11, 7},  {5, 2, 5, 6},
                          {8, 3, 20, 20}, {2, 5, 7, 4},   {12, 0, 14, 7}, {1, 1, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1);
        SPicture src(2), dst(2);
        std::vector<uint8_t> expected = dst.expected();
        // The left edge is clamped into the picture and the right edge kept at or past it, so a
        // reversed or outside x range copies nothing.
        const int left = std::clamp(c.x0, 0, kW), right = std::max(std::min(c.x1, kW), left);
        for (int row = std::clamp(c.y0, 0, kH); row < std::min(c.y1, kH); ++row)
            for (int col = left / 2 * 2; col + 2 <= right; col += 2)
                std::memcpy(&expected[row * kStride + 2 * col], src.buffer.data() + row * kStride + 2 * col, 4);
        CopyRectUyvy(dst.buffer.data(), kStride, src.buffer.data(), kStride, kW, kH, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(dst.buffer.bytes(), expected);
    }
}

} // namespace
