/*
 * Checks AudioConvertorThread, which queues the frames passed to Convert and hands each outcome to
 * an Observer as a (source, converted) pair from pool work. CRecordingObserver stores every pair
 * and flags any two deliveries that run at once. The tests read its vectors only after dropping
 * the last thread handle, which they rely on to finish the queued conversions. Results are
 * compared with an AudioConvertor driven directly on the test thread. Further tests cover which
 * frame kinds reach the observer, identity conversion, and Stop called from outside or from inside
 * a delivery.
 */
#include "media/AudioConvertorThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioTestSignals.h"
#include "media/MediaControlFrames.h"
#include "media/MediaEncodedAudio.h"
#include "media/MediaEncodedVideo.h"

namespace {

using audio_test::MakeFrame;
using audio_test::Sine;
using namespace std::chrono_literals;

using FrameHandle = base::CSharedObj<MediaFrame>;

// Records every delivery and checks that no two overlap.
class CRecordingObserver : public AudioConvertorThread::Observer {
public:
    // m_inside counts deliveries currently inside this method. fetch_add returns the count before
    // this call, so a nonzero value means another delivery had entered and not yet left. That sets
    // m_overlapped, and nothing clears it.
    void OnAudioConvert(const FrameHandle& source, const FrameHandle& converted) override
    {
        if (m_inside.fetch_add(1) != 0)
            m_overlapped = true;
        {
            // Both push_backs happen under one lock, so sources[i] and results[i] always belong to
            // the same delivery.
            std::lock_guard<std::mutex> lock(m_mutex);
            sources.push_back(source);
            results.push_back(converted);
        }
        m_inside.fetch_sub(1);
    }

    // These fill in delivery order. The tests read them without the lock, and only after the
    // converter thread handles are released.
    std::vector<FrameHandle> sources;
    std::vector<FrameHandle> results;
    bool Overlapped() const { return m_overlapped; }

private:
    std::mutex m_mutex;
    std::atomic<int> m_inside{0};
    std::atomic<bool> m_overlapped{false};
};

base::CSharedObj<AudioConvertor> ResamplingConvertor()
{
    // Converts 44100 Hz mono MST_Pcm16, the format SineBlocks produces, to 48000 Hz stereo
    // MST_Pcm32f, so every block is resampled. Each call builds a new convertor, so the reference
    // and every thread start from the same state.
    return base::CSharedObj<AudioConvertor>(new AudioConvertor(44100, MST_Pcm16, 1, 48000, MST_Pcm32f, 2, true));
}

// Block i holds samples i × frames onward of one continuous 1000 Hz sine at 44100 Hz, 16-bit mono,
// and is timestamped with that first index. The blocks therefore join without a phase jump: 200
// blocks of 441 make 88200 samples, two seconds.
std::vector<base::CSharedObj<MediaAudioRawFrame>> SineBlocks(size_t count, size_t frames)
{
    std::vector<base::CSharedObj<MediaAudioRawFrame>> blocks;
    for (size_t i = 0; i < count; ++i) {
        const int64_t first = static_cast<int64_t>(i * frames);
        blocks.push_back(MakeFrame(first, frames, Sine(MST_Pcm16, 1, 44100, 1000, first, frames)));
    }
    return blocks;
}

std::vector<uint8_t> Bytes(const FrameHandle& frame)
{
    // Copies the payload so that results can be compared by value rather than by pointer.
    const auto raw = frame.DynamicCast<MediaAudioRawFrame>();
    return std::vector<uint8_t>(raw->GetData(), raw->GetData() + raw->GetSize());
}

// Conversions queued from one thread run one at a time in queue order on the pool: the output,
// converter state included, equals converting the same frames in turn on this thread. Other pool
// work and a second converter thread run meanwhile.
TEST(AudioConvertorThread, ConvertsSeriallyInQueueOrderWhileOtherConversionsRun)
{
    const auto blocks = SineBlocks(200, 441);
    CRecordingObserver observer;
    CRecordingObserver otherObserver;
    {
        base::CSharedObj<AudioConvertorThread> thread(
            new AudioConvertorThread(ResamplingConvertor(), base::eTaskImportanceNormal));
        base::CSharedObj<AudioConvertorThread> other(
            new AudioConvertorThread(ResamplingConvertor(), base::eTaskImportanceHigh));
        // A second thread queues the same blocks onto a separate converter thread of higher
        // importance at the same time. Both threads' conversions share the pool while this thread
        // queues its own.
        std::thread feeder([&] {
            for (const auto& block : blocks)
                other->Convert(&otherObserver, block);
        });
        for (const auto& block : blocks)
            thread->Convert(&observer, block);
        feeder.join();
    } // releasing the last handles waits for every queued conversion
    ASSERT_EQ(observer.results.size(), blocks.size());
    ASSERT_EQ(otherObserver.results.size(), blocks.size());
    EXPECT_FALSE(observer.Overlapped());
    EXPECT_FALSE(otherObserver.Overlapped());
    // The reference convertor sees the blocks in the same order on this thread. Because the
    // convertor's output depends on its state, bytes and timestamps that match at every index show
    // that the queued conversions ran one at a time and in order.
    auto reference = ResamplingConvertor();
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(observer.sources[i].Get(), blocks[i].Get()) << i;
        const auto expected = reference->Convert(blocks[i], true);
        EXPECT_EQ(observer.results[i]->GetTimestamp(), expected->GetTimestamp()) << i;
        EXPECT_EQ(Bytes(observer.results[i]), Bytes(FrameHandle(expected))) << i;
        // The concurrently fed converter, at another importance, must produce the same bytes.
        EXPECT_EQ(Bytes(otherObserver.results[i]), Bytes(observer.results[i])) << i;
    }
}

