/*
 * Checks RGB to packed 4:2:2 YUV kernels against a scalar model. Each pixel pair gives two luma
 * values from its own pixels and one U and V from the pair's averaged colour. The output is U Y0 V
 * Y1 or, for YUYV, Y0 U Y1 V, all from fixed-point coefficient sets. Each kernel runs on every
 * feature path and on several sizes with padded strides. The model rounds the pair average up only
 * for whole groups of four pixels that the SSE2 path converts, and truncates elsewhere. Worked
 * tests pin colours, single-colour helpers, premultiplied variants and the kernels that take
 * coefficient vectors.
 */
#include "kernels/RgbToPackedYuv.h"

#include "PictureTestSupport.h"

#include "kernels/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace picture_test;

struct SSet {
    // Luma, U and V coefficients for R, G and B, scaled by 2^shift.
    int yr, yg, yb, ur, ug, ub, vr, vg, vb, shift;
};
// The luma coefficients sum to 14074, so white gives (14074 * 255 + 8192) >> 14 = 219, plus 16 =
// 235.
const SSet kBt709x14 = {2998, 10060, 1016, -1655, -5538, 7193, 7193, -6537, -656, 14};
const SSet kBt601x14 = {4211, 8257, 1606, -2425, -4768, 7193, 7193, -6029, -1164, 14};
const SSet kBt601x8 = {66, 129, 25, -38, -74, 112, 112, -94, -18, 8};

// Adds half of 2^shift, floor-divides, adds the offset and clamps to [0, 255]. For red with the
// 8-bit set, U is (-9690 + 128) floored over 256, which is -38, plus 128 = 90.
int Apply(int cr, int cg, int cb, int r, int g, int b, int shift, int offset)
{
    const int sum = cr * r + cg * g + cb * b + (1 << (shift - 1));
    // Arithmetic shift of a signed sum: floor division.
    const int q = sum >= 0 ? sum / (1 << shift) : -((-sum + (1 << shift) - 1) / (1 << shift));
    return std::clamp(q + offset, 0, 255);
}

// Expected output of one picture: pairs at x < vectorWidth average rounding up.
struct SExpectation {
    const SSet* set;
    int bpp;
    bool yuyv;
    // Output row r reads source row height - 1 - r.
    bool flipped;
};

void ExpectPicture(const SExpectation& e, const std::vector<uint8_t>& src, int width, int height, int64_t srcStride,
                   std::vector<uint8_t>& dst, int64_t dstStride, std::vector<uint8_t>* alpha, int64_t alphaStride,
                   int vectorWidth)
{
    const SSet& c = *e.set;
    for (int row = 0; row < height; ++row) {
        const int srcRow = e.flipped ? height - 1 - row : row;
        // Only width / 2 whole pairs are written, so an odd last pixel produces no bytes.
        for (int k = 0; k < width / 2; ++k) {
            const uint8_t* p0 = &src[srcRow * srcStride + 2 * k * e.bpp];
            const uint8_t* p1 = p0 + e.bpp;
            // B values 1 and 2 average to 1 when truncated and to 2 when rounded up.
            const int up = 2 * k < vectorWidth ? 1 : 0;
            const int b = (p0[0] + p1[0] + up) / 2, g = (p0[1] + p1[1] + up) / 2, r = (p0[2] + p1[2] + up) / 2;
            const int y0 = Apply(c.yr, c.yg, c.yb, p0[2], p0[1], p0[0], c.shift, 16);
            const int y1 = Apply(c.yr, c.yg, c.yb, p1[2], p1[1], p1[0], c.shift, 16);
            const int u = Apply(c.ur, c.ug, c.ub, r, g, b, c.shift, 128);
            const int v = Apply(c.vr, c.vg, c.vb, r, g, b, c.shift, 128);
            uint8_t* d = &dst[row * dstStride + 4 * k];
            const int order[4] = {u, y0, v, y1};
            const int orderYuyv[4] = {y0, u, y1, v};
            for (int i = 0; i < 4; ++i)
                d[i] = static_cast<uint8_t>(e.yuyv ? orderYuyv[i] : order[i]);
            // With an alpha plane, the two pixels' byte 3 go to two consecutive plane bytes.
            if (alpha) {
                (*alpha)[row * alphaStride + 2 * k] = p0[3];
                (*alpha)[row * alphaStride + 2 * k + 1] = p1[3];
            }
        }
    }
}

