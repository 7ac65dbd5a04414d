/*
 * Checks every packed and planar YUV-to-RGB kernel against a per-pixel reference. Expect turns one
 * (y, u, v) into output bytes using integer coefficients, a per-kernel bias, floor division by 256
 * and clamping. ExpectPicture reads each source layout to feed it. The main tests pair each kernel
 * with each CPU path (features switched off inside a CScopedDisabledFeatures scope) and each
 * padded size. They compare whole destination buffers that were prefilled with a marker, so any
 * byte a kernel must not touch has to keep it. Further tests pin hand-worked values, the clip
 * range that the widest sums reach, and that the depth-taking dispatchers write nothing for depths
 * such as 0, 8, 16, 31 and 33.
 */
#include "kernels/YuvToRgb.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using namespace picture_test;

// Integer weights scaled by 256. cY multiplies the raw luma with no offset removed, so any luma
// offset has to come in through the bias that Expect subtracts.
struct SCoefficients {
    int cY, cRv, cGu, cGv, cBu;
};
// With bias 4512, black (Y 16) gives 298 x 16 - 4512 = 256, and 256 / 256 = 1; the worked UYVY
// case expects exactly that 1.
const SCoefficients kBt601 = {298, 409, 100, 208, 516};
const SCoefficients kBt709 = {298, 457, 54, 136, 539};

// Floor of the weighted sum over 256, clamped: the reference without the clip table.
int Channel(double sum) { return std::clamp(static_cast<int>(std::floor(sum / 256.0)), 0, 255); }

// Output format: bytes per pixel, R first, fourth byte (-1 kept, -2 from the source).
struct SFormat {
    int bpp;
    bool rgbOrder;
    // A constant alpha such as 255 or 77 is written as is; kKept leaves the destination byte
    // untouched.
    int alpha;
};
constexpr int kKept = -1, kFromSource = -2;

// Chroma is centred on 128 first. Each channel then goes through Channel, so sums below 0 give 0
// and sums of 65536 or more give 255.
void Expect(uint8_t* d, const SCoefficients& c, int bias, int y, int u, int v, const SFormat& f, int sourceAlpha = 0)
{
    u -= 128;
    v -= 128;
    const int b = Channel(c.cY * y + c.cBu * u - bias);
    const int g = Channel(c.cY * y - c.cGu * u - c.cGv * v - bias);
    const int r = Channel(c.cY * y + c.cRv * v - bias);
    // When rgbOrder is false the layout is B, G, R, matching the Bgr/Bgrx/Bgra kernels; green
    // stays in the middle either way.
    d[0] = static_cast<uint8_t>(f.rgbOrder ? r : b);
    d[1] = static_cast<uint8_t>(g);
    d[2] = static_cast<uint8_t>(f.rgbOrder ? b : r);
    // Three-byte formats never get a fourth byte, even when alpha is set.
    if (f.bpp == 4 && f.alpha != kKept)
        d[3] = static_cast<uint8_t>(f.alpha == kFromSource ? sourceAlpha : f.alpha);
}

// Source layouts: packed 4:2:2 in both byte orders, a half-size UYVY read, 10-bit packed UYVY, and
// 4:4:4 with or without a fourth byte.
enum class ESource { kUyvy, kYuyv, kUyvyHalf, kTenBit, kYuvx444, kYuv444 };

struct SKernel {
    const char* name;
    ESource source;
    const SCoefficients* set;
    // Subtracted before the division by 256. The table uses 4512 for the 4:2:2 kernels, 4768 for
    // 4:4:4 with a fourth byte and 4640 for plain 4:4:4.
    int bias;
    SFormat format;
    // Uniform signature (src, width, height, srcStride, dst, dstStride). The lambdas in the table
    // reorder or add arguments for kernels that differ.
    std::function<void(const uint8_t*, int, int, int, uint8_t*, int)> run;
};