// Six frames go in and four deliveries come out. The seek, black and end control frames arrive
// with themselves as the result. The wrapped raw audio arrives with the wrapper as source and its
// converted inner frame as result. The video frame and the empty handle produce nothing.
TEST(AudioConvertorThread, PassesControlFramesUnwrapsRawAudioAndDropsTheRest)
{
    CRecordingObserver observer;
    const auto raw = MakeFrame(0, 441, Sine(MST_Pcm16, 1, 44100, 1000, 0, 441));
    const FrameHandle seek(new MediaFrameSeekSequance(5, 0));
    const FrameHandle black(new MediaFrameBlack(6, 0));
    const FrameHandle end(new MediaFrameEndSequance(7, 0));
    const FrameHandle wrapped(new MediaEncodedAudioRaw(raw, 1));
    const FrameHandle video(new MediaEncodedVideoGeneric(8, 1, 16, 1, 0));
    {
        base::CSharedObj<AudioConvertorThread> thread(
            new AudioConvertorThread(ResamplingConvertor(), base::eTaskImportanceNormal));
        for (const FrameHandle& frame : {seek, video, FrameHandle(), black, end, wrapped})
            thread->Convert(&observer, frame);
    }
    ASSERT_EQ(observer.sources.size(), 4u);
    EXPECT_EQ(observer.sources[0].Get(), seek.Get());
    EXPECT_EQ(observer.results[0].Get(), seek.Get());
    EXPECT_EQ(observer.results[1].Get(), black.Get());
    EXPECT_EQ(observer.results[2].Get(), end.Get());
    EXPECT_EQ(observer.sources[3].Get(), wrapped.Get());
    // The thread converts no audio before the wrapped frame, so its result must equal a fresh
    // convertor's first conversion of the inner frame.
    EXPECT_EQ(Bytes(observer.results[3]), Bytes(FrameHandle(ResamplingConvertor()->Convert(raw, true))));
}

