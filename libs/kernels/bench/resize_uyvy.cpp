// UYVY resizing per picture, beside libswscale (UYVY422 to UYVY422, area and bilinear) and
// libyuv (UYVY to I422, I422Scale with the box filter, back to UYVY), on the same buffers.
#include "kernels/CpuFeaturesTesting.h"
#include "resize/UyvyResize.h"

#include <benchmark/benchmark.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Source size sw x sh and destination size dw x dh, in pixels.
struct SGeometry {
    int sw, sh, dw, dh;
};

// Issue geometries: enlargement, UpTo2 and UpTo3 (SSSE3 classes), then UpTo4 and Over5.
const SGeometry kGeometries[] = {
    {1920, 1080, 1280, 720},  {1280, 720, 1920, 1080}, {3840, 2160, 1920, 1080},
    {5120, 2880, 1920, 1080}, {5120, 2880, 1280, 720}, {1920, 1080, 320, 180},
};

// UYVY pictures at 2 bytes per pixel for one geometry, with the product taken in size_t; the
// destination is left zeroed.
struct SPictures {
    explicit SPictures(const SGeometry& g)
        : src(static_cast<size_t>(2 * g.sw) * g.sh), dst(static_cast<size_t>(2 * g.dw) * g.dh)
    {
        // Seed 1 gives the same source bytes to every benchmark and geometry.
        std::mt19937 rng(1);
        for (auto& b : src)
            b = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> src;
    std::vector<uint8_t> dst;
};

// Labels each run, for example "1920x1080 to 1280x720", and counts one picture per iteration.
void SetLabels(benchmark::State& state, const SGeometry& g)
{
    state.SetLabel(std::to_string(g.sw) + "x" + std::to_string(g.sh) + " to " + std::to_string(g.dw) + "x" +
                   std::to_string(g.dh));
    state.SetItemsProcessed(state.iterations());
}

void Ours(benchmark::State& state, bool ssse3)
{
    const SGeometry& g = kGeometries[state.range(0)];
    // With ssse3 false, SSSE3 is masked; the object lives until the function returns, so both
    // setup and the timed loop see the mask.
    cpu_features_testing::CScopedDisabledFeatures mask(ssse3 ? 0u : cpu_features_testing::kSsse3);
    SPictures pics(g);
    // Table sizes come from the geometry, with the destination size first, as in the other resize
    // calls.
    std::vector<uint8_t> line(static_cast<size_t>(GetResizeLineTableSize(g.dw, g.dh, g.sw, g.sh)));
    std::vector<uint8_t> row(static_cast<size_t>(GetResizeRowTableSize(g.dw, g.dh, g.sw, g.sh)));
    ResizeRowCallback rows = nullptr;
    // Setup fills both tables and stores the row routine in rows; it must run before the loop,
    // which calls rows with these same tables.
    SetupUyvyResize(g.dw, g.dh, g.sw, g.sh, 0, line.data(), row.data(), &rows);
    for (auto _ : state) {
        rows(pics.dst.data(), 2 * g.dw, g.dw, g.dh, pics.src.data(), 2 * g.sw, g.sw, g.sh, line.data(), row.data());
        // Keeps the destination writes from being treated as unused.
        benchmark::ClobberMemory();
    }
    SetLabels(state, g);
}

void BM_UyvyResizeSsse3(benchmark::State& state) { Ours(state, true); }
void BM_UyvyResizePlain(benchmark::State& state) { Ours(state, false); }

void Swscale(benchmark::State& state, int flags)
{
    const SGeometry& g = kGeometries[state.range(0)];
    SPictures pics(g);
    SwsContext* ctx = sws_getContext(g.sw, g.sh, AV_PIX_FMT_UYVY422, g.dw, g.dh, AV_PIX_FMT_UYVY422, flags, nullptr,
                                     nullptr, nullptr);
    // A failed context skips this geometry with an error rather than timing nothing.
    if (ctx == nullptr) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const uint8_t* srcPlanes[] = {pics.src.data()};
    const int srcStrides[] = {2 * g.sw};
    uint8_t* dstPlanes[] = {pics.dst.data()};
    const int dstStrides[] = {2 * g.dw};
    for (auto _ : state) {
        sws_scale(ctx, srcPlanes, srcStrides, 0, g.sh, dstPlanes, dstStrides);
        benchmark::ClobberMemory();
    }
    // Freed by hand here; the skip path above returns before any context exists.
    sws_freeContext(ctx);
    SetLabels(state, g);
}

void BM_SwscaleArea(benchmark::State& state) { Swscale(state, SWS_AREA); }
void BM_SwscaleBilinear(benchmark::State& state) { Swscale(state, SWS_BILINEAR); }

struct SI422 {
    // I422 planes: Y at full size, with U and V at half width and full height.
    SI422(int w, int h) : w(w), h(h), y(static_cast<size_t>(w) * h), u(static_cast<size_t>(w / 2) * h), v(u.size()) {}
    int w, h;
    std::vector<uint8_t> y, u, v;
};

void BM_LibyuvBox(benchmark::State& state)
{
    const SGeometry& g = kGeometries[state.range(0)];
    SPictures pics(g);
    SI422 in(g.sw, g.sh), out(g.dw, g.dh);
    // All three steps are timed, so the libyuv row pays for unpacking to I422 and packing back to
    // UYVY.
    for (auto _ : state) {
        libyuv::UYVYToI422(pics.src.data(), 2 * g.sw, in.y.data(), g.sw, in.u.data(), g.sw / 2, in.v.data(), g.sw / 2,
                           g.sw, g.sh);
        libyuv::I422Scale(in.y.data(), g.sw, in.u.data(), g.sw / 2, in.v.data(), g.sw / 2, g.sw, g.sh, out.y.data(),
                          g.dw, out.u.data(), g.dw / 2, out.v.data(), g.dw / 2, g.dw, g.dh, libyuv::kFilterBox);
        libyuv::I422ToUYVY(out.y.data(), g.dw, out.u.data(), g.dw / 2, out.v.data(), g.dw / 2, pics.dst.data(),
                           2 * g.dw, g.dw, g.dh);
        benchmark::ClobberMemory();
    }
    SetLabels(state, g);
}

// Six geometries, so DenseRange(0, 5) runs every geometry for each benchmark.
constexpr int kCount = static_cast<int>(sizeof kGeometries / sizeof kGeometries[0]);

BENCHMARK(BM_UyvyResizeSsse3)->DenseRange(0, kCount - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UyvyResizePlain)->DenseRange(0, kCount - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwscaleArea)->DenseRange(0, kCount - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwscaleBilinear)->DenseRange(0, kCount - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibyuvBox)->DenseRange(0, kCount - 1)->Unit(benchmark::kMicrosecond);

} // namespace
