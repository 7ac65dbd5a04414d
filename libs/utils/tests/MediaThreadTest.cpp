/*
 * Tests for MediaThread, a worker that takes frames pushed through PushFrame into a bounded queue
 * and hands each one to an observer's Process callback. CObserver records every callback under a
 * mutex and can hold the worker inside its first Process call until `gate` opens. While it is
 * held, a test can fill the queue and check which frames are kept, dropped or counted without
 * racing the worker. SFrames builds frames whose destructors bump a shared counter, so tests can
 * check that every dropped, skipped or processed frame is released. The MediaThreadHeld fixture
 * wraps the hold-then-push sequence, and its TearDown always opens the gate before the thread is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestWait.h"
#include "media/MediaFrame.h"
#include "utils/CWaitableCondition.h"
#include "utils/MediaThread.h"
#include <utils_test/CLogCapture.h>

namespace {

using FrameHandle = base::CSharedObj<MediaFrame>;

class CTestFrame : public MediaFrame {
public:
    // The id becomes the frame's timestamp, which is how CObserver and the tests tell frames
    // apart; the destructor counts releases into a counter shared by all frames from one SFrames.
    CTestFrame(std::int64_t id, std::atomic<int>& deletions) : MediaFrame(id, 1), m_Deletions(deletions) {}
    ~CTestFrame() override { ++m_Deletions; }

private:
    std::atomic<int>& m_Deletions;
};

// One Process call as seen by the observer: the input index, the frame id and the `queued` value
// passed with it.
struct SProcessed {
    std::uint64_t input;
    std::int64_t id;
    std::uint64_t queued;
};

// Records every call; the first frame can be held until `gate` opens; a frame id can be made
// to throw.
class CObserver : public MediaThread::ThreadObserver {
public:
    void OnStart(void* param) override
    {
        startParam = param;
        // Waits up to ten seconds for OnThreadBegin, so this flag is true only if the worker
        // thread had begun by the time OnStart ran.
        startedBeforeOnStart = threadBegun.Wait(10000);
        ++starts;
    }
    void OnThreadBegin() override { threadBegun.SetTrue(); }
    void Process(std::uint64_t input, FrameHandle& frame, std::uint64_t queued) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            processed.push_back({input, frame->GetTimestamp(), queued});
        }
        inProcess.SetTrue();
        // exchange(false) makes only the first Process call block on the gate; later calls run
        // straight through.
        if (holdFirst.exchange(false))
            gate.Wait();
        // Both throw ids default to -1, which no test frame uses, so by default nothing throws.
        if (frame->GetTimestamp() == throwOn)
            throw std::runtime_error("bad frame");
        if (frame->GetTimestamp() == throwIntOn)
            throw 7;
    }
    void OnThreadEnd(const std::exception* error) override
    {
        // An empty string marks a clean end; "unset" stays only if OnThreadEnd was never called.
        endError = error ? error->what() : "";
        ++ends;
        ended.SetTrue();
    }

    std::vector<SProcessed> Processed()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return processed;
    }

    void* startParam = nullptr;
    bool startedBeforeOnStart = false;
    std::atomic<int> starts{0}, ends{0};
    std::string endError = "unset";
    std::atomic<bool> holdFirst{false};
    std::int64_t throwOn = -1, throwIntOn = -1;
    utils::CWaitableCondition threadBegun{false}, inProcess{false}, gate{false}, ended{false};
    std::mutex mutex;
    std::vector<SProcessed> processed;
};

struct SFrames {
    std::atomic<int> deletions{0};
    FrameHandle Make(std::int64_t id) { return FrameHandle(new CTestFrame(id, deletions)); }
};

int g_Param;

TEST(MediaThread, StartCallsOnStartWithItsParameterAfterTheThreadRuns)
{
    CObserver observer;
    {
        MediaThread thread(&observer, &g_Param, 0, 1);
        // The constructor that takes an observer has already called OnStart once by the time it
        // returns.
        EXPECT_EQ(observer.starts, 1);
        EXPECT_EQ(observer.startParam, &g_Param);
        EXPECT_TRUE(observer.startedBeforeOnStart);
        thread.Stop();
        EXPECT_EQ(observer.ends, 1);
        EXPECT_EQ(observer.endError, "");
        thread.Stop();
    }
    EXPECT_EQ(observer.ends, 1);
}

// A thread whose observer holds frame 0 until the gate opens.
class MediaThreadHeld : public testing::Test {
protected:
    // Pushes frame 0 and waits until the worker is blocked inside Process with it, so the queue is
    // empty and every later push stays queued until the gate opens.
    MediaThread& StartHeld(std::uint64_t inputs, std::uint64_t limit)
    {
        observer.holdFirst = true;
        thread = std::make_unique<MediaThread>(&observer, nullptr, 0, inputs);
        thread->PushFrame(0, frames.Make(0), limit);
        EXPECT_TRUE(observer.inProcess.Wait(10000));
        return *thread;
    }

    // The gate is opened first so the worker is not left blocked in Process while the thread is
    // being destroyed.
    void TearDown() override
    {
        observer.gate.SetTrue();
        thread.reset();
    }

    CObserver observer;
    SFrames frames;
    std::unique_ptr<MediaThread> thread;
};

TEST_F(MediaThreadHeld, DropsOldestBeyondTheLimitAndCountsDrops)
{
    MediaThread& media = StartHeld(1, 20);
    for (int id = 1; id <= 25; ++id)
        EXPECT_EQ(media.PushFrame(0, frames.Make(id), 20), static_cast<std::uint64_t>(id <= 20 ? id : 20));
    EXPECT_EQ(media.DropCount(0), 5u);
    EXPECT_EQ(frames.deletions, 5) << "dropped frames are released at once";
    observer.gate.SetTrue();
    // 21 is frame 0 plus the 20 frames left in the queue (6 to 25).
    ASSERT_TRUE(WaitUntil([&] { return observer.Processed().size() == 21; }));
    thread.reset();
    const auto processed = observer.Processed();
    EXPECT_EQ(processed[0].id, 0);
    EXPECT_EQ(processed[0].queued, 0u);
    for (std::size_t i = 1; i < processed.size(); ++i) {
        // Frames 1 to 5 were dropped, so entry i is frame i + 5; `queued` is the count still
        // behind it, e.g. frame 6 (i = 1) leaves 19.
        EXPECT_EQ(processed[i].id, static_cast<std::int64_t>(i + 5));
        EXPECT_EQ(processed[i].queued, 20 - i);
    }
    // All 26 frames (0 to 25) are released once the thread is gone.
    EXPECT_EQ(frames.deletions, 26);
}

TEST_F(MediaThreadHeld, LimitOfOneKeepsOnlyTheNewestFrame)
{
    MediaThread& media = StartHeld(1, 1);
    for (int id = 1; id <= 4; ++id)
        EXPECT_EQ(media.PushFrame(0, frames.Make(id), 1), 1u);
    EXPECT_EQ(media.PushFrame(0, frames.Make(5), 0), 1u) << "a limit of 0 counts as 1";
    // Pushes 2, 3 and 4 each evict the one before them, and frame 5 evicts frame 4: 4 drops.
    EXPECT_EQ(media.DropCount(0), 4u);
    observer.gate.SetTrue();
    ASSERT_TRUE(WaitUntil([&] { return observer.Processed().size() == 2; }));
    EXPECT_EQ(observer.Processed()[1].id, 5);
}

TEST_F(MediaThreadHeld, NoLimitNeverDrops)
{
    // With kNoLimit all 500 pushes stay queued, the return value rising by one each time.
    MediaThread& media = StartHeld(1, MediaThread::kNoLimit);
    for (int id = 1; id <= 500; ++id)
        ASSERT_EQ(media.PushFrame(0, frames.Make(id), MediaThread::kNoLimit), static_cast<std::uint64_t>(id));
    EXPECT_EQ(media.DropCount(0), 0u);
    observer.gate.SetTrue();
    ASSERT_TRUE(WaitUntil([&] { return observer.Processed().size() == 501; }));
}

TEST_F(MediaThreadHeld, DropCountsBelongToTheDroppedFramesInput)
{
    // The limit of 2 applies to the whole queue, shared by both inputs, so pushes on input 1 can
    // evict frames of input 0.
    MediaThread& media = StartHeld(2, 2);
    media.PushFrame(0, frames.Make(1), 2);
    media.PushFrame(1, frames.Make(2), 2);
    media.PushFrame(1, frames.Make(3), 2); // drops frame 1 of input 0
    media.PushFrame(1, frames.Make(4), 2); // drops frame 2 of input 1
    EXPECT_EQ(media.DropCount(0), 1u);
    EXPECT_EQ(media.DropCount(1), 1u);
}

TEST(MediaThread, PushAfterStopQueuesNothing)
{
    CObserver observer;
    SFrames frames;
    MediaThread thread(&observer, nullptr, 0, 1);
    thread.Stop();
    FrameHandle frame = frames.Make(1);
    EXPECT_EQ(thread.PushFrame(0, frame, 20), 0u);
    // A count of 1 means the stopped thread kept no reference to the rejected frame.
    EXPECT_EQ(frame->RefCount(), 1);
    EXPECT_TRUE(observer.Processed().empty());
}

TEST_F(MediaThreadHeld, StopReleasesQueuedFramesUnprocessed)
{
    MediaThread& media = StartHeld(1, 20);
    for (int id = 1; id <= 3; ++id)
        media.PushFrame(0, frames.Make(id), 20);
    // The stop is requested before the gate opens, so once frame 0 finishes the worker ends
    // without processing frames 1 to 3.
    media.RequestStop();
    observer.gate.SetTrue();
    media.Stop();
    // 4 = frame 0 after processing plus frames 1 to 3 released unprocessed by Stop.
    EXPECT_EQ(frames.deletions, 4);
    EXPECT_EQ(observer.Processed().size(), 1u);
    EXPECT_EQ(observer.ends, 1);
}

TEST(MediaThread, RestartRunsANewThread)
{
    CObserver observer;
    SFrames frames;
    // This constructor takes only the input count and starts nothing; Start supplies the observer
    // later and can be called again after Stop.
    MediaThread thread(1);
    thread.Start(&observer, &g_Param, 0);
    thread.Stop();
    thread.Start(&observer, &g_Param, 0);
    EXPECT_EQ(observer.starts, 2);
    // The worker may have taken the frame already, so the queue length can be 0 or 1.
    EXPECT_EQ(thread.PushFrame(0, frames.Make(7), 20) <= 1u, true);
    ASSERT_TRUE(WaitUntil([&] { return observer.Processed().size() == 1; }));
    thread.Stop();
    EXPECT_EQ(observer.ends, 2);
}

TEST(MediaThread, ProcessFailureStopsTheThreadForGood)
{
    struct SCase {
        bool throwInt;
        const char* endError;
        const wchar_t* record;
    } cases[] = {
        {false, "bad frame", L"utils::CThread::ThreadFunc: bad frame"},
        {true, "unknown exception", L"utils::CThread::ThreadFunc: unknown exception"},
    };
    for (const auto& c : cases) {
        utils_test::CLogCapture log;
        CObserver observer;
        SFrames frames;
        (c.throwInt ? observer.throwIntOn : observer.throwOn) = 1;
        observer.holdFirst = true;
        MediaThread thread(&observer, nullptr, 0, 1);
        thread.PushFrame(0, frames.Make(1), 20);
        ASSERT_TRUE(observer.inProcess.Wait(10000));
        // Frame 2 waits behind the failing frame and must be released without reaching Process.
        thread.PushFrame(0, frames.Make(2), 20);
        observer.gate.SetTrue();
        ASSERT_TRUE(observer.ended.Wait(10000));
        EXPECT_EQ(observer.endError, c.endError);
        // Frames 1 and 2 are released after the failure.
        ASSERT_TRUE(WaitUntil([&] { return frames.deletions == 2; })) << "queued frames are released";
        FrameHandle later = frames.Make(3);
        // After a failure PushFrame behaves as after Stop: it returns 0 and keeps no reference.
        EXPECT_EQ(thread.PushFrame(0, later, 20), 0u);
        EXPECT_EQ(later->RefCount(), 1);
        thread.Stop();
        thread.Stop();
        EXPECT_EQ(observer.Processed().size(), 1u);
        // OnThreadEnd ran once, at the failure, though Stop was called twice afterwards.
        EXPECT_EQ(observer.ends, 1);
        const auto records = log.Entries();
        ASSERT_EQ(records.size(), 1u);
        // The failure is logged once, with the worker's context prefix before the message.
        EXPECT_EQ(records[0].text, c.record);
    }
}

TEST(MediaThread, ConcurrentProducersLoseNoFrame)
{
    CObserver observer;
    SFrames frames;
    constexpr int kProducers = 4;
    constexpr int kFrames = 1000;
    {
        MediaThread thread(&observer, nullptr, 0, 1);
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                for (int i = 0; i < kFrames; ++i)
                    EXPECT_LE(thread.PushFrame(0, frames.Make(p * kFrames + i), 5), 5u);
            });
        for (auto& p : producers)
            p.join();
        ASSERT_TRUE(
            WaitUntil([&] { return observer.Processed().size() + thread.DropCount(0) == kProducers * kFrames; }));
    }
    // Once the thread is destroyed every frame, processed or dropped, has been released.
    EXPECT_EQ(frames.deletions, kProducers * kFrames);
}

} // namespace
