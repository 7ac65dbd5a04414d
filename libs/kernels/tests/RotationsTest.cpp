/*
 * Checks the rotation, row-flip and red-blue swap kernels. SourceOf maps each destination pixel
 * back to its source pixel; the rotation tests copy the source bytes into a copy of the pre-filled
 * destination and compare whole buffers, so the padding between rows must stay untouched. Packed
 * two-pixel formats add exact luma and averaged chroma. I420 turns are compared with the 8-bit
 * turn of each plane. Flips and swaps get their own expected buffers, and worked cases pin small
 * outputs.
 */
#include "kernels/Rotations.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace picture_test;

using RotateFn = void (*)(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*, int32_t);

// A quarter turn counter-clockwise or clockwise, or a half turn.
enum class ETurn { kCcw, kCw, k180 };

// Source (row, column) of destination (r, c) for a w x h source.
std::pair<int, int> SourceOf(ETurn turn, int w, int h, int r, int c)
{
    // Returns (row, column) in the w x h source. For the 3 x 2 source a b c over d e f,
    // destination (0, 0) comes from (0, 2) = c for Ccw, from (1, 0) = d for Cw and from (1, 2) = f
    // for the half turn.
    switch (turn) {
    case ETurn::kCcw:
        return {c, w - 1 - r};
    case ETurn::kCw:
        return {h - 1 - c, r};
    default:
        return {h - 1 - r, w - 1 - c};
    }
}

// bpp is the number of bytes copied per pixel.
struct SRotation {
    const char* name;
    RotateFn fn;
    int bpp;
    ETurn turn;
};

const SRotation kRotations[] = {
    {"32Ccw", Rotate32Ccw, 4, ETurn::kCcw},
    {"32Cw", Rotate32Cw, 4, ETurn::kCw},
    {"32By180", Rotate32By180, 4, ETurn::k180},
    {"32CcwTiled", Rotate32CcwTiled, 4, ETurn::kCcw},
    {"32CwTiled", Rotate32CwTiled, 4, ETurn::kCw},
    {"24Ccw", Rotate24Ccw, 3, ETurn::kCcw},
    {"24Cw", Rotate24Cw, 3, ETurn::kCw},
    {"24By180", Rotate24By180, 3, ETurn::k180},
    {"24CcwTiled", Rotate24CcwTiled, 3, ETurn::kCcw},
    {"24CwTiled", Rotate24CwTiled, 3, ETurn::kCw},
    {"8Ccw", Rotate8Ccw, 1, ETurn::kCcw},
    {"8Cw", Rotate8Cw, 1, ETurn::kCw},
    {"8By180", Rotate8By180, 1, ETurn::k180},
};

struct SSize {
    int w, h;
};
// Empty widths and heights, a single pixel, odd sizes and larger pictures; an empty picture must
// leave the destination untouched.
const SSize kSizes[] = {{0, 3}, {3, 0}, {1, 1}, {3, 2}, {5, 7}, {33, 4}, {300, 200}, {129, 130}};

TEST(Rotations, EveryPixelLandsAtItsTurnedPlace)
{
    for (const SRotation& rot : kRotations) {
        for (const SSize& size : kSizes) {
            SCOPED_TRACE(testing::Message() << rot.name << " " << size.w << "x" << size.h);
            // A quarter turn swaps width and height; a half turn keeps them.
            const bool quarter = rot.turn != ETurn::k180;
            const int outW = quarter ? size.h : size.w, outH = quarter ? size.w : size.h;
            // The 5 and 3 extra bytes are not multiples of any pixel size, so both strides are
            // counted in bytes.
            const int srcStride = size.w * rot.bpp + 5, dstStride = outW * rot.bpp + 3;
            CGuardedBuffer src(PictureBytes(size.h, srcStride, size.w * rot.bpp)),
                dst(PictureBytes(outH, dstStride, outW * rot.bpp));
            FillRandom(src, 17);
            // The 0xcd fill is also the expectation for every padding byte, so a write past a row
            // shows up.
            dst.fill(0xcd);
            std::vector<uint8_t> expected = dst.bytes();
            if (size.w > 0 && size.h > 0)
                for (int r = 0; r < outH; ++r)
                    for (int c = 0; c < outW; ++c) {
                        const auto [y, x] = SourceOf(rot.turn, size.w, size.h, r, c);
                        // Copies the pixel's bpp bytes from its source row and column to
                        // destination (r, c).
                        std::copy_n(src.data() + y * srcStride + x * rot.bpp, rot.bpp,
                                    expected.begin() + r * dstStride + c * rot.bpp);
                    }
            rot.fn(src.data(), size.w, size.h, srcStride, dst.data(), dstStride);
            EXPECT_EQ(dst.bytes(), expected);
        }
    }
}

