/*
 * Tests utils::CWorkTaskQueue. Appended tasks run one at a time in append order. A task's optional
 * preprocess step may run beside earlier tasks, and the task itself waits for both its step and
 * the previous task. A null task with a step runs only the step, outside the order. Exceptions
 * from tasks and steps are logged and the queue goes on. SSerialTask records its index in a shared
 * SSerialLog and counts overlaps there. SPreprocessScenario uses gates to decide whether a running
 * task or a pending step finishes first. Several tests rely on the queue's destructor having run
 * every appended task by the end of its scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TestWait.h"
#include "utils/CWaitableCondition.h"
#include "utils/CWorkTaskQueue.h"
#include <utils_test/CLogCapture.h>

namespace {

// State shared by all serial tasks. busy marks a task mid-run, overlaps counts starts while
// another task was busy, and order needs the mutex because tasks may run on different threads.
struct SSerialLog {
    std::atomic<bool> busy{false};
    std::atomic<int> overlaps{0};
    std::mutex mutex;
    std::vector<int> order;
};

struct SSerialTask {
    SSerialLog* log;
    int index;

    static void Run(void* p)
    {
        auto* self = static_cast<SSerialTask*>(p);
        // exchange returns the previous value, so true means another task had not yet cleared busy
        // and the two ran at once.
        if (self->log->busy.exchange(true))
            ++self->log->overlaps;
        // Yielding widens the window in which an overlapping task would be detected.
        for (int i = 0; i < 100; ++i)
            std::this_thread::yield();
        {
            std::lock_guard<std::mutex> lock(self->log->mutex);
            self->log->order.push_back(self->index);
        }
        self->log->busy = false;
    }
};

TEST(WorkTaskQueue, TasksRunOneAtATimeInAppendOrder)
{
    SSerialLog log;
    std::vector<SSerialTask> tasks;
    for (int i = 0; i < 60; ++i)
        tasks.push_back({&log, i});
    {
        utils::CWorkTaskQueue queue(base::eTaskImportanceNormal);
        for (auto& t : tasks)
            queue.AppendTask(&SSerialTask::Run, &t);
    }
    ASSERT_EQ(log.order.size(), 60u);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(log.order[i], i);
    EXPECT_EQ(log.overlaps, 0);
}

// Every third task has a preprocess step; a task must find its own step finished.
TEST(WorkTaskQueue, MixedPreprocessStepsKeepTaskOrder)
{
    struct SMixed {
        SSerialTask task;
        std::atomic<bool> stepDone{false};
        std::atomic<bool> taskSawStep{false};
        static void Step(void* p)
        {
            // Slowing the step makes it likely to catch a task that started before its step ended.
            for (int i = 0; i < 200; ++i)
                std::this_thread::yield();
            static_cast<SMixed*>(p)->stepDone = true;
        }
        static void Run(void* p)
        {
            auto* self = static_cast<SMixed*>(p);
            // Read before the serial body, so it shows whether the step had finished when the task
            // began.
            self->taskSawStep = self->stepDone.load();
            SSerialTask::Run(&self->task);
        }
    };
    SSerialLog log;
    std::vector<SMixed> items(150);
    {
        utils::CWorkTaskQueue queue;
        for (int i = 0; i < 150; ++i) {
            items[i].task = {&log, i};
            // Indices 0, 3, ..., 147 get a step, 50 in all, mixed with plain tasks to check that
            // steps leave the order intact.
            if (i % 3 == 0)
                queue.AppendTask(&SMixed::Run, &items[i], &SMixed::Step);
            else
                queue.AppendTask(&SSerialTask::Run, &items[i].task);
        }
    }
    ASSERT_EQ(log.order.size(), 150u);
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(log.order[i], i);
        if (i % 3 == 0) {
            EXPECT_TRUE(items[i].taskSawStep) << i;
        }
    }
    EXPECT_EQ(log.overlaps, 0);
}

// T1 runs until its gate opens; T2's preprocess step P2 runs until its own gate opens.
struct SPreprocessScenario {
    utils::CWaitableCondition t1Gate{false}, p2Gate{false};
    utils::CWaitableCondition t1Started{false}, p2Started{false}, t2Done{false};
    std::atomic<bool> t1Done{false}, p2Done{false};
    std::atomic<bool> t2SawBoth{false};

    static SPreprocessScenario* Self(void* p) { return static_cast<SPreprocessScenario*>(p); }
    static void T1(void* p)
    {
        Self(p)->t1Started.SetTrue();
        Self(p)->t1Gate.Wait();
        Self(p)->t1Done = true;
    }
    static void P2(void* p)
    {
        Self(p)->p2Started.SetTrue();
        Self(p)->p2Gate.Wait();
        Self(p)->p2Done = true;
    }
    static void T2(void* p)
    {
        // Both flags are read when T2 starts; true shows T2 waited for T1 and for its own step.
        Self(p)->t2SawBoth = Self(p)->t1Done && Self(p)->p2Done;
        Self(p)->t2Done.SetTrue();
    }
};

TEST(WorkTaskQueue, PreprocessRunsInParallelAndTaskWaitsForBoth)
{
    // The two passes open the gates in opposite orders, so T2 must wait whichever of T1 and P2
    // finishes last.
    for (bool preprocessFirst : {true, false}) {
        SPreprocessScenario s;
        utils::CWorkTaskQueue queue(base::eTaskImportanceNormal);
        queue.AppendTask(&SPreprocessScenario::T1, &s);
        // T1 must be running before T2 is appended, so that P2 can be seen starting while T1 still
        // blocks.
        ASSERT_TRUE(s.t1Started.Wait(10000));
        queue.AppendTask(&SPreprocessScenario::T2, &s, &SPreprocessScenario::P2);
        ASSERT_TRUE(s.p2Started.Wait(10000)) << "the step starts while T1 runs";
        (preprocessFirst ? s.p2Gate : s.t1Gate).SetTrue();
        // With only one of the two gates open, T2 must not run within 30 ms.
        EXPECT_FALSE(s.t2Done.Wait(30));
        (preprocessFirst ? s.t1Gate : s.p2Gate).SetTrue();
        ASSERT_TRUE(s.t2Done.Wait(10000));
        EXPECT_TRUE(s.t2SawBoth);
    }
}

TEST(WorkTaskQueue, NullTaskRunsPreprocessOnceUnordered)
{
    utils::CWaitableCondition gate(false);
    std::atomic<int> ran{0};
    struct SArgs {
        utils::CWaitableCondition* gate;
        std::atomic<int>* ran;
    } args{&gate, &ran};
    utils::CWorkTaskQueue queue;
    queue.AppendTask([](void* p) { static_cast<SArgs*>(p)->gate->Wait(); }, &args);
    // The head task is still blocked, so the step reaching ran == 1 shows it is not queued behind
    // it.
    queue.AppendTask(nullptr, &args, [](void* p) { ++*static_cast<SArgs*>(p)->ran; });
    EXPECT_TRUE(WaitUntil([&] { return ran == 1; })) << "runs beside the blocked head task";
    // Opening the gate lets the head task end so the queue's destructor can return.
    gate.SetTrue();
}

TEST(WorkTaskQueue, FailingTaskIsLoggedAndTheNextRuns)
{
    utils_test::CLogCapture observer;
    std::atomic<int> ran{0};
    {
        utils::CWorkTaskQueue queue;
        queue.AppendTask([](void*) { throw std::runtime_error("boom"); }, nullptr);
        // The step throws, yet its task still runs, as ran == 1 below shows.
        queue.AppendTask([](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &ran,
                         [](void*) { throw std::runtime_error("step"); });
    }
    EXPECT_EQ(ran, 1);
    std::vector<std::wstring> texts;
    for (const auto& r : observer.Entries())
        texts.push_back(r.text);
    // Sorted because the step and the first task may log from different threads in either order.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"utils::CWorkTaskQueue::PreprocExec: step",
                                                L"utils::CWorkTaskQueue::TaskExec: boom"}));
}

} // namespace
