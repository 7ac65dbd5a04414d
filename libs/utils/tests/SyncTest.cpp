/*
 * Tests for the synchronization and clock helpers, each running on its own with real threads.
 * CWaitableCondition is checked as a manual-reset flag: waiters block while it is false, and one
 * SetTrue releases all of them. The clock tests pin the CTimespec arithmetic and the mapping of
 * wall-clock deadlines onto the monotonic clock, using fixed instants whose results can be worked
 * out by hand. CondWait, ProcessorCount and CMutex are then run against real waits, real sysconf
 * results and four contending threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/CErrnoException.h"
#include "posix/CCondGuard.h"
#include "posix/CMutexGuard.h"
#include "posix/CTimespec.h"
#include "posix/Clock.h"
#include "posix/ClockTesting.h"
#include "posix/ThreadUtils.h"
#include "utils/CMutex.h"
#include "utils/CWaitableCondition.h"

namespace {

using Clock = std::chrono::steady_clock;
using posix::CTimespec;

// Constructed true, the flag lets the first Wait() return at once, and it stays true after each
// Wait. So it only turns false through SetFalse.
TEST(WaitableCondition, InitialStateAndManualReset)
{
    utils::CWaitableCondition set(true);
    set.Wait();
    EXPECT_TRUE(set.Wait(0));
    set.SetFalse();
    EXPECT_FALSE(set.Wait(0));
    set.SetTrue();
    EXPECT_TRUE(set.Wait(0));
    EXPECT_TRUE(set.Wait(0));
}

// The wait must last at least the full 50 ms before it reports false; an early wake-up would fail
// the second check.
TEST(WaitableCondition, TimedWaitTimesOut)
{
    utils::CWaitableCondition event(false);
    const auto start = Clock::now();
    EXPECT_FALSE(event.Wait(50));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
}

// Four threads wait with no timeout, and the fifth waiter's result is folded into the same
// counter, so a final value of exactly 4 proves every waiter returned true.
TEST(WaitableCondition, SetTrueReleasesEveryWaiter)
{
    utils::CWaitableCondition event(false);
    utils::CWaitableCondition done(false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            event.Wait();
            if (++released == 4)
                done.SetTrue();
        });
    // A timed-out wait adds 100, so any timeout makes the final count differ from 4; a successful
    // wait adds 0 and never sets done.
    waiters.emplace_back([&] { released += event.Wait(10000) ? 0 : 100; });
    // While the flag is false, no waiter may get through, so done stays unset for these 20 ms.
    EXPECT_FALSE(done.Wait(20));
    event.SetTrue();
    EXPECT_TRUE(done.Wait(10000));
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released, 4);
}

TEST(WaitableCondition, TimedWaitReturnsWhenSet)
{
    utils::CWaitableCondition event(false);
    std::thread setter([&] { event.SetTrue(); });
    EXPECT_TRUE(event.Wait(10000));
    setter.join();
}

// Seconds are compared first and nanoseconds only break ties, which also orders negative seconds
// correctly.
TEST(Timespec, LexicographicOrder)
{
    EXPECT_FALSE(CTimespec(5, 900) <= CTimespec(5, 100));
    EXPECT_TRUE(CTimespec(5, 100) < CTimespec(5, 900));
    EXPECT_TRUE(CTimespec(4, 999999999) < CTimespec(5, 0));
    EXPECT_TRUE(CTimespec(-1, 5) < CTimespec(0, 0));
    EXPECT_TRUE(CTimespec(7, 7) <= CTimespec(7, 7));
    EXPECT_FALSE(CTimespec(7, 7) < CTimespec(7, 7));
    // 3 s gives 30000000 units of 100 ns, and 250 ns adds 250/100 = 2 after truncation, for
    // 30000002.
    EXPECT_EQ(CTimespec(3, 250).To100ns(), 30000002);
}

TEST(Clock, DeadlineArithmetic)
{
    // The nanoseconds carry: 10.6 s + 1.5 s = 12.1 s, so the seconds field rises by 2 and
    // 100000000 ns is left.
    EXPECT_EQ(posix::AddMilliseconds(CTimespec(10, 600000000), 1500), CTimespec(12, 100000000));
    EXPECT_EQ(posix::AddMilliseconds(CTimespec(10, 999999999), 0), CTimespec(10, 999999999));
    // The largest 32-bit millisecond count, 4294967295, is 4294967 s plus 295 ms, with no
    // overflow.
    EXPECT_EQ(posix::AddMilliseconds(CTimespec(0, 0), 4294967295u), CTimespec(4294967, 295000000));
}

// The offset is monoNow − wallNow = 20.1 − 1000.5 = −980.4 s, so a wall time of 1001.6 maps to
// 21.2 and 999.0 maps to 18.6.
TEST(Clock, WallInstantsMapOntoTheMonotonicClock)
{
    const CTimespec wallNow(1000, 500000000);
    const CTimespec monoNow(20, 100000000);
    EXPECT_EQ(posix::WallToMonotonic(CTimespec(1001, 600000000), wallNow, monoNow), CTimespec(21, 200000000));
    EXPECT_EQ(posix::WallToMonotonic(CTimespec(999, 0), wallNow, monoNow), CTimespec(18, 600000000));
    // A wall time of 0 gives −980.4 s, which is stored as −981 s plus 600000000 ns with the
    // nanoseconds kept non-negative.
    EXPECT_EQ(posix::WallToMonotonic(CTimespec(0, 0), wallNow, monoNow), CTimespec(-981, 600000000));
    // Extreme wall times must keep their side of monoNow instead of wrapping around.
    const CTimespec far = posix::WallToMonotonic(CTimespec(INT64_MAX, 0), wallNow, monoNow);
    EXPECT_TRUE(monoNow < far);
    const CTimespec early = posix::WallToMonotonic(CTimespec(INT64_MIN, 0), wallNow, monoNow);
    EXPECT_TRUE(early < monoNow);
}

// Mapping the same wall instant again and again must give the same result every time, and a due
// time 50 ms ahead must land between now and one second from now on the monotonic clock.
TEST(Clock, EqualWallInstantsMapToEqualMonotonicInstants)
{
    const CTimespec due = posix::AddMilliseconds(GetWallClock(), 50);
    const CTimespec first = posix::WallToMonotonic(due);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(posix::WallToMonotonic(due), first);
    const CTimespec mono = posix::MonotonicClock();
    EXPECT_TRUE(mono < first);
    EXPECT_TRUE(first < posix::AddMilliseconds(mono, 1000));
}

// HostTime100ns must fall between two monotonic readings taken on each side of it, once both
// readings are converted to 100-ns units.
TEST(Clock, HostTimeCountsMonotonicHundredNanoseconds)
{
    const CTimespec before = posix::MonotonicClock();
    const std::int64_t host = posix::HostTime100ns();
    const CTimespec after = posix::MonotonicClock();
    EXPECT_GE(host, before.tv_sec * 10000000 + before.tv_nsec / 100);
    EXPECT_LE(host, after.tv_sec * 10000000 + after.tv_nsec / 100);
    // A wall-clock step does not move it.
    const clock_testing::CScopedWallClockStep step(3600);
    // A one-hour step is 3600 × 10^7 = 36000000000 units, so a reading that followed the wall
    // clock would reach that value.
    EXPECT_LT(posix::HostTime100ns() - host, 36000000000);
}

// The nanosecond field is always a whole number of microseconds, and the seconds value is a
// plausible present-day epoch time.
TEST(Clock, WallClockHasMicrosecondSteps)
{
    const CTimespec now = GetWallClock();
    EXPECT_EQ(now.tv_nsec % 1000, 0);
    EXPECT_GT(now.tv_sec, 1600000000);
}

TEST(ThreadUtils, TimedCondWaitTimesOutAtWallDeadline)
{
    posix::CMutexGuard mutex;
    posix::CCondGuard cond;
    const auto start = Clock::now();
    const CTimespec deadline = posix::AddMilliseconds(GetWallClock(), 30);
    posix::CAutoLockMutex lock(mutex);
    // CondWait returns true on a wake-up before the deadline, so the loop repeats until a wait
    // times out.
    while (posix::CondWait(cond, mutex, deadline.ToTimespec())) {
    }
    // A margin of 5 ms below the 30 ms deadline absorbs rounding in the wall clock.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(25));
    // A deadline long past must return false without blocking.
    EXPECT_FALSE(posix::CondWait(cond, mutex, timespec{0, 0}));
}

TEST(ThreadUtils, ProcessorCount)
{
    EXPECT_GE(posix::ProcessorCount(), 1);
    // A reported count of 0 with no error is raised to 1, and a positive count passes through
    // unchanged.
    EXPECT_EQ(posix::ProcessorCountFrom(0, 0), 1);
    EXPECT_EQ(posix::ProcessorCountFrom(8, 0), 8);
    try {
        // A result of −1 becomes a CErrnoException that carries the supplied errno and names the
        // sysconf query.
        posix::ProcessorCountFrom(-1, EINVAL);
        ADD_FAILURE() << "no exception";
    } catch (const base::CErrnoException& e) {
        EXPECT_STREQ(e.Message(), "sysconf(_SC_NPROCESSORS_ONLN) failed");
        EXPECT_EQ(e.Error(), EINVAL);
    }
}

// Four threads each take the lock 10000 times, so any increment lost to an unguarded race would
// leave the total below 40000.
TEST(Mutex, ExcludesOtherThreads)
{
    utils::CMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                utils::CAutoLock<utils::CMutex> lock(mutex);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

} // namespace