TEST(Rotations, WorkedThreeByTwo)
{
    // Pixels a..f as 4-byte words 1..6.
    std::vector<uint32_t> src = {1, 2, 3, 4, 5, 6}, dst(6, 0);
    // Source stride 12 bytes for three 4-byte pixels, destination stride outW * 4; each call
    // rewrites all six words, so reusing dst carries nothing over.
    auto run = [&](RotateFn fn, int outW) {
        fn(reinterpret_cast<const uint8_t*>(src.data()), 3, 2, 12, reinterpret_cast<uint8_t*>(dst.data()), outW * 4);
        return dst;
    };
    // Ccw reads the right column first: c f, then b e, then a d.
    EXPECT_EQ(run(Rotate32Ccw, 2), (std::vector<uint32_t>{3, 6, 2, 5, 1, 4}));
    EXPECT_EQ(run(Rotate32Cw, 2), (std::vector<uint32_t>{4, 1, 5, 2, 6, 3}));
    EXPECT_EQ(run(Rotate32By180, 3), (std::vector<uint32_t>{6, 5, 4, 3, 2, 1}));
}

// Byte offsets of the two lumas and the shared U and V inside one 4-byte pair of pixels.
struct SPairLayout {
    int y0, u, y1, v;
};

struct SPairRotation {
    const char* name;
    RotateFn fn;
    SPairLayout layout;
    ETurn turn;
};

// UYVY holds U, Y0, V, Y1 at offsets 0 to 3; YUYV holds Y0, U, Y1, V.
const SPairLayout kUyvy = {1, 0, 3, 2}, kYuyv = {0, 1, 2, 3};
const SPairRotation kPairRotations[] = {
    {"UyvyCcw", RotateUyvyCcw, kUyvy, ETurn::kCcw},     {"UyvyCw", RotateUyvyCw, kUyvy, ETurn::kCw},
    {"UyvyBy180", RotateUyvyBy180, kUyvy, ETurn::k180}, {"YuyvCcw", RotateYuyvCcw, kYuyv, ETurn::kCcw},
    {"YuyvCw", RotateYuyvCw, kYuyv, ETurn::kCw},        {"YuyvBy180", RotateYuyvBy180, kYuyv, ETurn::k180},
};

