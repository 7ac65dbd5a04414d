/*
 * Tests how posix::CWorkTaskPool behaves from the outside. All handles share one set of 16
 * workers, and at most 16 tasks run at once. A handle's destructor waits only for the tasks added
 * through it. A thrown exception is logged and later tasks still run. The workers end with the
 * last handle and start again with the next. SGatedTasks gives a task that counts the tasks
 * running at once and blocks on a shared gate, so a test can hold workers busy and then release
 * them together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "TestWait.h"
#include "posix/CWorkTaskPool.h"
#include "utils/CWaitableCondition.h"
#include <utils_test/CLogCapture.h>

namespace {

// Tasks that count themselves while running and block until the gate opens.
struct SGatedTasks {
    utils::CWaitableCondition gate{false};
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> finished{0};

    static void Run(void* p)
    {
        auto* self = static_cast<SGatedTasks*>(p);
        const int now = ++self->running;
        int seen = self->maxRunning;
        // Raises maxRunning to now unless a larger value is already stored. On failure,
        // compare_exchange_weak reloads seen. For example, with now 5 and seen 3 it retries until
        // maxRunning holds at least 5; with now 2 and seen 4 it never enters the loop.
        while (now > seen && !self->maxRunning.compare_exchange_weak(seen, now)) {
        }
        self->gate.Wait();
        --self->running;
        ++self->finished;
    }
};

TEST(WorkTaskPool, HandlesShareSixteenWorkers)
{
    posix::CWorkTaskPool a, b, c;
    EXPECT_EQ(posix::CWorkTaskPool::WorkerCount(), 16u);
}

TEST(WorkTaskPool, AtMostSixteenTasksRunAtOnce)
{
    SGatedTasks tasks;
    {
        posix::CWorkTaskPool pool;
        for (int i = 0; i < 40; ++i)
            pool.AddTask(&SGatedTasks::Run, &tasks);
        ASSERT_TRUE(WaitUntil([&] { return tasks.running == 16; }));
        // The other 24 tasks must stay queued, so for 50 ms the running count must never pass 16.
        EXPECT_FALSE(WaitUntil([&] { return tasks.running > 16; }, std::chrono::milliseconds(50)));
        // The gate opens inside the scope because the pool's destructor waits for all 40 tasks and
        // would block forever on a closed gate.
        tasks.gate.SetTrue();
    }
    EXPECT_EQ(tasks.finished, 40);
    EXPECT_EQ(tasks.maxRunning, 16);
}

TEST(WorkTaskPool, DestructorWaitsForItsOwnTasksOnly)
{
    SGatedTasks mine;
    SGatedTasks others;
    posix::CWorkTaskPool otherPool;
    otherPool.AddTask(&SGatedTasks::Run, &others);
    // Opens mine's gate from another thread once one of its tasks runs, because the pool's
    // destructor below blocks this thread until all 100 finish.
    std::thread opener([&] {
        WaitUntil([&] { return mine.running > 0; });
        mine.gate.SetTrue();
    });
    {
        posix::CWorkTaskPool pool;
        for (int i = 0; i < 100; ++i)
            pool.AddTask(&SGatedTasks::Run, &mine);
    }
    opener.join();
    EXPECT_EQ(mine.finished, 100);
    // others' single task still blocks on its gate, so the destructor did not wait for otherPool's
    // work; opening the gate afterwards lets it end.
    EXPECT_EQ(others.finished, 0);
    others.gate.SetTrue();
}

TEST(WorkTaskPool, ThrowingTaskIsLoggedAndPoolGoesOn)
{
    utils_test::CLogCapture observer;
    std::atomic<int> ran{0};
    {
        posix::CWorkTaskPool pool;
        pool.AddTask([](void*) { throw std::runtime_error("task failed"); }, nullptr);
        pool.AddTask([](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &ran);
    }
    EXPECT_EQ(ran, 1);
    const auto records = observer.Entries();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, utils::LogError);
    // The text is the worker's prefix followed by the exception's what().
    EXPECT_EQ(records[0].text, L"posix::CWorkTaskPool::WorkerThread: task failed");
}

TEST(WorkTaskPool, LastHandleEndsWorkersAndANewOneStartsThem)
{
    {
        posix::CWorkTaskPool pool;
        EXPECT_EQ(posix::CWorkTaskPool::WorkerCount(), 16u);
    }
    // The workers end after the last handle goes, so the test polls the count rather than reading
    // it at once.
    EXPECT_TRUE(WaitUntil([] { return posix::CWorkTaskPool::WorkerCount() == 0; }));
    std::atomic<int> ran{0};
    {
        posix::CWorkTaskPool pool;
        EXPECT_EQ(posix::CWorkTaskPool::WorkerCount(), 16u);
        for (int i = 0; i < 10; ++i)
            pool.AddTask([](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &ran);
    }
    EXPECT_EQ(ran, 10);
}

} // namespace
