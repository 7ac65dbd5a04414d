// Main-road picture kernels at 1920 x 1080 beside libyuv and libswscale, on the same buffers.
#include "kernels/BilinearScalers.h"
#include "kernels/CpuFeaturesTesting.h"
#include "kernels/Deinterlace.h"
#include "kernels/RgbToPackedYuv.h"
#include "kernels/RgbToPlanarYuv.h"
#include "kernels/Rotations.h"
#include "kernels/TapScalers.h"
#include "kernels/UyvyDownscalers.h"
#include "kernels/YuvLayouts.h"
#include "kernels/YuvToRgb.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Source frame size for every benchmark in this file; the rotations write the same pixels as a
// 1080 x 1920 frame.
constexpr int kWidth = 1920, kHeight = 1080;
// Target size of the RGB32 scalers, 1280 x 720, two thirds of the source in each direction.
constexpr int kScaledWidth = 1280, kScaledHeight = 720;

// Shared source and destination bytes, sized for the largest case: rgb32 is 1920 * 1080 * 4 =
// 8,294,400 bytes, uyvy is 4,147,200, and out matches rgb32 so any full-size 32-bit result fits.
struct SBuffers {
    SBuffers() : rgb32(kWidth * kHeight * 4), uyvy(kWidth * kHeight * 2), out(kWidth * kHeight * 4)
    {
        // The fixed seed gives every run and every benchmark the same pseudo-random bytes; they
        // are input of fixed content, not a picture.
        std::mt19937 rng(1);
        for (auto& b : rgb32)
            b = static_cast<uint8_t>(rng());
        for (auto& b : uyvy)
            b = static_cast<uint8_t>(rng());
    }
    // y, u and v lay an I420 frame over out: Y at 0 (2,073,600 bytes), U at 2,073,600 and V at
    // 2,592,000 (518,400 bytes each), 3,110,400 bytes in all.
    uint8_t* y() { return out.data(); }
    uint8_t* u() { return out.data() + kWidth * kHeight; }
    uint8_t* v() { return u() + kWidth * kHeight / 4; }
    std::vector<uint8_t> rgb32, uyvy, out;
};

// Function-local static, built once on the first call before any timed loop and shared by all
// benchmarks, so each benchmark's output overwrites the previous one's.
SBuffers& Buffers()
{
    static SBuffers buffers;
    return buffers;
}

// range(0) picks the paths: 0 plain, 1 SSE2 only, 2 every extension the processor has.
void Plain(benchmark::State& state)
{
    using namespace cpu_features_testing;
    // Indexed by range(0): 0 disables every feature, 1 disables SSE3, SSSE3, SSE4.1 and AVX so
    // that SSE2 remains, 2 disables nothing. Only 0, 1 and 2 are valid indices.
    const unsigned masks[] = {kAllFeatures, kSse3 | kSsse3 | kSse41 | kAvx, 0};
    SetDisabledFeatures(masks[state.range(0)]);
}

void Restore(benchmark::State& state, int64_t bytes)
{
    // Clearing the mask means benchmarks that never call Plain, the libyuv, swscale and rotation
    // ones, do not inherit a narrowed path from the benchmark before them.
    cpu_features_testing::SetDisabledFeatures(0);
    // Throughput uses the byte count the caller passes per iteration.
    state.SetBytesProcessed(state.iterations() * bytes);
}

void Rgb32ToUyvy(benchmark::State& state)
{
    SBuffers& b = Buffers();
    // Plain runs before the loop, so the mask is set outside the timed part and holds for every
    // timed iteration.
    Plain(state);
    // Output is UYVY at 2 bytes per pixel, stride 3840.
    for (auto _ : state)
        ConvertRgb32ToUyvy(b.rgb32.data(), kWidth, kHeight, kWidth * 4, b.out.data(), kWidth * 2);
    // Counts the RGB32 input, 8,294,400 bytes per frame, the same figure LibyuvArgbToUyvy reports,
    // so the two rows compare directly.
    Restore(state, kWidth * kHeight * 4);
}

