/*
 * Checks the YUV layout converters against byte-by-byte references built here. Covered are planar,
 * semi-planar and M420 into UYVY, UYVY back into I420, packed 10-bit into 8-bit UYVY, in-place
 * reorders from YUYV and YVYU, and four-byte 4:4:4 pixels into UYVY. Source planes come from
 * SPlane with padded strides and random bytes. Destinations are prefilled with a marker, so bytes
 * a converter must skip (the odd last pixel, unpaired rows, padding) are compared too. Each
 * reference is computed first; CScopedDisabledFeatures then turns off CPU features so the same
 * expectation is checked on the plain and vector paths.
 */
#include "kernels/YuvLayouts.h"

#include "PictureTestSupport.h"

#include "kernels/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace picture_test;

struct SSize {
    int width, height, pad;
};
// Odd widths and heights, a zero width and nonzero pads, so partial pairs, leftover rows and
// padding all occur.
const SSize kSizes[] = {{24, 4, 0}, {32, 6, 8}, {16, 5, 3}, {7, 3, 1},  {33, 8, 0},
                        {2, 1, 0},  {0, 4, 0},  {48, 2, 0}, {18, 9, 5}, {64, 12, 16}};

// A plane of `rows` rows at a padded stride, ending at a guard page.
struct SPlane {
    // Each row gets pad extra bytes of stride, and the random fill makes misplaced bytes show up.
    SPlane(int rowBytes, int rows, int pad, uint32_t seed)
        : stride(rowBytes + pad), buffer(PictureBytes(rows, rowBytes + pad, rowBytes))
    {
        FillRandom(buffer, seed);
    }
    int64_t stride;
    CGuardedBuffer buffer;
    uint8_t at(int64_t row, int64_t x) { return buffer[static_cast<size_t>(row * stride + x)]; }
};

// Addresses a flat reference copy with the same stride as the buffer it mirrors.
uint8_t& At(std::vector<uint8_t>& v, int64_t stride, int64_t row, int64_t x)
{
    return v[static_cast<size_t>(row * stride + x)];
}

