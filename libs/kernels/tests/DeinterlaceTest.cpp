/*
 * Tests the deinterlacing kernels against references built in the test: vertical blends of 8-bit
 * and 10-bit rows, field blending, odd-row interpolation, line doubling and weaving. Pictures live
 * in guarded buffers with padded strides; destinations are prefilled with a marker so any write
 * outside the expected bytes fails the byte-for-byte comparison. Where a vector path exists, the
 * reference uses rounded averages for the bytes that path covers in whole 16-byte blocks and
 * truncated averages elsewhere.
 */
#include "kernels/Deinterlace.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace picture_test;

// Truncates both halvings: above 0, below 1, own 0 gives 0.
int PlainBlend(int above, int below, int own) { return (((above + below) >> 1) + own) >> 1; }
// Rounds both halvings: above 0, below 1, own 0 gives (0 + 1 + 1) >> 1 = 1, then (1 + 0 + 1) >> 1
// = 1.
int RoundedBlend(int above, int below, int own) { return (((below + above + 1) >> 1) + own + 1) >> 1; }

struct SBlendCase {
    int rowBytes, height, srcPad, dstPad;
};

// The first and last rows are copied and interior rows blended with their neighbours. Heights 0 to
// 2 have no interior rows.
TEST(Deinterlace, BlendCopiesEndRowsAndBlendsEachPathItsOwnWay)
{
    const SBlendCase cases[] = {{1, 3, 0, 0},  {15, 4, 1, 0},  {16, 5, 0, 0}, {17, 3, 3, 2}, {40, 6, 0, 8},
                                {64, 2, 0, 0}, {100, 7, 4, 0}, {33, 1, 0, 0}, {20, 0, 0, 0}};
    for (const SPath& path : {kPathPlain, kPathAll}) {
        for (const SBlendCase& c : cases) {
            SCOPED_TRACE(testing::Message() << path.name << " " << c.rowBytes << "x" << c.height);
            const int srcStride = c.rowBytes + c.srcPad, dstStride = c.rowBytes + c.dstPad;
            CGuardedBuffer src(PictureBytes(c.height, srcStride, c.rowBytes));
            CGuardedBuffer dst(PictureBytes(c.height, dstStride, c.rowBytes));
            FillRandom(src, 3 + c.rowBytes);
            dst.fill(0x42);
            std::vector<uint8_t> expected = dst.bytes();
            // The vector span exists only with all features enabled and rows longer than 16 bytes,
            // so a 16-byte row stays entirely on the plain formula.
            const int vectorBytes = path.disabled == 0 && c.rowBytes > 16 ? c.rowBytes / 16 * 16 : 0;
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.rowBytes; ++x) {
                    const int own = src[y * srcStride + x];
                    int out = own;
                    if (y > 0 && y < c.height - 1) {
                        const int above = src[(y - 1) * srcStride + x], below = src[(y + 1) * srcStride + x];
                        out = x < vectorBytes ? RoundedBlend(above, below, own) : PlainBlend(above, below, own);
                    }
                    expected[y * dstStride + x] = static_cast<uint8_t>(out);
                }
            }
            CScopedDisabledFeatures off(path.disabled);
            DeinterlaceBlend(src.data(), c.rowBytes, c.height, srcStride, dst.data(), dstStride);
            EXPECT_EQ(dst.bytes(), expected);
        }
    }
}

TEST(Deinterlace, WorkedBlendValues)
{
    uint8_t rows[3][32];
    std::memset(rows[0], 0, 32);
    std::memset(rows[1], 0, 32);
    std::memset(rows[2], 1, 32);
    uint8_t out[32] = {};
    // The row pointer is the middle row and the stride reaches the rows above and below: 0 above,
    // 1 below and 0 own give 0 on the plain row and 1 on the vector row.
    DeinterlaceBlendRow(out, rows[1], 32, 32);
    EXPECT_EQ(out[0], 0);
    DeinterlaceBlendRowSse(out, rows[1], 32, 32);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[31], 1);
    // All 255 stays 255 on both rows, so the sums do not overflow.
    std::memset(rows, 255, sizeof rows);
    DeinterlaceBlendRowSse(out, rows[1], 32, 32);
    EXPECT_EQ(out[5], 255);
    DeinterlaceBlendRow(out, rows[1], 32, 32);
    EXPECT_EQ(out[5], 255);
    // Fewer than 16 bytes: the vector row writes nothing.
    uint8_t untouched[15];
    std::memset(untouched, 7, sizeof untouched);
    DeinterlaceBlendRowSse(untouched, rows[1], 32, 15);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(untouched[14], 7);
}

