/*
 * Checks the RGB-to-I420 kernels byte for byte against reference formulas. The kernel table gives
 * every kernel one call shape and records its pixel size, its row order, how it averages a 2 x 2
 * block and which luma rule it uses. The main test derives the expected Y, U and V planes from
 * those rules, starting from the pre-filled planes so that bytes a kernel must not touch are
 * checked too. Smaller tests pin worked colours, the difference in block averaging, and the packed
 * dispatcher that picks a kernel by bit depth.
 */
#include "kernels/RgbToPlanarYuv.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace picture_test;

// How a kernel reduces the four pixels of a 2 x 2 block to one value per channel before U and V
// are computed; Mean holds each rule.
enum class EMean { kTruncated, kRounded, kHalved };

// One kernel under test: bytes per source pixel, whether buffer row 0 holds the bottom picture
// row, its block-averaging rule, and whether it uses the shift-only luma.
struct SKernel {
    const char* name;
    int bpp;
    bool bottomUp;
    EMean mean;
    bool fastLuma;
    // source, row pitch in bytes, planes, strides, width, height
    std::function<void(const uint8_t*, int64_t, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int)> run;
};

// Every run lambda gets the row pitch in bytes; all but the Sse2 kernel take it in pixels, and the
// Sse2 kernel also takes width and height before the planes.
const SKernel kKernels[] = {
    {"Rgb32", 4, false, EMean::kTruncated, false,
     [](const uint8_t* s, int64_t pitch, uint8_t* y, int ys, uint8_t* u, int us, uint8_t* v, int vs, int w, int h) {
         // The division is exact because the test always builds the pitch as (width + rowPad) *
         // bpp.
         ConvertRgb32ToI420(s, static_cast<int>(pitch / 4), y, ys, u, us, v, vs, w, h);
     }},
    {"Rgb32BottomUp", 4, true, EMean::kTruncated, false,
     [](const uint8_t* s, int64_t pitch, uint8_t* y, int ys, uint8_t* u, int us, uint8_t* v, int vs, int w, int h) {
         ConvertRgb32ToI420BottomUp(s, static_cast<int>(pitch / 4), y, ys, u, us, v, vs, w, h);
     }},
    {"Rgb24", 3, false, EMean::kTruncated, false,
     [](const uint8_t* s, int64_t pitch, uint8_t* y, int ys, uint8_t* u, int us, uint8_t* v, int vs, int w, int h) {
         ConvertRgb24ToI420(s, static_cast<int>(pitch / 3), y, ys, u, us, v, vs, w, h);
     }},
    {"Rgb24BottomUp", 3, true, EMean::kTruncated, false,
     [](const uint8_t* s, int64_t pitch, uint8_t* y, int ys, uint8_t* u, int us, uint8_t* v, int vs, int w, int h) {
         ConvertRgb24ToI420BottomUp(s, static_cast<int>(pitch / 3), y, ys, u, us, v, vs, w, h);
     }},
    {"Sse2", 4, false, EMean::kRounded, false,
     [](const uint8_t* s, int64_t pitch, uint8_t* y, int ys, uint8_t* u, int us, uint8_t* v, int vs, int w, int h) {
         ConvertRgb32ToI420Sse2(s, w, h, pitch, y, ys, u, us, v, vs);
     }},
    {"Fast", 4, false, EMean::kHalved, true,
     [](const uint8_t* s, int64_t pitch, uint8_t* y, int ys, uint8_t* u, int us, uint8_t* v, int vs, int w, int h) {
         ConvertRgb32ToI420Fast(s, static_cast<int>(pitch / 4), y, ys, u, us, v, vs, w, h);
     }},
};

// a, b are the block's top row and c, d its bottom row, in the order the main test passes them.
// For blue 3, 4 over 4, 4: truncated (15) >> 2 = 3; rounded averages each column upward, (3 + 4 +
// 1) >> 1 = 4 and (4 + 4 + 1) >> 1 = 4, then (4 + 4 + 1) >> 1 = 4; halved gives ((1 + 2) >> 1) +
// ((2 + 2) >> 1) = 3.
int Mean(EMean mean, int a, int b, int c, int d)
{
    if (mean == EMean::kTruncated)
        return (a + b + c + d) >> 2;
    if (mean == EMean::kRounded)
        return (((a + c + 1) >> 1) + ((b + d + 1) >> 1) + 1) >> 1;
    // Each value is halved before adding, so the low bits of all four are dropped.
    return (((a >> 1) + (b >> 1)) >> 1) + (((c >> 1) + (d >> 1)) >> 1);
}

// p points at a pixel stored blue, green, red, so p[2] is red. White gives (220 * 255 + 4096) >> 8
// = 235 with the full rule and 16 + 63 + 127 + 31 = 237 with the fast one.
int Luma(bool fast, const uint8_t* p)
{
    if (fast)
        return 16 + (p[2] >> 2) + (p[1] >> 1) + (p[0] >> 3);
    return (66 * p[2] + 129 * p[1] + 25 * p[0] + 4096) >> 8;
}

