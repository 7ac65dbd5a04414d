/*
 * Checks the bilinear scalers for RGB32, RGB24, gray, UYVY and I420 pictures, the row scalers and
 * the UYVY letterbox fit. Each test builds the expected bytes with a scalar model of the kernel
 * and compares them byte for byte with the scaler's output. Four models the plain arithmetic and
 * TwoStage models the vector rounding, and Frac feeds both with 8-bit weights. Sources sit in
 * guarded buffers so that a read past the region's last byte faults. Destination padding is
 * prefilled so that a stray write shows. CScopedDisabledFeatures picks the plain or the SSE2 path
 * for the duration of a scope.
 */
#include "kernels/BilinearScalers.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using namespace picture_test;

// Takes the top eight bits of a 16.16 position's fraction. For example, 0x18000 gives 128.
// Arithmetic shift keeps this right for negative positions: it yields the fraction above the
// floored column.
int Frac(int64_t position) { return static_cast<int>((position >> 8) & 255); }

// Plain kernel model: the four weights sum to 65536, so the result is truncated after one shift by
// 16 and never exceeds the largest sample.
int Four(int s00, int s10, int s01, int s11, int fx, int fy)
{
    return ((256 - fx) * (256 - fy) * s00 + fx * (256 - fy) * s10 + (256 - fx) * fy * s01 + fx * fy * s11) >> 16;
}

// Maps a weight of 0..255 onto 0..256: 128 becomes 129 and 255 becomes 256, so a full weight
// reaches the right or lower sample exactly.
int Stretch(int f) { return f + (f >> 7); }

// Vector kernel model: vertical blend first, then horizontal, each truncated by 8 bits with
// stretched weights. With samples 0 and 255 and fx = 128 it gives 128, where Four gives 127.
int TwoStage(int s00, int s10, int s01, int s11, int fx, int fy)
{
    const int sx = Stretch(fx), sy = Stretch(fy);
    const int left = ((256 - sy) * s00 + sy * s01) >> 8, right = ((256 - sy) * s10 + sy * s11) >> 8;
    return ((256 - sx) * left + sx * right) >> 8;
}

// A source picture whose region sits at its bottom-right corner, so the buffer's guard page
// follows the region's last byte.
struct SSource {
    // The stride carries 3 spare bytes, and the buffer is sized so that its last row ends at the
    // region's last pixel. The fill seed depends on the size, so each scale case gets different
    // pixels.
    SSource(int regionWidth, int regionHeight, int bpp, int margin)
        : x(margin), y(margin), stride((regionWidth + margin) * bpp + 3),
          buffer(PictureBytes(regionHeight + margin, stride, int64_t{regionWidth + margin} * bpp)), bpp(bpp)
    {
        FillRandom(buffer, static_cast<uint32_t>(regionWidth * 7 + regionHeight));
    }
    // Reads channel ch of the pixel at region column c and row r, offset by the margin.
    int S(int c, int r, int ch) { return buffer[static_cast<size_t>((y + r) * stride + (x + c) * bpp + ch)]; }
    int x, y;
    int64_t stride;
    CGuardedBuffer buffer;
    int bpp;
};

struct SScale {
    // W and H are the source region size, w and h the destination size.
    int W, H, w, h;
};
const SScale kScales[] = {{2, 2, 3, 3},
                          {5, 4, 3, 2},
                          {17, 9, 6, 5},
                          {8, 8, 8, 8},
                          {9, 7, 16, 12},
                          {33, 20, 11, 7},
                          {3, 3, 2, 2},
                          {2, 2, 2, 2},
                          {40, 3, 13, 2},
                          {6, 30, 2, 9},
                          {2100, 3, 1500, 2},
                          {700, 2, 2000, 3},
                          // The widest region: positions reach (32767 << 16) without overflow.
                          {32768, 2, 10, 2},
                          {32768, 3, 2, 3}};

// The RGB32 vector path with every extension, and with SSE2 alone.
enum class EScaler { kRgb32Plain, kRgb32Sse2, kRgb32Sse2Only, kRgb24, kGray8 };