using PictureFn = std::function<void(const uint8_t*, int, int, int64_t, uint8_t*, int64_t, uint8_t*, int64_t)>;

struct SKernel {
    const char* name;
    SExpectation expectation;
    // The kernel has a vector path that the model treats as rounding the pair average up.
    bool vector;
    bool hasAlpha;
    PictureFn run;
};

const SKernel kKernels[] = {
    {"Rgb32ToUyvy",
     {&kBt709x14, 4, false, false},
     true,
     false,
     [](const uint8_t* s, int w, int h, int64_t ss, uint8_t* d, int64_t ds, uint8_t*, int64_t) {
         ConvertRgb32ToUyvy(s, w, h, ss, d, ds);
     }},
    {"Rgb32ToUyvyBt601",
     {&kBt601x14, 4, false, false},
     true,
     false,
     [](const uint8_t* s, int w, int h, int64_t ss, uint8_t* d, int64_t ds, uint8_t*, int64_t) {
         ConvertRgb32ToUyvyBt601(s, w, h, ss, d, ds);
     }},
    {"Rgb32ToUyvyAlpha", {&kBt709x14, 4, false, false}, true, true, ConvertRgb32ToUyvyAlpha},
    {"Rgb32ToUyvyAlphaBt601", {&kBt601x14, 4, false, false}, true, true, ConvertRgb32ToUyvyAlphaBt601},
    {"Rgb32ToUyvyFlipped",
     {&kBt709x14, 4, false, true},
     false,
     false,
     [](const uint8_t* s, int w, int h, int64_t ss, uint8_t* d, int64_t ds, uint8_t*, int64_t) {
         ConvertRgb32ToUyvyFlipped(s, w, h, ss, d, ds);
     }},
    {"Rgb24ToUyvy",
     {&kBt709x14, 3, false, false},
     false,
     false,
     [](const uint8_t* s, int w, int h, int64_t ss, uint8_t* d, int64_t ds, uint8_t*, int64_t) {
         ConvertRgb24ToUyvy(s, w, h, ss, d, ds);
     }},
    {"Rgb24ToUyvyFlipped",
     {&kBt709x14, 3, false, true},
     false,
     false,
     [](const uint8_t* s, int w, int h, int64_t ss, uint8_t* d, int64_t ds, uint8_t*, int64_t) {
         ConvertRgb24ToUyvyFlipped(s, w, h, ss, d, ds);
     }},
    {"Rgb24ToUyvyBt601",
     {&kBt601x8, 3, false, false},
     false,
     false,
     [](const uint8_t* s, int w, int h, int64_t ss, uint8_t* d, int64_t ds, uint8_t*, int64_t) {
         ConvertRgb24ToUyvyBt601(s, w, h, ss, d, ds);
     }},
};

struct SSize {
    int width, height, srcPad, dstPad;
};
// Width, height and the bytes added to the source and destination strides. Widths 1, 3, 7 and 13
// leave an unpaired pixel, and 0 x 2 and 6 x 0 are empty.
const SSize kSizes[] = {{0, 2, 0, 0}, {1, 2, 3, 1}, {2, 1, 0, 0},   {3, 3, 5, 2},   {4, 2, 0, 0},
                        {7, 3, 4, 6}, {8, 1, 0, 0}, {13, 4, 12, 3}, {36, 5, 0, 16}, {6, 0, 0, 0}};
const SPath kPaths[] = {kPathPlain, kPathSse2, kPathAll};

bool VectorRuns(const SPath& path)
{
    CScopedDisabledFeatures off(path.disabled);
    // Tells whether SSE2 is reported with the path's features disabled.
    return CpuHasSse2() == 1;
}