TEST(YuvLayouts, PlanarAndSemiPlanarToUyvyOnEveryPath)
{
    enum EKind { kI420, kI420Fields, kNv12, kM420 };
    for (EKind kind : {kI420, kI420Fields, kNv12, kM420}) {
        for (const SPath& path : {kPathPlain, kPathSsse3, kPathAll}) {
            for (const SSize& s : kSizes) {
                SCOPED_TRACE(testing::Message() << kind << " " << path.name << " " << s.width << "x" << s.height);
                // Rounded up, so an odd last luma row still has a chroma row to read.
                const int chromaRows = (s.height + 1) / 2;
                SPlane y(s.width, s.height, s.pad, 1), u(s.width / 2, chromaRows, s.pad, 2),
                    v(s.width / 2, chromaRows, s.pad, 3);
                // NV12 chroma holds U and V interleaved, two bytes per pixel pair.
                SPlane nv(s.width / 2 * 2, chromaRows, s.pad, 4);
                // M420 stores rows in triples: two luma rows, then one interleaved chroma row.
                SPlane m420(s.width, s.height / 2 * 3, s.pad, 5);
                const int64_t dstStride = s.width * 2 + s.pad;
                CGuardedBuffer dst(PictureBytes(s.height, dstStride, s.width / 2 * 4));
                // 0x77 marks bytes the converter must leave alone.
                dst.fill(0x77);
                std::vector<uint8_t> expected = dst.bytes();
                // Progressive converts row pairs and interlaced converts groups of four. Height 6
                // gives 6 and 4 rows; height 9 gives 8 and 8.
                const int rows = kind == kI420Fields ? s.height / 4 * 4 : s.height / 2 * 2;
                for (int r = 0; r < rows; ++r) {
                    // With fields, rows 0 and 2 share chroma row 0, and rows 1 and 3 share row 1.
                    // For example, r = 5 gives 5 / 4 * 2 + 1 = 3.
                    const int cr = kind == kI420Fields ? r / 4 * 2 + (r & 1) : r / 2;
                    for (int k = 0; k < s.width / 2; ++k) {
                        uint8_t cu = u.at(cr, k), cv = v.at(cr, k), y0 = y.at(r, 2 * k), y1 = y.at(r, 2 * k + 1);
                        if (kind == kNv12)
                            cu = nv.at(cr, 2 * k), cv = nv.at(cr, 2 * k + 1);
                        if (kind == kM420) {
                            cu = m420.at(3 * cr + 2, 2 * k), cv = m420.at(3 * cr + 2, 2 * k + 1);
                            y0 = m420.at(3 * cr + r % 2, 2 * k), y1 = m420.at(3 * cr + r % 2, 2 * k + 1);
                        }
                        // UYVY order: U, first luma, V, second luma.
                        const uint8_t pair[4] = {cu, y0, cv, y1};
                        std::memcpy(&At(expected, dstStride, r, 4 * k), pair, 4);
                    }
                }
                // The reference is already built, so only the conversion runs with path.disabled
                // turned off.
                CScopedDisabledFeatures off(path.disabled);
                if (kind == kI420)
                    ConvertI420ToUyvy(y.buffer.data(), y.stride, u.buffer.data(), u.stride, v.buffer.data(), v.stride,
                                      dst.data(), s.width, s.height, dstStride);
                if (kind == kI420Fields)
                    ConvertI420ToUyvyInterlaced(y.buffer.data(), y.stride, u.buffer.data(), u.stride, v.buffer.data(),
                                                v.stride, dst.data(), s.width, s.height, dstStride);
                if (kind == kNv12)
                    ConvertNv12ToUyvy(y.buffer.data(), y.stride, nv.buffer.data(), nv.stride, dst.data(), s.width,
                                      s.height, dstStride);
                if (kind == kM420)
                    ConvertM420ToUyvy(m420.buffer.data(), s.width, s.height, m420.stride, dst.data(), dstStride);
                // Compares whole buffers, so padding and unconverted rows must still hold 0x77.
                EXPECT_EQ(dst.bytes(), expected);
            }
        }
    }
}

TEST(YuvLayouts, UyvyToI420OnEveryPath)
{
    for (bool fields : {false, true}) {
        for (const SPath& path : {kPathPlain, kPathSse2, kPathAll}) {
            for (const SSize& s : kSizes) {
                SCOPED_TRACE(testing::Message() << fields << " " << path.name << " " << s.width << "x" << s.height);
                // Only whole pixel pairs are in the source rows; an odd last pixel has no bytes.
                SPlane src(s.width / 2 * 4, s.height, s.pad, 11);
                const int64_t yStride = s.width + s.pad, cStride = s.width / 2 + s.pad;
                const int rows = fields ? s.height / 4 * 4 : s.height / 2 * 2;
                CGuardedBuffer y(PictureBytes(rows, yStride, s.width / 2 * 2)),
                    u(PictureBytes(rows / 2, cStride, s.width / 2)), v(PictureBytes(rows / 2, cStride, s.width / 2));
                y.fill(1), u.fill(2), v.fill(3);
                std::vector<uint8_t> ey = y.bytes(), eu = u.bytes(), ev = v.bytes();
                for (int r = 0; r < rows; ++r) {
                    for (int k = 0; k < s.width / 2; ++k) {
                        // Luma sits in the odd bytes of each four-byte pair.
                        At(ey, yStride, r, 2 * k) = src.at(r, 4 * k + 1);
                        At(ey, yStride, r, 2 * k + 1) = src.at(r, 4 * k + 3);
                    }
                }
                for (int cr = 0; cr < rows / 2; ++cr) {
                    // With fields, chroma row cr averages two rows of one field: cr = 3 uses rows
                    // 5 and 7.
                    const int r0 = fields ? cr / 2 * 4 + cr % 2 : 2 * cr, r1 = fields ? r0 + 2 : r0 + 1;
                    for (int k = 0; k < s.width / 2; ++k) {
                        // The average truncates: 10 and 11 give 10.
                        At(eu, cStride, cr, k) = static_cast<uint8_t>((src.at(r0, 4 * k) + src.at(r1, 4 * k)) / 2);
                        At(ev, cStride, cr, k) =
                            static_cast<uint8_t>((src.at(r0, 4 * k + 2) + src.at(r1, 4 * k + 2)) / 2);
                    }
                }
                CScopedDisabledFeatures off(path.disabled);
                auto fn = fields ? ConvertUyvyToI420Interlaced : ConvertUyvyToI420;
                // The full height is passed; rows past rows must stay at their fill values.
                fn(src.buffer.data(), s.width, src.stride, y.data(), yStride, u.data(), cStride, v.data(), cStride,
                   s.height);
                EXPECT_EQ(y.bytes(), ey);
                EXPECT_EQ(u.bytes(), eu);
                EXPECT_EQ(v.bytes(), ev);
            }
        }
    }
}