// Models the end-aligned scalers: output column 0 and column w - 1 land on source columns 0 and W
// - 1, and the same holds for rows.
TEST(BilinearScalers, EndAlignedScalersOnEachPath)
{
    for (EScaler scaler :
         {EScaler::kRgb32Plain, EScaler::kRgb32Sse2, EScaler::kRgb32Sse2Only, EScaler::kRgb24, EScaler::kGray8}) {
        // Bytes per pixel: 3 for RGB24, 1 for gray, 4 for every RGB32 variant.
        const int bpp = scaler == EScaler::kRgb24 ? 3 : scaler == EScaler::kGray8 ? 1 : 4;
        for (const SScale& sc : kScales) {
            SCOPED_TRACE(testing::Message()
                         << static_cast<int>(scaler) << " " << sc.W << "x" << sc.H << " to " << sc.w << "x" << sc.h);
            // A margin of 3 puts the region inside a larger picture, so the scaler must honour the
            // x and y offsets.
            SSource src(sc.W, sc.H, bpp, 3);
            // Five padding bytes per destination row; they keep 0x5e, and that is checked along
            // with the pixels.
            const int64_t dstStride = sc.w * bpp + 5;
            CGuardedBuffer dst(PictureBytes(sc.h, dstStride, sc.w * bpp));
            dst.fill(0x5e);
            std::vector<uint8_t> expected = dst.bytes();
            // End-aligned steps, (W - 1) / (w - 1) in 16.16. For 2x2 to 3x3 that is 32768, so
            // every position has Frac 128.
            const int64_t stepX = (int64_t{sc.W - 1} << 16) / (sc.w - 1),
                          stepY = (int64_t{sc.H - 1} << 16) / (sc.h - 1);
            for (int i = 0; i < sc.h; ++i) {
                for (int j = 0; j < sc.w; ++j) {
                    const int64_t x = j * stepX, y = i * stepY;
                    const int c = static_cast<int>(x >> 16), r = static_cast<int>(y >> 16);
                    for (int ch = 0; ch < bpp; ++ch) {
                        int v;
                        // The bottom-right output copies the last source pixel. The last row
                        // blends only along row H - 1, and the last column blends only down column
                        // W - 1, except in RGB24. Neither reads past the region.
                        if (j == sc.w - 1 && i == sc.h - 1)
                            v = src.S(sc.W - 1, sc.H - 1, ch);
                        else if (i == sc.h - 1)
                            v = ((256 - Frac(x)) * src.S(c, sc.H - 1, ch) + Frac(x) * src.S(c + 1, sc.H - 1, ch)) >> 8;
                        else if (j == sc.w - 1 && scaler != EScaler::kRgb24)
                            v = ((256 - Frac(y)) * src.S(sc.W - 1, r, ch) + Frac(y) * src.S(sc.W - 1, r + 1, ch)) >> 8;
                        else {
                            // RGB24 reaches this branch on its last column as well. There the
                            // neighbour column is clamped, because x may equal (W - 1) << 16
                            // exactly when the step divides evenly.
                            const int right = std::min(c + 1, sc.W - 1);
                            // Only the SSE2 RGB32 paths round like TwoStage in the interior; the
                            // plain, RGB24 and gray paths use Four.
                            const bool vector = scaler == EScaler::kRgb32Sse2 || scaler == EScaler::kRgb32Sse2Only;
                            auto fn = vector ? TwoStage : Four;
                            v = fn(src.S(c, r, ch), src.S(right, r, ch), src.S(c, r + 1, ch), src.S(right, r + 1, ch),
                                   Frac(x), Frac(y));
                        }
                        expected[i * dstStride + j * bpp + ch] = static_cast<uint8_t>(v);
                    }
                }
            }
            // RGB24 and gray run with the plain path's features disabled, like kRgb32Plain.
            const unsigned disabled = scaler == EScaler::kRgb32Sse2       ? kPathAll.disabled
                                      : scaler == EScaler::kRgb32Sse2Only ? kPathSse2.disabled
                                                                          : kPathPlain.disabled;
            CScopedDisabledFeatures off(disabled);
            auto fn = scaler == EScaler::kRgb24   ? ScaleRgb24Bilinear
                      : scaler == EScaler::kGray8 ? ScaleGray8Bilinear
                                                  : ScaleRgb32Bilinear;
            // The picture width and height arguments are 0 here; the region is given by src.x,
            // src.y, W and H.
            fn(src.buffer.data(), 0, 0, static_cast<int32_t>(src.stride), src.x, src.y, sc.W, sc.H, dst.data(), sc.w,
               sc.h, static_cast<int32_t>(dstStride));
            // Comparing the whole buffer covers both the pixel values and the untouched padding
            // bytes.
            EXPECT_EQ(dst.bytes(), expected);
        }
    }
}