// Bytes a source row reads and a destination row writes.
int SourceRowBytes(ESource s, int width)
{
    switch (s) {
    case ESource::kTenBit:
        // Six pixels per 16-byte group. A width that is not a multiple of 6 drops the remainder,
        // e.g. width 13 reads 2 groups, 32 bytes.
        return width / 6 * 16;
    case ESource::kYuvx444:
        return width * 4;
    case ESource::kYuv444:
        return width * 3;
    default:
        // UYVY, YUYV and the half read all take 4 bytes per pixel pair; an odd last pixel is not
        // read.
        return width / 2 * 4;
    }
}

int OutputPixels(ESource s, int width)
{
    switch (s) {
    case ESource::kTenBit:
        // Only whole groups are converted, so widths below 6 produce no pixels.
        return width / 6 * 6;
    case ESource::kYuvx444:
    case ESource::kYuv444:
        return width;
    case ESource::kUyvyHalf:
        // Each output pixel of the half read comes from one source pair and the same pair on the
        // next row, so width and height are both halved.
        return width / 2;
    default:
        // An odd last pixel is left unwritten, e.g. width 7 gives 6 pixels.
        return width / 2 * 2;
    }
}

void ExpectPicture(const SKernel& k, const std::vector<uint8_t>& src, int width, int height, int srcStride,
                   std::vector<uint8_t>& dst, int dstStride)
{
    // The half read needs two source rows per output row, so an odd last source row is ignored and
    // height 1 produces nothing.
    const int outRows = k.source == ESource::kUyvyHalf ? height / 2 : height;
    for (int row = 0; row < outRows; ++row) {
        for (int x = 0; x < OutputPixels(k.source, width); ++x) {
            uint8_t* d = &dst[static_cast<size_t>(row * dstStride + x * k.format.bpp)];
            const uint8_t* s = &src[static_cast<size_t>(row * srcStride)];
            int y = 0, u = 0, v = 0, a = 0;
            switch (k.source) {
            case ESource::kUyvy:
                // Pair x / 2 is laid out U, Y0, V, Y1: odd x takes the second luma and both pixels
                // share the pair's chroma.
                y = s[(x / 2) * 4 + 1 + 2 * (x % 2)], u = s[(x / 2) * 4], v = s[(x / 2) * 4 + 2];
                break;
            case ESource::kYuyv:
                // YUYV puts luma at even bytes: Y0, U, Y1, V.
                y = s[(x / 2) * 4 + 2 * (x % 2)], u = s[(x / 2) * 4 + 1], v = s[(x / 2) * 4 + 3];
                break;
            case ESource::kUyvyHalf: {
                // The top row is source row 2 x row; the bottom row follows one stride later.
                const uint8_t* t = &src[static_cast<size_t>(2 * row * srcStride + 4 * x)];
                const uint8_t* b = t + srcStride;
                // Integer division truncates, e.g. lumas 1, 2, 2, 2 average to 7 / 4 = 1.
                y = (t[1] + t[3] + b[1] + b[3]) / 4, u = (t[0] + b[0]) / 2, v = (t[2] + b[2]) / 2;
                break;
            }
            case ESource::kTenBit: {
                // Sample i of the group: word i / 3, field i % 3, top eight of ten bits.
                auto sample = [&](int i) {
                    const uint8_t* w = s + (x / 6) * 16 + 4 * (i / 3);
                    // Assembled little-endian from the four bytes, independent of host order.
                    const uint32_t word = w[0] + 256u * w[1] + 65536u * w[2] + 16777216u * w[3];
                    // Shifts the field down by 0, 10 or 20 bits, keeps 10 bits and drops the two
                    // lowest.
                    return static_cast<int>(word / (1u << (10 * (i % 3))) % 1024 / 4);
                };
                // The pixel pair within the 12-sample group is laid out U, Y0, V, Y1. For x = 3, j
                // = 1, so the luma is sample 7 (word 2, field 1), U is sample 4 and V is sample 6.
                const int j = (x % 6) / 2;
                y = sample(4 * j + 1 + 2 * (x % 2)), u = sample(4 * j), v = sample(4 * j + 2);
                break;
            }
            case ESource::kYuvx444:
                // The fourth byte becomes the source alpha, which Expect uses only for kFromSource
                // formats.
                y = s[4 * x], u = s[4 * x + 1], v = s[4 * x + 2], a = s[4 * x + 3];
                break;
            case ESource::kYuv444:
                y = s[3 * x], u = s[3 * x + 1], v = s[3 * x + 2];
                break;
            }
            Expect(d, *k.set, k.bias, y, u, v, k.format, a);
        }
    }
}