// Each 16 bytes hold six pixels, so the kernel blends only whole groups: width 13 covers 32 bytes.
// Each 32-bit word carries three 10-bit values at shifts 0, 10 and 20. Blended words rebuild from
// zero, clearing the top two bits, while the end rows are copied with them.
TEST(Deinterlace, TenBitBlendWorksOnWholeGroupsAndClearsTopBits)
{
    for (int width : {6, 8, 12, 13}) {
        const int height = 4, stride = 48;
        const int rowBytes = width / 6 * 16;
        CGuardedBuffer src(PictureBytes(height, stride, rowBytes)), dst(PictureBytes(height, stride, rowBytes));
        FillRandom(src, 5);
        dst.fill(0x99);
        std::vector<uint8_t> expected = dst.bytes();
        auto word = [&](int y, int x) {
            uint32_t w = 0;
            std::memcpy(&w, src.data() + y * stride + x, 4);
            return w;
        };
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < rowBytes; x += 4) {
                uint32_t out = word(y, x);
                if (y > 0 && y < height - 1) {
                    out = 0;
                    for (int shift = 0; shift < 30; shift += 10) {
                        const int a = word(y - 1, x) >> shift & 1023, o = word(y, x) >> shift & 1023,
                                  b = word(y + 1, x) >> shift & 1023;
                        out |= static_cast<uint32_t>(PlainBlend(a, b, o)) << shift;
                    }
                }
                std::memcpy(&expected[y * stride + x], &out, 4);
            }
        }
        // Source and destination share one stride, so bytes past the whole groups keep the 0x99
        // marker.
        DeinterlaceBlend10BitUyvy(src.data(), width, height, stride, dst.data());
        EXPECT_EQ(dst.bytes(), expected) << width;
    }
}

// The field blend equals the plain blend of the woven frame; with 4 bytes per pixel the fourth
// byte of the blended rows keeps what the frame held.
TEST(Deinterlace, FieldBlendEqualsPlainBlendOfTheWovenFrame)
{
    for (int bpp : {16, 24, 32}) {
        for (int fieldHeight : {1, 2, 3, 5}) {
            SCOPED_TRACE(testing::Message() << bpp << " " << fieldHeight);
            const int bytes = bpp / 8, width = 7, stride = width * bytes + 3;
            const int rowBytes = width * bytes;
            CGuardedBuffer top(PictureBytes(fieldHeight, stride, rowBytes)),
                bottom(PictureBytes(fieldHeight, stride, rowBytes));
            CGuardedBuffer frame(PictureBytes(2 * fieldHeight, stride, rowBytes));
            FillRandom(top, 1), FillRandom(bottom, 2), FillRandom(frame, 3);
            std::vector<uint8_t> woven(frame.size()), blended(frame.size());
            for (int i = 0; i < fieldHeight; ++i) {
                // Top field rows go to even frame rows and bottom field rows to odd ones.
                std::memcpy(&woven[2 * i * stride], top.data() + i * stride, rowBytes);
                std::memcpy(&woven[(2 * i + 1) * stride], bottom.data() + i * stride, rowBytes);
            }
            std::vector<uint8_t> expected = frame.bytes();
            {
                CScopedDisabledFeatures off(kPathPlain.disabled);
                DeinterlaceBlend(woven.data(), rowBytes, 2 * fieldHeight, stride, blended.data(), stride);
            }
            for (int r = 0; r < 2 * fieldHeight; ++r) {
                for (int x = 0; x < rowBytes; ++x) {
                    // With 4 bytes per pixel, byte 3 of every pixel in interior rows keeps the
                    // frame's original value; end rows and other depths take the blend entirely.
                    const bool kept = bytes == 4 && x % 4 == 3 && r > 0 && r < 2 * fieldHeight - 1;
                    if (!kept)
                        expected[r * stride + x] = blended[r * stride + x];
                }
            }
            DeinterlaceBlendFields(top.data(), bottom.data(), width, fieldHeight, bpp, stride, frame.data());
            EXPECT_EQ(frame.bytes(), expected);
        }
    }
    uint8_t untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t field[8] = {};
    // An 8-bit depth is expected to leave the frame untouched.
    DeinterlaceBlendFields(field, field, 1, 1, 8, 4, untouched);
    EXPECT_EQ(untouched[0], 1);
}

