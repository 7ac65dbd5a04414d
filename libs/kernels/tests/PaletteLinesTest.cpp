/*
 * Checks line drawing into 32-bit pixels, nearest-colour lookup in a fixed palette, and the
 * packing of pixel blocks into palette codes and back. Each drawing or encoding call works on a
 * guarded buffer, so any read or write past the last byte faults at once and fails the test.
 */
#include "kernels/PaletteLines.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using namespace picture_test;

using SPoints = std::set<std::pair<int, int>>;

// The pixels a line wrote on a 6 x 5 picture (guarded), checking that byte 3 stays.
SPoints Line(int x0, int y0, int x1, int y1, int w = 6, int h = 5)
{
    // Four bytes per pixel and no padding: the buffer ends right after the last pixel, so a write
    // beyond the picture faults.
    CGuardedBuffer p(static_cast<size_t>(4 * w * h));
    p.fill(0);
    DrawLine32(p.data(), w, h, x0, y0, x1, y1, 0xff332211u);
    SPoints points;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* q = p.data() + 4 * (y * w + x);
            // The colour's top byte is 0xff, yet byte 3 must stay 0: only bytes 0-2 of a pixel may
            // be written.
            EXPECT_EQ(q[3], 0);
            // 0xff332211 in little-endian order gives bytes 0x11, 0x22, 0x33; every other pixel
            // must still be zero in bytes 0-2.
            if (q[0] == 0x11 && q[1] == 0x22 && q[2] == 0x33)
                points.insert({x, y});
            else
                EXPECT_EQ(q[0] + q[1] + q[2], 0);
        }
    return points;
}

TEST(PaletteLines, LinesStepAlongTheLongerAxis)
{
    // From (0,0) to (4,2), dx 4 is the longer axis, so one pixel per column for four columns and
    // the end point (4,2) is not drawn; the reversed line gives the same set.
    const SPoints shallow = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
    EXPECT_EQ(Line(0, 0, 4, 2), shallow);
    EXPECT_EQ(Line(4, 2, 0, 0), shallow);
    EXPECT_EQ(Line(0, 0, 2, 2), (SPoints{{0, 0}, {1, 1}}));
    // Equal ends draw nothing.
    EXPECT_EQ(Line(3, 3, 3, 3), SPoints{});
    EXPECT_EQ(Line(0, 3, 4, 1), (SPoints{{0, 3}, {1, 2}, {2, 2}, {3, 1}}));
    EXPECT_EQ(Line(1, 0, 1, 3), (SPoints{{1, 0}, {1, 1}, {1, 2}}));
}

TEST(PaletteLines, LinesClipPerPixelWithAnyEnds)
{
    EXPECT_EQ(Line(-10, -10, -2, -1), SPoints{});
    EXPECT_EQ(Line(-2, 1, 3, 1), (SPoints{{0, 1}, {1, 1}, {2, 1}}));
    // Far ends: only the pixels inside are walked and written.
    const SPoints far = Line(-2000000000, 2, 2000000000, 2);
    EXPECT_EQ(far, (SPoints{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}));
    // These ends lie 4e9 apart, beyond a 32-bit int, and the vertical line still gives one pixel
    // per row, five in all.
    EXPECT_EQ(Line(2, -2000000000, 2, 2000000000).size(), 5u);
}

TEST(PaletteLines, NearestPaletteIndex)
{
    // Index 0 is black and index 1 white.
    EXPECT_EQ(NearestPaletteIndex(0, 0, 0), 0);
    EXPECT_EQ(NearestPaletteIndex(255, 255, 255), 1);
    EXPECT_EQ(NearestPaletteIndex(100, 100, 100), 9);
    // Half way between 0 (black) and 10 (0, 0, 127): the lower index.
    EXPECT_EQ(NearestPaletteIndex(0, 0, 63), 0);
    EXPECT_EQ(NearestPaletteIndex(0, 0, 64), 10);
    EXPECT_EQ(NearestPaletteIndex(0, 0, 255), 2);
    // Nothing nearer than 512: index 0 stays.
    EXPECT_EQ(NearestPaletteIndex(-300, 900, 5), 0);
}

TEST(PaletteLines, BlockCodesRoundTrip)
{
    // 35 is not a multiple of 8, so blockBytes / 8 * 8 sizes its strip as for 32.
    for (int blockBytes : {32, 35, 64}) {
        SCOPED_TRACE(blockBytes);
        // Three code bytes hold six blocks, two per byte; each row has 4 spare bytes and the last
        // of the 8 rows ends at the guard page.
        const int n = 3, stride = 2 * n * (blockBytes / 8) * 8 + 4;
        CGuardedBuffer strip(static_cast<size_t>(7 * stride + 2 * n * (blockBytes / 8) * 8));
        strip.fill(255);
        CGuardedBuffer codes(n);
        EncodePaletteBlocks32(strip.data(), stride, codes.data(), n, blockBytes);
        // An all-white strip maps every block to index 1, so both halves of each code byte read 1.
        EXPECT_EQ(codes.bytes(), std::vector<uint8_t>(n, 0x11));
        strip.fill(0);
        DrawPaletteBlocks32(strip.data(), stride, codes.data(), n, blockBytes);
        // Every sample position's bytes 0-2 are white, the rest stays 0.
        size_t white = 0;
        for (size_t i = 0; i < strip.size(); ++i)
            white += strip[i] == 255;
        // 64 positions of three bytes per block for each blockBytes tried, six blocks in all.
        EXPECT_EQ(white, static_cast<size_t>(2 * n * 64 * 3));
    }
    // Mixed codes: block 0 green (3), block 1 dark red (12) in byte 2 of B, G, R order.
    const int stride = 64;
    std::vector<uint8_t> strip(static_cast<size_t>(8 * stride), 0);
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 16; ++x)
            strip[static_cast<size_t>(row * stride + 4 * x + (x < 8 ? 1 : 0))] = x < 8 ? 250 : 120;
    uint8_t code = 0;
    EncodePaletteBlocks32(strip.data(), stride, &code, 1, 32);
    // The first block is in the high half of the byte: 0x3c holds 3, then 12.
    EXPECT_EQ(code, 0x3c);
}

TEST(PaletteLines, UyvyBlockCodes)
{
    for (int luma : {16, 235}) {
        // 8 rows of 16 UYVY pixels at stride 32: even bytes are chroma 128, odd bytes luma.
        CGuardedBuffer strip(16 * 2 * 8);
        for (size_t i = 0; i < strip.size(); ++i)
            strip[i] = static_cast<uint8_t>(i % 2 ? luma : 128);
        // Starting at 0xff shows that the code byte is overwritten.
        uint8_t code = 0xff;
        EncodePaletteBlocksUyvy(strip.data(), 32, &code, 1);
        EXPECT_EQ(code, luma == 16 ? 0x00 : 0x11);
    }
    // With a count of 0 no pointer is used, so null ones are accepted.
    EncodePaletteBlocksUyvy(nullptr, 0, nullptr, 0);
}

} // namespace
