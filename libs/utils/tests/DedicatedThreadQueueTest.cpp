/*
 * Tests a queue that runs appended callbacks, each a plain function plus a void pointer, away from
 * the appending thread. The tests cover arrival order across producers, draining on destruction,
 * stopping, appends made from inside a task, and logging of failures. SRecorder collects the value
 * each task reports, the thread that ran it and a count of overlapping calls. STask binds a
 * recorder and a value to a function pointer AppendTask accepts. Several tests block the worker
 * with a closed CWaitableCondition as the first task, so later appends pile up before anything
 * runs, then open it just before the queue leaves scope.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "utils/CDedicatedThreadQueue.h"
#include "utils/CWaitableCondition.h"
#include <utils_test/CLogCapture.h>

namespace {

// Shared by every task of a test. The mutex guards the vectors, while busy and overlaps detect two
// Record calls running at once without relying on that lock.
struct SRecorder {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<pthread_t> threads;
    std::atomic<bool> busy{false};
    std::atomic<int> overlaps{0};

    void Record(int value)
    {
        // exchange returns the previous flag, so true means another Record had not reset it yet,
        // which counts as a concurrent run.
        if (busy.exchange(true))
            ++overlaps;
        {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(value);
            threads.push_back(pthread_self());
        }
        busy = false;
    }
};

struct STask {
    SRecorder* recorder;
    int value;
    // Matches the void(void*) callback form; p must point at a live STask, so the tasks must
    // outlive the queue.
    static void Run(void* p)
    {
        auto* self = static_cast<STask*>(p);
        self->recorder->Record(self->value);
    }
};

TEST(DedicatedThreadQueue, TasksRunInAppendOrderOnOneThread)
{
    SRecorder recorder;
    std::vector<STask> tasks;
    // All 300 tasks exist before any append, so the vector never reallocates and the pointers
    // handed to the queue stay valid.
    for (int i = 0; i < 300; ++i)
        tasks.push_back({&recorder, i});
    std::mutex appendMutex;
    std::vector<int> appendOrder;
    {
        // Scoped so the destructor, which runs pending tasks as a later test checks, finishes
        // before the results are read.
        utils::CDedicatedThreadQueue queue(2);
        std::vector<std::thread> producers;
        for (int t = 0; t < 3; ++t)
            producers.emplace_back([&, t] {
                // Producer t appends every third index starting at t. Holding appendMutex across
                // both the append and the push makes appendOrder exactly the order the queue
                // received, for example 1, 0, 2 rather than 0, 1, 2.
                for (int i = t; i < 300; i += 3) {
                    std::lock_guard<std::mutex> lock(appendMutex);
                    queue.AppendTask(&STask::Run, &tasks[i]);
                    appendOrder.push_back(i);
                }
            });
        for (auto& p : producers)
            p.join();
    }
    EXPECT_EQ(recorder.order, appendOrder);
    EXPECT_EQ(recorder.overlaps, 0);
    for (const auto& thread : recorder.threads)
        EXPECT_TRUE(pthread_equal(thread, recorder.threads.front()));
}

TEST(DedicatedThreadQueue, DestructorRunsEveryQueuedTask)
{
    // Starts closed; the first task waits on it, holding the worker until all five counters are
    // queued.
    utils::CWaitableCondition gate(false);
    std::atomic<int> ran{0};
    {
        utils::CDedicatedThreadQueue queue(3);
        queue.AppendTask([](void* g) { static_cast<utils::CWaitableCondition*>(g)->Wait(); }, &gate);
        for (int i = 0; i < 5; ++i)
            queue.AppendTask([](void* r) { ++*static_cast<std::atomic<int>*>(r); }, &ran);
        // Opened just before scope ends, so the destructor finds pending counters and must run all
        // five rather than drop them.
        gate.SetTrue();
    }
    EXPECT_EQ(ran, 5);
}

TEST(DedicatedThreadQueue, EmptyQueueStopsPromptly)
{
    utils::CDedicatedThreadQueue queue;
    EXPECT_TRUE(queue.IsRunning());
    queue.Stop();
    EXPECT_FALSE(queue.IsRunning());
}

TEST(DedicatedThreadQueue, TaskAppendedFromATaskRunsAfterQueuedOnes)
{
    SRecorder recorder;
    struct SContext {
        utils::CDedicatedThreadQueue* queue;
        SRecorder* recorder;
        STask late;
    };
    utils::CWaitableCondition gate(false);
    // queue is filled in once the queue exists; late is the task appended from inside a running
    // task.
    SContext context{nullptr, &recorder, {&recorder, 99}};
    STask second{&recorder, 2};
    {
        utils::CDedicatedThreadQueue queue;
        context.queue = &queue;
        queue.AppendTask([](void* g) { static_cast<utils::CWaitableCondition*>(g)->Wait(); }, &gate);
        queue.AppendTask(
            [](void* p) {
                auto* c = static_cast<SContext*>(p);
                c->recorder->Record(1);
                // At this point task 2 is already queued, so late lands behind it and the order is
                // 1, 2, 99.
                c->queue->AppendTask(&STask::Run, &c->late);
            },
            &context);
        queue.AppendTask(&STask::Run, &second);
        gate.SetTrue();
    }
    EXPECT_EQ(recorder.order, (std::vector<int>{1, 2, 99}));
}

TEST(DedicatedThreadQueue, FailingTaskIsLoggedAndTheQueueGoesOn)
{
    utils_test::CLogCapture observer;
    std::atomic<int> ran{0};
    {
        utils::CDedicatedThreadQueue queue;
        // The throwing task and the null function both precede the counter; the check below shows
        // that only the exception yields a log record and that the counter still runs once.
        queue.AppendTask([](void*) { throw std::runtime_error("restart failed"); }, nullptr);
        queue.AppendTask(nullptr, nullptr);
        queue.AppendTask([](void* r) { ++*static_cast<std::atomic<int>*>(r); }, &ran);
    }
    EXPECT_EQ(ran, 1);
    const auto records = observer.Entries();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, utils::LogError);
    // The record carries the loop's qualified name as a prefix, followed by the exception's what()
    // text.
    EXPECT_EQ(records[0].text, L"utils::CDedicatedThreadQueue::ThreadLoop: restart failed");
}

} // namespace