// kBgra writes a constant 255 as the fourth byte; kBgrx leaves it.
const SFormat kBgrx = {4, false, kKept}, kBgr = {3, false, kKept}, kBgra = {4, false, 255};

const SKernel kKernels[] = {
    {"UyvyToRgb32", ESource::kUyvy, &kBt601, 4512, kBgrx, ConvertUyvyToRgb32},
    {"UyvyToRgb24", ESource::kUyvy, &kBt601, 4512, kBgr, ConvertUyvyToRgb24},
    {"UyvyToRgb32Half", ESource::kUyvyHalf, &kBt601, 4512, kBgrx, ConvertUyvyToRgb32Half},
    {"UyvyToRgb24Half", ESource::kUyvyHalf, &kBt601, 4512, kBgr, ConvertUyvyToRgb24Half},
    {"UyvyToRgb32Bt709",
     ESource::kUyvy,
     &kBt709,
     4512,
     {4, false, 77},
     [](const uint8_t* s, int w, int h, int ss, uint8_t* d, int ds) {
         // The constant alpha 77 passed here must show up as every fourth byte, as the table row's
         // format expects.
         ConvertUyvyToRgb32Bt709(s, w, h, ss, d, ds, 77);
     }},
    {"UyvyToRgb24Bt709", ESource::kUyvy, &kBt709, 4512, kBgr, ConvertUyvyToRgb24Bt709},
    {"UyvyToRgb32HalfBt709", ESource::kUyvyHalf, &kBt709, 4512, kBgrx, ConvertUyvyToRgb32HalfBt709},
    {"UyvyToRgb24HalfBt709", ESource::kUyvyHalf, &kBt709, 4512, kBgr, ConvertUyvyToRgb24HalfBt709},
    {"YuyvToRgb32", ESource::kYuyv, &kBt601, 4512, kBgrx, ConvertYuyvToRgb32},
    {"YuyvToRgb24", ESource::kYuyv, &kBt601, 4512, kBgr, ConvertYuyvToRgb24},
    {"10BitUyvyToRgb32", ESource::kTenBit, &kBt709, 4512, kBgrx, Convert10BitUyvyToRgb32},
    {"10BitUyvyToRgb24", ESource::kTenBit, &kBt709, 4512, kBgr, Convert10BitUyvyToRgb24},
    {"UyvyToRgbBt709_32", ESource::kUyvy, &kBt709, 4512, kBgra,
     [](const uint8_t* s, int w, int h, int ss, uint8_t* d, int ds) { ConvertUyvyToRgbBt709(s, w, h, ss, d, 32, ds); }},
    {"UyvyToRgbBt709_24", ESource::kUyvy, &kBt709, 4512, kBgr,
     [](const uint8_t* s, int w, int h, int ss, uint8_t* d, int ds) { ConvertUyvyToRgbBt709(s, w, h, ss, d, 24, ds); }},
    {"UyvyToRgbHalfBt709_32", ESource::kUyvyHalf, &kBt709, 4512, kBgrx,
     [](const uint8_t* s, int w, int h, int ss, uint8_t* d, int ds) {
         ConvertUyvyToRgbHalfBt709(s, w, h, ss, d, 32, ds);
     }},
    {"UyvyToRgbHalfBt709_24", ESource::kUyvyHalf, &kBt709, 4512, kBgr,
     [](const uint8_t* s, int w, int h, int ss, uint8_t* d, int ds) {
         ConvertUyvyToRgbHalfBt709(s, w, h, ss, d, 24, ds);
     }},
    {"YuyvToRgb_32", ESource::kYuyv, &kBt601, 4512, kBgrx,
     [](const uint8_t* s, int w, int h, int ss, uint8_t* d, int ds) { ConvertYuyvToRgb(s, w, h, ss, d, 32, ds); }},
    {"YuyvToRgb_24", ESource::kYuyv, &kBt601, 4512, kBgr,
     [](const uint8_t* s, int w, int h, int ss, uint8_t* d, int ds) { ConvertYuyvToRgb(s, w, h, ss, d, 24, ds); }},
    {"10BitUyvyToRgb_32", ESource::kTenBit, &kBt709, 4512, kBgrx,
     [](const uint8_t* s, int w, int h, int ss, uint8_t* d, int ds) { Convert10BitUyvyToRgb(s, w, h, ss, d, 32, ds); }},
    {"10BitUyvyToRgb_24", ESource::kTenBit, &kBt709, 4512, kBgr,
     [](const uint8_t* s, int w, int h, int ss, uint8_t* d, int ds) { Convert10BitUyvyToRgb(s, w, h, ss, d, 24, ds); }},
    {"Yuvx444ToBgra32", ESource::kYuvx444, &kBt601, 4768, kBgra,
     [](const uint8_t* s, int w, int h, int ss, uint8_t* d, int ds) { ConvertYuvx444ToBgra32(s, w, h, ss, d, ds); }},
    {"Yuva444ToBgra32",
     ESource::kYuvx444,
     &kBt601,
     4768,
     {4, false, kFromSource},
     [](const uint8_t* s, int w, int h, int ss, uint8_t* d, int ds) { ConvertYuva444ToBgra32(s, w, h, ss, d, ds); }},
    {"Yuv444ToBgrx32", ESource::kYuv444, &kBt601, 4640, kBgrx,
     [](const uint8_t* s, int w, int h, int ss, uint8_t* d, int ds) { ConvertYuv444ToBgrx32(s, ss, d, ds, w, h); }},
};