TEST(Deinterlace, InterpolateOddRowsInPlace)
{
    struct Case {
        int bpp, width, height;
    };
    const Case cases[] = {{24, 5, 5}, {24, 5, 6}, {24, 4, 3}, {32, 3, 7}, {16, 5, 6}, {16, 4, 2}, {8, 4, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " " << c.width << "x" << c.height);
        const int stride = 24;
        CGuardedBuffer picture(PictureBytes(c.height, stride, c.width * c.bpp / 8));
        FillRandom(picture, 8);
        std::vector<uint8_t> expected = picture.bytes();
        // At 16 bits per pixel a 4-byte group covers two pixels, and only its first three bytes
        // are averaged. At 24 bits every byte is averaged, and at 32 bits byte 3 stays.
        const int groups = c.bpp == 16 ? c.width / 2 : c.width;
        const int step = c.bpp == 24 ? 3 : 4;
        if (c.bpp != 8) {
            // Rows 1, 3 and so on are rebuilt only while a row below remains within the first
            // height / 2 * 2 - 1 rows: height 5 and 6 rebuild rows 1 and 1, 3, height 3 and 2
            // none. At 8 bits nothing changes.
            for (int i = 0; i < c.height / 2 - 1; ++i) {
                const int r = 2 * i + 1;
                for (int g = 0; g < groups; ++g) {
                    for (int b = 0; b < 3; ++b) {
                        const int x = g * step + b;
                        expected[r * stride + x] = static_cast<uint8_t>(
                            (expected[(r - 1) * stride + x] + expected[(r + 1) * stride + x]) >> 1);
                    }
                }
            }
        }
        InterpolateOddRows(picture.data(), c.width, c.height, c.bpp, stride);
        EXPECT_EQ(picture.bytes(), expected);
    }
}

TEST(Deinterlace, LineDoublingOfEachFieldOnEveryPath)
{
    for (bool bottomField : {false, true}) {
        for (const SPath& path : {kPathPlain, kPathAll}) {
            for (int width : {3, 8, 13, 24}) {
                for (int height : {0, 1, 2, 5, 6, 8}) {
                    SCOPED_TRACE(testing::Message() << bottomField << path.name << " " << width << "x" << height);
                    const int rowBytes = 2 * width, srcStride = rowBytes + 4, dstStride = rowBytes + 2;
                    CGuardedBuffer src(PictureBytes(height, srcStride, rowBytes)),
                        dst(PictureBytes(height, dstStride, rowBytes));
                    FillRandom(src, 12);
                    dst.fill(0x3c);
                    std::vector<uint8_t> expected = dst.bytes();
                    // For height 6, the top field copies rows 0, 2 and 4 from the source, averages
                    // rows 1 and 3 from their neighbours, and duplicates row 4 into row 5. The
                    // bottom field runs one row lower, copies source row 1 into row 0 as well, and
                    // leaves no duplicate.
                    const int pairs = height / 2 - 1;
                    // Here the vector span is every whole 16-byte block whenever all features are
                    // on, with no minimum row length.
                    const int vectorBytes = path.disabled == 0 ? rowBytes / 16 * 16 : 0;
                    const int first = bottomField ? 1 : 0;
                    auto s = [&](int r, int x) { return src[(first + r) * srcStride + x]; };
                    auto put = [&](int r, int x, int v) {
                        expected[(first + r) * dstStride + x] = static_cast<uint8_t>(v);
                    };
                    // Heights below 2 write nothing. For height 5 the pattern covers rows 0 to 3
                    // on the top field and rows 0 to 3 on the bottom, so row 4 keeps the marker
                    // either way.
                    for (int x = 0; height >= 2 && x < rowBytes; ++x) {
                        for (int i = 0; i < pairs; ++i) {
                            put(2 * i, x, s(2 * i, x));
                            put(2 * i + 1, x,
                                x < vectorBytes ? (s(2 * i, x) + s(2 * i + 2, x) + 1) >> 1
                                                : (s(2 * i, x) + s(2 * i + 2, x)) >> 1);
                        }
                        if (bottomField) {
                            expected[x] = src[srcStride + x];
                            put(2 * pairs, x, s(2 * pairs, x));
                        } else {
                            put(2 * pairs, x, s(2 * pairs, x));
                            put(2 * pairs + 1, x, s(2 * pairs, x));
                        }
                    }
                    CScopedDisabledFeatures off(path.disabled);
                    auto fn = bottomField ? LineDoubleBottomFieldUyvy : LineDoubleTopFieldUyvy;
                    fn(src.data(), srcStride, dst.data(), dstStride, width, height);
                    EXPECT_EQ(dst.bytes(), expected);
                }
            }
        }
    }
}

