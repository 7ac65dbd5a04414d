/*
 * Checks the picture blend kernels on the plain, SSE2 and all-features paths by comparing each
 * kernel's output with a reference computed in the test. SPictures builds random destination,
 * source and alpha pictures with padded strides. Check copies them and lets an FExpect lambda
 * apply the expected result to the copies. It then runs the kernel under CScopedDisabledFeatures
 * and compares the destination and destination alpha bytes. Each reference splits a row into a
 * leading span that a vector path covers in whole blocks, where the kernels round or weight
 * differently, and a tail that keeps the plain formula; on the plain path that span is empty.
 */
#include "kernels/BlendKernels.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace picture_test;

// Every OnEveryPath test runs once per entry, so each kernel is checked with the vector code
// switched off, partly on and fully on.
const SPath kPaths[] = {kPathPlain, kPathSse2, kPathAll};

// True for any path whose disabled mask differs from the plain path's, meaning some vector feature
// stays enabled and the whole-block formulas apply.
bool Vector(const SPath& path) { return path.disabled != kPathPlain.disabled; }
// Maps an alpha byte onto 0..256 so that 255 becomes a full weight: 255 gives 256, 127 stays 127,
// 128 gives 129.
int Stretch(int a) { return a + (a >> 7); }
// Weighted blend with weight w out of 256, truncated; for example d 34, s 255, w 128 gives (4352 +
// 32640) >> 8 = 144.
int Mix(int d, int s, int w) { return (d * (256 - w) + s * w) >> 8; }
// Rounded average, unlike the truncating (p + q) >> 1 of the tails: Mean(1, 2) is 2 where
// truncation gives 1.
int Mean(int p, int q) { return (p + q + 1) >> 1; }

// A destination, source, source alpha and destination alpha picture of `rows` rows, each row
// ending `pad` bytes before the next, the last one at a guard page.
struct SPictures {
    // Each stride is the row length plus the same pad, so every kernel sees bytes between rows
    // that it must not change. The alpha stride is shared by the source and destination alpha
    // pictures.
    SPictures(int rows, int dstRow, int srcRow, int alphaRow, int pad, uint32_t seed)
        : dstStride(dstRow + pad), srcStride(srcRow + pad), alphaStride(alphaRow + pad),
          dst(PictureBytes(rows, dstStride, dstRow)), src(PictureBytes(rows, srcStride, srcRow)),
          alpha(PictureBytes(rows, alphaStride, alphaRow)), dstAlpha(PictureBytes(rows, alphaStride, alphaRow))
    {
        // Seeds differ by one per picture, so the four pictures hold different data while each
        // test case stays reproducible.
        FillRandom(dst, seed);
        FillRandom(src, seed + 1);
        FillRandom(alpha, seed + 2);
        FillRandom(dstAlpha, seed + 3);
        // Make the key extremes common.
        for (size_t i = 0; i < alpha.size(); i += 5)
            alpha[i] = i % 2 ? 255 : 0;
    }
    // Byte distance between row starts; the row lengths themselves are not stored, so tests
    // recompute them.
    int dstStride, srcStride, alphaStride;
    // Guarded buffers, so a read or write past the last row's end hits the guard page instead of
    // passing silently.
    CGuardedBuffer dst, src, alpha, dstAlpha;
};

using FRun = std::function<void(SPictures&)>;
// Applies the expected effect to copies of the pictures (same layout): destination, source, source
// alpha, destination alpha.
using FExpect = std::function<void(uint8_t*, const uint8_t*, const uint8_t*, uint8_t*)>;

// The snapshot is taken before the kernel runs, so the reference works from the original bytes.
// Source and source alpha are not compared afterwards.
void Check(SPictures& p, const SPath& path, const FRun& run, const FExpect& expect)
{
    // Copies of the destination and destination alpha that the reference edits in place; they use
    // the same strides as the real pictures.
    std::vector<uint8_t> d = p.dst.bytes(), b = p.dstAlpha.bytes();
    const std::vector<uint8_t> s = p.src.bytes(), a = p.alpha.bytes();
    // The expectation is applied first, leaving the real pictures untouched until the kernel runs.
    expect(d.data(), s.data(), a.data(), b.data());
    {
        // Scoped so the features are restored before the comparisons, even when they fail.
        CScopedDisabledFeatures off(path.disabled);
        run(p);
    }
    // Compares the whole buffer, padding included, so a write into the pad bytes also fails.
    EXPECT_EQ(p.dst.bytes(), d);
    EXPECT_EQ(p.dstAlpha.bytes(), b);
}