TEST(YuvLayouts, UyvyToI420TruncatesAndRoundTripsSharedChroma)
{
    // Two rows of 16 pixels; row pairs share chroma, so I420 and back gives the same bytes.
    std::vector<uint8_t> uyvy = RandomBytes(64, 3);
    // Row 1 starts as a copy of row 0. Its first-luma bytes are then flipped, and its first U is
    // made to differ by one.
    std::memcpy(&uyvy[32], &uyvy[0], 32);
    for (int k = 0; k < 8; ++k)
        uyvy[32 + 4 * k + 1] ^= 0x55;
    uyvy[0] = 10, uyvy[32] = 11;
    uyvy[32 + 2] = uyvy[2];
    std::vector<uint8_t> y(32), u(8), v(8), back(64);
    std::vector<uint8_t> shared = uyvy;
    // Here both rows share all chroma, so averaging loses nothing and converting back reproduces
    // the input.
    shared[32] = 10;
    ConvertUyvyToI420(shared.data(), 16, 32, y.data(), 16, u.data(), 8, v.data(), 8, 2);
    ConvertI420ToUyvy(y.data(), 16, u.data(), 8, v.data(), 8, back.data(), 16, 2, 32);
    EXPECT_EQ(back, shared);
    ConvertUyvyToI420(uyvy.data(), 16, 32, y.data(), 16, u.data(), 8, v.data(), 8, 2);
    // (10 + 11) / 2 = 10, so the vertical chroma average truncates.
    EXPECT_EQ(u[0], 10);
}

TEST(YuvLayouts, TenBitSamplesKeepTheirTopEightBits)
{
    // Three 10-bit samples sit in one word, lowest bits first; the top two bits hold no sample.
    const uint32_t words[4] = {1023u | 512u << 10 | 3u << 20 | 3u << 30, 0, 0, 0};
    uint8_t out[12] = {};
    // Width 6 fills one 16-byte group (stride 16) and gives 12 output bytes.
    Convert10BitUyvyToUyvy(reinterpret_cast<const uint8_t*>(words), 6, 1, 16, out, 12);
    // 1023 >> 2 = 255, 512 >> 2 = 128, 3 >> 2 = 0.
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 128);
    EXPECT_EQ(out[2], 0);
}

