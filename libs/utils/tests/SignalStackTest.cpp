/*
 * Checks that threads started by utils::CThread and by posix::CWorkTaskPool run on an enabled
 * alternate signal stack. It also checks that a nested posix::CSignalStack keeps the thread's
 * existing stack and does not remove it on destruction. Probe writes 1 if the calling thread has a
 * stack and 2 if it has none.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>

#include "posix/CSignalStack.h"
#include "posix/CWorkTaskPool.h"
#include "utils/CThread.h"

namespace {

bool HasSignalStack()
{
    stack_t current{};
    // Passing null as the new stack only queries the current one; SS_DISABLE in the flags means
    // the thread has none.
    return sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

void Probe(void* seen) { *static_cast<std::atomic<int>*>(seen) = HasSignalStack() ? 1 : 2; }

} // namespace

TEST(SignalStack, EveryThreadOfTheLibraryHasOne)
{
    std::atomic<int> onThread{0};
    {
        utils::CThread thread(&Probe, &onThread);
    }
    EXPECT_EQ(onThread, 1);

    std::atomic<int> onWorker{0};
    {
        posix::CWorkTaskPool pool;
        pool.AddTask(&Probe, &onWorker);
    }
    EXPECT_EQ(onWorker, 1);
}

TEST(SignalStack, ThreadKeepsTheStackItHasAndLosesOnlyItsOwn)
{
    std::atomic<int> seen{0};
    utils::CThread thread(
        [](void* result) {
            auto& outcome = *static_cast<std::atomic<int>*>(result);
            stack_t before{};
            sigaltstack(nullptr, &before);
            {
                const posix::CSignalStack nested;
                stack_t inside{};
                sigaltstack(nullptr, &inside);
                // The same stack base means the nested object kept the existing stack instead of
                // installing its own.
                if (inside.ss_sp != before.ss_sp)
                    outcome = 2;
            }
            // 1 only if the stack was kept and the thread still has one after the nested object is
            // gone; 3 otherwise.
            outcome = outcome == 0 && HasSignalStack() ? 1 : 3;
        },
        &seen);
    thread.Join();
    EXPECT_EQ(seen, 1);
}