TEST(AudioConvertorThread, IdentityConversionDeliversTheFrameAsSourceAndResult)
{
    CRecordingObserver observer;
    // Four frames of two 16-bit channels take 16 bytes, here all zero.
    const auto frame = MakeFrame(0, 4, std::vector<uint8_t>(16));
    {
        // Same rate, sample type and channel count on both sides, so there is nothing to convert.
        base::CSharedObj<AudioConvertor> identity(new AudioConvertor(48000, MST_Pcm16, 2, 48000, MST_Pcm16, 2, true));
        base::CSharedObj<AudioConvertorThread> thread(new AudioConvertorThread(identity, base::eTaskImportanceLow));
        thread->Convert(&observer, frame);
    }
    ASSERT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(observer.sources[0].Get(), frame.Get());
    // No new frame is made: the very object passed in comes back as the result.
    EXPECT_EQ(observer.results[0].Get(), frame.Get());
}

// Holds its first delivery until the owner is stopping, then watches whether Stop returns
// while the delivery is still in progress.
class CBlockingObserver : public AudioConvertorThread::Observer {
public:
    // Every call waits, but only the first matters. The test sets stopping once the first delivery
    // has entered, then calls Stop while that delivery is still blocked here.
    void OnAudioConvert(const FrameHandle&, const FrameHandle&) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (stopReturned)
            deliveredAfterStop = true;
        entered = true;
        changed.notify_all();
        // The 10-second bound keeps a missing stop from hanging the test.
        changed.wait_for(lock, 10s, [this] { return stopping; });
        // wait_for with a predicate returns the predicate's value. This is therefore true only if
        // stopReturned was set within 100 ms, meaning Stop returned while this delivery was still
        // running.
        stopReturnedDuringDelivery = changed.wait_for(lock, 100ms, [this] { return stopReturned; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool deliveredAfterStop = false;
    bool entered = false;
    bool stopping = false;
    bool stopReturned = false;
    bool stopReturnedDuringDelivery = false;
};

// Twenty blocks are queued, and the first delivery blocks in the observer until Stop is under way.
// Stop must wait for that delivery to end. No later block may be delivered, including one queued
// after Stop.
TEST(AudioConvertorThread, NothingIsDeliveredAfterStopReturns)
{
    CBlockingObserver observer;
    base::CSharedObj<AudioConvertorThread> thread(
        new AudioConvertorThread(ResamplingConvertor(), base::eTaskImportanceNormal));
    for (const auto& block : SineBlocks(20, 441))
        thread->Convert(&observer, block);
    {
        std::unique_lock<std::mutex> lock(observer.mutex);
        // Waiting for the first delivery to enter guarantees that Stop is called while a delivery
        // is in progress.
        ASSERT_TRUE(observer.changed.wait_for(lock, 10s, [&] { return observer.entered; }));
        observer.stopping = true;
        observer.changed.notify_all();
    }
    thread->Stop();
    {
        std::lock_guard<std::mutex> lock(observer.mutex);
        observer.stopReturned = true;
        observer.changed.notify_all();
    }
    // Queued after Stop: the call is accepted, but its result must not reach the observer.
    thread->Convert(&observer, SineBlocks(1, 441).front());
    thread.Reset(); // waits for the queued conversions, which deliver nothing now
    EXPECT_FALSE(observer.deliveredAfterStop);
    EXPECT_FALSE(observer.stopReturnedDuringDelivery);
}

class CStoppingObserver : public AudioConvertorThread::Observer {
public:
    // Stops the thread from within its own delivery. The test expects this call to return, so Stop
    // must not wait for the delivery that calls it.
    void OnAudioConvert(const FrameHandle&, const FrameHandle&) override
    {
        ++calls;
        thread->Stop();
    }
    // Set after construction; the test's handle keeps the thread alive through every call.
    AudioConvertorThread* thread = nullptr;
    std::atomic<int> calls{0};
};

TEST(AudioConvertorThread, AnObserverMayStopTheThreadThatCallsIt)
{
    CStoppingObserver observer;
    base::CSharedObj<AudioConvertorThread> thread(
        new AudioConvertorThread(ResamplingConvertor(), base::eTaskImportanceNormal));
    observer.thread = thread.Get();
    for (const auto& block : SineBlocks(5, 441))
        thread->Convert(&observer, block);
    thread.Reset();
    // Only the first of the five queued blocks is delivered; the Stop inside that delivery ends
    // the rest.
    EXPECT_EQ(observer.calls.load(), 1);
}

} // namespace
