// Codes one 1920x1080 UYVY picture with the JPEG coder (plain and SSE2 kernels) and with
// libjpeg-turbo's tjCompressFromYUV at the matching quality (the same quantisation tables),
// reporting time, bytes and luma PSNR of the decoded picture against the coder's own full-range
// YCbCr of the source. libjpeg-turbo gets that YCbCr ready-made; the coder converts from UYVY.
#include "jpeg/JpegEncoder.h"
#include "jpeg/JpegKernels.h"

#include "kernels/CpuFeaturesTesting.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// Both sizes are whole multiples of the 16 x 8 region that Planes converts at a time (1920 = 120 x
// 16, 1080 = 135 x 8), so no edge handling is needed.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A gradient with texture, edges and flat patches, UYVY.
const std::vector<uint8_t>& Picture()
{
    // The picture is built once, on first call, and every run shares it; the fixed seed of the
    // linear congruential noise makes each run code the same bytes.
    static const std::vector<uint8_t> picture = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kWidth) * 2 * kHeight);
        uint32_t noise = 12345;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; x += 2) {
                noise = noise * 1103515245u + 12345u;
                // Tiles of 240 x 270 pixels in a diagonal pattern are flat (luma 180, Cb 90, Cr
                // 170); for example, x = 0, y = 0 gives (0 + 0) % 3 == 0, a patch.
                const bool patch = (x / 240 + y / 270) % 3 == 0;
                uint8_t* pair = p.data() + static_cast<size_t>(y) * kWidth * 2 + x * 2;
                const int luma = patch ? 180 : 16 + (x / 9 + y / 5) % 200 + static_cast<int>((noise >> 16) % 24);
                // Bytes go in UYVY order Cb, Y0, Cr, Y1; both lumas are capped at 235, and the
                // second gets up to 8 more from other noise bits, so a pair's pixels differ.
                pair[0] = static_cast<uint8_t>(patch ? 90 : 96 + (x / 30) % 64);
                pair[1] = static_cast<uint8_t>(std::min(luma, 235));
                pair[2] = static_cast<uint8_t>(patch ? 170 : 100 + (y / 20) % 56);
                pair[3] = static_cast<uint8_t>(std::min(luma + static_cast<int>((noise >> 8) % 9), 235));
            }
        }
        return p;
    }();
    return picture;
}

// The coder's full-range YCbCr of the picture as planes Y (w x h), Cb and Cr (w/2 x h), one buffer.
const std::vector<uint8_t>& Planes()
{
    static const std::vector<uint8_t> planes = [] {
        std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 2);
        uint8_t* y = out.data();
        uint8_t* cb = y + static_cast<size_t>(kWidth) * kHeight;
        uint8_t* cr = cb + static_cast<size_t>(kWidth) / 2 * kHeight;
        // One 16 x 8 region as 8 rows of 32 int16 in four interleaved lanes: lane 0 Cb, 1 the left
        // 8 lumas, 2 Cr, 3 the right 8 lumas.
        alignas(16) int16_t blocks[256];
        // The kernel's samples are level-shifted, so 128 is added back and the result is clamped
        // to a byte.
        auto sample = [](int v) { return static_cast<uint8_t>(std::clamp(v + 128, 0, 255)); };
        for (int row = 0; row < kHeight; row += 8) {
            for (int column = 0; column < kWidth; column += 16) {
                JpegUyvyToBlocksPlain(Picture().data() + static_cast<size_t>(row) * kWidth * 2 + column * 2, blocks,
                                      kWidth * 2, 8);
                for (int r = 0; r < 8; ++r) {
                    for (int e = 0; e < 8; ++e) {
                        const size_t at = static_cast<size_t>(row + r) * kWidth + column;
                        y[at + e] = sample(blocks[32 * r + 4 * e + 1]);
                        y[at + 8 + e] = sample(blocks[32 * r + 4 * e + 3]);
                        // at / 2 indexes the chroma planes, whose rows hold kWidth / 2 samples;
                        // this works because both the row width and the column are even.
                        cb[at / 2 + e] = sample(blocks[32 * r + 4 * e]);
                        cr[at / 2 + e] = sample(blocks[32 * r + 4 * e + 2]);
                    }
                }
            }
        }
        return out;
    }();
    return planes;
}

double LumaPsnr(const uint8_t* jpeg, unsigned long size)
{
    // Only the decoded Y plane is compared; u and v just receive the chroma output.
    tjhandle decoder = tjInitDecompress();
    std::vector<uint8_t> y(static_cast<size_t>(kWidth) * kHeight), u(y.size() / 2), v(y.size() / 2);
    unsigned char* planes[3] = {y.data(), u.data(), v.data()};
    const int failed = tjDecompressToYUVPlanes(decoder, jpeg, size, planes, kWidth, nullptr, kHeight, 0);
    tjDestroy(decoder);
    if (failed)
        throw std::runtime_error("libjpeg-turbo cannot decode the picture");
    double squared = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        const double d = static_cast<double>(y[i]) - Planes()[i];
        squared += d * d;
    }
    // The error is measured against Planes(), not the UYVY source, so the coder's colour
    // conversion is not counted; the first w x h bytes of Planes() are its Y plane.
    return 10 * std::log10(255.0 * 255.0 / (squared / static_cast<double>(y.size())));
}

// Scale 50 of the coder is quality 75 of libjpeg-turbo; scale 100 quality 50.
void BM_JpegEncoder(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    const bool sse2 = state.range(1) != 0;
    // A mask of 0 leaves the CPU features alone; otherwise SSE2 is hidden for this scope, so the
    // coder takes its plain kernels.
    cpu_features_testing::CScopedDisabledFeatures mask(sse2 ? 0u : unsigned{cpu_features_testing::kSse2});
    JpegEncoder coder;
    coder.Init(0, true, kWidth, kHeight);
    coder.SetQuality(scale);
    std::vector<uint8_t> jpeg;
    size_t size = 0;
    for (auto _ : state) {
        // Compress returns a size estimate; the buffer grows to OutputCapacity of it before Encode
        // writes the stream and returns its length.
        const size_t estimate = coder.Compress(Picture().data(), kWidth * 2);
        jpeg.resize(JpegEncoder::OutputCapacity(estimate));
        size = coder.Encode(jpeg.data(), jpeg.size());
        benchmark::DoNotOptimize(jpeg.data());
    }
    // The bytes and PSNR counters come from the last iteration's output, which jpeg still holds
    // after the loop.
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["psnr_y"] = LumaPsnr(jpeg.data(), size);
    state.SetLabel(sse2 ? "sse2" : "plain");
}
BENCHMARK(BM_JpegEncoder)->Args({50, 1})->Args({50, 0})->Args({100, 1})->Unit(benchmark::kMillisecond);

void BM_TurboJpegFromYuv(benchmark::State& state)
{
    const int quality = static_cast<int>(state.range(0));
    tjhandle compressor = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    for (auto _ : state) {
        // Pad 1 means unpadded plane rows; jpeg starts null, so the library allocates the output,
        // later calls can reuse it, and tjFree releases it.
        if (tjCompressFromYUV(compressor, Planes().data(), kWidth, 1, kHeight, TJSAMP_422, &jpeg, &size, quality, 0) !=
            0) {
            state.SkipWithError(tjGetErrorStr2(compressor));
            break;
        }
        benchmark::DoNotOptimize(jpeg);
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["psnr_y"] = LumaPsnr(jpeg, size);
    tjFree(jpeg);
    tjDestroy(compressor);
}
BENCHMARK(BM_TurboJpegFromYuv)->Arg(75)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
