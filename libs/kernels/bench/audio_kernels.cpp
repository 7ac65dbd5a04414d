// One second of 48 kHz stereo through the sample conversions and the rate converter, beside
// libswresample on the same buffers.
#include "kernels/AudioResampler.h"
#include "kernels/AudioSampleConvert.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kChannels = 2;
constexpr int kRate = 48000;
// 96000 interleaved samples: one second of 48000 frames at two channels.
constexpr size_t kSamples = size_t{kRate} * kChannels;
constexpr int kBlockFrames = 1024;

// A 997 Hz tone at 0.8 of full scale in every sample type.
struct STestSignal {
    // i / 2 is the frame index, so both channels of a frame carry the same value. The integer
    // versions come from the library's own float conversions, and s24 packs bits 8 to 31 of each
    // 32-bit sample little-endian, three bytes a sample.
    STestSignal() : f32(kSamples), s16(kSamples), s32(kSamples), s24(kSamples * 3)
    {
        for (size_t i = 0; i < kSamples; ++i)
            f32[i] =
                static_cast<float>(0.8 * std::sin(2 * 3.14159265358979 * 997.0 * static_cast<double>(i / 2) / kRate));
        ConvertSamplesFloatToInt16(f32.data(), s16.data(), kSamples);
        ConvertSamplesFloatToInt32(f32.data(), s32.data(), kSamples);
        for (size_t i = 0; i < kSamples; ++i) {
            const uint32_t v = static_cast<uint32_t>(s32[i]);
            s24[3 * i] = static_cast<uint8_t>(v >> 8);
            s24[3 * i + 1] = static_cast<uint8_t>(v >> 16);
            s24[3 * i + 2] = static_cast<uint8_t>(v >> 24);
        }
    }
    std::vector<float> f32;
    std::vector<int16_t> s16;
    std::vector<int32_t> s32;
    std::vector<uint8_t> s24;
};

const STestSignal& Signal()
{
    // Built once on first use and shared by every benchmark.
    static const STestSignal signal;
    return signal;
}

const void* SignalOf(AVSampleFormat format)
{
    // Any format but S16 and S32 gets the float signal, which covers AV_SAMPLE_FMT_FLT.
    switch (format) {
    case AV_SAMPLE_FMT_S16:
        return Signal().s16.data();
    case AV_SAMPLE_FMT_S32:
        return Signal().s32.data();
    default:
        return Signal().f32.data();
    }
}

struct SSwrFree {
    // swr_free takes the address of the pointer and nulls it, so the deleter frees through its own
    // copy.
    void operator()(SwrContext* s) const { swr_free(&s); }
};
using SwrHandle = std::unique_ptr<SwrContext, SSwrFree>;

SwrHandle MakeSwr(AVSampleFormat in, int inRate, AVSampleFormat out, int outRate)
{
    AVChannelLayout layout;
    // Input and output share the default two-channel layout, so only the sample format and the
    // rate differ.
    av_channel_layout_default(&layout, kChannels);
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &layout, out, outRate, &layout, in, inRate, 0, nullptr) < 0)
        throw std::runtime_error("swr_alloc_set_opts2 failed");
    // The handle owns the context from here on, so a failed swr_init still frees it as the
    // exception leaves.
    SwrHandle swr(raw);
    if (swr_init(swr.get()) < 0)
        throw std::runtime_error("swr_init failed");
    return swr;
}

