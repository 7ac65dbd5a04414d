// Picture blend and key kernels on a 1920 x 1080 UYVY picture beside libyuv's plane blends, which
// work on the same bytes per row.
#include "kernels/BlendKernels.h"
#include "kernels/CpuFeaturesTesting.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// UYVY stores two bytes a pixel, so a row is 3840 bytes.
constexpr int kWidth = 1920, kHeight = 1080, kRowBytes = kWidth * 2;

struct SBuffers {
    SBuffers() : dst(kRowBytes * kHeight), src(kRowBytes * kHeight), alpha(kRowBytes * kHeight)
    {
        // A fixed seed gives the same random bytes every run. The alpha buffer is as large as a
        // picture, although the UYVY kernels read it with a stride of kWidth.
        std::mt19937 rng(1);
        for (auto* v : {&dst, &src, &alpha})
            for (auto& b : *v)
                b = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> dst, src, alpha;
};

SBuffers& Buffers()
{
    static SBuffers buffers;
    return buffers;
}

// range(0): 0 the plain path, 1 the SSE2 path.
void PickPath(benchmark::State& state)
{
    // Disabling every CPU feature forces the plain path for 0; any other value disables none.
    cpu_features_testing::SetDisabledFeatures(state.range(0) ? 0u : unsigned{cpu_features_testing::kAllFeatures});
}

void Done(benchmark::State& state)
{
    // Clearing the override lets later benchmarks run with all features, including the libyuv ones
    // that never call PickPath. Each iteration counts one full picture of bytes.
    cpu_features_testing::SetDisabledFeatures(0);
    state.SetBytesProcessed(state.iterations() * int64_t{kRowBytes} * kHeight);
}

void BlendPictureByFactor(benchmark::State& state)
{
    SBuffers& b = Buffers();
    PickPath(state);
    for (auto _ : state)
        BlendPicture(kHeight, kRowBytes, b.dst.data(), kRowBytes, b.src.data(), kRowBytes, 0.3);
    Done(state);
}

void LibyuvInterpolatePlane(benchmark::State& state)
{
    SBuffers& b = Buffers();
    for (auto _ : state)
        libyuv::InterpolatePlane(b.dst.data(), kRowBytes, b.src.data(), kRowBytes, b.dst.data(), kRowBytes, kRowBytes,
                                 kHeight, 77);
    Done(state);
}

void AveragePictures(benchmark::State& state)
{
    SBuffers& b = Buffers();
    PickPath(state);
    for (auto _ : state)
        AveragePicture(kHeight, kRowBytes, b.dst.data(), kRowBytes, b.src.data(), kRowBytes);
    Done(state);
}

void BlendUyvyWithAlpha(benchmark::State& state)
{
    SBuffers& b = Buffers();
    PickPath(state);
    for (auto _ : state)
        BlendUyvyAlpha(kHeight, kRowBytes, b.dst.data(), kRowBytes, b.src.data(), kRowBytes, 1.0, b.alpha.data(),
                       kWidth);
    Done(state);
}

void LibyuvBlendPlane(benchmark::State& state)
{
    SBuffers& b = Buffers();
    for (auto _ : state)
        libyuv::BlendPlane(b.src.data(), kRowBytes, b.dst.data(), kRowBytes, b.alpha.data(), kRowBytes, b.dst.data(),
                           kRowBytes, kRowBytes, kHeight);
    Done(state);
}

void OverlayPremultiplied(benchmark::State& state)
{
    SBuffers& b = Buffers();
    PickPath(state);
    for (auto _ : state)
        OverlayUyvyPremultiplied(kWidth, kHeight, b.dst.data(), kRowBytes, b.src.data(), kRowBytes, 0.8, b.alpha.data(),
                                 kWidth);
    Done(state);
}

} // namespace

// Arg(1) before Arg(0) runs each kernel's SSE2 path first, then the plain one.
BENCHMARK(BlendPictureByFactor)->ArgName("sse2")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvInterpolatePlane)->Unit(benchmark::kMicrosecond);
BENCHMARK(AveragePictures)->ArgName("sse2")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlendUyvyWithAlpha)->ArgName("sse2")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvBlendPlane)->Unit(benchmark::kMicrosecond);
BENCHMARK(OverlayPremultiplied)->ArgName("sse2")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