struct SSize {
    int width, height, srcPad, dstPad;
};
// Sizes cover width 0, width 1 (no whole pair), odd widths, widths below and above one 10-bit
// group, height 0 and odd heights for the half read. The two pads add stride slack beyond each
// row.
const SSize kSizes[] = {{0, 2, 0, 0}, {1, 2, 3, 1},   {2, 1, 0, 0},   {3, 3, 5, 2},  {4, 2, 0, 0}, {6, 3, 4, 6},
                        {7, 1, 0, 0}, {13, 4, 12, 3}, {36, 5, 0, 16}, {50, 3, 2, 1}, {6, 0, 0, 0}};
const SPath kPaths[] = {kPathPlain, kPathSse2, kPathAll};

TEST(YuvToRgb, EveryPathMatchesTheFormulasInsideItsPixels)
{
    for (const SKernel& kernel : kKernels) {
        for (const SPath& path : kPaths) {
            for (const SSize& size : kSizes) {
                SCOPED_TRACE(testing::Message()
                             << kernel.name << " " << path.name << " " << size.width << "x" << size.height);
                const int srcRow = SourceRowBytes(kernel.source, size.width);
                // The stride is at least width x 2, so the half read and the other layouts both
                // fit inside it.
                const int srcStride = std::max(srcRow, size.width * 2) + size.srcPad;
                const int outRows = kernel.source == ESource::kUyvyHalf ? size.height / 2 : size.height;
                const int dstRow = OutputPixels(kernel.source, size.width) * kernel.format.bpp;
                const int dstStride = size.width * kernel.format.bpp + size.dstPad;
                CGuardedBuffer src(PictureBytes(size.height, srcStride, srcRow));
                CGuardedBuffer dst(PictureBytes(outRows, dstStride, dstRow));
                FillRandom(src, 11 + size.width);
                // The marker is copied into expected, and ExpectPicture overwrites only converted
                // pixels. Padding, kept fourth bytes and skipped tail pixels must therefore still
                // read 0xa5 after the kernel runs.
                dst.fill(0xa5);
                std::vector<uint8_t> expected = dst.bytes();
                ExpectPicture(kernel, src.bytes(), size.width, size.height, srcStride, expected, dstStride);
                {
                    // The inner block ends the feature override before the comparison and the next
                    // iteration.
                    CScopedDisabledFeatures off(path.disabled);
                    kernel.run(src.data(), size.width, size.height, srcStride, dst.data(), dstStride);
                }
                EXPECT_EQ(dst.bytes(), expected);
            }
        }
    }
}