// Lengths around multiples of 8 and 16, including zero, so every split between whole vector blocks
// and a tail occurs.
const int kRowBytes[] = {0, 1, 2, 4, 7, 8, 12, 15, 16, 20, 33, 64};
// Factors convert to weights by truncation: 0.004 gives 1, 0.77 gives 197 and 0.999 gives 255,
// next to the special weights 0 and 256.
const double kFactors[] = {0.0, 0.004, 0.25, 0.5, 0.77, 0.999, 1.0};

TEST(BlendKernels, BlendPictureOnEveryPath)
{
    for (const SPath& path : kPaths)
        for (int n : kRowBytes)
            for (double x : kFactors) {
                SCOPED_TRACE(testing::Message() << path.name << " bytes " << n << " x " << x);
                // whole is the part of the row in full 8-byte groups on a vector path (15 bytes
                // gives 8) and 0 on the plain path.
                const int f = static_cast<int>(x * 256), rows = 3, whole = Vector(path) ? n - n % 8 : 0;
                // The alpha picture is one byte wide because BlendPicture takes no alpha; the seed
                // changes with the row length.
                SPictures p(rows, n, n, 1, 3, 7 + n);
                Check(
                    p, path,
                    [&](SPictures& q) {
                        BlendPicture(rows, n, q.dst.data(), q.dstStride, q.src.data(), q.srcStride, x);
                    },
                    [&](uint8_t* d, const uint8_t* s, const uint8_t*, uint8_t*) {
                        for (int r = 0; r < rows; ++r)
                            for (int i = 0; i < n; ++i) {
                                uint8_t& D = d[r * p.dstStride + i];
                                const int S = s[r * p.srcStride + i];
                                // Weight 0 leaves the destination as it was and weight 256 copies
                                // the source; both hold on every path.
                                if (f == 0)
                                    continue;
                                if (f == 256)
                                    D = static_cast<uint8_t>(S);
                                else if (i < whole)
                                    D = static_cast<uint8_t>((D * 257 * (256 - f) / 256 + S * 257 * f / 256) >> 8);
                                else
                                    D = static_cast<uint8_t>(Mix(D, S, f));
                            }
                    });
            }
}

// With 9 bytes, byte 0 lies in the first 8-byte vector group and byte 8 in the tail. At 0.5,
// Mix(34, 255, 128) is 144. The vector formula gives 34*257*128/256 = 4369 plus 255*257*128/256 =
// 32767, and 37136 >> 8 is 145.
TEST(BlendKernels, BlendPictureWorkedByte)
{
    for (const SPath& path : kPaths) {
        std::vector<uint8_t> d(9, 34), s(9, 255);
        CScopedDisabledFeatures off(path.disabled);
        BlendPicture(1, 9, d.data(), 9, s.data(), 9, 0.5);
        EXPECT_EQ(d[0], Vector(path) ? 145 : 144) << path.name;
        EXPECT_EQ(d[8], 144) << path.name;
    }
}

TEST(BlendKernels, AveragePictureOnEveryPath)
{
    for (const SPath& path : kPaths)
        for (int n : kRowBytes) {
            SCOPED_TRACE(testing::Message() << path.name << " bytes " << n);
            // AveragePicture works in 16-byte blocks on a vector path, so only bytes before the
            // last multiple of 16 take the rounded mean.
            const int rows = 3, whole = Vector(path) ? n - n % 16 : 0;
            SPictures p(rows, n, n, 1, 5, 11 + n);
            Check(
                p, path,
                [&](SPictures& q) {
                    AveragePicture(rows, static_cast<uint64_t>(n), q.dst.data(), q.dstStride, q.src.data(),
                                   q.srcStride);
                },
                [&](uint8_t* d, const uint8_t* s, const uint8_t*, uint8_t*) {
                    for (int r = 0; r < rows; ++r)
                        for (int i = 0; i < n; ++i) {
                            uint8_t& D = d[r * p.dstStride + i];
                            const int S = s[r * p.srcStride + i];
                            D = static_cast<uint8_t>(i < whole ? Mean(D, S) : (D + S) >> 1);
                        }
                });
        }
    // With 20 bytes of 1 and 2, byte 15 ends the single 16-byte block and byte 16 starts the tail.
    // The vector path rounds it to 2, while truncation gives 1.
    for (const SPath& path : kPaths) {
        std::vector<uint8_t> d(20, 1), s(20, 2);
        CScopedDisabledFeatures off(path.disabled);
        AveragePicture(1, 20, d.data(), 20, s.data(), 20);
        EXPECT_EQ(d[15], Vector(path) ? 2 : 1) << path.name;
        EXPECT_EQ(d[16], 1) << path.name;
    }
}