TEST(BilinearScalers, WorkedRgb32Values)
{
    // Rows (0, 255) in every channel, 2 x 2 to 3 x 3.
    const uint8_t src[16] = {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255};
    // Runs once with the plain path and once with the vector path.
    for (const SPath& path : {kPathPlain, kPathAll}) {
        uint8_t dst[36] = {};
        CScopedDisabledFeatures off(path.disabled);
        // Scales 2x2 to 3x3. The step is 32768, so the middle column has weight 128 between 0 and
        // 255.
        ScaleRgb32Bilinear(src, 2, 2, 8, 0, 0, 2, 2, dst, 3, 3, 12);
        // Middle pixel of row 0: Four gives (128*256*255) >> 16 = 127, while TwoStage uses weight
        // 129 and gives (129*255) >> 8 = 128.
        EXPECT_EQ(dst[4], path.disabled ? 127 : 128) << path.name;
        // Last column on row 0 blends vertically with weight 0, which gives 255.
        EXPECT_EQ(dst[8], 255);
        EXPECT_EQ(dst[2 * 12 + 8], 255);
        // The last row uses the plain horizontal blend on every path: (128*255) >> 8 = 127.
        EXPECT_EQ(dst[2 * 12 + 4], 127);
        // The same size copies exactly.
        uint8_t same[16] = {};
        // With equal sizes the step is exactly 65536, so every fraction is 0 and the source comes
        // back unchanged.
        ScaleRgb32Bilinear(src, 2, 2, 8, 0, 0, 2, 2, same, 2, 2, 8);
        EXPECT_EQ(std::vector<uint8_t>(same, same + 16), std::vector<uint8_t>(src, src + 16));
    }
}

// The inner kernels do no edge handling and always read column c + 1 and row r + 1.
TEST(BilinearScalers, InnerKernelsMatchTheirFormulas)
{
    const int width = 5, height = 4, stride = 40;
    // Steps above 65536 make the kernels read up to column 5 and row 5. For example, 4*90000 =
    // 360000 gives row 5, and row 6 is then read. The 10 source rows and the 40-byte stride hold
    // all of that.
    const int32_t stepX = 70000, stepY = 90000;
    const std::vector<uint8_t> src = RandomBytes(stride * 10, 3);
    auto at = [&](int c, int r, int bpp, int ch) { return static_cast<int>(src[r * stride + c * bpp + ch]); };
    for (int bpp : {1, 3, 4, 5}) {
        std::vector<uint8_t> dst(stride * height, 0);
        // bpp 5 marks the SSE2 RGB32 kernel, which still uses 4 bytes per pixel.
        const int b = bpp == 5 ? 4 : bpp;
        if (bpp == 1)
            ScaleGray8BilinearInner(src.data(), stride, dst.data(), stride, width, height, stepX, stepY);
        if (bpp == 3)
            ScaleRgb24BilinearInner(src.data(), stride, dst.data(), stride, width, height, stepX, stepY);
        if (bpp == 4)
            ScaleRgb32BilinearInner(src.data(), stride, dst.data(), stride, width, height, stepX, stepY);
        if (bpp == 5)
            ScaleRgb32BilinearInnerSse2(src.data(), stride, dst.data(), stride, width, height, stepX, stepY);
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j)
                for (int ch = 0; ch < b; ++ch) {
                    const int64_t x = int64_t{j} * stepX, y = int64_t{i} * stepY;
                    const int c = static_cast<int>(x >> 16), r = static_cast<int>(y >> 16);
                    auto fn = bpp == 5 ? TwoStage : Four;
                    EXPECT_EQ(dst[i * stride + j * b + ch],
                              fn(at(c, r, b, ch), at(c + 1, r, b, ch), at(c, r + 1, b, ch), at(c + 1, r + 1, b, ch),
                                 Frac(x), Frac(y)))
                        << bpp;
                }
    }
}

