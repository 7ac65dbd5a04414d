// The frame converter on the main capture paths at 1920 x 1080, beside libyuv and libswscale
// doing the same conversions on the same buffers.
#include "media/FrameGeometry.h"
#include "media/MediaVideoPlanarFrame.h"
#include "media/MediaVideoRawFrame.h"
#include "media/VideoFrameConvertor.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

namespace {

using FrameHandle = VideoFrameConvertor::FrameHandle;

// Every benchmark reads a 1920 x 1080 source, so the converter, libyuv and libswscale rows time
// identical input sizes.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The scan argument selects the capture layout; the interlaced UYVY benchmark passes 1 where the
// others pass 0.
MediaVideoFormat Input(int32_t type, uint64_t scan)
{
    return MediaVideoFormat(type, scan, 0, kWidth, kHeight, 240000, 8000);
}

// Every output is MPT_Yuv12 at the requested size, so each case ends in the same planar layout as
// the libyuv and libswscale I420 buffers.
MediaVideoFormat Output(int width, int height)
{
    return MediaVideoFormat(MPT_Yuv12, 0, ReduceAspectRatio(width, height), width, height, 240000, 8000);
}

// Stride is width times bytes per pixel: 4 gives 7680 bytes a row and 8294400 in all. The
// index-derived pattern, truncated to a byte, keeps the picture from being constant.
FrameHandle Picture(int bytesPerPixel)
{
    const int64_t stride = int64_t(kWidth) * bytesPerPixel;
    auto* frame = new GenericMediaVideoRawFrame(0, 8000, uint64_t(stride) * kHeight, stride);
    uint8_t* p = frame->GetData();
    for (int64_t i = 0; i < stride * kHeight; ++i)
        p[i] = uint8_t((i * 7) ^ (i >> 11));
    return FrameHandle(frame);
}

// The reference dynamic_cast throws std::bad_cast if the handle holds a frame that is not a
// MediaVideoRawFrame.
const uint8_t* Bytes(const FrameHandle& frame) { return dynamic_cast<MediaVideoRawFrame&>(*frame).GetData(); }

void RunConverter(benchmark::State& state, const MediaVideoFormat& input, const MediaVideoFormat& output,
                  int bytesPerPixel)
{
    // Converter and source are built before the loop, so set-up stays out of the timing; each
    // iteration starts from an empty result handle.
    const VideoFrameConvertor converter(input, output);
    const FrameHandle source = Picture(bytesPerPixel);
    for (auto _ : state) {
        FrameHandle result;
        converter.Convert(result, source);
        benchmark::DoNotOptimize(result.Get());
    }
}

void Converter_Rgb32To720p(benchmark::State& state) { RunConverter(state, Input(MPT_Rgb32, 0), Output(1280, 720), 4); }
void Converter_UyvyToI420(benchmark::State& state)
{
    RunConverter(state, Input(MPT_Uyvy, 0), Output(kWidth, kHeight), 2);
}
void Converter_InterlacedUyvyToI420(benchmark::State& state)
{
    RunConverter(state, Input(MPT_Uyvy, 1), Output(kWidth, kHeight), 2);
}

// Chroma planes take half the width and half the height, rounded down: 1920 x 1080 gives 2073600
// luma bytes and 518400 bytes in each chroma plane.
struct SI420 {
    SI420(int w, int h) : width(w), height(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size()) {}
    int width, height;
    std::vector<uint8_t> y, u, v;
};

// libyuv does this in two timed passes: a bilinear ARGB scale to 1280 x 720 in an intermediate
// buffer, then ARGBToI420 on that buffer.
void Libyuv_Rgb32To720p(benchmark::State& state)
{
    const FrameHandle source = Picture(4);
    std::vector<uint8_t> scaled(size_t(1280) * 4 * 720);
    SI420 out(1280, 720);
    for (auto _ : state) {
        libyuv::ARGBScale(Bytes(source), kWidth * 4, kWidth, kHeight, scaled.data(), 1280 * 4, 1280, 720,
                          libyuv::kFilterBilinear);
        libyuv::ARGBToI420(scaled.data(), 1280 * 4, out.y.data(), 1280, out.u.data(), 640, out.v.data(), 640, 1280,
                           720);
        benchmark::DoNotOptimize(out.y.data());
    }
}

void Libyuv_UyvyToI420(benchmark::State& state)
{
    const FrameHandle source = Picture(2);
    SI420 out(kWidth, kHeight);
    for (auto _ : state) {
        libyuv::UYVYToI420(Bytes(source), kWidth * 2, out.y.data(), kWidth, out.u.data(), kWidth / 2, out.v.data(),
                           kWidth / 2, kWidth, kHeight);
        benchmark::DoNotOptimize(out.y.data());
    }
}

// The context is built once with bilinear filtering; the single packed input plane has a stride of
// width times bytes per pixel, and output strides match SI420.
void RunSwscale(benchmark::State& state, AVPixelFormat inputFormat, int bytesPerPixel, int width, int height)
{
    const FrameHandle source = Picture(bytesPerPixel);
    SI420 out(width, height);
    SwsContext* context = sws_getContext(kWidth, kHeight, inputFormat, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                         nullptr, nullptr, nullptr);
    const uint8_t* const in[1] = {Bytes(source)};
    const int inStride[1] = {kWidth * bytesPerPixel};
    uint8_t* const planes[3] = {out.y.data(), out.u.data(), out.v.data()};
    const int strides[3] = {width, width / 2, width / 2};
    for (auto _ : state) {
        sws_scale(context, in, inStride, 0, kHeight, planes, strides);
        benchmark::DoNotOptimize(out.y.data());
    }
    sws_freeContext(context);
}

// Rgb32 input is handed to libswscale as BGRA byte order.
void Swscale_Rgb32To720p(benchmark::State& state) { RunSwscale(state, AV_PIX_FMT_BGRA, 4, 1280, 720); }
void Swscale_UyvyToI420(benchmark::State& state) { RunSwscale(state, AV_PIX_FMT_UYVY422, 2, kWidth, kHeight); }

} // namespace

// Registrations are grouped by conversion so the three implementations of each report side by
// side, in milliseconds.
BENCHMARK(Converter_Rgb32To720p)->Unit(benchmark::kMillisecond);
BENCHMARK(Libyuv_Rgb32To720p)->Unit(benchmark::kMillisecond);
BENCHMARK(Swscale_Rgb32To720p)->Unit(benchmark::kMillisecond);
BENCHMARK(Converter_UyvyToI420)->Unit(benchmark::kMillisecond);
BENCHMARK(Libyuv_UyvyToI420)->Unit(benchmark::kMillisecond);
BENCHMARK(Swscale_UyvyToI420)->Unit(benchmark::kMillisecond);
BENCHMARK(Converter_InterlacedUyvyToI420)->Unit(benchmark::kMillisecond);