// Luma moves as the pixel map of the whole pairs and rows; a quarter turn's chroma is the
// truncating average over the two source rows, a half turn's is the pair's own.
TEST(Rotations, PackedPairsTurnLumaExactlyAndAverageChroma)
{
    const SSize sizes[] = {{2, 1}, {2, 2}, {5, 3}, {8, 6}, {7, 9}, {0, 4}};
    for (const SPairRotation& rot : kPairRotations) {
        for (const SSize& size : sizes) {
            SCOPED_TRACE(testing::Message() << rot.name << " " << size.w << "x" << size.h);
            const bool quarter = rot.turn != ETurn::k180;
            // Widths round down to whole pairs; a quarter turn also rounds the height down to
            // even, since each destination pair takes its pixels from two source rows. A 5 x 3
            // source is turned as 4 x 2.
            const int w = size.w / 2 * 2, h = quarter ? size.h / 2 * 2 : size.h;
            const int outW = quarter ? h : w, outH = quarter ? w : h;
            // Strides in bytes at two bytes per pixel, with gaps that must stay at the 0x5e fill.
            const int srcStride = w * 2 + 6, dstStride = outW * 2 + 2;
            CGuardedBuffer src(PictureBytes(size.h, srcStride, w * 2)), dst(PictureBytes(outH, dstStride, outW * 2));
            FillRandom(src, 23);
            dst.fill(0x5e);
            std::vector<uint8_t> expected = dst.bytes();
            const SPairLayout& l = rot.layout;
            // Reads the byte at the given offset in pair number pair of a source row.
            auto byteAt = [&](int row, int pair, int offset) {
                return src[static_cast<size_t>(row * srcStride + 4 * pair + offset)];
            };
            for (int r = 0; r < outH; ++r)
                for (int c = 0; c < outW; ++c) {
                    const auto [y, x] = SourceOf(rot.turn, w, h, r, c);
                    // The destination pair that holds column c.
                    uint8_t* pair = &expected[static_cast<size_t>(r * dstStride + 4 * (c / 2))];
                    // Each luma byte is copied exactly to the Y0 or Y1 slot of its column.
                    pair[c % 2 ? l.y1 : l.y0] = byteAt(y, x / 2, x % 2 ? l.y1 : l.y0);
                    // A quarter turn averages chroma over the even source row and the row below
                    // it, truncating; both pixels of a destination pair share that row pair and
                    // source pair, so the two writes to the chroma slots agree. A half turn uses
                    // the same row twice, which copies the chroma.
                    const int top = quarter ? y / 2 * 2 : y, bottom = quarter ? top + 1 : y;
                    pair[l.u] = static_cast<uint8_t>((byteAt(top, x / 2, l.u) + byteAt(bottom, x / 2, l.u)) / 2);
                    pair[l.v] = static_cast<uint8_t>((byteAt(top, x / 2, l.v) + byteAt(bottom, x / 2, l.v)) / 2);
                }
            // The unrounded size is passed, so the kernel must drop the odd column and row itself.
            rot.fn(src.data(), size.w, size.h, srcStride, dst.data(), dstStride);
            EXPECT_EQ(dst.bytes(), expected);
        }
    }
}

TEST(Rotations, WorkedUyvyPairs)
{
    // Two rows of one UYVY pair each: U 10, Y 1, V 20, Y 2 above U 30, Y 3, V 41, Y 4.
    const uint8_t src[8] = {10, 1, 20, 2, 30, 3, 41, 4};
    uint8_t dst[8] = {};
    // Destination row 0 gets the right-hand lumas 2 and 4, row 1 the left-hand 1 and 3; both share
    // U (10 + 30) / 2 = 20 and V (20 + 41) / 2 = 30, truncated.
    RotateUyvyCcw(src, 2, 2, 4, dst, 4);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), (std::vector<uint8_t>{20, 2, 30, 4, 20, 1, 30, 3}));
    uint8_t turned[4] = {};
    // With one row the half turn keeps U and V and exchanges the lumas: 10, 2, 20, 1.
    RotateUyvyBy180(src, 2, 1, 4, turned, 4);
    EXPECT_EQ(std::vector<uint8_t>(turned, turned + 4), (std::vector<uint8_t>{10, 2, 20, 1}));
    // A height of 1: the quarter turns write nothing.
    uint8_t untouched[4] = {7, 7, 7, 7};
    // A height of 1 rounds down to 0 rows, so no pair is written.
    RotateUyvyCw(src, 2, 1, 4, untouched, 4);
    RotateYuyvCcw(src, 2, 1, 4, untouched, 4);
    EXPECT_EQ(std::vector<uint8_t>(untouched, untouched + 4), (std::vector<uint8_t>(4, 7)));
}