// Negative steps walk left from a source pointer inside a wider picture: each path reads the
// pixels its positions name, as the plain kernel does, and nothing else.
TEST(BilinearScalers, InnerRgb32KernelsWithANegativeStepReadLeftOfTheSource)
{
    // Starting at column 40 with step -40000, output 23 sits at x = -920000, which floors to
    // column -15. So every read stays within the picture's 64 columns.
    const int width = 24, height = 3, stride = 64 * 4, startColumn = 40;
    // A step of exactly 65536 makes Frac(y) 0 and r equal i. Row r + 1 still gets read, which is
    // why the picture has height + 1 rows.
    const int32_t stepX = -40000, stepY = 65536;
    CGuardedBuffer picture(PictureBytes(height + 1, stride, stride));
    FillRandom(picture, 12);
    const uint8_t* src = picture.data() + startColumn * 4;
    auto at = [&](int c, int r, int ch) { return static_cast<int>(src[r * stride + c * 4 + ch]); };
    for (bool sse2 : {false, true}) {
        SCOPED_TRACE(sse2 ? "sse2" : "plain");
        std::vector<uint8_t> dst(width * 4 * height, 0);
        (sse2 ? ScaleRgb32BilinearInnerSse2 : ScaleRgb32BilinearInner)(src, stride, dst.data(), width * 4, width,
                                                                       height, stepX, stepY);
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j)
                for (int ch = 0; ch < 4; ++ch) {
                    const int64_t x = int64_t{j} * stepX, y = int64_t{i} * stepY;
                    const int c = static_cast<int>(x >> 16), r = static_cast<int>(y >> 16);
                    auto fn = sse2 ? TwoStage : Four;
                    // ASSERT stops at the first wrong byte, so one bad pixel doesn't flood the
                    // log.
                    ASSERT_EQ(dst[(i * width + j) * 4 + ch], fn(at(c, r, ch), at(c + 1, r, ch), at(c, r + 1, ch),
                                                                at(c + 1, r + 1, ch), Frac(x), Frac(y)))
                        << j << "," << i;
                }
    }
}

// A margin of 0 places the lone row or column against the guard. Only an end pixel is checked; an
// out-of-region read would fault first.
TEST(BilinearScalers, OneRowAndOneColumnRegionsReadOnlyThemselves)
{
    for (const SScale& sc : {SScale{7, 1, 4, 3}, SScale{1, 6, 3, 4}, SScale{1, 1, 2, 2}}) {
        for (int bpp : {1, 3, 4}) {
            SSource src(sc.W, sc.H, bpp, 0);
            std::vector<uint8_t> dst(sc.w * sc.h * bpp, 0);
            auto fn = bpp == 1 ? ScaleGray8Bilinear : bpp == 3 ? ScaleRgb24Bilinear : ScaleRgb32Bilinear;
            fn(src.buffer.data(), sc.W, sc.H, static_cast<int32_t>(src.stride), 0, 0, sc.W, sc.H, dst.data(), sc.w,
               sc.h, sc.w * bpp);
            // For a single column the last output row must equal the column's bottom pixel.
            // Otherwise row 0 starts at the region's first pixel.
            if (sc.W == 1) { // every output pixel of a row lies on the one column
                for (int ch = 0; ch < bpp; ++ch)
                    EXPECT_EQ(dst[(sc.h - 1) * sc.w * bpp + ch], src.S(0, sc.H - 1, ch));
            } else {
                for (int ch = 0; ch < bpp; ++ch)
                    EXPECT_EQ(dst[ch], src.S(0, 0, ch));
            }
        }
    }
}