TEST(RgbToPackedYuv, EveryPathMatchesItsFormulaWithinTheRows)
{
    for (const SKernel& kernel : kKernels) {
        for (const SPath& path : kPaths) {
            for (const SSize& size : kSizes) {
                SCOPED_TRACE(testing::Message()
                             << kernel.name << " " << path.name << " " << size.width << "x" << size.height);
                const int bpp = kernel.expectation.bpp;
                const int64_t srcStride = size.width * bpp + size.srcPad;
                const int64_t dstStride = size.width * 2 + size.dstPad;
                const int64_t alphaStride = size.width + size.dstPad;
                CGuardedBuffer src(PictureBytes(size.height, srcStride, size.width * bpp));
                CGuardedBuffer dst(PictureBytes(size.height, dstStride, size.width / 2 * 4));
                CGuardedBuffer alpha(PictureBytes(size.height, alphaStride, size.width / 2 * 2));
                FillRandom(src, 7 + size.width);
                dst.fill(0xa5);
                alpha.fill(0x5a);
                std::vector<uint8_t> expected = dst.bytes(), expectedAlpha = alpha.bytes();
                // Rounding up is modelled only for widths of at least 4 and only below width & ~3.
                // For width 7, pixels 0-3 round up, pair 4-5 truncates and pixel 6 is left alone.
                const bool vector = kernel.vector && VectorRuns(path) && size.width >= 4;
                ExpectPicture(kernel.expectation, src.bytes(), size.width, size.height, srcStride, expected, dstStride,
                              kernel.hasAlpha ? &expectedAlpha : nullptr, alphaStride, vector ? size.width & ~3 : 0);
                {
                    // Features are disabled only for the kernel call, inside this block.
                    CScopedDisabledFeatures off(path.disabled);
                    kernel.run(src.data(), size.width, size.height, srcStride, dst.data(), dstStride,
                               kernel.hasAlpha ? alpha.data() : nullptr, alphaStride);
                }
                EXPECT_EQ(dst.bytes(), expected);
                // Kernels without alpha get a null plane, so the whole plane must keep its 0x5a
                // fill.
                EXPECT_EQ(alpha.bytes(), expectedAlpha);
            }
        }
    }
}

TEST(RgbToPackedYuv, YuyvMembersUseTightRowsAndEightBitBt601)
{
    const int width = 5, height = 3;
    for (int bpp : {3, 4}) {
        CGuardedBuffer src(static_cast<size_t>(width * height * bpp));
        CGuardedBuffer dst(static_cast<size_t>(width * height * 2));
        FillRandom(src, 99);
        dst.fill(0x33);
        std::vector<uint8_t> expected = dst.bytes();
        // These kernels take no strides: rows are width * bpp and width * 2 bytes. vectorWidth 0
        // models truncation for every pair, and with width 5 the last two bytes of each row keep
        // 0x33.
        ExpectPicture({&kBt601x8, bpp, true, false}, src.bytes(), width, height, width * bpp, expected, width * 2,
                      nullptr, 0, 0);
        if (bpp == 4)
            ConvertRgb32ToYuyv(src.data(), width, height, dst.data());
        else
            ConvertRgb24ToYuyv(src.data(), width, height, dst.data());
        EXPECT_EQ(dst.bytes(), expected) << bpp;
    }
}

// Pair of one colour through a two-pixel picture: U, Y0, V, Y1.
std::vector<uint8_t> ConvertPair(void (*fn)(const uint8_t*, int32_t, int32_t, int64_t, uint8_t*, int64_t), int bpp,
                                 int r, int g, int b)
{
    // Eight bytes hold two pixels of 3 or 4 bytes; any fourth byte stays 0.
    std::vector<uint8_t> src(8, 0), dst(4, 0);
    for (int i = 0; i < 2; ++i) {
        src[i * bpp] = static_cast<uint8_t>(b);
        src[i * bpp + 1] = static_cast<uint8_t>(g);
        src[i * bpp + 2] = static_cast<uint8_t>(r);
    }
    fn(src.data(), 2, 1, 2 * bpp, dst.data(), 4);
    return dst;
}

