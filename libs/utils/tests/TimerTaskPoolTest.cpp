/*
 * These tests cover CTimerTaskPool: tasks run at a wall-clock due time, and the tasks are handed
 * over to the worker pool when due. SRunRecord and SBlockingTask record when a task ran and let a
 * test hold a task mid-run. The cases show that tasks never run early, that stepping the wall
 * clock neither stalls nor bursts them, and that equal due times keep the order they were added
 * in. They also show that CancelTasks drops waiting tasks, waits for a running one and refuses
 * additions while it runs, and that destroying the pool cancels its waiting tasks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestWait.h"
#include "posix/CTimerTaskPool.h"
#include "posix/CWorkTaskPool.h"
#include "posix/Clock.h"
#include "posix/ClockTesting.h"
#include "utils/CWaitableCondition.h"

namespace {

using posix::CTimerTaskPool;
using posix::CTimespec;

// Returns a due time ms milliseconds after the current wall clock.
CTimespec InMs(std::uint32_t ms) { return posix::AddMilliseconds(GetWallClock(), ms); }

void SetEvent(void* event) { static_cast<utils::CWaitableCondition*>(event)->SetTrue(); }

void Count(void* counter) { ++*static_cast<std::atomic<int>*>(counter); }

TEST(TimerTaskPool, TaskDueInThePastRunsAtOnce)
{
    CTimerTaskPool pool;
    utils::CWaitableCondition ran(false);
    pool.AddTask(CTimespec(0, 0), &SetEvent, &ran);
    EXPECT_TRUE(ran.Wait(10000));
}

// Records both clocks when the task runs. Wall time checks the due time, and steady time measures
// the real delay even after a wall-clock step.
struct SRunRecord {
    CTimespec due;
    CTimespec ranAt;
    std::chrono::steady_clock::time_point ranAtSteady;
    utils::CWaitableCondition done{false};

    static void Run(void* p)
    {
        auto* self = static_cast<SRunRecord*>(p);
        self->ranAt = GetWallClock();
        self->ranAtSteady = std::chrono::steady_clock::now();
        self->done.SetTrue();
    }
};

TEST(TimerTaskPool, TaskNeverRunsBeforeItsDueTime)
{
    CTimerTaskPool pool;
    SRunRecord record;
    // Taken first: a preemption before the due time is set must not shorten the measured wait.
    const auto start = std::chrono::steady_clock::now();
    // A one-millisecond margin below 120 ms allows for the wall clock's microsecond rounding.
    record.due = InMs(120);
    pool.AddTask(record.due, &SRunRecord::Run, &record);
    ASSERT_TRUE(record.done.Wait(10000));
    EXPECT_GE(record.ranAtSteady - start, std::chrono::milliseconds(119));
    EXPECT_TRUE(record.due <= record.ranAt);
}

// The pending due time is held on the monotonic clock, so stepping the wall clock back an hour
// still lets the task run after about 100 ms rather than an hour later.
TEST(TimerTaskPool, BackwardClockStepDoesNotStallTasks)
{
    CTimerTaskPool pool;
    SRunRecord record;
    const auto start = std::chrono::steady_clock::now();
    pool.AddTask(InMs(100), &SRunRecord::Run, &record);
    clock_testing::CScopedWallClockStep step(-3600);
    ASSERT_TRUE(record.done.Wait(10000));
    EXPECT_GE(record.ranAtSteady - start, std::chrono::milliseconds(99));
}

// The before task is due an hour in the past once the wall clock jumps forward, yet it still waits
// its 150 ms. The after task is timed from the stepped clock.
TEST(TimerTaskPool, ForwardClockStepDoesNotBurstTasks)
{
    CTimerTaskPool pool;
    SRunRecord before, after;
    const auto start = std::chrono::steady_clock::now();
    pool.AddTask(InMs(150), &SRunRecord::Run, &before);
    clock_testing::CScopedWallClockStep step(3600);
    pool.AddTask(InMs(150), &SRunRecord::Run, &after);
    ASSERT_TRUE(before.done.Wait(10000));
    ASSERT_TRUE(after.done.Wait(10000));
    EXPECT_GE(before.ranAtSteady - start, std::chrono::milliseconds(149));
    EXPECT_GE(after.ranAtSteady - start, std::chrono::milliseconds(149));
}

// The timer is already asleep until the 60-second task is due, so adding an earlier task must wake
// it, or early would wait a full minute.
TEST(TimerTaskPool, EarlierTaskWakesTheTimer)
{
    CTimerTaskPool pool;
    std::atomic<int> late{0};
    pool.AddTask(InMs(60000), &Count, &late);
    utils::CWaitableCondition early(false);
    pool.AddTask(InMs(20), &SetEvent, &early);
    EXPECT_TRUE(early.Wait(5000));
    // Cancelling drops the 60-second task before it can run.
    pool.CancelTasks();
    EXPECT_EQ(late, 0);
}

// All but one worker blocked: the timer's hand-over order is the order in which tasks run.
TEST(TimerTaskPool, EqualDueTimesAreHandedOverInAddOrder)
{
    utils::CWaitableCondition gate(false);
    std::atomic<int> blocked{0};
    struct SBlocker {
        utils::CWaitableCondition* gate;
        std::atomic<int>* blocked;
    } blocker{&gate, &blocked};
    posix::CWorkTaskPool workers;
    // The test depends on a pool of 16 workers, blocking all but one so that the tasks run one at
    // a time in the order they are handed over.
    ASSERT_EQ(posix::CWorkTaskPool::WorkerCount(), 16u);
    for (int i = 0; i < 15; ++i)
        workers.AddTask(
            [](void* p) {
                auto* b = static_cast<SBlocker*>(p);
                ++*b->blocked;
                b->gate->Wait();
            },
            &blocker);
    // Waits until all 15 blockers are running, so the remaining worker is the only one left free.
    ASSERT_TRUE(WaitUntil([&] { return blocked == 15; }));

    struct SOrder {
        std::mutex mutex;
        std::vector<int> order;
    } order;
    struct SItem {
        SOrder* order;
        int index;
    };
    // The vector is filled before any address is taken and is never resized afterwards, so the
    // pointers passed as task data stay valid.
    std::vector<SItem> items;
    for (int i = 0; i < 20; ++i)
        items.push_back({&order, i});
    {
        // The pool is destroyed at the end of this scope, once all 20 tasks have run. The gate
        // opens only afterwards.
        CTimerTaskPool pool;
        const CTimespec due = InMs(50);
        for (auto& item : items)
            pool.AddTask(
                due,
                [](void* p) {
                    auto* item = static_cast<SItem*>(p);
                    std::lock_guard<std::mutex> lock(item->order->mutex);
                    item->order->order.push_back(item->index);
                },
                &item);
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> lock(order.mutex);
            return order.order.size() == 20;
        }));
    }
    // Releasing the blockers lets the workers finish before they are destroyed.
    gate.SetTrue();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order.order[i], i);
}

// Cancelling an empty pool is allowed. Cancelling five tasks that are not due for a minute must
// return promptly without running any of them.
TEST(TimerTaskPool, CancelDropsWaitingTasksUnrun)
{
    std::atomic<int> ran{0};
    CTimerTaskPool pool;
    pool.CancelTasks();
    for (int i = 0; i < 5; ++i)
        pool.AddTask(InMs(60000), &Count, &ran);
    const auto start = std::chrono::steady_clock::now();
    pool.CancelTasks();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ran, 0);
    utils::CWaitableCondition again(false);
    pool.AddTask(CTimespec(0, 0), &SetEvent, &again);
    // The pool accepts and runs new tasks after a cancellation.
    EXPECT_TRUE(again.Wait(10000)) << "the handle schedules again after a cancellation";
}

// A task that signals started and then blocks on gate. Once released, it tries to add a task and
// records any refusal in addError.
struct SBlockingTask {
    CTimerTaskPool* pool;
    utils::CWaitableCondition started{false};
    utils::CWaitableCondition gate{false};
    std::atomic<bool> finished{false};
    std::string addError;

    static void Run(void* p)
    {
        auto* self = static_cast<SBlockingTask*>(p);
        self->started.SetTrue();
        self->gate.Wait();
        try {
            self->pool->AddTask(CTimespec(0, 0), &Count, nullptr);
        } catch (const std::runtime_error& e) {
            self->addError = e.what();
        }
        self->finished = true;
    }
};

// CancelTasks must block until the running task finishes. Meanwhile, additions both from outside
// and from inside the running task fail with the same message.
TEST(TimerTaskPool, CancelWaitsForTheRunningTaskAndRefusesAdditions)
{
    CTimerTaskPool pool;
    SBlockingTask task;
    task.pool = &pool;
    pool.AddTask(CTimespec(0, 0), &SBlockingTask::Run, &task);
    ASSERT_TRUE(task.started.Wait(10000));

    utils::CWaitableCondition cancelled(false);
    std::thread canceller([&] {
        pool.CancelTasks();
        cancelled.SetTrue();
    });
    bool refused = false;
    // Retries until the canceller is inside CancelTasks, which is when AddTask starts throwing.
    ASSERT_TRUE(WaitUntil([&] {
        try {
            pool.AddTask(InMs(60000), &Count, nullptr);
        } catch (const std::runtime_error& e) {
            refused = std::string(e.what()) == "cannot schedule job while job is being canceled";
        }
        return refused;
    }));
    // The cancellation must still be waiting, since the task is held at its gate.
    EXPECT_FALSE(cancelled.Wait(30));
    task.gate.SetTrue();
    EXPECT_TRUE(cancelled.Wait(10000));
    canceller.join();
    EXPECT_TRUE(task.finished);
    EXPECT_EQ(task.addError, "cannot schedule job while job is being canceled");
}

// The task re-adds itself 1 ms ahead each time it runs. After CancelTasks returns, the run count
// must stay unchanged for 30 ms.
TEST(TimerTaskPool, PeriodicTaskStopsAtCancellation)
{
    struct SPeriodic {
        CTimerTaskPool* pool;
        std::atomic<int> runs{0};
        static void Run(void* p)
        {
            auto* self = static_cast<SPeriodic*>(p);
            ++self->runs;
            self->pool->AddTask(posix::AddMilliseconds(GetWallClock(), 1), &SPeriodic::Run, self);
        }
    };
    CTimerTaskPool pool;
    SPeriodic periodic{&pool};
    pool.AddTask(CTimespec(0, 0), &SPeriodic::Run, &periodic);
    ASSERT_TRUE(WaitUntil([&] { return periodic.runs >= 5; }));
    pool.CancelTasks();
    const int runs = periodic.runs;
    EXPECT_FALSE(WaitUntil([&] { return periodic.runs != runs; }, std::chrono::milliseconds(30)));
}

// Three rounds of creating and destroying a pool. Each new pool must run its task, so the timer
// starts again once the previous pool has been destroyed.
TEST(TimerTaskPool, LastHandleEndsTheTimerAndANewOneRestartsIt)
{
    for (int round = 0; round < 3; ++round) {
        CTimerTaskPool pool;
        utils::CWaitableCondition ran(false);
        pool.AddTask(InMs(5), &SetEvent, &ran);
        EXPECT_TRUE(ran.Wait(10000)) << round;
    }
}

// Destroying the pool must drop its one-minute task. Running another pool to completion shows that
// the counter would have been incremented by then had the task not been dropped.
TEST(TimerTaskPool, DestructorCancelsWaitingTasks)
{
    std::atomic<int> ran{0};
    {
        CTimerTaskPool pool;
        pool.AddTask(InMs(60000), &Count, &ran);
    }
    CTimerTaskPool other;
    utils::CWaitableCondition done(false);
    other.AddTask(CTimespec(0, 0), &SetEvent, &done);
    EXPECT_TRUE(done.Wait(10000));
    EXPECT_EQ(ran, 0);
}

} // namespace