// UYVY stores each pixel pair as U, Y0, V, Y1. Here the steps are (W - 1) / w, so output 0 starts
// at the region's start and the last output falls short of the region's end.
TEST(BilinearScalers, UyvyScalerStartAlignedWithinTheRegion)
{
    struct Case {
        int regionX, W, H, w, h;
    };
    const Case cases[] = {{0, 8, 4, 4, 2}, {3, 10, 6, 6, 5}, {2, 16, 9, 20, 12},
                          {1, 5, 3, 8, 4}, {0, 12, 1, 6, 3}, {4, 2, 2, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.regionX << " " << c.W << "x" << c.H << " to " << c.w << "x" << c.h);
        // The expected model reads from the pair holding regionX. For example, regionX 3 gives
        // pairX 2, and the picture width covers W rounded up to whole pairs.
        const int pairX = c.regionX / 2 * 2, pictureWidth = pairX + (c.W + 1) / 2 * 2;
        const int64_t stride = pictureWidth * 2 + 4;
        CGuardedBuffer src(PictureBytes(c.H, stride, pictureWidth * 2));
        FillRandom(src, 17);
        // Luma of pixel n counted from pairX, at the odd byte of its pair.
        auto L = [&](int n, int r) { return static_cast<int>(src[r * stride + (pairX + n) * 2 + 1]); };
        // Chroma of pair p: which is 0 for U and 2 for V.
        auto C = [&](int p, int r, int which) { return static_cast<int>(src[r * stride + pairX * 2 + 4 * p + which]); };
        const int64_t dstStride = c.w * 2 + 2;
        // Only whole output pairs are written; each row's 2 padding bytes must keep 0x66.
        CGuardedBuffer dst(PictureBytes(c.h, dstStride, c.w / 2 * 4));
        dst.fill(0x66);
        std::vector<uint8_t> expected = dst.bytes();
        const int64_t stepX = (int64_t{c.W - 1} << 16) / c.w, stepY = (int64_t{c.H - 1} << 16) / c.h;
        for (int i = 0; i < c.h; ++i) {
            const int64_t y = i * stepY;
            // A one-row region blends its row with itself.
            const int r = static_cast<int>(y >> 16), below = c.H >= 2 ? r + 1 : r, fy = Frac(y);
            for (int k = 0; k < c.w / 2; ++k) {
                const int64_t x0 = 2 * k * stepX;
                auto luma = [&](int64_t x) {
                    const int n = static_cast<int>(x >> 16), right = std::min(n + 1, c.W - 1);
                    return Four(L(n, r), L(right, r), L(n, below), L(right, below), Frac(x), fy);
                };
                // Chroma is sampled at half the luma position. x0 >> 17 picks the pair, and bits
                // 9..16 give the weight; the neighbour pair is clamped to the last whole pair.
                const int p = static_cast<int>(x0 >> 17), right = std::min(p + 1, (c.W - 1) / 2),
                          g = static_cast<int>((x0 >> 9) & 255);
                // An output pair takes U and V at its first position, Y0 there too, and Y1 one
                // step further on.
                const int values[4] = {
                    Four(C(p, r, 0), C(right, r, 0), C(p, below, 0), C(right, below, 0), g, fy), luma(x0),
                    Four(C(p, r, 2), C(right, r, 2), C(p, below, 2), C(right, below, 2), g, fy), luma(x0 + stepX)};
                for (int b = 0; b < 4; ++b)
                    expected[i * dstStride + 4 * k + b] = static_cast<uint8_t>(values[b]);
            }
        }
        ScaleUyvyBilinear(src.data(), pictureWidth, c.H, static_cast<int32_t>(stride), c.regionX, 0, c.W, c.H,
                          dst.data(), c.w, c.h, static_cast<int32_t>(dstStride));
        EXPECT_EQ(dst.bytes(), expected);
    }
}