// Every path paired with every size, path-major, so one loop covers both.
template <size_t P, size_t S>
std::vector<std::pair<SPath, SSize>> Combinations(const SPath (&paths)[P], const SSize (&sizes)[S])
{
    std::vector<std::pair<SPath, SSize>> all;
    for (const SPath& path : paths)
        for (const SSize& size : sizes)
            all.emplace_back(path, size);
    return all;
}

using I420Fn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, uint8_t*, int32_t,
                        int32_t, int32_t);

TEST(YuvToRgb, I420MembersUseTheirByteOrderAndFourthByte)
{
    struct SCase {
        const char* name;
        I420Fn fn;
        SFormat format;
    };
    const SCase cases[] = {
        {"Rgbx32", ConvertI420ToRgbx32, {4, true, kKept}},
        {"Rgba32", ConvertI420ToRgba32, {4, true, 255}},
        {"Rgb24", ConvertI420ToRgb24, {3, true, kKept}},
        {"Bgrx32", ConvertI420ToBgrx32, {4, false, kKept}},
        {"Bgra32", ConvertI420ToBgra32, {4, false, 255}},
        {"Bgr24", ConvertI420ToBgr24, {3, false, kKept}},
        {"Rgb_32",
         [](auto y, auto u, auto v, auto ys, auto us, auto vs, auto d, auto w, auto h, auto ds) {
             ConvertI420ToRgb(y, u, v, ys, us, vs, d, w, h, ds, 32);
         },
         {4, true, kKept}},
        {"Bgr_24",
         [](auto y, auto u, auto v, auto ys, auto us, auto vs, auto d, auto w, auto h, auto ds) {
             ConvertI420ToBgr(y, u, v, ys, us, vs, d, w, h, ds, 24);
         },
         {3, false, kKept}},
    };
    for (const SCase& c : cases) {
        for (const auto& [path, size] : Combinations(kPaths, kSizes)) {
            SCOPED_TRACE(testing::Message() << c.name << " " << path.name << " " << size.width << "x" << size.height);
            const int w = size.width, h = size.height;
            // The chroma stride reuses dstPad plus one, so chroma rows also carry slack.
            const int yStride = w + size.srcPad, cStride = w / 2 + size.dstPad + 1;
            const int dstStride = w * c.format.bpp + size.dstPad;
            // Only whole row pairs and whole column pairs are converted; an odd last row or column
            // must keep the 0x5a marker.
            const int pairs = h / 2;
            CGuardedBuffer y(PictureBytes(2 * pairs, yStride, w / 2 * 2)), u(PictureBytes(pairs, cStride, w / 2)),
                v(PictureBytes(pairs, cStride, w / 2)),
                dst(PictureBytes(2 * pairs, dstStride, w / 2 * 2 * c.format.bpp));
            FillRandom(y, 3), FillRandom(u, 4), FillRandom(v, 5);
            dst.fill(0x5a);
            std::vector<uint8_t> expected = dst.bytes();
            // Each chroma sample covers a 2 x 2 block, read at row / 2 and x / 2. All I420 kernels
            // use BT.601 with bias 4640.
            for (int row = 0; row < 2 * pairs; ++row)
                for (int x = 0; x < w / 2 * 2; ++x)
                    Expect(&expected[static_cast<size_t>(row * dstStride + x * c.format.bpp)], kBt601, 4640,
                           y[static_cast<size_t>(row * yStride + x)], u[static_cast<size_t>(row / 2 * cStride + x / 2)],
                           v[static_cast<size_t>(row / 2 * cStride + x / 2)], c.format);
            // Held until the end of the iteration's scope, so it covers only the kernel call and
            // the comparison.
            CScopedDisabledFeatures off(path.disabled);
            c.fn(y.data(), u.data(), v.data(), yStride, cStride, cStride, dst.data(), w, h, dstStride);
            EXPECT_EQ(dst.bytes(), expected);
        }
    }
}