// Widths that are not a multiple of 6 get their last pairs from the partial group; the source
// row ends right after the last word those pairs use.
TEST(YuvLayouts, TenBitRowsConvertTheirPartialLastGroup)
{
    for (int width : {1, 2, 4, 6, 8, 10, 12, 13, 16, 20}) {
        SCOPED_TRACE(width);
        const int height = 3;
        // 48 pixels per 128 bytes, rounded up to whole groups.
        const int64_t stride = (width + 47) / 48 * 128;
        const int samples = width / 2 * 4;
        // The last row holds whole 16-byte groups plus the words the remainder needs. Width 10
        // gives 20 samples: 16 + (8 + 2) / 3 * 4 = 28 bytes.
        const int lastRowBytes = samples / 12 * 16 + (samples % 12 + 2) / 3 * 4;
        CGuardedBuffer src(PictureBytes(height, stride, lastRowBytes));
        FillRandom(src, static_cast<uint32_t>(width));
        // Destination rows are padded to multiples of 16 bytes; the padding must stay 0xcc.
        const int64_t dstStride = (width * 2 + 15) / 16 * 16;
        CGuardedBuffer dst(PictureBytes(height, dstStride, samples));
        dst.fill(0xcc);
        std::vector<uint8_t> expected = dst.bytes();
        for (int r = 0; r < height; ++r) {
            for (int i = 0; i < samples; ++i) {
                uint32_t word = 0;
                // Sample i is in group i / 12, word (i % 12) / 3, bits 10 * (i % 3). For example,
                // i = 13 reads the word at byte 20, shifted by 10.
                std::memcpy(&word, src.data() + r * stride + (i / 12) * 16 + (i % 12) / 3 * 4, 4);
                At(expected, dstStride, r, i) = static_cast<uint8_t>(((word >> (10 * (i % 3))) & 1023) >> 2);
            }
        }
        Convert10BitUyvyToUyvy(src.data(), width, height, stride, dst.data(), dstStride);
        EXPECT_EQ(dst.bytes(), expected);
    }
}

TEST(YuvLayouts, InPlaceReordersLeaveOddPixelAndPaddingAlone)
{
    // Width 5 has two whole pairs. Bytes 8..9 (the odd pixel) and 10..13 (padding) must stay
    // unchanged.
    const int width = 5, height = 3, stride = 14;
    CGuardedBuffer picture(PictureBytes(height, stride, 10));
    FillRandom(picture, 5);
    const std::vector<uint8_t> original = picture.bytes();
    ConvertYuyvToUyvy(picture.data(), width, height, stride);
    std::vector<uint8_t> yuyv = original, yvyu = original;
    for (int r = 0; r < height; ++r) {
        for (int k = 0; k < 2; ++k) {
            const uint8_t* g = &original[r * stride + 4 * k];
            // YUYV to UYVY swaps each byte pair. YVYU to UYVY rotates the group so V moves to the
            // third byte and U to the first.
            const uint8_t fromYuyv[4] = {g[1], g[0], g[3], g[2]};
            const uint8_t fromYvyu[4] = {g[3], g[0], g[1], g[2]};
            std::memcpy(&yuyv[r * stride + 4 * k], fromYuyv, 4);
            std::memcpy(&yvyu[r * stride + 4 * k], fromYvyu, 4);
        }
    }
    EXPECT_EQ(picture.bytes(), yuyv);
    // The YUYV swap undoes itself, restoring the original before the YVYU check.
    ConvertYuyvToUyvy(picture.data(), width, height, stride);
    EXPECT_EQ(picture.bytes(), original);
    ConvertYvyuToUyvy(picture.data(), width, height, stride);
    EXPECT_EQ(picture.bytes(), yvyu);
}

