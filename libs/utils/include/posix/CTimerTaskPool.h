#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "base/NoCopy.h"
#include "posix/CCondGuard.h"
#include "posix/CMutexGuard.h"
#include "posix/CTimespec.h"

namespace posix {

// Runs functions at absolute wall-clock instants on the shared workers. All handles share one
// timer thread and one time-ordered task map; each handle owns its tasks and can cancel them.
// Due times are kept on the monotonic clock, so steps of the wall clock move no task.
class CTimerTaskPool : private base::CNoCopy {
public:
    using TaskFunc = void (*)(void*);
    class CTask;
    class CTaskCancelGuard;
    using TaskMap = std::multimap<CTimespec, CTask*>;

    // Orders map positions by the address of their entries.
    struct CTaskIterLess {
        bool operator()(const TaskMap::iterator& a, const TaskMap::iterator& b) const { return &*a < &*b; }
    };

    // Throws base::CErrnoException when the timer thread cannot start.
    CTimerTaskPool();
    // Cancels every task of this handle, then leaves the timer service.
    ~CTimerTaskPool();

    // Schedules one run of func(argument) at or after the wall-clock instant `due`. Throws
    // std::runtime_error "cannot schedule job while job is being canceled" while this handle
    // cancels.
    void AddTask(const CTimespec& due, TaskFunc func, void* argument);

    // Drops this handle's tasks that have not started and returns once none of them runs. Must
    // not be called from one of this handle's tasks.
    void CancelTasks();

    // The timer thread: its routine, its wait-and-take step and the pool task that runs a task.
    static void* TimerThread(void*);
    static CTask* WaitTask();
    static void RunTask(void* task);

private:
    struct SState;
    // The process-wide task map and counts; kept for the process's life.
    static SState& State();

    // Called with this handle's mutex held.
    void CountDown();

    std::set<TaskMap::iterator, CTaskIterLess> m_Pending; // guarded by the timer lock
    CMutexGuard m_Mutex;
    std::uint64_t m_TaskCount = 0;
    CCondGuard m_Cond;
    bool m_Cancelling = false;
};

} // namespace posix