// One UYVY pair of (y, u, v) through a kernel on a given path: the first pixel's four bytes.
std::vector<uint8_t> FirstPixel(const std::function<void(const uint8_t*, uint8_t*)>& fn, const SPath& path)
{
    // The kernels under test never write bytes that are still 0x11, such as a kept fourth byte,
    // which is how the UYVY case expects 0x11 there.
    std::vector<uint8_t> dst(16, 0x11);
    CScopedDisabledFeatures off(path.disabled);
    // The source is captured by each lambda, so the first argument is unused.
    fn(nullptr, dst.data());
    return {dst.begin(), dst.begin() + 4};
}

TEST(YuvToRgb, WorkedValues)
{
    struct SCase {
        const char* name;
        int y, u, v;
        std::vector<uint8_t> uyvy32, i420Bgra, yuvx444;
    };
    const SCase cases[] = {
        {"black", 16, 128, 128, {1, 1, 1, 0x11}, {0, 0, 0, 255}, {0, 0, 0, 255}},
        {"white", 235, 128, 128, {255, 255, 255, 0x11}, {255, 255, 255, 255}, {254, 254, 254, 255}},
    };
    for (const SCase& c : cases) {
        for (const SPath& path : kPaths) {
            SCOPED_TRACE(testing::Message() << c.name << " " << path.name);
            // Four pixels so that the vector path takes them.
            const uint8_t uyvy[8] = {static_cast<uint8_t>(c.u), static_cast<uint8_t>(c.y), static_cast<uint8_t>(c.v),
                                     static_cast<uint8_t>(c.y), static_cast<uint8_t>(c.u), static_cast<uint8_t>(c.y),
                                     static_cast<uint8_t>(c.v), static_cast<uint8_t>(c.y)};
            // Width 4, one row of 8 bytes. Black: (298 x 16 - 4512) / 256 = 1. White: (298 x 235 -
            // 4512) / 256 = 255.6, which clamps to 255.
            EXPECT_EQ(FirstPixel([&](const uint8_t*, uint8_t* d) { ConvertUyvyToRgb32(uyvy, 4, 1, 8, d, 16); }, path),
                      c.uyvy32);
            const uint8_t ys[2] = {static_cast<uint8_t>(c.y), static_cast<uint8_t>(c.y)};
            const uint8_t us[1] = {static_cast<uint8_t>(c.u)}, vs[1] = {static_cast<uint8_t>(c.v)};
            // Zero strides make both luma rows read the same two bytes and both chroma rows the
            // same sample. With bias 4640, black gives 128 / 256 = 0 and white gives 65390 / 256 =
            // 255.
            EXPECT_EQ(
                FirstPixel([&](const uint8_t*, uint8_t* d) { ConvertI420ToBgra32(ys, us, vs, 0, 0, 0, d, 2, 2, 8); },
                           path),
                c.i420Bgra);
            // The source fourth byte 9 is not copied, since this kernel writes 255. Bias 4768
            // makes black exactly 0, while white gives 65262 / 256 = 254.
            const uint8_t yuvx[4] = {static_cast<uint8_t>(c.y), static_cast<uint8_t>(c.u), static_cast<uint8_t>(c.v),
                                     9};
            EXPECT_EQ(
                FirstPixel([&](const uint8_t*, uint8_t* d) { ConvertYuvx444ToBgra32(yuvx, 1, 1, 4, d, 4); }, path),
                c.yuvx444);
        }
    }
    // Pure red in BT.709.
    for (const SPath& path : kPaths) {
        // U 102, Y 63, V 240 under BT.709 with bias 4512. R = (18774 + 457 x 112 - 4512) / 256 =
        // 255. G = (18774 + 54 x 26 - 136 x 112 - 4512) / 256 = 1. B = (18774 - 539 x 26 - 4512) /
        // 256 = 0. Alpha is the 200 passed in.
        const uint8_t red[8] = {102, 63, 240, 63, 102, 63, 240, 63};
        EXPECT_EQ(
            FirstPixel([&](const uint8_t*, uint8_t* d) { ConvertUyvyToRgb32Bt709(red, 4, 1, 8, d, 16, 200); }, path),
            (std::vector<uint8_t>{0, 1, 255, 200}))
            << path.name;
    }
}