void SetSecondOfAudio(benchmark::State& state)
{
    // Each iteration is one second of audio, so items count interleaved samples. x_realtime, a
    // rate over elapsed time, reads as how many times faster than real time the code runs.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSamples));
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Convert is a template argument, so each instantiation calls one conversion directly;
// DoNotOptimize and ClobberMemory keep the stores to out from being dropped.
template <SampleConvertFn Convert, typename In, typename Out>
void BM_Ours(benchmark::State& state, const In* input)
{
    std::vector<Out> out(kSamples);
    for (auto _ : state) {
        Convert(input, out.data(), kSamples);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetSecondOfAudio(state);
}

void BM_Swr(benchmark::State& state, AVSampleFormat in, AVSampleFormat out)
{
    SwrHandle swr = MakeSwr(in, kRate, out, kRate);
    // 4 bytes per sample covers the widest output format here.
    std::vector<uint8_t> buffer(kSamples * 4);
    for (auto _ : state) {
        uint8_t* outPlanes[] = {buffer.data()};
        const uint8_t* inPlanes[] = {static_cast<const uint8_t*>(SignalOf(in))};
        // swr_convert counts frames per channel, so kRate in and out is one second. Each side
        // needs one plane because these formats are interleaved.
        benchmark::DoNotOptimize(swr_convert(swr.get(), outPlanes, kRate, inPlanes, kRate));
        benchmark::ClobberMemory();
    }
    SetSecondOfAudio(state);
}

// Pastes ConvertSamples##name into the call, so each name must match a conversion with the
// SampleConvertFn signature. Packed 24-bit input is passed as bytes.
#define VL_CONVERSION(name, In, Out, input)                                                                            \
    void BM_##name(benchmark::State& state) { BM_Ours<ConvertSamples##name, In, Out>(state, input); }                  \
    BENCHMARK(BM_##name)

VL_CONVERSION(Int16ToFloat, int16_t, float, Signal().s16.data());
VL_CONVERSION(Int16ToInt32, int16_t, int32_t, Signal().s16.data());
VL_CONVERSION(Int24ToFloat, uint8_t, float, Signal().s24.data());
VL_CONVERSION(Int24ToInt32, uint8_t, int32_t, Signal().s24.data());
VL_CONVERSION(Int24ToInt16, uint8_t, int16_t, Signal().s24.data());
VL_CONVERSION(Int32ToFloat, int32_t, float, Signal().s32.data());
VL_CONVERSION(Int32ToInt16, int32_t, int16_t, Signal().s32.data());
VL_CONVERSION(FloatToInt16, float, int16_t, Signal().f32.data());
VL_CONVERSION(FloatToInt32, float, int32_t, Signal().f32.data());

BENCHMARK_CAPTURE(BM_Swr, Int16ToFloat, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLT);
BENCHMARK_CAPTURE(BM_Swr, Int16ToInt32, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S32);
BENCHMARK_CAPTURE(BM_Swr, Int32ToFloat, AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_FLT);
BENCHMARK_CAPTURE(BM_Swr, Int32ToInt16, AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S16);
BENCHMARK_CAPTURE(BM_Swr, FloatToInt16, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16);
BENCHMARK_CAPTURE(BM_Swr, FloatToInt32, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S32);

// Rate conversion from 44100 Hz to one second of 48 kHz stereo, in blocks of 1024 input frames.
constexpr int kInRate = 44100;

void ConvertRate(RateConverterState* s, int n, const int16_t* in, int16_t* out) { ConvertRateInt16(s, n, in, out); }
void ConvertRate(RateConverterState* s, int n, const int32_t* in, int32_t* out) { ConvertRateInt32(s, n, in, out); }
void ConvertRate(RateConverterState* s, int n, const float* in, float* out) { ConvertRateFloat(s, n, in, out); }

template <typename T>
void BM_RateOurs(benchmark::State& state, const T* input)
{
    // 44100 input frames go in as 43 blocks of 1024 and a last one of 68. The output has room for
    // one block beyond a second at 48 kHz.
    std::vector<T> out(kSamples + kBlockFrames * kChannels);
    RateConverterState converter;
    for (auto _ : state) {
        // Reinitialising every iteration restarts the converter, so each pass converts the same
        // second from a clean state.
        InitRateConverter(&converter, kInRate, kRate, kChannels);
        T* o = out.data();
        for (int pos = 0; pos < kInRate; pos += kBlockFrames) {
            const int n = std::min(kBlockFrames, kInRate - pos);
            // The count is taken before ConvertRate, so the output pointer moves past exactly what
            // this block writes.
            const int count = GetRateConverterOutputCount(&converter, n);
            ConvertRate(&converter, n, input + static_cast<size_t>(pos) * kChannels, o);
            o += static_cast<size_t>(count) * kChannels;
        }
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
    }
    SetSecondOfAudio(state);
}

void BM_RateSwr(benchmark::State& state, AVSampleFormat format)
{
    // Room for a second plus 16384 frames, at 4 bytes a sample for the widest format.
    std::vector<uint8_t> out((kSamples + size_t{16384} * kChannels) * 4);
    const auto* input = static_cast<const uint8_t*>(SignalOf(format));
    // 4 bytes a frame for S16, 8 for S32 and float.
    const int bytesPerFrame = av_get_bytes_per_sample(format) * kChannels;
    for (auto _ : state) {
        // The context is made inside the loop, as InitRateConverter is above, so both sides pay
        // their set-up on each pass.
        SwrHandle swr = MakeSwr(format, kInRate, format, kRate);
        uint8_t* o = out.data();
        for (int pos = 0; pos < kInRate; pos += kBlockFrames) {
            const int n = std::min(kBlockFrames, kInRate - pos);
            uint8_t* outPlanes[] = {o};
            const uint8_t* inPlanes[] = {input + static_cast<size_t>(pos) * static_cast<size_t>(bytesPerFrame)};
            // Each call may write up to 4096 frames; a negative error return leaves the output
            // pointer where it was.
            const int written = swr_convert(swr.get(), outPlanes, 4096, inPlanes, n);
            o += static_cast<size_t>(std::max(written, 0)) * static_cast<size_t>(bytesPerFrame);
        }
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
    }
    SetSecondOfAudio(state);
}

void BM_RateInt16(benchmark::State& state) { BM_RateOurs(state, Signal().s16.data()); }
void BM_RateInt32(benchmark::State& state) { BM_RateOurs(state, Signal().s32.data()); }
void BM_RateFloat(benchmark::State& state) { BM_RateOurs(state, Signal().f32.data()); }
BENCHMARK(BM_RateInt16);
BENCHMARK(BM_RateInt32);
BENCHMARK(BM_RateFloat);
BENCHMARK_CAPTURE(BM_RateSwr, Int16, AV_SAMPLE_FMT_S16);
BENCHMARK_CAPTURE(BM_RateSwr, Int32, AV_SAMPLE_FMT_S32);
BENCHMARK_CAPTURE(BM_RateSwr, Float, AV_SAMPLE_FMT_FLT);

} // namespace