// Bars of Y 16, U 128, V 128 around an active area scaled like the plain UYVY scaler.
void ExpectFit(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int activeX, int activeY, int activeWidth,
               int activeHeight)
{
    const int64_t srcStride = srcWidth * 2, dstStride = dstWidth * 2;
    const std::vector<uint8_t> src = RandomBytes(srcStride * srcHeight, 5);
    std::vector<uint8_t> dst(dstStride * dstHeight, 0xff), active(dstStride * dstHeight, 0xff);
    ScaleUyvyBilinearFit(src.data(), srcWidth, srcHeight, srcStride, dst.data(), dstWidth, dstHeight, dstStride, 1.0,
                         1.0);
    ScaleUyvyBilinear(src.data(), srcWidth, srcHeight, srcStride, 0, 0, srcWidth, srcHeight,
                      active.data() + activeY * dstStride + activeX * 2, activeWidth, activeHeight, dstStride);
    for (int r = 0; r < dstHeight; ++r) {
        for (int x = 0; x < dstWidth * 2; ++x) {
            const bool inside =
                r >= activeY && r < activeY + activeHeight && x >= 2 * activeX && x < 2 * (activeX + activeWidth);
            // Odd bytes are luma and take 16; even bytes are chroma and take 128.
            const int bar = x % 2 ? 16 : 128;
            ASSERT_EQ(dst[r * dstStride + x], inside ? active[r * dstStride + x] : bar) << r << "," << x;
        }
    }
}

TEST(BilinearScalers, FitLetterboxesAndPillarboxes)
{
    // 1080 lines scaled to 720 wide take 405 rows, and (576 - 405) / 2 truncates to 85 rows of bar
    // above.
    ExpectFit(1920, 1080, 720, 576, 0, 85, 720, 405);
    // 480 lines scaled to 720 tall take 960 columns, leaving 160 columns of bar on each side.
    ExpectFit(640, 480, 1280, 720, 160, 0, 960, 720);
    // The same aspect ratio fills the destination with no bars.
    ExpectFit(64, 36, 32, 18, 0, 0, 32, 18);
}

TEST(BilinearScalers, I420ScalerReadsTheLastChromaSampleAgain)
{
    // Steps come from the luma sizes in this model. They are applied unchanged to the half-size
    // chroma planes, which have half-size outputs.
    const int W = 10, H = 6, w = 14, h = 8;
    const int yStride = W + 2, cStride = W / 2 + 1;
    CGuardedBuffer y(PictureBytes(H, yStride, W)), u(PictureBytes(H / 2, cStride, W / 2)),
        v(PictureBytes(H / 2, cStride, W / 2));
    FillRandom(y, 1), FillRandom(u, 2), FillRandom(v, 3);
    std::vector<uint8_t> dy(w * h), du(w / 2 * h / 2), dv(w / 2 * h / 2);
    // Destination strides are w for luma and w / 2 for chroma, so the outputs are packed.
    ScaleI420Bilinear(y.data(), W, H, yStride, u.data(), cStride, v.data(), dy.data(), w, h, w, du.data(), w / 2,
                      dv.data());
    const int64_t stepX = (int64_t{W - 1} << 16) / w, stepY = (int64_t{H - 1} << 16) / h;
    auto expectPlane = [&](CGuardedBuffer& plane, int pw, int ph, int stride, const std::vector<uint8_t>& out, int ow,
                           int oh) {
        for (int i = 0; i < oh; ++i)
            for (int j = 0; j < ow; ++j) {
                const int64_t x = j * stepX, yy = i * stepY;
                const int c = static_cast<int>(x >> 16), r = static_cast<int>(yy >> 16);
                // Neighbours are clamped to the plane's last column and row, so an edge sample is
                // used twice rather than read past the plane.
                const int c1 = std::min(c + 1, pw - 1), r1 = std::min(r + 1, ph - 1);
                EXPECT_EQ(out[i * ow + j], Four(plane[r * stride + c], plane[r * stride + c1], plane[r1 * stride + c],
                                                plane[r1 * stride + c1], Frac(x), Frac(yy)));
            }
    };
    expectPlane(y, W, H, yStride, dy, w, h);
    expectPlane(u, W / 2, H / 2, cStride, du, w / 2, h / 2);
    expectPlane(v, W / 2, H / 2, cStride, dv, w / 2, h / 2);
}