// The expected key of one row of `pairs` pairs; the first `whole` pairs take the vector formula.
void KeyRow(uint8_t* d, const uint8_t* s, const uint8_t* a, int pairs, int whole, int f)
{
    for (int k = 0; k < pairs; ++k) {
        uint8_t* D = d + 4 * k;
        const uint8_t* S = s + 4 * k;
        int w0, w1, wc, wd;
        if (k < whole) {
            w0 = (f * a[2 * k]) >> 8;
            w1 = (f * a[2 * k + 1]) >> 8;
            wc = (f * Mean(a[2 * k], a[2 * k + 1])) >> 8;
            // Raw alpha 255 at weight 256 gives w 255 and wd 1, so a full key over 0 yields 65025
            // >> 8 = 254 on whole pairs; the tail's stretched weight 256 gives 255.
            wd = 256 - wc;
        } else {
            w0 = (f * Stretch(a[2 * k])) >> 8;
            w1 = (f * Stretch(a[2 * k + 1])) >> 8;
            wc = (w0 + w1) >> 1;
            wd = (512 - w0 - w1) >> 1;
        }
        D[0] = static_cast<uint8_t>((D[0] * wd + S[0] * wc) >> 8);
        D[1] = static_cast<uint8_t>(Mix(D[1], S[1], w0));
        D[2] = static_cast<uint8_t>((D[2] * wd + S[2] * wc) >> 8);
        D[3] = static_cast<uint8_t>(Mix(D[3], S[3], w1));
    }
}

TEST(BlendKernels, BlendUyvyAlphaOnEveryPath)
{
    for (const SPath& path : kPaths)
        for (int n : {0, 2, 4, 8, 12, 16, 20, 36, 64})
            for (double x : kFactors) {
                SCOPED_TRACE(testing::Message() << path.name << " bytes " << n << " x " << x);
                // pairs counts whole 4-byte pixel pairs; a row of 2 bytes has none and is left
                // alone.
                const int f = static_cast<int>(x * 256), rows = 3, pairs = n / 4;
                // Vector paths process pairs two at a time (8 bytes), so an odd last pair falls to
                // the tail formula.
                const int whole = Vector(path) ? pairs - pairs % 2 : 0;
                // The alpha row holds one byte per pixel, half the UYVY row length.
                SPictures p(rows, n, n, n / 2, 2, 13 + n);
                Check(
                    p, path,
                    [&](SPictures& q) {
                        BlendUyvyAlpha(rows, n, q.dst.data(), q.dstStride, q.src.data(), q.srcStride, x, q.alpha.data(),
                                       q.alphaStride);
                    },
                    [&](uint8_t* d, const uint8_t* s, const uint8_t* a, uint8_t*) {
                        // At weight 0 nothing changes on any path.
                        if (f == 0)
                            return;
                        for (int r = 0; r < rows; ++r)
                            KeyRow(d + r * p.dstStride, s + r * p.srcStride, a + r * p.alphaStride, pairs, whole, f);
                    });
            }
    // Fixed bytes: fully clear alpha must leave black untouched, and full alpha over 255 gives 254
    // on vector paths and 255 on the plain path.
    for (const SPath& path : kPaths) {
        std::vector<uint8_t> d(8, 0), s(8, 255), a(4, 255), clear(4, 0);
        CScopedDisabledFeatures off(path.disabled);
        BlendUyvyAlpha(1, 8, d.data(), 8, s.data(), 8, 1.0, clear.data(), 4);
        EXPECT_EQ(d, std::vector<uint8_t>(8, 0)) << path.name;
        BlendUyvyAlpha(1, 8, d.data(), 8, s.data(), 8, 1.0, a.data(), 4);
        EXPECT_EQ(d, std::vector<uint8_t>(8, Vector(path) ? 254 : 255)) << path.name;
    }
}