// rowPad is extra pixels per source row; planePad is extra bytes per row of each output plane.
struct SSize {
    int width, height, rowPad, planePad;
};
// Odd sizes leave a last column or row unconverted; 12 x 1, 0 x 2 and 1 x 4 contain no whole
// block, so the kernels must write nothing at all for them.
const SSize kSizes[] = {{2, 2, 0, 0}, {8, 2, 0, 0},  {9, 3, 2, 1}, {16, 4, 0, 3}, {22, 6, 5, 0}, {3, 5, 1, 2},
                        {1, 4, 0, 0}, {12, 1, 0, 0}, {0, 2, 0, 0}, {30, 7, 3, 4}, {44, 4, 3, 1}};

TEST(RgbToPlanarYuv, EveryMemberMatchesItsFormulaWithinThePlanes)
{
    for (const SKernel& kernel : kKernels) {
        for (const SPath& path : {kPathPlain, kPathSse2, kPathAll}) {
            for (const SSize& s : kSizes) {
                SCOPED_TRACE(testing::Message()
                             << kernel.name << " " << path.name << " " << s.width << "x" << s.height);
                const int64_t pitch = int64_t{s.width + s.rowPad} * kernel.bpp;
                CGuardedBuffer src(PictureBytes(s.height, pitch, s.width * kernel.bpp));
                FillRandom(src, 40 + s.width);
                const int ys = s.width + s.planePad, cs = s.width / 2 + s.planePad;
                // Only whole 2 x 2 blocks are converted: for 9 x 3 the kernel writes luma 8 x 2
                // and chroma 4 x 1, and the last column and row stay at their fill values.
                const int rows = s.height / 2 * 2;
                CGuardedBuffer y(PictureBytes(rows, ys, s.width / 2 * 2)), u(PictureBytes(rows / 2, cs, s.width / 2)),
                    v(PictureBytes(rows / 2, cs, s.width / 2));
                // The expected planes start as copies of these fills, so a write into a stride gap
                // or an unconverted row shows up as a mismatch.
                y.fill(9), u.fill(8), v.fill(7);
                std::vector<uint8_t> ey = y.bytes(), eu = u.bytes(), ev = v.bytes();
                auto pixel = [&](int row, int x) {
                    // A bottom-up kernel reads picture row 0 from the last buffer row.
                    const int bufferRow = kernel.bottomUp ? s.height - 1 - row : row;
                    return src.data() + bufferRow * pitch + x * kernel.bpp;
                };
                for (int i = 0; i < rows / 2; ++i) {
                    for (int k = 0; k < s.width / 2; ++k) {
                        // Top-left, top-right, bottom-left, bottom-right: the a, b, c, d order
                        // Mean expects.
                        const uint8_t* q[4] = {pixel(2 * i, 2 * k), pixel(2 * i, 2 * k + 1), pixel(2 * i + 1, 2 * k),
                                               pixel(2 * i + 1, 2 * k + 1)};
                        for (int j = 0; j < 4; ++j)
                            ey[(2 * i + j / 2) * ys + 2 * k + j % 2] =
                                static_cast<uint8_t>(Luma(kernel.fastLuma, q[j]));
                        int m[3];
                        // c indexes blue, green, red in the pixel's byte order.
                        for (int c = 0; c < 3; ++c)
                            m[c] = Mean(kernel.mean, q[0][c], q[1][c], q[2][c], q[3][c]);
                        // 32768 is 128 << 8, so a block with all means zero gives U and V of 128.
                        eu[i * cs + k] = static_cast<uint8_t>((112 * m[0] - 74 * m[1] - 38 * m[2] + 32768) >> 8);
                        ev[i * cs + k] = static_cast<uint8_t>((112 * m[2] - 94 * m[1] - 18 * m[0] + 32768) >> 8);
                    }
                }
                // The expectations are built before any feature is disabled, so every path must
                // produce the same bytes.
                CScopedDisabledFeatures off(path.disabled);
                kernel.run(src.data(), pitch, y.data(), ys, u.data(), cs, v.data(), cs, s.width, s.height);
                EXPECT_EQ(y.bytes(), ey);
                EXPECT_EQ(u.bytes(), eu);
                EXPECT_EQ(v.bytes(), ev);
            }
        }
    }
}

