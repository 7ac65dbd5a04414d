// The processing and H.264 encoder stages on 1920x1080 pictures at 60 a second, resized to
// 1280x720: pictures per second through both stages and the latency of each picture from its push
// to its encoded output. Run pinned to two cores: taskset -c 0,1 <this program>.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "media/MediaPixelType.h"
#include "media/MediaVideoRawFrame.h"
#include "utils/MediaThread.h"
#include "vl_fieldcast/CVideoEncoderThread.h"
#include "vl_fieldcast/CVideoProcessingThread.h"

using namespace vl_fieldcast;
using Clock = std::chrono::steady_clock;

// Pictures pushed and not yet encoded, at most (the encoder holds a few back).
constexpr int64_t kInFlight = 64;
// Distinct source pictures, cycled.
constexpr int kPictures = 16;

namespace {

// Links the two stages. It forwards processed pictures to the encoder thread and records each
// picture's latency and count for the measuring loop.
class CChain : public CVideoProcessingThread::IControl,
               public VideoEncoder::FrameEncodeCompleteObserver,
               public VideoEncoder::H264AvccObserver {
public:
    void OnProcessedFrame(base::CSharedObj<MediaFrame>& frame) override
    {
        // Every processed picture goes to encoder input 0 with no queue limit, so `encoder` must
        // be set before the first push.
        encoder->PushFrame(0, frame, MediaThread::kNoLimit);
    }
    void OnFrameEncodeComplete(base::CSharedObj<MediaFrame>& source, base::CSharedObj<MediaEncodedVideo>&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Latency is matched by timestamp. A picture whose timestamp has no push time still counts
        // as encoded but adds no latency.
        const auto pushed = pushTimes.find(source->GetTimestamp());
        if (pushed != pushTimes.end())
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pushed->second).count());
        // The count, the time and the notify happen under the mutex, which wakes both the
        // in-flight wait and the final drain.
        ++encoded;
        lastEncoded = Clock::now();
        done.notify_all();
    }
    void OnH264Avcc(base::CSharedObj<VideoEncoder::Avcc>&, int32_t) override {}

    MediaThread* encoder = nullptr;
    std::mutex mutex;
    std::condition_variable done;
    std::map<int64_t, Clock::time_point> pushTimes;
    std::vector<double> latencies;
    int64_t encoded = 0;
    Clock::time_point lastEncoded;
};

// Paced runs push at 60 pictures a second. Unpaced runs push as fast as the in-flight cap allows.
void RunStages(benchmark::State& state, int32_t pixelType, int bytesPerPixel, bool paced)
{
    SPipelineContext context;
    context.width = 1280;
    context.height = 720;
    context.frameDuration = 4000;
    context.videoBitRate = 6000;
    context.videoEncoderType = 1;
    context.captureFormat = MediaVideoFormat(pixelType, 0, 16 << 16 | 9, 1920, 1080, 240000, 4000);
    // Bytes per source row: 1920*4 = 7680 for Rgb32, giving 7680*1080 = 8294400 bytes per picture.
    const int64_t stride = 1920 * bytesPerPixel;
    // A moving pattern, so that the encoder sees motion rather than repeated pictures.
    const size_t size = size_t(stride) * 1080;
    std::vector<MediaBufferRef> blocks;
    for (int k = 0; k < kPictures; ++k) {
        blocks.push_back(MediaBufferRef::Make(size));
        for (size_t y = 0; y < 1080; ++y)
            for (size_t x = 0; x < size_t(stride); ++x)
                blocks.back().Payload()[y * size_t(stride) + x] =
                    uint8_t((x + 6 * k) ^ ((y + 2 * k) * 3) ^ (x * y >> 9));
    }
    CChain chain;
    CVideoProcessingThread processing(&chain);
    CVideoEncoderThread encoding(&chain, &chain);
    // Declared before processingThread, so it is destroyed after the thread that pushes into it.
    MediaThread encoderThread(&encoding, &context, 0, 1);
    MediaThread processingThread(&processing, &context, 0, 1);
    chain.encoder = &encoderThread;
    int64_t pushed = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        if (paced)
            std::this_thread::sleep_until(start + std::chrono::microseconds(pushed * 1000000 / 60));
        // Timestamps step by the context's frameDuration, so picture 3 gets 12000.
        const int64_t time = pushed * 4000;
        {
            std::unique_lock<std::mutex> lock(chain.mutex);
            // The wait gives up after 5 s and the push goes ahead anyway. The push time is stored
            // under the same lock, so the callback cannot look it up before it exists.
            chain.done.wait_for(lock, std::chrono::seconds(5), [&] { return pushed - chain.encoded < kInFlight; });
            chain.pushTimes[time] = Clock::now();
        }
        // Source blocks are reused in a cycle: picture 17 reuses block 1.
        processingThread.PushFrame(0,
                                   base::CSharedObj<MediaFrame>(new GenericMediaVideoRawFrame(
                                       time, 0, size, stride, blocks[size_t(pushed % kPictures)])),
                                   MediaThread::kNoLimit);
        ++pushed;
    }
    std::unique_lock<std::mutex> lock(chain.mutex);
    // The encoder keeps its look-ahead until it is closed: count what came out.
    chain.done.wait_for(lock, std::chrono::seconds(2), [&] { return chain.encoded >= pushed; });
    // The span runs from the first push to the last output, so 300 pictures over 5 s give 60
    // pictures_per_s.
    const double seconds = std::chrono::duration<double>(chain.lastEncoded - start).count();
    double total = 0;
    for (double latency : chain.latencies)
        total += latency;
    state.counters["pictures_per_s"] = double(chain.encoded) / seconds;
    // Mean over the matched pictures only, or 0 when none matched.
    state.counters["latency_ms"] = chain.latencies.empty() ? 0 : total / double(chain.latencies.size());
}

// The bytes per pixel must agree with the pixel type, because they set the stride.
void Rgb32Paced(benchmark::State& state) { RunStages(state, MPT_Rgb32, 4, true); }
void UyvyPaced(benchmark::State& state) { RunStages(state, MPT_Uyvy, 2, true); }
void Rgb32Throughput(benchmark::State& state) { RunStages(state, MPT_Rgb32, 4, false); }
void UyvyThroughput(benchmark::State& state) { RunStages(state, MPT_Uyvy, 2, false); }

} // namespace

// The count is fixed, and real time is used because the work runs on the stage threads.
BENCHMARK(Rgb32Paced)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UyvyPaced)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Rgb32Throughput)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UyvyThroughput)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