// RotateI420Cw must equal Rotate8Cw applied to each plane at the truncated chroma size.
TEST(Rotations, I420TurnsEachPlane)
{
    for (const SSize& size : {SSize{6, 4}, SSize{5, 3}, SSize{4, 1}, SSize{1, 4}}) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        // Chroma sizes round down: 5 x 3 gives 2 x 1, 4 x 1 gives a height of 0 and 1 x 4 a width
        // of 0.
        const int w = size.w, h = size.h, cw = w / 2, ch = h / 2;
        // max(1, ...) keeps the chroma buffers non-empty when a chroma size is zero; they must
        // then keep their fill.
        CGuardedBuffer y(static_cast<size_t>(w * h)), u(static_cast<size_t>(std::max(1, cw * ch))),
            v(static_cast<size_t>(std::max(1, cw * ch)));
        FillRandom(y, 1), FillRandom(u, 2), FillRandom(v, 3);
        CGuardedBuffer oy(static_cast<size_t>(w * h)), ou(u.size()), ov(v.size()), ry(oy.size()), ru(ou.size()),
            rv(ov.size());
        for (CGuardedBuffer* b : {&oy, &ou, &ov, &ry, &ru, &rv})
            b->fill(0x42);
        // Destination strides are the turned widths: h for luma and ch for chroma.
        RotateI420Cw(y.data(), w, u.data(), cw, v.data(), cw, w, h, oy.data(), h, ou.data(), ch, ov.data(), ch);
        Rotate8Cw(y.data(), w, h, w, ry.data(), h);
        // With h below 2 the reference chroma stays at 0x42, so RotateI420Cw must write no chroma
        // either.
        if (h >= 2) {
            Rotate8Cw(u.data(), cw, ch, cw, ru.data(), ch);
            Rotate8Cw(v.data(), cw, ch, cw, rv.data(), ch);
        }
        EXPECT_EQ(oy.bytes(), ry.bytes());
        EXPECT_EQ(ou.bytes(), ru.bytes());
        EXPECT_EQ(ov.bytes(), rv.bytes());
        RotateI420By180(y.data(), w, u.data(), cw, v.data(), cw, w, h, oy.data(), w, ou.data(), cw, ov.data(), cw);
        // Its luma overwrites what the half turn wrote to oy and is compared with Rotate8Ccw;
        // chroma is compared only for the clockwise turn.
        RotateI420Ccw(y.data(), w, u.data(), cw, v.data(), cw, w, h, oy.data(), h, ou.data(), ch, ov.data(), ch);
        Rotate8Ccw(y.data(), w, h, w, ry.data(), h);
        EXPECT_EQ(oy.bytes(), ry.bytes());
    }
}

TEST(Rotations, FlipExchangesWholeStridesAndKeepsTheMiddleRow)
{
    for (int stride : {4, 6, 12}) {
        const int h = 3;
        CGuardedBuffer p(static_cast<size_t>(stride * h));
        FillRandom(p, 5);
        const std::vector<uint8_t> before = p.bytes();
        // Rows 0 and 2 swap whole strides and the middle row keeps its bytes.
        FlipRowsInPlace(p.data(), stride, h);
        std::vector<uint8_t> expected(before.begin() + 2 * stride, before.end());
        expected.insert(expected.end(), before.begin() + stride, before.begin() + 2 * stride);
        expected.insert(expected.end(), before.begin(), before.begin() + stride);
        EXPECT_EQ(p.bytes(), expected) << stride;
        // The test requires a single row and a stride of 3 both to leave the bytes unchanged.
        FlipRowsInPlace(p.data(), stride, 1);
        FlipRowsInPlace(p.data(), 3, h);
        EXPECT_EQ(p.bytes(), expected) << stride;
    }
}

// A red-blue swap under test: in place when `src` is null, else a copy from `src`; `stride` is
// the argument the case passes, `rowStride` the distance its rows lie apart.
struct SSwap {
    const char* name;
    int bpp;
    // True when the function writes a separate destination and only reads the source.
    bool copies;
    bool contiguousOnly; // takes no stride: only for rows without gaps
    std::function<void(uint8_t* dst, const uint8_t* src, int w, int h, int stride, int rowStride)> run;
};