// Y, U, V of a 2 x 2 picture of one colour.
std::vector<int> OneColour(void (*fn)(const uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t,
                                      int32_t, int32_t),
                           int r, int g, int b)
{
    // One 2 x 2 picture, each pixel stored blue, green, red and an unused fourth byte.
    uint8_t src[16];
    for (int i = 0; i < 4; ++i) {
        src[4 * i] = static_cast<uint8_t>(b);
        src[4 * i + 1] = static_cast<uint8_t>(g);
        src[4 * i + 2] = static_cast<uint8_t>(r);
        src[4 * i + 3] = 0;
    }
    uint8_t y[4] = {}, u = 0, v = 0;
    // Source stride 2 pixels, luma stride 2 and chroma stride 1; the single U and V bytes are the
    // whole chroma planes.
    fn(src, 2, y, 2, &u, 1, &v, 1, 2, 2);
    return {y[0], u, v};
}

TEST(RgbToPlanarYuv, WorkedColours)
{
    EXPECT_EQ(OneColour(ConvertRgb32ToI420, 255, 255, 255), (std::vector<int>{235, 128, 128}));
    EXPECT_EQ(OneColour(ConvertRgb32ToI420, 0, 0, 0), (std::vector<int>{16, 128, 128}));
    // Red: Y = (66 * 255 + 4096) >> 8 = 81, U = (32768 - 38 * 255) >> 8 = 90, V = (112 * 255 +
    // 32768) >> 8 = 239.
    EXPECT_EQ(OneColour(ConvertRgb32ToI420, 255, 0, 0), (std::vector<int>{81, 90, 239}));
    EXPECT_EQ(OneColour(ConvertRgb32ToI420, 0, 255, 0), (std::vector<int>{144, 54, 34}));
    EXPECT_EQ(OneColour(ConvertRgb32ToI420, 0, 0, 255), (std::vector<int>{40, 239, 110}));
    // Fast luma: white 16 + 63 + 127 + 31 = 237, red 16 + 63 = 79, green 16 + 127 = 143.
    EXPECT_EQ(OneColour(ConvertRgb32ToI420Fast, 255, 255, 255)[0], 237);
    EXPECT_EQ(OneColour(ConvertRgb32ToI420Fast, 255, 0, 0)[0], 79);
    EXPECT_EQ(OneColour(ConvertRgb32ToI420Fast, 0, 255, 0)[0], 143);
}

TEST(RgbToPlanarYuv, BlockMeanTruncatesWhileTheSse2KernelRoundsUp)
{
    // B values 0, 1 over 1, 1: mean 0 (U 128) against 1 (U 128 + 112 / 256 rounds to 128 too);
    // a blue of 3, 4 over 4, 4 shows it in U: means 3 and 4.
    const uint8_t src[16] = {3, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0};
    uint8_t y[4], u = 0, v = 0, u2 = 0, v2 = 0;
    ConvertRgb32ToI420(src, 2, y, 2, &u, 1, &v, 1, 2, 2);
    // The Sse2 kernel takes width and height before the byte pitch, here 8 for two 4-byte pixels.
    ConvertRgb32ToI420Sse2(src, 2, 2, 8, y, 2, &u2, 1, &v2, 1);
    // The U formula with green and red zero, applied to the truncated mean 3 and to the rounded
    // mean 4.
    EXPECT_EQ(u, (112 * 3 + 32768) >> 8);
    EXPECT_EQ(u2, (112 * 4 + 32768) >> 8);
}

TEST(RgbToPlanarYuv, PackedDispatcherSelectsByBitsPerPixel)
{
    const int width = 6, height = 4;
    const std::vector<uint8_t> src = RandomBytes(width * height * 4, 77);
    // One contiguous I420 buffer: 6 x 4 = 24 luma bytes, then U at 24 and V at 30, each 3 x 2, for
    // 36 = 6 * 4 * 3 / 2 bytes.
    std::vector<uint8_t> packed(width * height * 3 / 2, 0xab), separate(packed.size(), 0xab);
    // A depth of 16 selects no kernel, so the buffer must keep its 0xab fill.
    ConvertRgbToI420(src.data(), packed.data(), width, height, 16, 0);
    EXPECT_EQ(packed, separate);
    for (uint8_t bottomUp : {0, 1}) {
        ConvertRgbToI420(src.data(), packed.data(), width, height, 32, bottomUp);
        auto fn = bottomUp ? ConvertRgb32ToI420BottomUp : ConvertRgb32ToI420;
        // The reference call uses a source stride of width pixels and places the planes at the
        // same offsets as the packed buffer.
        fn(src.data(), width, separate.data(), width, separate.data() + 24, 3, separate.data() + 30, 3, width, height);
        EXPECT_EQ(packed, separate);
        // The same source bytes are read as 3-byte pixels for the 24-bit kernels.
        ConvertRgbToI420(src.data(), packed.data(), width, height, 24, bottomUp);
        auto fn24 = bottomUp ? ConvertRgb24ToI420BottomUp : ConvertRgb24ToI420;
        fn24(src.data(), width, separate.data(), width, separate.data() + 24, 3, separate.data() + 30, 3, width,
             height);
        EXPECT_EQ(packed, separate);
    }
}

} // namespace
