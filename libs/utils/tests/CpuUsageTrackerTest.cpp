/*
 * Tests CCpuUsageTracker: how window and latency size its ring and period, its refusal of bad
 * windows, how many records it keeps, and its sums of elapsed and CPU time. Most tests inject a
 * sampler so the results are exact, and one uses the real process times. A last test covers
 * CRawBuffer's AllocOrDestroyed.
 */
#include "posix/CCpuUsageTracker.h"

#include "base/CErrnoException.h"
#include "base/CRawBuffer.h"
#include "posix/Times.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

using posix::CCpuUsageTracker;
using Sample = CCpuUsageTracker::SClockCpuTimes;
using Times = CCpuUsageTracker::SCpuTimes;

namespace {

// A window so long against its latency that the sampling task never runs during a test.
constexpr uint64_t kIdleWindowSec = 7200;
// 7200 s over 1800 s gives the ring of 4.
constexpr uint64_t kIdleLatency = 1800ull * 1000000000; // ring of 4 records

CCpuUsageTracker::Sampler Fixed(const Sample& sample)
{
    return [sample] { return sample; };
}

} // namespace

TEST(CpuUsageTracker, RingSizeAndPeriod)
{
    struct Case {
        uint64_t sec, nsec, latency, ring, periodSec, periodNsec;
    };
    // The table expects ring = window / latency rounded up, and period = window / ring. For
    // example, 1 s over 300 ms gives 4 and 250 ms, and 2.5 s over 1 s gives 3 and 833333333 ns.
    const Case cases[] = {
        {1, 0, 50000000, 20, 0, 50000000},
        {1, 0, 300000000, 4, 0, 250000000},
        {2, 500000000, 1000000000, 3, 0, 833333333},
        {kIdleWindowSec, 0, kIdleLatency, 4, 1800, 0},
    };
    for (const Case& c : cases) {
        CCpuUsageTracker tracker(c.sec, c.nsec, c.latency);
        EXPECT_EQ(tracker.RingSize(), c.ring);
        EXPECT_EQ(tracker.MeasurePeriodSec(), c.periodSec);
        EXPECT_EQ(tracker.MeasurePeriodNanoSec(), c.periodNsec);
    }
}

TEST(CpuUsageTracker, RefusesWindowNotLongerThanLatency)
{
    // In turn: a window equal to the latency, a zero latency and a zero window.
    EXPECT_THROW(CCpuUsageTracker(0, 50000000, 50000000), std::invalid_argument);
    EXPECT_THROW(CCpuUsageTracker(1, 0, 0), std::invalid_argument);
    EXPECT_THROW(CCpuUsageTracker(0, 0, 1), std::invalid_argument);
}

TEST(CpuUsageTracker, FirstQueryCoversTimeSinceConstruction)
{
    // Fields are clock, system, user, processors. From 1000 to 1100 on 4 processors, elapsed is
    // 100 × 4 = 400, system 15 − 10 = 5 and user 40 − 20 = 20.
    Sample now{1000, 10, 20, 4};
    CCpuUsageTracker tracker(kIdleWindowSec, 0, kIdleLatency, [&now] { return now; });
    Times oldest, newest;
    Sample last;
    tracker.GetItems(oldest, newest, last);
    // With no sample taken yet, both records are zero and last has 0 processors.
    EXPECT_EQ(oldest.elapsed, 0u);
    EXPECT_EQ(newest.elapsed, 0u);
    EXPECT_EQ(last.processors, 0u);
    now = Sample{1100, 15, 40, 4};
    const Times usage = tracker.GetCpuUsage();
    EXPECT_EQ(usage.elapsed, 400u);
    EXPECT_EQ(usage.system, 5u);
    EXPECT_EQ(usage.user, 20u);
}

TEST(CpuUsageTracker, WindowKeepsNMinusOneRecords)
{
    Sample now{0, 0, 0, 1};
    CCpuUsageTracker tracker(kIdleWindowSec, 0, kIdleLatency, [&now] { return now; });
    const uint64_t N = tracker.RingSize();
    for (uint64_t i = 1; i <= N + 5; ++i) {
        tracker.AddItem(Sample{i * 10, i, 2 * i, 1});
        Times oldest, newest;
        Sample last;
        tracker.GetItems(oldest, newest, last);
        // With N = 4, one initial record plus added ones are kept, up to N − 1 = 3. Oldest and
        // newest are thus at most N − 2 = 2 periods of 10 ticks apart.
        const uint64_t span = std::min(i, N - 2); // periods between oldest and newest
        EXPECT_EQ(newest.elapsed - oldest.elapsed, span * 10) << i;
        EXPECT_EQ(newest.user - oldest.user, span * 2) << i;
        EXPECT_EQ(tracker.UsableRecords(), std::min(i + 1, N - 1));
    }
    now = Sample{(N + 5) * 10 + 7, N + 5, 2 * (N + 5), 1};
    // With N = 4: usage runs from the oldest record to now, 2 × 10 + 7 = 27 ticks.
    EXPECT_EQ(tracker.GetCpuUsage().elapsed, (N - 2) * 10 + 7);
}