TEST(Deinterlace, LineDoubleFieldRowKernels)
{
    const int rowBytes = 20, stride = 24, pairs = 2;
    // The source needs 2 * pairs + 1 rows because the last interpolated row reads the row after
    // the pair.
    CGuardedBuffer src(PictureBytes(2 * pairs + 1, stride, rowBytes)), plain(PictureBytes(2 * pairs, stride, rowBytes)),
        vector(PictureBytes(2 * pairs, stride, rowBytes));
    FillRandom(src, 4);
    plain.fill(0), vector.fill(0);
    LineDoubleField(src.data(), stride, plain.data(), stride, rowBytes, pairs);
    LineDoubleFieldSse2(src.data(), stride, vector.data(), stride, rowBytes, pairs);
    for (int i = 0; i < pairs; ++i) {
        for (int x = 0; x < rowBytes; ++x) {
            const int a = src[2 * i * stride + x], b = src[(2 * i + 2) * stride + x];
            EXPECT_EQ(plain[2 * i * stride + x], a);
            EXPECT_EQ(plain[(2 * i + 1) * stride + x], (a + b) >> 1);
            // The SSE2 row handles only whole 16-byte blocks and rounds, so bytes 16 to 19 of its
            // interpolated rows stay 0; the plain row truncates across all 20.
            EXPECT_EQ(vector[(2 * i + 1) * stride + x], x < 16 ? (a + b + 1) >> 1 : 0);
        }
    }
    uint8_t untouched[15] = {};
    // With fewer than 16 bytes the SSE2 row writes nothing.
    LineDoubleFieldSse2(src.data(), stride, untouched, 15, 15, 1);
    EXPECT_EQ(untouched[0], 0);
}

TEST(Deinterlace, WeaveTakesEvenRowsFromFirstAndOddRowsFromSecond)
{
    const int rowBytes = 6, rows = 5;
    const std::vector<uint8_t> first = RandomBytes(rowBytes * rows, 1), second = RandomBytes(rowBytes * rows, 2);
    CGuardedBuffer dst(rowBytes * rows);
    dst.fill(0xee);
    std::vector<uint8_t> expected = dst.bytes();
    // Rows are tightly packed and taken from the same row of each source; with 5 rows only rows 0
    // to 3 are written, and the odd last row keeps the marker.
    for (int r = 0; r < 4; ++r)
        std::memcpy(&expected[r * rowBytes], &(r % 2 ? second : first)[r * rowBytes], rowBytes);
    WeaveFields(first.data(), second.data(), rowBytes, rows, dst.data());
    EXPECT_EQ(dst.bytes(), expected);
}

} // namespace