TEST(BilinearScalers, RowScalers)
{
    const int rowBytes = 7;
    const std::vector<uint8_t> src = RandomBytes(rowBytes * 9, 4);
    std::vector<uint8_t> same(src.size());
    ScaleRowsLinear(src.data(), 9, rowBytes, same.data(), 9);
    EXPECT_EQ(same, src);
    std::vector<uint8_t> down(rowBytes * 4);
    ScaleRowsLinear(src.data(), 9, rowBytes, down.data(), 4);
    // End-aligned over rows: 8 / 3 in 16.16. For example, output row 1 sits at 174762, which is
    // row 2 with fraction 43238 out of 65536.
    const int64_t step = (int64_t{8} << 16) / 3;
    for (int i = 0; i < 4; ++i)
        for (int x = 0; x < rowBytes; ++x) {
            // The row model uses the full 16-bit fraction rather than the 8-bit weight the pixel
            // kernels use.
            const int64_t y = i * step, f = y & 65535, r = y >> 16;
            const int want =
                i == 3
                    ? src[8 * rowBytes + x]
                    : static_cast<int>((src[r * rowBytes + x] * (65536 - f) + src[(r + 1) * rowBytes + x] * f) >> 16);
            EXPECT_EQ(down[i * rowBytes + x], want);
        }
    std::vector<uint8_t> partial(rowBytes * 3, 0xab);
    // With a step of 65536 and 3 rows, the first two output rows must equal the source rows, and
    // the last byte of the third row must keep 0xab.
    InterpolateRowsLinear(src.data(), rowBytes, partial.data(), 3, 65536);
    EXPECT_EQ(std::vector<uint8_t>(partial.begin(), partial.begin() + 2 * rowBytes),
              std::vector<uint8_t>(src.begin(), src.begin() + 2 * rowBytes));
    EXPECT_EQ(partial.back(), 0xab);
    // One source row: every destination row is that row.
    CGuardedBuffer one(rowBytes);
    FillRandom(one, 6);
    std::vector<uint8_t> three(rowBytes * 3);
    ScaleRowsLinear(one.data(), 1, rowBytes, three.data(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::vector<uint8_t>(three.begin() + i * rowBytes, three.begin() + (i + 1) * rowBytes), one.bytes());
}

// Output sizes of 1 would divide by zero: a single column or row lies on the region's last one.
TEST(BilinearScalers, SingleColumnOrRowOutputsStayInside)
{
    // Covers 1x1, 1x3 and 3x1 outputs from a 5x4 region. In each, the last output pixel must equal
    // the source corner (4, 3).
    for (int bpp : {1, 3, 4}) {
        SSource src(5, 4, bpp, 0);
        auto fn = bpp == 1 ? ScaleGray8Bilinear : bpp == 3 ? ScaleRgb24Bilinear : ScaleRgb32Bilinear;
        for (const auto& size : {std::pair<int, int>{1, 1}, {1, 3}, {3, 1}}) {
            std::vector<uint8_t> dst(size.first * size.second * bpp, 0);
            fn(src.buffer.data(), 5, 4, static_cast<int32_t>(src.stride), 0, 0, 5, 4, dst.data(), size.first,
               size.second, size.first * bpp);
            for (int ch = 0; ch < bpp; ++ch)
                EXPECT_EQ(dst[dst.size() - bpp + ch], src.S(4, 3, ch)) << bpp;
        }
    }
}

// Zero, negative, huge and NaN aspect values must still produce a destination where every byte is
// written and no byte is written past the end.
TEST(BilinearScalersFit, OddAspectsFillTheDestinationWithoutOverrun)
{
    std::vector<uint8_t> src = RandomBytes(32 * 2 * 16, 8);
    for (auto& b : src)
        b |= 1; // no zero byte, so an unwritten destination byte shows
    for (double aspect : {0.0, -1.0, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        // 32x18 pixels at 2 bytes each, with no row padding, in a guarded buffer that catches
        // overruns.
        CGuardedBuffer dst(32 * 2 * 18);
        dst.fill(0);
        ScaleUyvyBilinearFit(src.data(), 32, 16, 64, dst.data(), 32, 18, 64, 1.0, aspect);
        EXPECT_EQ(std::count(dst.data(), dst.data() + dst.size(), 0), 0) << aspect;
    }
}

} // namespace