// Places an 8 x 4 source at offsets that run off each side of a 12 x 5 destination, and once with
// maxW and maxH capping the area. Only the overlap is keyed, at 0.75, which is weight 192.
TEST(BlendKernels, BlendUyvyAlphaAtClipsToTheDestination)
{
    struct SCase {
        int x, y, w, h, maxW, maxH;
    };
    // Destination 12 x 5 pixels; source 8 x 4.
    const SCase cases[] = {{0, 0, 8, 4, 99, 99},   {-4, 0, 8, 4, 99, 99}, {6, 2, 8, 4, 99, 99},
                           {-2, -3, 8, 4, 99, 99}, {2, 1, 8, 4, 4, 2},    {12, 0, 8, 4, 99, 99},
                           {-8, 0, 8, 4, 99, 99},  {0, 5, 8, 4, 99, 99},  {-4, -1, 20, 9, 99, 99}};
    const int dstW = 12, dstH = 5;
    for (const SPath& path : kPaths)
        for (const SCase& c : cases) {
            SCOPED_TRACE(testing::Message() << path.name << " at " << c.x << "," << c.y << " max " << c.maxW);
            // Buffers are sized for the larger of destination and source, so the reference can
            // index both with the same layout; pad 0 leaves no gap between rows.
            SPictures p(std::max(dstH, c.h), 2 * std::max(dstW, c.w), 2 * c.w, c.w, 0, 17 + c.x);
            Check(
                p, path,
                [&](SPictures& q) {
                    BlendUyvyAlphaAt(c.x, c.y, c.w, c.h, q.dst.data(), q.dstStride, dstW, dstH, q.src.data(),
                                     q.srcStride, c.maxW, c.maxH, q.alpha.data(), q.alphaStride, 0.75);
                },
                [&](uint8_t* d, const uint8_t* s, const uint8_t* a, uint8_t*) {
                    // Pixel by pixel: destination pixel (x + i, y + j) keyed from source (i, j).
                    const int x0 = std::max(c.x, 0), y0 = std::max(c.y, 0);
                    // Each end is clipped to the source end, the destination edge and the cap from
                    // the clipped start. For case 2, 1 with caps 4 and 2: x0 2, x1 min(10, 12, 6)
                    // = 6, y1 min(5, 5, 3) = 3. Offsets fully outside give an empty range, as at
                    // 12, 0 where x0 and x1 are both 12.
                    const int x1 = std::min({c.x + c.w, dstW, x0 + c.maxW}),
                              y1 = std::min({c.y + c.h, dstH, y0 + c.maxH});
                    const int w = x1 - x0, pairs = w / 2;
                    for (int row = y0; row < y1; ++row) {
                        const int j = row - c.y;
                        // The source and alpha start at column x0 - c.x, so a negative offset
                        // skips source pixels: at -4 the source begins 8 bytes in.
                        KeyRow(d + row * p.dstStride + 2 * x0, s + j * p.srcStride + 2 * (x0 - c.x),
                               a + j * p.alphaStride + (x0 - c.x), pairs, Vector(path) ? pairs - pairs % 2 : 0, 192);
                    }
                });
        }
}

TEST(BlendKernels, FadeUyvyToColorOnEveryPath)
{
    for (const SPath& path : kPaths)
        for (int width : {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 32})
            for (double x : kFactors) {
                SCOPED_TRACE(testing::Message() << path.name << " width " << width << " x " << x);
                // The colour table is the expected byte order of a pair: the first colour argument
                // lands on both luma bytes, the second on byte 0, the third on byte 2.
                const int f = static_cast<int>(x * 256), rows = 3, colour[4] = {90, 200, 30, 200};
                // The source and alpha are dummy one-byte rows, since the fade reads only the
                // destination.
                SPictures p(rows, 2 * width, 1, 1, 6, 19 + width);
                Check(
                    p, path,
                    [&](SPictures& q) { FadeUyvyToColor(width, rows, q.dst.data(), q.dstStride, 200, 90, 30, x); },
                    [&](uint8_t* d, const uint8_t*, const uint8_t*, uint8_t*) {
                        // Weight 0 writes nothing. Weight 256 writes only whole pairs (width 3
                        // writes 4 bytes), while other weights blend all 2 * width bytes, the last
                        // pixel of an odd width included.
                        for (int r = 0; r < rows && f > 0; ++r)
                            for (int i = 0; i < (f == 256 ? width / 2 * 4 : 2 * width); ++i) {
                                uint8_t& D = d[r * p.dstStride + i];
                                D = static_cast<uint8_t>(f == 256 ? colour[i % 4] : Mix(D, colour[i % 4], f));
                            }
                    });
            }
    for (const SPath& path : kPaths) {
        std::vector<uint8_t> d(8, 0);
        CScopedDisabledFeatures off(path.disabled);
        // Half way from 0 towards the colour: Mix(0, 128, 128) is 64 for chroma and Mix(0, 16,
        // 128) is 8 for luma.
        FadeUyvyToColor(4, 1, d.data(), 8, 16, 128, 128, 0.5);
        EXPECT_EQ(d, (std::vector<uint8_t>{64, 8, 64, 8, 64, 8, 64, 8})) << path.name;
    }
}