TEST(CpuUsageTracker, ProcessorChangeScalesByLarger)
{
    CCpuUsageTracker tracker(kIdleWindowSec, 0, kIdleLatency, Fixed(Sample{0, 0, 0, 1}));
    tracker.AddItem(Sample{100, 0, 0, 4}); // against the initial 0: 4
    tracker.AddItem(Sample{200, 0, 0, 2}); // 4 then 2: 4
    tracker.AddItem(Sample{300, 0, 0, 8}); // 2 then 8: 8
    Times oldest, newest;
    Sample last;
    tracker.GetItems(oldest, newest, last);
    EXPECT_EQ(newest.elapsed - oldest.elapsed, 100u * 8 + 100u * 4); // ring of 4 keeps 3 records
    EXPECT_EQ(newest.elapsed, 100u * 4 + 100u * 4 + 100u * 8);
}

TEST(CpuUsageTracker, FailedSampleIsSkippedAndScheduleKept)
{
    std::mutex mutex;
    std::condition_variable called;
    uint64_t calls = 0;
    auto sampler = [&]() -> Sample {
        std::lock_guard<std::mutex> lock(mutex);
        const uint64_t k = calls++;
        called.notify_all();
        // Call 0 is the constructor's; the task fails on call 2 and on every call from 5 on.
        if (k == 2 || k >= 5)
            throw base::CErrnoException("times failed", EINVAL);
        return Sample{100 * k, k, k, 1};
    };
    // Good calls 1, 3 and 4 give clocks 100, 300 and 400 on one processor. Elapsed accumulates 100
    // + 200 + 100 = 400. Waiting for 7 calls shows sampling went on after the failures.
    CCpuUsageTracker tracker(1, 0, 10000000, sampler); // a sample every 10 ms, ring of 100
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Bounded at 10 s, so a stalled schedule fails the test rather than hanging it.
        ASSERT_TRUE(called.wait_for(lock, std::chrono::seconds(10), [&] { return calls >= 7; }));
    }
    Times oldest, newest;
    Sample last;
    tracker.GetItems(oldest, newest, last);
    EXPECT_EQ(last.clock, 400u);
    EXPECT_EQ(newest.elapsed, 400u);
    EXPECT_EQ(tracker.UsableRecords(), 4u); // record 0 and the three good samples
}

TEST(CpuUsageTracker, MeasuresThisProcess)
{
    CCpuUsageTracker tracker(60, 0, 50000000); // the window spans the whole busy loop
    // Busy for at least 10 clock ticks and until this process has used processor time of its
    // own, however loaded the machine.
    tms start;
    const uint64_t begin = posix::Times(start);
    const auto busy = [&] {
        tms now;
        const uint64_t clock = posix::Times(now);
        // Busy until at least 10 ticks have passed and this process has used at least 2 ticks of
        // user plus system time.
        return clock - begin < 10 || (now.tms_utime + now.tms_stime) - (start.tms_utime + start.tms_stime) < 2;
    };
    // volatile keeps the summing loop from being optimised away.
    volatile uint64_t sink = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (busy() && std::chrono::steady_clock::now() < deadline)
        for (int i = 0; i < 100000; ++i)
            sink = sink + i;
    const Times usage = tracker.GetCpuUsage();
    ASSERT_GT(usage.elapsed, 0u);
    EXPECT_GT(usage.system + usage.user, 0u);
    // Elapsed is scaled by the processor count, so CPU time should not exceed 100 percent of it.
    EXPECT_LE((usage.system + usage.user) * 100 / usage.elapsed, 100u);
}

TEST(RawBuffer, AllocOrDestroyed)
{
    base::CRawBuffer buffer;
    EXPECT_EQ(buffer.GetPtr(), nullptr);
    void* block = buffer.AllocOrDestroyed(64);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(buffer.GetPtr(), block);
    // A size of 0 releases the block and returns null, leaving the buffer empty.
    EXPECT_EQ(buffer.AllocOrDestroyed(0), nullptr);
    EXPECT_EQ(buffer.GetPtr(), nullptr);
}
