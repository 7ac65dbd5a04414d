/*
 * Benchmarks VideoEncoderH264 at the pipeline's settings, with and without the default parameter
 * text, against libx264 driven through libavcodec, one picture encoded per iteration on one and
 * two threads. Both sides loop over the same 16 synthetic I420 pictures built once in Pictures(),
 * count the encoded bytes, and report pictures per second plus an average bit rate. The rate
 * treats every picture as 1/60 s, so it reads as kbit/s at 60 pictures per second.
 */
#include "../tests/DefaultParameterText.h"

#include "encoders/VideoEncoderH264.h"

#include <media/MediaPixelType.h>
#include <media/MediaVideoRawFrame.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

// 1080p60 "yuv12" at the pipeline's H.264 settings, beside libx264 through libavcodec at the same
// preset and rate; pictures per second on one and two threads.

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kKbps = 10000;
constexpr int kPictures = 16;

// Moving I420 pictures, the same for both encoders.
const std::vector<std::vector<uint8_t>>& Pictures()
{
    static const std::vector<std::vector<uint8_t>> pictures = [] {
        // Each picture is a full luma plane followed by two quarter-size chroma planes,
        // 1920*1080*3/2 = 3110400 bytes.
        std::vector<std::vector<uint8_t>> all(kPictures, std::vector<uint8_t>(kWidth * kHeight * 3 / 2));
        for (int p = 0; p < kPictures; ++p) {
            uint8_t* y = all[p].data();
            // The luma pattern shifts with p, so consecutive pictures differ as if moving.
            for (int row = 0; row < kHeight; ++row)
                for (int col = 0; col < kWidth; ++col)
                    y[row * kWidth + col] = static_cast<uint8_t>((col + 2 * row + 7 * p) ^ (row / 8 + p));
            // Both chroma planes, w*h/4 bytes each, are filled with one value that also changes
            // per picture.
            std::memset(y + kWidth * kHeight, 96 + p, kWidth * kHeight / 2);
        }
        return all;
    }();
    return pictures;
}

// Counts the encoded bytes and drops everything else.
class NullObserver : public VideoEncoder::FrameEncodeCompleteObserver {
public:
    void OnFrameEncodeComplete(base::CSharedObj<MediaFrame>&, base::CSharedObj<MediaEncodedVideo>& encoded) override
    {
        bytes += encoded->GetSize();
    }
    uint64_t bytes = 0;
};

void OursAtPipelineSettings(benchmark::State& state, bool withParameterFile)
{
    const MediaVideoFormat format(MPT_Yuv12, 0, 16 << 16 | 9, kWidth, kHeight, 240000, 4000);
    base::CSharedObj<VideoEncoder::SettingH264> setting(new VideoEncoder::SettingH264(format, kKbps));
    setting->profile_idc = 100;
    setting->speed = 4;
    setting->keyframes = 120;
    setting->output_mode = VideoEncoder::SettingH264::START_CODES;
    // The thread-count line follows the parameter text and carries the benchmark argument, 1 or 2.
    setting->settings_text = (withParameterFile ? std::string(kDefaultParameterText) : std::string()) +
                             "mt.num_threads = " + std::to_string(state.range(0)) + "\n";
    std::vector<base::CSharedObj<MediaFrame>> frames;
    for (int p = 0; p < kPictures; ++p)
        frames.emplace_back(new GenericMediaVideoRawFrame(0, 4000, Pictures()[p].size(), kWidth, Pictures()[p].data()));
    NullObserver observer;
    VideoEncoderH264 encoder(&observer, setting, nullptr);
    int64_t index = 0;
    for (auto _ : state) {
        // Frames are reused in turn, but the time stamp keeps growing by 4000 per picture.
        base::CSharedObj<MediaFrame>& frame = frames[index % kPictures];
        frame->SetTimestamp(index++ * 4000);
        encoder.Encode(frame);
    }
    state.SetItemsProcessed(state.iterations());
    // Average bytes per picture times 8 bits times 60 pictures per second, in kbit: 1000000 bytes
    // over 48 pictures give 1000000*8*60/1000/48 = 10000.
    state.counters["kbit/s"] = benchmark::Counter(observer.bytes * 8.0 * 60 / 1000 / static_cast<double>(index));
}

void Ours(benchmark::State& state) { OursAtPipelineSettings(state, false); }
void OursWithParameterFile(benchmark::State& state) { OursAtPipelineSettings(state, true); }

// libx264 through libavcodec: ultrafast (speed 4 and 12), zero latency, the same rate and key interval.
void Libx264(benchmark::State& state)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        state.SkipWithError("libx264 not in libavcodec");
        return;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = kWidth;
    context->height = kHeight;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // With a time base of 1/60, the pts is simply the picture index.
    context->time_base = AVRational{1, 60};
    context->framerate = AVRational{60, 1};
    context->bit_rate = kKbps * 1000;
    // Peak rate and buffer size are 1.5 times the target rate.
    context->rc_max_rate = kKbps * 1500;
    context->rc_buffer_size = kKbps * 1500;
    context->gop_size = 120;
    context->max_b_frames = 0;
    context->thread_count = static_cast<int>(state.range(0));
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        state.SkipWithError("libx264 did not open");
        return;
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    // The planes are packed without padding, so each stride equals its plane's width.
    frame->linesize[0] = kWidth;
    frame->linesize[1] = frame->linesize[2] = kWidth / 2;
    int64_t index = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        // AVFrame's data pointers are not const, hence the cast on the shared picture.
        uint8_t* data = const_cast<uint8_t*>(Pictures()[index % kPictures].data());
        frame->data[0] = data;
        frame->data[1] = data + kWidth * kHeight;
        // The V plane follows the U plane, at w*h + w*h/4.
        frame->data[2] = data + kWidth * kHeight * 5 / 4;
        frame->pts = index++;
        avcodec_send_frame(context, frame);
        // After each sent frame, every packet the encoder has ready is drained and counted.
        while (avcodec_receive_packet(context, packet) == 0) {
            bytes += packet->size;
            av_packet_unref(packet);
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["kbit/s"] = benchmark::Counter(bytes * 8.0 * 60 / 1000 / static_cast<double>(index));
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}

// Arg is the thread count read through state.range(0); timing is by wall clock, with each run
// lasting at least 3 s.
BENCHMARK(Ours)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(OursWithParameterFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(Libx264)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

} // namespace