TEST(RgbToPackedYuv, WorkedColoursOfEachSet)
{
    struct Case {
        void (*fn)(const uint8_t*, int32_t, int32_t, int64_t, uint8_t*, int64_t);
        int bpp, r, g, b;
        std::vector<uint8_t> uyvy;
    };
    // BT.601 green gives Y 145 with the 14-bit set, (8257 * 255 + 8192) >> 14 = 129 plus 16. The
    // 8-bit set gives 144, (129 * 255 + 128) >> 8 = 128 plus 16.
    const Case cases[] = {
        {ConvertRgb32ToUyvy, 4, 0, 0, 0, {128, 16, 128, 16}},
        {ConvertRgb32ToUyvy, 4, 255, 255, 255, {128, 235, 128, 235}},
        {ConvertRgb32ToUyvy, 4, 255, 0, 0, {102, 63, 240, 63}},
        {ConvertRgb32ToUyvy, 4, 0, 255, 0, {42, 173, 26, 173}},
        {ConvertRgb32ToUyvyBt601, 4, 255, 0, 0, {90, 82, 240, 82}},
        {ConvertRgb32ToUyvyBt601, 4, 0, 255, 0, {54, 145, 34, 145}},
        {ConvertRgb32ToUyvyBt601, 4, 255, 255, 255, {128, 235, 128, 235}},
        {ConvertRgb24ToUyvy, 3, 255, 0, 0, {102, 63, 240, 63}},
        {ConvertRgb24ToUyvyBt601, 3, 255, 0, 0, {90, 82, 240, 82}},
        {ConvertRgb24ToUyvyBt601, 3, 0, 255, 0, {54, 144, 34, 144}},
        {ConvertRgb24ToUyvyBt601, 3, 0, 0, 0, {128, 16, 128, 16}},
        {ConvertRgb24ToUyvyBt601, 3, 255, 255, 255, {128, 235, 128, 235}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertPair(c.fn, c.bpp, c.r, c.g, c.b), c.uyvy) << c.r << "," << c.g << "," << c.b;
}

TEST(RgbToPackedYuv, PairAverageTruncatesOnPlainPathAndRoundsUpOnVectorPath)
{
    // Four pixels: B values 1 and 2 in the first pair.
    std::vector<uint8_t> src(16, 0), dst(8, 0);
    src[0] = 1;
    src[4] = 2;
    {
        // The plain path averages B as (1 + 2) / 2 = 1. U is (7193 + 8192) >> 14 = 0, giving 128.
        CScopedDisabledFeatures off(kPathPlain.disabled);
        ConvertRgb32ToUyvy(src.data(), 4, 1, 16, dst.data(), 8);
        EXPECT_EQ(dst[0], 128);
    }
    // The rest of the test needs SSE2. Rounding up gives B 2, and (14386 + 8192) >> 14 = 1 gives U
    // 129.
    ASSERT_EQ(CpuHasSse2(), 1);
    for (const SPath& path : {kPathSse2, kPathAll}) {
        CScopedDisabledFeatures off(path.disabled);
        ConvertRgb32ToUyvy(src.data(), 4, 1, 16, dst.data(), 8);
        EXPECT_EQ(dst[0], 129) << path.name;
    }
}

TEST(RgbToPackedYuv, WidthOfSevenTakesFourVectorPixelsThenOnePlainPair)
{
    // Pixels 4 and 5 hold the B pair 1, 2: the plain remainder truncates to U 128.
    std::vector<uint8_t> src(28, 0), dst(14, 0xee);
    src[4 * 4] = 1;
    src[5 * 4] = 2;
    src[0] = 1;
    src[4] = 2;
    // No features are disabled here, so whichever path the processor selects runs.
    ConvertRgb32ToUyvy(src.data(), 7, 1, 28, dst.data(), 14);
    EXPECT_EQ(dst[0], 129);
    EXPECT_EQ(dst[8], 128);
    // Pixel 6 has no partner, so bytes 12 and 13 keep their fill.
    EXPECT_EQ(dst[12], 0xee);
    EXPECT_EQ(dst[13], 0xee);
}

TEST(RgbToPackedYuv, SingleColourConversions)
{
    // Packs U in the low byte, then Y, V and Y.
    EXPECT_EQ(RgbToUyvyPair(255, 255, 255), 128u | 235u << 8 | 128u << 16 | 235u << 24);
    EXPECT_EQ(RgbToUyvyPair(0, 0, 0), 128u | 16u << 8 | 128u << 16 | 16u << 24);
    // 8-bit BT.709: Y = (47 R + 157 G + 16 B + 4096) >> 8, no rounding term.
    EXPECT_EQ(RgbToUyvyPairBt709(255, 0, 0) & 0xff00u, static_cast<uint32_t>((47 * 255 + 4096) >> 8) << 8);
    uint8_t y = 0, u = 0, v = 0;
    RgbToYuv(255, 0, 0, &y, &u, &v);
    EXPECT_EQ(y, (66 * 255 + 4096) >> 8);
    EXPECT_EQ(u, (-38 * 255 + 32768) >> 8);
    EXPECT_EQ(v, std::min(255, (112 * 255 + 32768) >> 8));
    RgbToYuvBt709(0, 0, 255, &y, &u, &v);
    EXPECT_EQ(y, (16 * 255 + 4096) >> 8);
    EXPECT_EQ(u, std::min(255, (112 * 255 + 32768) >> 8));
    EXPECT_EQ(v, (-10 * 255 + 32768) >> 8);

    const uint32_t red = 0x7fff0000u; // A 127, R 255
    // The result packs Y low, then U, V and A. V is (112 * 255 + 32768) >> 8 = 239.
    EXPECT_EQ(Bgra32ToYuva(red), static_cast<uint32_t>((66 * 255 + 4096) >> 8) |
                                     static_cast<uint32_t>((-38 * 255 + 32768) >> 8) << 8 | 239u << 16 | 127u << 24);
    EXPECT_EQ(Bgra32ToYuvaBt709(red) & 0xffu, static_cast<uint32_t>((47 * 255 + 4096) >> 8));
    EXPECT_EQ(Bgra32ToYuvaBt709(red) >> 24, 127u);
}

TEST(RgbToPackedYuv, PremultipliedWhiteFollowsTheCoefficients)
{
    // Y 235, U 127, V 128 before scaling by k = 129: Y 118, U 63, V 64.
    const uint32_t expected = 118u | 63u << 8 | 64u << 16 | 128u << 24;
    EXPECT_EQ(Bgra32ToYuvaPremultipliedBt709(0x80ffffffu), expected);
    EXPECT_EQ(RgbaToYuvaPremultipliedBt709(255, 255, 255, 128), expected);
    // A 255 gives k = 256: the values are kept.
    EXPECT_EQ(Bgra32ToYuvaPremultipliedBt709(0xffffffffu), Bgra32ToYuvaBt709(0xffffffffu));
    // Alpha 0 clears every byte.
    EXPECT_EQ(RgbaToYuvaPremultipliedBt709(10, 20, 30, 0), 0u);
}

// The kernels with coefficient vectors as arguments, given the 14-bit BT.601 set, convert the
// whole groups of four pixels like the BT.601 vector path; the last width mod 4 pixels stay.
TEST(RgbToPackedYuv, KernelsWithCoefficientArguments)
{
    // The 14-bit BT.601 values laid out as each kernel takes them. The luma entries follow the B,
    // G, R byte order of a pixel.
    const int16_t luma[8] = {1606, 8257, 4211, 0, 1606, 8257, 4211, 0};
    const int16_t lumaG0[8] = {8257, 0, 8257, 0, 8257, 0, 8257, 0};
    const int16_t lumaBr[8] = {1606, 4211, 1606, 4211, 1606, 4211, 1606, 4211};
    const int16_t chromaA[8] = {7193, -4768, 7193, 0, 7193, -4768, 7193, 0};
    const int16_t chromaB[8] = {-2425, 0, -1164, -6029, -2425, 0, -1164, -6029};
    for (int width : {3, 4, 7, 10, 12, 21}) {
        const int height = 2;
        CGuardedBuffer src(PictureBytes(height, width * 4, width * 4));
        FillRandom(src, 61);
        for (int kernel = 0; kernel < 4; ++kernel) {
            // The horizontal-add and shuffle kernels run only on a processor with SSE4.1.
            if ((kernel == 0 || kernel == 3) && CpuHasSse41() != 1)
                continue;
            SCOPED_TRACE(testing::Message() << kernel << " " << width);
            CGuardedBuffer dst(PictureBytes(height, width * 2, width / 2 * 4)),
                alpha(PictureBytes(height, width, width));
            dst.fill(0x44);
            alpha.fill(0x55);
            std::vector<uint8_t> expected = dst.bytes(), expectedAlpha = alpha.bytes();
            // Kernels 2 and 3 also write the alpha plane.
            const bool withAlpha = kernel >= 2;
            // Only whole groups of four are expected to change. For width 21, 20 pixels make ten
            // pairs and the last pixel's bytes keep their fill.
            const int converted = width & ~3;
            ExpectPicture({&kBt601x14, 4, false, false}, src.bytes(), converted, height, width * 4, expected, width * 2,
                          withAlpha ? &expectedAlpha : nullptr, width, converted);
            if (kernel == 0)
                ConvertRgb32ToUyvyHaddKernel(src.data(), width, height, width * 4, dst.data(), width * 2, luma, chromaA,
                                             chromaB);
            if (kernel == 1)
                ConvertRgb32ToUyvySse2Kernel(src.data(), width, height, width * 4, dst.data(), width * 2, lumaG0,
                                             lumaBr, chromaA, chromaB);
            if (kernel == 2)
                ConvertRgb32ToUyvyAlphaSse2Kernel(src.data(), width, height, width * 4, dst.data(), width * 2,
                                                  alpha.data(), width, lumaG0, lumaBr, chromaA, chromaB);
            if (kernel == 3)
                ConvertRgb32ToUyvyAlphaShuffleKernel(src.data(), width, height, width * 4, dst.data(), width * 2,
                                                     alpha.data(), width, luma, chromaA, chromaB);
            EXPECT_EQ(dst.bytes(), expected);
            EXPECT_EQ(alpha.bytes(), expectedAlpha);
        }
    }
}

// A luma vector whose sums fall below zero: the luma word is the upper half of the biased sum
// shifted left by 2, a negative 16-bit value, which packs to 0 in the eight-pixel steps as in
// the four-pixel step.
TEST(RgbToPackedYuv, NegativeLumaSumsPackToZeroInEveryStep)
{
    // Negated luma makes every sum negative for pixels of 200. With equal R, G and B, the U
    // coefficients 7193 - 4768 - 2425 and the V coefficients 7193 - 6029 - 1164 both total 0, so U
    // and V stay 128.
    const int16_t luma[8] = {-1606, -8257, -4211, 0, -1606, -8257, -4211, 0};
    const int16_t lumaG0[8] = {-8257, 0, -8257, 0, -8257, 0, -8257, 0};
    const int16_t lumaBr[8] = {-1606, -4211, -1606, -4211, -1606, -4211, -1606, -4211};
    const int16_t chromaA[8] = {7193, -4768, 7193, 0, 7193, -4768, 7193, 0};
    const int16_t chromaB[8] = {-2425, 0, -1164, -6029, -2425, 0, -1164, -6029};
    for (int width : {4, 8, 12, 16}) {
        CGuardedBuffer src(static_cast<size_t>(width) * 4);
        src.fill(200);
        for (bool hadd : {false, true}) {
            // The horizontal-add kernel is skipped when SSE4.1 is not reported.
            if (hadd && !CpuHasSse41())
                continue;
            SCOPED_TRACE(testing::Message() << width << (hadd ? " hadd" : " sse2"));
            CGuardedBuffer dst(static_cast<size_t>(width) * 2);
            dst.fill(0x44);
            if (hadd)
                ConvertRgb32ToUyvyHaddKernel(src.data(), width, 1, width * 4, dst.data(), width * 2, luma, chromaA,
                                             chromaB);
            else
                ConvertRgb32ToUyvySse2Kernel(src.data(), width, 1, width * 4, dst.data(), width * 2, lumaG0, lumaBr,
                                             chromaA, chromaB);
            for (int k = 0; k < width / 2; ++k) {
                // Every pair, from the first four-pixel group to the eight-pixel steps, must give
                // U 128, Y 0, V 128, Y 0.
                EXPECT_EQ(dst[4 * k], 128) << "pair " << k;
                EXPECT_EQ(dst[4 * k + 1], 0) << "pair " << k;
                EXPECT_EQ(dst[4 * k + 2], 128) << "pair " << k;
                EXPECT_EQ(dst[4 * k + 3], 0) << "pair " << k;
            }
        }
    }
}

} // namespace