// Reference for Rgb32ToUyvy with the same buffers and strides; Plain's mask is not applied here.
void LibyuvArgbToUyvy(benchmark::State& state)
{
    SBuffers& b = Buffers();
    for (auto _ : state)
        libyuv::ARGBToUYVY(b.rgb32.data(), kWidth * 4, b.out.data(), kWidth * 2, kWidth, kHeight);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void Rgb32ToI420(benchmark::State& state)
{
    SBuffers& b = Buffers();
    // Chroma strides are half the luma width, 960, matching the layout of y(), u() and v().
    Plain(state);
    for (auto _ : state)
        ConvertRgb32ToI420(b.rgb32.data(), kWidth, b.y(), kWidth, b.u(), kWidth / 2, b.v(), kWidth / 2, kWidth,
                           kHeight);
    Restore(state, kWidth * kHeight * 4);
}

void LibyuvArgbToI420(benchmark::State& state)
{
    SBuffers& b = Buffers();
    for (auto _ : state)
        libyuv::ARGBToI420(b.rgb32.data(), kWidth * 4, b.y(), kWidth, b.u(), kWidth / 2, b.v(), kWidth / 2, kWidth,
                           kHeight);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void UyvyToI420(benchmark::State& state)
{
    SBuffers& b = Buffers();
    Plain(state);
    // Argument order differs from the libyuv call: width and source stride come before the planes
    // and height comes last.
    for (auto _ : state)
        ConvertUyvyToI420(b.uyvy.data(), kWidth, kWidth * 2, b.y(), kWidth, b.u(), kWidth / 2, b.v(), kWidth / 2,
                          kHeight);
    // Counts the UYVY input, 4,147,200 bytes.
    Restore(state, kWidth * kHeight * 2);
}

void LibyuvUyvyToI420(benchmark::State& state)
{
    SBuffers& b = Buffers();
    for (auto _ : state)
        libyuv::UYVYToI420(b.uyvy.data(), kWidth * 2, b.y(), kWidth, b.u(), kWidth / 2, b.v(), kWidth / 2, kWidth,
                           kHeight);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}

void I420ToUyvy(benchmark::State& state)
{
    SBuffers& b = Buffers();
    // Reads the random uyvy bytes as an I420 frame: Y at 0, U at 2,073,600 (W * H) and V at
    // 2,592,000 (W * H * 5 / 4), 3,110,400 bytes inside the 4,147,200-byte buffer.
    const uint8_t* y = b.uyvy.data();
    Plain(state);
    for (auto _ : state)
        ConvertI420ToUyvy(y, kWidth, y + kWidth * kHeight, kWidth / 2, y + kWidth * kHeight * 5 / 4, kWidth / 2,
                          b.out.data(), kWidth, kHeight, kWidth * 2);
    // Counts 1920 * 1080 * 2 = 4,147,200 bytes, the UYVY output size, as LibyuvI420ToUyvy does.
    Restore(state, kWidth * kHeight * 2);
}

void LibyuvI420ToUyvy(benchmark::State& state)
{
    SBuffers& b = Buffers();
    const uint8_t* y = b.uyvy.data();
    for (auto _ : state)
        libyuv::I420ToUYVY(y, kWidth, y + kWidth * kHeight, kWidth / 2, y + kWidth * kHeight * 5 / 4, kWidth / 2,
                           b.out.data(), kWidth * 2, kWidth, kHeight);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}

void ScaleRgb32(benchmark::State& state)
{
    SBuffers& b = Buffers();
    Plain(state);
    // The region is the whole source (0, 0, 1920, 1080), scaled to 1280 x 720 with a 5120-byte
    // stride.
    for (auto _ : state)
        ScaleRgb32Bilinear(b.rgb32.data(), kWidth, kHeight, kWidth * 4, 0, 0, kWidth, kHeight, b.out.data(),
                           kScaledWidth, kScaledHeight, kScaledWidth * 4);
    Restore(state, kWidth * kHeight * 4);
}

void LibyuvArgbScaleBilinear(benchmark::State& state)
{
    SBuffers& b = Buffers();
    for (auto _ : state)
        libyuv::ARGBScale(b.rgb32.data(), kWidth * 4, kWidth, kHeight, b.out.data(), kScaledWidth * 4, kScaledWidth,
                          kScaledHeight, libyuv::kFilterBilinear);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void DownscaleHalf(benchmark::State& state)
{
    SBuffers& b = Buffers();
    Plain(state);
    for (auto _ : state)
        DownscaleUyvyHalf(b.uyvy.data(), kWidth, kHeight, kWidth * 2, b.out.data(), kWidth);
    Restore(state, kWidth * kHeight * 2);
}

void SwscaleUyvyHalf(benchmark::State& state)
{
    SBuffers& b = Buffers();
    // Here range(0) is the swscale flag set itself, SWS_AREA or SWS_FAST_BILINEAR as registered.
    const int flags = static_cast<int>(state.range(0));
    // unique_ptr hands the context to sws_freeContext on return; a null context is never passed to
    // the deleter.
    std::unique_ptr<SwsContext, void (*)(SwsContext*)> context(
        sws_getContext(kWidth, kHeight, AV_PIX_FMT_UYVY422, kWidth / 2, kHeight / 2, AV_PIX_FMT_UYVY422, flags, nullptr,
                       nullptr, nullptr),
        sws_freeContext);
    if (!context)
        throw std::runtime_error("sws_getContext failed");
    // UYVY is one packed plane, so only the first entry of each array is used.
    const uint8_t* src[4] = {b.uyvy.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {kWidth * 2, 0, 0, 0};
    uint8_t* dst[4] = {b.out.data(), nullptr, nullptr, nullptr};
    // Half width, 960 pixels at 2 bytes each, gives a 1920-byte destination stride.
    const int dstStride[4] = {kWidth, 0, 0, 0};
    for (auto _ : state)
        sws_scale(context.get(), src, srcStride, 0, kHeight, dst, dstStride);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}

void DownscaleQuarter(benchmark::State& state)
{
    SBuffers& b = Buffers();
    Plain(state);
    for (auto _ : state)
        DownscaleUyvyQuarter(b.uyvy.data(), kWidth, kHeight, kWidth * 2, b.out.data(), kWidth / 2);
    Restore(state, kWidth * kHeight * 2);
}

void Deinterlace(benchmark::State& state)
{
    SBuffers& b = Buffers();
    Plain(state);
    for (auto _ : state)
        DeinterlaceBlend(b.uyvy.data(), kWidth * 2, kHeight, kWidth * 2, b.out.data(), kWidth * 2);
    Restore(state, kWidth * kHeight * 2);
}

void UyvyToRgb32(benchmark::State& state)
{
    SBuffers& b = Buffers();
    Plain(state);
    for (auto _ : state)
        ConvertUyvyToRgb32(b.uyvy.data(), kWidth, kHeight, kWidth * 2, b.out.data(), kWidth * 4);
    Restore(state, kWidth * kHeight * 2);
}

void LibyuvUyvyToArgb(benchmark::State& state)
{
    SBuffers& b = Buffers();
    for (auto _ : state)
        libyuv::UYVYToARGB(b.uyvy.data(), kWidth * 2, b.out.data(), kWidth * 4, kWidth, kHeight);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}

void I420ToBgra32(benchmark::State& state)
{
    SBuffers& b = Buffers();
    const uint8_t* y = b.uyvy.data();
    Plain(state);
    // Strides follow the three planes here: 1920 for Y, then 960 for U and for V.
    for (auto _ : state)
        ConvertI420ToBgra32(y, y + kWidth * kHeight, y + kWidth * kHeight * 5 / 4, kWidth, kWidth / 2, kWidth / 2,
                            b.out.data(), kWidth, kHeight, kWidth * 4);
    // Counts the I420 input, 1920 * 1080 * 3 / 2 = 3,110,400 bytes.
    Restore(state, kWidth * kHeight * 3 / 2);
}

void LibyuvI420ToArgb(benchmark::State& state)
{
    SBuffers& b = Buffers();
    const uint8_t* y = b.uyvy.data();
    for (auto _ : state)
        libyuv::I420ToARGB(y, kWidth, y + kWidth * kHeight, kWidth / 2, y + kWidth * kHeight * 5 / 4, kWidth / 2,
                           b.out.data(), kWidth * 4, kWidth, kHeight);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3 / 2);
}

void Rotate32Clockwise(benchmark::State& state)
{
    SBuffers& b = Buffers();
    // range(0) 1 picks Rotate32CwTiled and 0 picks Rotate32Cw; this benchmark sets no feature
    // mask.
    const bool tiled = state.range(0) == 1;
    for (auto _ : state)
        (tiled ? Rotate32CwTiled : Rotate32Cw)(b.rgb32.data(), kWidth, kHeight, kWidth * 4, b.out.data(), kHeight * 4);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void LibyuvArgbRotate90(benchmark::State& state)
{
    SBuffers& b = Buffers();
    for (auto _ : state)
        libyuv::ARGBRotate(b.rgb32.data(), kWidth * 4, b.out.data(), kHeight * 4, kWidth, kHeight, libyuv::kRotate90);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void RotateI420Clockwise(benchmark::State& state)
{
    SBuffers& b = Buffers();
    const uint8_t* y = b.uyvy.data();
    const uint8_t* u = y + kWidth * kHeight;
    const uint8_t* v = u + kWidth * kHeight / 4;
    for (auto _ : state)
        RotateI420Cw(y, kWidth, u, kWidth / 2, v, kWidth / 2, kWidth, kHeight, b.y(), kHeight, b.u(), kHeight / 2,
                     b.v(), kHeight / 2);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3 / 2);
}

void LibyuvI420Rotate90(benchmark::State& state)
{
    SBuffers& b = Buffers();
    const uint8_t* y = b.uyvy.data();
    const uint8_t* u = y + kWidth * kHeight;
    const uint8_t* v = u + kWidth * kHeight / 4;
    for (auto _ : state)
        libyuv::I420Rotate(y, kWidth, u, kWidth / 2, v, kWidth / 2, b.y(), kHeight, b.u(), kHeight / 2, b.v(),
                           kHeight / 2, kWidth, kHeight, libyuv::kRotate90);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3 / 2);
}

// range(0): 0 nearest, 1 three taps, 2 four taps.
void ScaleRgb32Taps(benchmark::State& state)
{
    SBuffers& b = Buffers();
    // This table requires all three scalers to share ScaleRgb32Nearest's signature; range(0) 0, 1
    // or 2 picks one.
    const decltype(&ScaleRgb32Nearest) scalers[] = {ScaleRgb32Nearest, ScaleRgb32Tap3, ScaleRgb32Tap4};
    const auto scale = scalers[state.range(0)];
    for (auto _ : state)
        scale(b.rgb32.data(), kWidth, kHeight, kWidth * 4, 0, 0, kWidth, kHeight, b.out.data(), kScaledWidth,
              kScaledHeight, kScaledWidth * 4);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

// range(0): libyuv's filter mode (none, box).
void LibyuvArgbScale(benchmark::State& state)
{
    SBuffers& b = Buffers();
    // range(0) is cast straight to libyuv::FilterMode; kFilterNone and kFilterBox are the
    // registered values.
    const auto mode = static_cast<libyuv::FilterMode>(state.range(0));
    for (auto _ : state)
        libyuv::ARGBScale(b.rgb32.data(), kWidth * 4, kWidth, kHeight, b.out.data(), kScaledWidth * 4, kScaledWidth,
                          kScaledHeight, mode);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

} // namespace

// Paths run from 2 down to 0, all extensions first, and the libyuv or swscale reference follows on
// the next line.
BENCHMARK(Rgb32ToUyvy)->ArgName("path")->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvArgbToUyvy)->Unit(benchmark::kMicrosecond);
BENCHMARK(Rgb32ToI420)->ArgName("path")->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvArgbToI420)->Unit(benchmark::kMicrosecond);
BENCHMARK(UyvyToI420)->ArgName("path")->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvUyvyToI420)->Unit(benchmark::kMicrosecond);
BENCHMARK(I420ToUyvy)->ArgName("path")->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvI420ToUyvy)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScaleRgb32)->ArgName("path")->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvArgbScaleBilinear)->Unit(benchmark::kMicrosecond);
BENCHMARK(DownscaleHalf)->ArgName("path")->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(SwscaleUyvyHalf)->ArgName("flags")->Arg(SWS_AREA)->Arg(SWS_FAST_BILINEAR)->Unit(benchmark::kMicrosecond);
BENCHMARK(DownscaleQuarter)->ArgName("path")->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Deinterlace)->ArgName("path")->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
// UyvyToRgb32 and I420ToBgra32 are measured only with all extensions and with the plain path.
BENCHMARK(UyvyToRgb32)->ArgName("path")->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvUyvyToArgb)->Unit(benchmark::kMicrosecond);
BENCHMARK(I420ToBgra32)->ArgName("path")->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvI420ToArgb)->Unit(benchmark::kMicrosecond);
BENCHMARK(Rotate32Clockwise)->ArgName("tiled")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvArgbRotate90)->Unit(benchmark::kMicrosecond);
BENCHMARK(RotateI420Clockwise)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvI420Rotate90)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScaleRgb32Taps)->ArgName("taps")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvArgbScale)
    ->ArgName("filter")
    ->Arg(libyuv::kFilterNone)
    ->Arg(libyuv::kFilterBox)
    ->Unit(benchmark::kMicrosecond);