TEST(BlendKernels, ApplyFieldGainsOnEveryPath)
{
    for (const SPath& path : kPaths)
        for (int n : kRowBytes)
            for (int rows : {0, 1, 2, 5})
                for (auto gains :
                     {std::pair{1.0, 0.0}, std::pair{0.5, 0.9}, std::pair{0.0, 1.0}, std::pair{0.3, 0.7}}) {
                    SCOPED_TRACE(testing::Message() << path.name << " bytes " << n << " rows " << rows);
                    // Gains truncate to weights: 0.3 gives 76, 0.7 gives 179, 0.9 gives 230.
                    const int g[2] = {static_cast<int>(gains.first * 256), static_cast<int>(gains.second * 256)};
                    SPictures p(rows, n, n, 1, 4, 23 + n);
                    Check(
                        p, path,
                        [&](SPictures& q) {
                            ApplyFieldGains(q.dst.data(), q.dstStride, n, rows, q.src.data(), q.srcStride, gains.first,
                                            gains.second);
                        },
                        [&](uint8_t* d, const uint8_t* s, const uint8_t*, uint8_t*) {
                            // Even rows take the first gain and odd rows the second. The
                            // destination is the scaled source, not a blend, and only rows / 2 * 2
                            // rows are written, so an odd last row stays as it was.
                            for (int r = 0; r < rows / 2 * 2; ++r)
                                for (int i = 0; i < n; ++i)
                                    d[r * p.dstStride + i] =
                                        static_cast<uint8_t>((s[r * p.srcStride + i] * g[r % 2]) >> 8);
                        });
                }
}

// The expected premultiplied overlay of one row of `pairs` pairs, the first `whole` on the vector formula.
void PremultipliedRow(uint8_t* d, const uint8_t* s, const uint8_t* a, int pairs, int whole, int f)
{
    for (int k = 0; k < pairs; ++k) {
        uint8_t* D = d + 4 * k;
        const uint8_t* S = s + 4 * k;
        const int a0 = a[2 * k], a1 = a[2 * k + 1];
        int w[4], add[4];
        if (k < whole) {
            const int t0 = (a0 * f) >> 8, t1 = (a1 * f) >> 8;
            // Chroma weights are the rounded mean of the two pixels' weights, matching the vector
            // path; the tail cases average with truncation.
            const int w0 = 256 - (t0 + (t0 >> 7)), w1 = 256 - (t1 + (t1 >> 7)), wc = Mean(w0, w1);
            const int ws[4] = {wc, w0, wc, w1};
            for (int i = 0; i < 4; ++i)
                D[i] = static_cast<uint8_t>(std::min(255, ((S[i] * f) >> 8) + ((D[i] * ws[i]) >> 8)));
            continue;
        }
        if (f == 256) {
            const int wc = (512 - Stretch(a0) - Stretch(a1)) >> 1;
            const int ws[4] = {wc, 256 - Stretch(a0), wc, 256 - Stretch(a1)};
            for (int i = 0; i < 4; ++i)
                D[i] = static_cast<uint8_t>(std::min(255, ((D[i] * ws[i]) >> 8) + S[i]));
            continue;
        }
        const int b0 = (f * a0 + ((f * a0) >> 8) + 1) >> 8, b1 = (f * a1 + ((f * a1) >> 8) + 1) >> 8;
        const int wc = (512 - b0 - b1) >> 1;
        w[0] = w[2] = wc;
        w[1] = 256 - b0;
        w[3] = 256 - b1;
        for (int i = 0; i < 4; ++i) {
            add[i] = f * S[i];
            D[i] = static_cast<uint8_t>(std::min(255, (D[i] * w[i] + add[i]) >> 8));
        }
    }
}

