/*
 * Schedules callbacks for wall-clock instants on one process-wide timer thread shared by every
 * pool handle. Tasks sit in a shared map keyed by monotonic deadline, and each handle keeps
 * iterators to its own entries in m_Pending so it can remove them. The timer thread waits for the
 * earliest deadline and hands the task to a CWorkTaskPool; the task is deleted after it runs. Each
 * handle counts its live tasks under its own lock, and CancelTasks removes pending tasks, then
 * waits until running ones are deleted. The thread ends when the last handle is destroyed and
 * starts again with the next handle.
 */
#include "posix/CTimerTaskPool.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "base/Assert.h"
#include "base/SafeExec.h"
#include "posix/CSignalStack.h"
#include "posix/CWorkTaskPool.h"
#include "posix/Clock.h"
#include "posix/ThreadUtils.h"

namespace posix {
namespace {

// How far the wall clock still falls short of `due`, when that is within the tolerance of the
// wall-to-monotonic mapping; 0 otherwise (more means the clock was stepped back, and the task
// is not held for that).
std::int64_t WallShortfallNs(const CTimespec& due)
{
    constexpr std::int64_t kToleranceNs = 1000000;
    const CTimespec now = GetWallClock();
    if (due <= now || now.tv_sec + 1 < due.tv_sec)
        return 0;
    // Example: now at 10 s + 999,800,000 ns and due at 11 s + 200,000 ns give 400,000 ns, within
    // the tolerance, so that is returned.
    const std::int64_t shortfall = (due.tv_sec - now.tv_sec) * 1000000000 + due.tv_nsec - now.tv_nsec;
    return shortfall <= kToleranceNs ? shortfall : 0;
}

} // namespace

// One scheduled run; counted by its handle from construction to destruction.
class CTimerTaskPool::CTask : private base::CNoCopy {
public:
    // Refused while a cancellation of this handle is under way; otherwise the task is counted
    // until it is destroyed, after it runs or when it is cancelled.
    CTask(CTimerTaskPool* pool, TaskFunc func, void* argument) : m_Pool(pool), m_Func(func), m_Argument(argument)
    {
        CAutoLockMutex lock(pool->m_Mutex);
        if (pool->m_Cancelling)
            throw std::runtime_error("cannot schedule job while job is being canceled");
        ++pool->m_TaskCount;
    }

    ~CTask()
    {
        CAutoLockMutex lock(m_Pool->m_Mutex);
        m_Pool->CountDown();
    }

    void Run() { m_Func(m_Argument); }

    CTimerTaskPool* m_Pool;
    TaskFunc m_Func;
    void* m_Argument;
    CTimespec m_Due; // the wall-clock instant asked for
};

// Marks its handle as cancelling and counts itself while it lives.
class CTimerTaskPool::CTaskCancelGuard : private base::CNoCopy {
public:
    struct CNoTasks {};

    // With nothing counted there is nothing to wait for, which CNoTasks signals. The guard counts
    // itself so that m_TaskCount cannot reach zero, and clear m_Cancelling, while tasks are being
    // collected.
    explicit CTaskCancelGuard(CTimerTaskPool* pool) : m_Pool(pool)
    {
        CAutoLockMutex lock(pool->m_Mutex);
        if (pool->m_TaskCount == 0)
            throw CNoTasks();
        pool->m_Cancelling = true;
        ++pool->m_TaskCount;
    }