// The in-place dispatchers receive the raw stride, which can be 0; the others get rowStride;
// copying functions take the source first.
const SSwap kSwaps[] = {
    {"SwapRedBlue24", 3, false, false,
     [](uint8_t* d, const uint8_t*, int w, int h, int, int rs) { SwapRedBlue24(d, w, h, rs); }},
    {"SwapRedBlue32", 4, false, false,
     [](uint8_t* d, const uint8_t*, int w, int h, int, int rs) { SwapRedBlue32(d, w, h, rs); }},
    {"SwapRedBlue24Contiguous", 3, false, true,
     [](uint8_t* d, const uint8_t*, int w, int h, int, int) { SwapRedBlue24Contiguous(d, w, h); }},
    {"SwapRedBlue32Contiguous", 4, false, true,
     [](uint8_t* d, const uint8_t*, int w, int h, int, int) { SwapRedBlue32Contiguous(d, w, h); }},
    {"SwapRedBlueInPlace24", 3, false, false,
     [](uint8_t* d, const uint8_t*, int w, int h, int s, int) { SwapRedBlueInPlace(d, w, h, s, 24); }},
    {"SwapRedBlueInPlace32", 4, false, false,
     [](uint8_t* d, const uint8_t*, int w, int h, int s, int) { SwapRedBlueInPlace(d, w, h, s, 32); }},
    {"CopySwapRedBlue24", 3, true, false,
     [](uint8_t* d, const uint8_t* s, int w, int h, int, int rs) { CopySwapRedBlue24(s, d, w, h, rs); }},
    {"CopySwapRedBlue32", 4, true, false,
     [](uint8_t* d, const uint8_t* s, int w, int h, int, int rs) { CopySwapRedBlue32(s, d, w, h, rs); }},
    {"CopySwapRedBlue_24", 3, true, false,
     [](uint8_t* d, const uint8_t* s, int w, int h, int, int rs) { CopySwapRedBlue(s, d, w, h, rs, 24); }},
    {"CopySwapRedBlue_32", 4, true, false,
     [](uint8_t* d, const uint8_t* s, int w, int h, int, int rs) { CopySwapRedBlue(s, d, w, h, rs, 32); }},
};

// Bytes 0 and 2 of every pixel exchanged, byte 1 kept; a copy leaves byte 3 and the gaps between
// rows as the destination held them.
TEST(Rotations, RedBlueSwaps)
{
    const SSize sizes[] = {{5, 3}, {1, 1}, {33, 2}, {0, 2}, {4, 0}};
    for (const SSwap& swap : kSwaps) {
        for (const SPath& path : {kPathPlain, kPathAll}) {
            for (const SSize& size : sizes) {
                const int w = size.w, h = size.h, bpp = swap.bpp;
                // A stride of 0 means packed rows; w * bpp + 3 adds a gap after each row that must
                // keep its bytes.
                for (int stride : {0, w * bpp, w * bpp + 3}) {
                    const int rowStride = stride == 0 ? w * bpp : stride;
                    // Functions without a stride are run only on packed rows.
                    if (swap.contiguousOnly && rowStride != w * bpp)
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << swap.name << " " << path.name << " " << w << "x" << h << " stride " << stride);
                    CGuardedBuffer p(PictureBytes(h, rowStride, w * bpp)), copy(p.size());
                    FillRandom(p, 8);
                    copy.fill(0x31);
                    const std::vector<uint8_t> before = p.bytes();
                    // A copy starts from the destination's 0x31 fill, so byte 3 of 32-bit pixels
                    // and the row gaps expect 0x31; in place they expect their old values.
                    std::vector<uint8_t> expected = swap.copies ? copy.bytes() : before;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const size_t at = static_cast<size_t>(y * rowStride + x * bpp);
                            // Bytes 10, 20, 30 of a pixel become 30, 20, 10.
                            expected[at] = before[at + 2];
                            expected[at + 1] = before[at + 1];
                            expected[at + 2] = before[at];
                        }
                    CScopedDisabledFeatures off(path.disabled);
                    CGuardedBuffer& written = swap.copies ? copy : p;
                    swap.run(written.data(), swap.copies ? p.data() : nullptr, w, h, stride, rowStride);
                    EXPECT_EQ(written.bytes(), expected);
                    if (swap.copies) {
                        EXPECT_EQ(p.bytes(), before) << "the source is only read";
                    }
                }
            }
        }
    }
}

TEST(Rotations, RedBlueDispatchersDoNothingForOtherDepths)
{
    CGuardedBuffer p(5 * 4 * 3), copy(p.size());
    FillRandom(p, 9);
    copy.fill(0x31);
    const std::vector<uint8_t> before = p.bytes(), copyBefore = copy.bytes();
    // Depths 0, 8, 16 and 31 must leave the three rows of 20 bytes and the destination untouched.
    for (int bits : {0, 8, 16, 31}) {
        SwapRedBlueInPlace(p.data(), 5, 3, 20, bits);
        CopySwapRedBlue(p.data(), copy.data(), 5, 3, 20, bits);
    }
    EXPECT_EQ(p.bytes(), before);
    EXPECT_EQ(copy.bytes(), copyBefore);
}

} // namespace