TEST(BlendKernels, OverlayUyvyPremultipliedOnEveryPath)
{
    for (const SPath& path : kPaths)
        for (int width : {0, 1, 2, 6, 8, 10, 16, 22, 33})
            for (double x : kFactors) {
                SCOPED_TRACE(testing::Message() << path.name << " width " << width << " x " << x);
                const int f = static_cast<int>(x * 256), rows = 3, pairs = width / 2;
                // Vector paths work in 8-pixel groups, so whole counts the pairs inside them:
                // width 22 gives 16 pixels, 8 pairs.
                const int whole = Vector(path) ? (width - width % 8) / 2 : 0;
                // pairs is width / 2, so the last pixel of an odd width is never written by any
                // path.
                SPictures p(rows, 2 * width, 2 * width, width, 3, 29 + width);
                Check(
                    p, path,
                    [&](SPictures& q) {
                        OverlayUyvyPremultiplied(width, rows, q.dst.data(), q.dstStride, q.src.data(), q.srcStride, x,
                                                 q.alpha.data(), q.alphaStride);
                    },
                    [&](uint8_t* d, const uint8_t* s, const uint8_t* a, uint8_t*) {
                        // At weight 0 the destination is left unchanged.
                        for (int r = 0; r < rows && f > 0; ++r)
                            PremultipliedRow(d + r * p.dstStride, s + r * p.srcStride, a + r * p.alphaStride, pairs,
                                             whole, f);
                    });
            }
}

// Besides blending UYVY by per-pixel alpha, the kernel composites the source alpha over the
// destination alpha: B becomes B * (256 - Stretch(A)) >> 8 plus A, so A 255 over any B gives 255.
TEST(BlendKernels, OverlayUyvyAlphaOnEveryPath)
{
    for (const SPath& path : kPaths)
        for (int width : {0, 1, 2, 6, 8, 10, 16, 22, 33}) {
            SCOPED_TRACE(testing::Message() << path.name << " width " << width);
            const int rows = 3, pairs = width / 2, whole = Vector(path) ? (width - width % 8) / 2 : 0;
            SPictures p(rows, 2 * width, 2 * width, width, 3, 31 + width);
            Check(
                p, path,
                [&](SPictures& q) {
                    // The destination alpha is passed with the source alpha's stride, which
                    // SPictures sets equal.
                    OverlayUyvyAlpha(width, rows, q.dst.data(), q.dstStride, q.dstAlpha.data(), q.alphaStride,
                                     q.src.data(), q.srcStride, q.alpha.data(), q.alphaStride);
                },
                [&](uint8_t* d, const uint8_t* s, const uint8_t* a, uint8_t* b) {
                    for (int r = 0; r < rows; ++r)
                        for (int k = 0; k < pairs; ++k) {
                            uint8_t* D = d + r * p.dstStride + 4 * k;
                            const uint8_t* S = s + r * p.srcStride + 4 * k;
                            const uint8_t* A = a + r * p.alphaStride + 2 * k;
                            uint8_t* B = b + r * p.alphaStride + 2 * k;
                            const int a0 = Stretch(A[0]), a1 = Stretch(A[1]);
                            // Whole pairs take the rounded mean for chroma and clamp a sum of two
                            // truncated products. Tail pairs take the truncated mean and one Mix.
                            const int m = k < whole ? Mean(a0, a1) : (a0 + a1) >> 1;
                            const int ws[4] = {m, a0, m, a1};
                            for (int i = 0; i < 4; ++i)
                                D[i] = static_cast<uint8_t>(
                                    k < whole ? std::min(255, ((S[i] * ws[i]) >> 8) + ((D[i] * (256 - ws[i])) >> 8))
                                              : Mix(D[i], S[i], ws[i]));
                            for (int i = 0; i < 2; ++i)
                                B[i] = static_cast<uint8_t>(((B[i] * (256 - Stretch(A[i]))) >> 8) + A[i]);
                        }
                });
        }
}

} // namespace