TEST(YuvLayouts, Yuvx444ToUyvyAveragedAndFilteredOnEveryPath)
{
    const int sizes[][2] = {{1, 2}, {2, 1}, {4, 2}, {9, 2}, {10, 3}, {11, 1}, {18, 2}, {40, 3}, {2, 0}};
    for (bool filtered : {false, true}) {
        for (const SPath& path : {kPathPlain, kPathSse2, kPathAll}) {
            bool vector = false;
            {
                CScopedDisabledFeatures off(path.disabled);
                vector = CpuHasSse2() == 1;
            }
            for (const auto& size : sizes) {
                const int width = size[0], height = size[1];
                SCOPED_TRACE(testing::Message() << filtered << " " << path.name << " " << width << "x" << height);
                SPlane src(width * 4, height, 4, 21);
                const int64_t dstStride = width * 2 + 2;
                CGuardedBuffer dst(PictureBytes(height, dstStride, width / 2 * 4));
                dst.fill(0x11);
                std::vector<uint8_t> expected = dst.bytes();
                const int pairs = width / 2;
                // With the vector path, pairs 1 .. vectorEnd - 1 are done in groups of four. For
                // example, width 40 gives 20 pairs and vectorEnd = 17, so pairs 17..19 use the
                // scalar form.
                const int vectorEnd = filtered && vector ? 1 + (pairs - 1) / 4 * 4 : 0;
                for (int r = 0; r < height; ++r) {
                    for (int k = 0; k < pairs; ++k) {
                        uint8_t chroma[2];
                        for (int c = 0; c < 2; ++c) {
                            const int centre = src.at(r, 8 * k + 1 + c), right = src.at(r, 8 * k + 5 + c);
                            // Pair 0 has no left neighbour, so it always uses the plain average.
                            if (!filtered || k == 0) {
                                chroma[c] = static_cast<uint8_t>((centre + right) >> 1);
                                continue;
                            }
                            const int left = src.at(r, 8 * k - 3 + c);
                            // The two forms round differently. Left 10, centre 20, right 31 give
                            // 21 on the vector path and 20 on the scalar one.
                            chroma[c] = k < vectorEnd
                                            ? static_cast<uint8_t>(
                                                  (((left + centre + 1) >> 1) + ((centre + right + 1) >> 1) + 1) >> 1)
                                            : static_cast<uint8_t>((((left + right) >> 1) + centre) >> 1);
                        }
                        const uint8_t pair[4] = {chroma[0], src.at(r, 8 * k), chroma[1], src.at(r, 8 * k + 4)};
                        std::memcpy(&At(expected, dstStride, r, 4 * k), pair, 4);
                    }
                }
                CScopedDisabledFeatures off(path.disabled);
                auto fn = filtered ? ConvertYuvx444ToUyvyFiltered : ConvertYuvx444ToUyvy;
                fn(src.buffer.data(), width, height, src.stride, dst.data(), dstStride);
                EXPECT_EQ(dst.bytes(), expected);
            }
        }
    }
}

TEST(YuvLayouts, Yuvx444VectorKernelsConvertWholeGroupsOfEight)
{
    for (auto fn : {ConvertYuvx444ToUyvySse2, ConvertYuvx444ToUyvySsse3}) {
        // The SSSE3 kernel runs only on CPUs that have SSSE3; the SSE2 kernel always runs.
        if (fn == ConvertYuvx444ToUyvySsse3 && CpuHasSsse3() != 1)
            continue;
        for (int width : {7, 8, 13, 16, 24}) {
            const int height = 2;
            SPlane src(width * 4, height, 4, 23);
            const int64_t dstStride = width * 2 + 2;
            // Width 7 has no whole group of eight, but the last row still gets one byte.
            CGuardedBuffer dst(PictureBytes(height, dstStride, width / 8 * 16 == 0 ? 1 : width / 8 * 16));
            dst.fill(0x22);
            std::vector<uint8_t> expected = dst.bytes();
            for (int r = 0; r < height; ++r)
                for (int k = 0; k < width / 8 * 4; ++k) {
                    // Unlike the unfiltered reference above, these kernels round their averages
                    // up.
                    const uint8_t pair[4] = {
                        static_cast<uint8_t>((src.at(r, 8 * k + 1) + src.at(r, 8 * k + 5) + 1) >> 1), src.at(r, 8 * k),
                        static_cast<uint8_t>((src.at(r, 8 * k + 2) + src.at(r, 8 * k + 6) + 1) >> 1),
                        src.at(r, 8 * k + 4)};
                    std::memcpy(&At(expected, dstStride, r, 4 * k), pair, 4);
                }
            fn(src.buffer.data(), width, height, src.stride, dst.data(), dstStride);
            EXPECT_EQ(dst.bytes(), expected) << width;
        }
    }
}

} // namespace
