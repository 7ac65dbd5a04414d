/*
 * These tests cover thread start-up, failure logging and process exit. CThread runs its routine
 * under exception guarding that logs errors, and leaving its scope joins the thread. Process exit
 * is tested while work and timer pools keep re-queuing tasks. A CFmtTxt call with a missing
 * argument is expected to stop the process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "base/FmtTxt.h"
#include "posix/CTimerTaskPool.h"
#include "posix/CWorkTaskPool.h"
#include "posix/Clock.h"
#include "utils/CThread.h"
#include <utils_test/CLogCapture.h>

namespace {

TEST(Thread, RoutineRunsUnderGuardedExecutionAndIsJoined)
{
    utils_test::CLogCapture observer;
    std::atomic<int> ran{0};
    {
        // Each thread starts at construction. Leaving this scope joins ok, so ran is already 1 by
        // the time it is checked.
        utils::CThread ok([](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &ran);
        utils::CThread failing([](void*) { throw std::runtime_error("listener failed"); }, nullptr);
        EXPECT_TRUE(failing.IsStarted());
        // Join clears the started state, after which IsStarted reports false.
        failing.Join();
        EXPECT_FALSE(failing.IsStarted());
    }
    EXPECT_EQ(ran, 1);
    const auto records = observer.Entries();
    // Only the thrown exception produces a log record: one error-level entry, prefixed with the
    // function name.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, utils::LogError);
    EXPECT_EQ(records[0].text, L"utils::CThread::ThreadFunc: listener failed");
}

// Work that re-adds itself forever through handles that are never destroyed.
void KeepWorking(void* pool) { static_cast<posix::CWorkTaskPool*>(pool)->AddTask(&KeepWorking, pool); }

void KeepTicking(void* pool)
{
    static_cast<posix::CTimerTaskPool*>(pool)->AddTask(posix::AddMilliseconds(GetWallClock(), 0), &KeepTicking, pool);
}

// The pools are leaked on purpose and keep re-queuing work, so exit(0) runs static teardown while
// their threads are still busy, and the child must still exit with code 0.
TEST(ProcessExit, WorkersAndTimerStillRunningAtExitTouchNoFreedState)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto* workers = new posix::CWorkTaskPool;
            auto* timers = new posix::CTimerTaskPool;
            for (int i = 0; i < 8; ++i)
                workers->AddTask(&KeepWorking, workers);
            timers->AddTask(posix::CTimespec(0, 0), &KeepTicking, timers);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// The "threadsafe" death-test style re-executes the test in the child process rather than forking
// the threaded parent.
TEST(FmtTxtDeathTest, TextWithArgumentsMissingStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(base::CFmtTxt<char>("%0% and %1%").Arg("a").Str(), "m_TxtChunks.size\\(\\) == 1");
}

} // namespace