    // Returns once no task of the handle is left.
    ~CTaskCancelGuard()
    {
        CAutoLockMutex lock(m_Pool->m_Mutex);
        m_Pool->CountDown();
        while (m_Pool->m_TaskCount > 0)
            CondWait(m_Pool->m_Cond, m_Pool->m_Mutex);
    }

private:
    CTimerTaskPool* m_Pool;
};

struct CTimerTaskPool::SState {
    SState()
    {
        const int err = InitMonotonicCond(&timerCond);
        VL_ASSERT(err == 0, "SState", "posix_CTimerTaskPool");
    }

    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t timerCond;
    TaskMap taskMap;
    std::uint64_t poolCount = 0;
    bool started = false;
};

// Allocated once and never deleted, so it is never destroyed while the timer thread may still use
// it.
CTimerTaskPool::SState& CTimerTaskPool::State()
{
    static SState& state = *new SState;
    return state;
}

// Called with the handle's lock held. At zero, new tasks are allowed again and waiting
// cancellations wake.
void CTimerTaskPool::CountDown()
{
    if (--m_TaskCount == 0) {
        m_Cancelling = false;
        CondBroadcast(m_Cond);
    }
}

CTimerTaskPool::CTimerTaskPool()
{
    SState& s = State();
    CAutoLockMutex lock(&s.mutex);
    // WaitTask clears started when the thread ends, so a handle made later starts a new thread.
    if (!s.started) {
        ThreadStart(&CTimerTaskPool::TimerThread, nullptr);
        s.started = true;
    }
    ++s.poolCount;
}

CTimerTaskPool::~CTimerTaskPool()
{
    CancelTasks();
    SState& s = State();
    CAutoLockMutex lock(&s.mutex);
    VL_ASSERT(s.poolCount >= 1, "~CTimerTaskPool", "posix_CTimerTaskPool");
    // The last handle wakes the timer thread so that WaitTask can leave its loop.
    if (--s.poolCount == 0)
        CondBroadcast(&s.timerCond);
}

void CTimerTaskPool::AddTask(const CTimespec& due, TaskFunc func, void* argument)
{
    VL_ASSERT(func != 0, "AddTask", "posix_CTimerTaskPool");
    const CTimespec deadline = WallToMonotonic(due);
    SState& s = State();
    // Counting and inserting under the timer lock: a cancellation that begins after the task
    // was counted collects this handle's tasks only once the task is in the map.
    CAutoLockMutex lock(&s.mutex);
    auto task = std::make_unique<CTask>(this, func, argument);
    task->m_Due = due;
    // The task's map iterator is recorded in m_Pending; the unique_ptr gives up the task only
    // after both inserts succeed, so a throw deletes it and takes its count back.
    m_Pending.insert(s.taskMap.emplace(deadline, task.get()));
    task.release();
    CondBroadcast(&s.timerCond);
}

void CTimerTaskPool::CancelTasks()
{
    try {
        CTaskCancelGuard guard(this);
        std::vector<std::unique_ptr<CTask>> collected;
        {
            SState& s = State();
            CAutoLockMutex lock(&s.mutex);
            if (!m_Pending.empty()) {
                collected.reserve(m_Pending.size());
                for (const auto& entry : m_Pending) {
                    collected.emplace_back(entry->second);
                    s.taskMap.erase(entry);
                }
                m_Pending.clear();
                CondBroadcast(&s.timerCond);
            }
        }
        // Tasks are deleted after the timer lock is released, and each deletion counts down under
        // the handle's lock.
        collected.clear();
    } catch (const CTaskCancelGuard::CNoTasks&) {
    }
}

// Called and returns with the timer lock held. Returns the first task whose deadline has passed,
// or null once no handle is left.
CTimerTaskPool::CTask* CTimerTaskPool::WaitTask()
{
    SState& s = State();
    while (s.poolCount > 0) {
        if (s.taskMap.empty()) {
            CondWait(&s.timerCond, &s.mutex);
            continue;
        }
        const CTimespec due = s.taskMap.begin()->first;
        // A true result or an emptied map sends the loop back to read the earliest deadline again.
        if (CondWaitMonotonic(&s.timerCond, &s.mutex, due) || s.taskMap.empty())
            continue;
        const auto first = s.taskMap.begin();
        // An entry later than the deadline waited for means the earliest task was removed in the
        // meantime.
        if (first->first <= due) {
            CTask* task = first->second;
            const std::int64_t shortfall = WallShortfallNs(task->m_Due);
            // The monotonic deadline is reached but the wall clock is slightly short, so the
            // thread waits that long again.
            if (shortfall > 0) {
                const CTimespec now = MonotonicClock();
                const std::int64_t nsec = now.tv_nsec + shortfall;
                CondWaitMonotonic(&s.timerCond, &s.mutex, CTimespec(now.tv_sec + nsec / 1000000000, nsec % 1000000000));
                continue;
            }
            task->m_Pool->m_Pending.erase(first);
            s.taskMap.erase(first);
            return task;
        }
    }
    VL_ASSERT_TEXT(s.taskMap.empty(), "s_TaskMap.empty()", "WaitTask", "posix_CTimerTaskPool");
    // The thread is about to exit, so the next handle must start a new one.
    s.started = false;
    return nullptr;
}

void* CTimerTaskPool::TimerThread(void*)
{
    // Signal handlers on this thread run on their own stack.
    const CSignalStack signalStack;
    base::SafeExec(
        [] {
            CWorkTaskPool workers;
            SState& s = State();
            CAutoLockMutex lock(&s.mutex);
            while (CTask* task = WaitTask()) {
                // The timer lock is dropped while dispatching, so handles can add and cancel tasks
                // in the meantime.
                MutexUnlock(&s.mutex);
                try {
                    workers.AddTask(&CTimerTaskPool::RunTask, task);
                } catch (...) {
                    // If the work pool cannot take the task, it runs on the timer thread and its
                    // exceptions are logged.
                    base::SafeExec(&CTimerTaskPool::RunTask, task, "posix::CTimerTaskPool::TimerThread: %0%",
                                   L"posix::CTimerTaskPool::TimerThread: %0%");
                }
                MutexLock(&s.mutex);
            }
        },
        "posix::CTimerTaskPool::TimerThread: %0%", L"posix::CTimerTaskPool::TimerThread: %0%");
    return nullptr;
}

// Deletes the task after Run, even when Run throws; the deletion counts it down and lets a waiting
// cancellation finish.
void CTimerTaskPool::RunTask(void* task)
{
    std::unique_ptr<CTask> owned(static_cast<CTask*>(task));
    owned->Run();
}

} // namespace posix