TEST(YuvToRgb, ClipTableCoversTheWidestIndices)
{
    // Indices outside 0 to 255 clamp to the nearest end, down to -300 and up to 679, beyond both
    // extremes the BT.709 kernels reach.
    EXPECT_EQ(ClipToByte(-300), 0);
    EXPECT_EQ(ClipToByte(-1), 0);
    EXPECT_EQ(ClipToByte(0), 0);
    EXPECT_EQ(ClipToByte(128), 128);
    EXPECT_EQ(ClipToByte(255), 255);
    EXPECT_EQ(ClipToByte(679), 255);
    // Y 0, U 0 in BT.709: (0 - 539 x 128 - 4512) >> 8 = -288; Y 255, U 255: 546.
    EXPECT_EQ((0 - 539 * 128 - 4512) >> 8, -288);
    EXPECT_EQ((298 * 255 + 539 * 127 - 4512) >> 8, 546);
    // U 0 with Y 0 drives blue to its lowest sum (-288), and U 255 with Y 255 to its highest
    // (546). V stays at 128, so only the blue byte, byte 0, is checked.
    const uint8_t low[8] = {0, 0, 128, 0, 0, 0, 128, 0}, high[8] = {255, 255, 128, 255, 255, 255, 128, 255};
    for (const SPath& path : kPaths) {
        EXPECT_EQ(
            FirstPixel([&](const uint8_t*, uint8_t* d) { ConvertUyvyToRgb32Bt709(low, 4, 1, 8, d, 16, 0); }, path)[0],
            0);
        EXPECT_EQ(
            FirstPixel([&](const uint8_t*, uint8_t* d) { ConvertUyvyToRgb32Bt709(high, 4, 1, 8, d, 16, 0); }, path)[0],
            255);
    }
}

TEST(YuvToRgb, DispatchersWriteNothingForOtherDepths)
{
    CGuardedBuffer src(16), dst(64);
    FillRandom(src, 1);
    dst.fill(0x77);
    const std::vector<uint8_t> before = dst.bytes();
    // Depths 24 and 32 are the only ones the dispatchers are called with elsewhere; these are
    // others near them or zero.
    for (int bits : {0, 8, 16, 31, 33}) {
        ConvertUyvyToRgbBt709(src.data(), 8, 1, 16, dst.data(), bits, 32);
        ConvertUyvyToRgbHalfBt709(src.data(), 4, 2, 8, dst.data(), bits, 32);
        ConvertYuyvToRgb(src.data(), 8, 1, 16, dst.data(), bits, 32);
        Convert10BitUyvyToRgb(src.data(), 6, 1, 16, dst.data(), bits, 32);
        // The I420 dispatchers take the depth as the last argument; the packed ones take it before
        // the destination stride.
        ConvertI420ToRgb(src.data(), src.data(), src.data(), 4, 2, 2, dst.data(), 4, 2, 16, bits);
        ConvertI420ToBgr(src.data(), src.data(), src.data(), 4, 2, 2, dst.data(), 4, 2, 16, bits);
    }
    EXPECT_EQ(dst.bytes(), before);
}

} // namespace
