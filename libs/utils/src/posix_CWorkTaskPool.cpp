/*
 * A process-wide set of detached worker threads, shared by every CWorkTaskPool instance, runs
 * tasks from one FIFO queue kept in a single state object. Constructing a pool starts workers
 * until kMaxWorkers exist in total. AddTask queues an item tagged with its pool and wakes one
 * worker. Each worker pops items under the shared mutex, runs them with the mutex released and
 * then counts them off its own pool. A pool's destructor waits for its own tasks; once no pool is
 * left, the workers drain the queue and exit.
 */
#include "posix/CWorkTaskPool.h"

#include <deque>

#include "base/Assert.h"
#include "base/CErrnoException.h"
#include "base/SafeExec.h"
#include "posix/CSignalStack.h"
#include "posix/ThreadUtils.h"

namespace posix {

struct CWorkTaskPool::SState {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t workCond = PTHREAD_COND_INITIALIZER;
    std::deque<SWorkItem> workList;
    std::uint64_t taskThreadsCount = 0;
    std::uint64_t taskPoolCount = 0;
};

CWorkTaskPool::SState& CWorkTaskPool::State()
{
    // Allocated once and never deleted, so the mutex and queue outlive static destruction while
    // detached workers may still use them.
    static SState& state = *new SState;
    return state;
}

CWorkTaskPool::CWorkTaskPool()
{
    SState& s = State();
    CAutoLockMutex lock(&s.mutex);
    int lastError = 0;
    // Only the first pools create threads; later ones reuse them. A failed pthread_create stops
    // the loop, and the constructor throws only if not even one worker exists.
    while (s.taskThreadsCount < kMaxWorkers) {
        pthread_t thread;
        lastError = pthread_create(&thread, nullptr, &CWorkTaskPool::WorkerThread, nullptr);
        if (lastError != 0)
            break;
        pthread_detach(thread);
        ++s.taskThreadsCount;
    }
    if (s.taskThreadsCount == 0)
        throw base::CErrnoException("failed to start worker thread", lastError);
    ++s.taskPoolCount;
}

CWorkTaskPool::~CWorkTaskPool()
{
    SState& s = State();
    CAutoLockMutex lock(&s.mutex);
    // WorkerThread broadcasts m_Cond when this pool's task count reaches zero, so the pool
    // outlives every item that points at it.
    while (m_TaskCount > 0)
        CondWait(m_Cond, &s.mutex);
    VL_ASSERT_TEXT(s.taskPoolCount >= 1, "TaskPoolCount >= 1", "~CWorkTaskPool", "posix_CWorkTaskPool");
    if (--s.taskPoolCount == 0)
        CondBroadcast(&s.workCond);
}

void CWorkTaskPool::AddTask(TaskFunc func, void* argument)
{
    SState& s = State();
    CAutoLockMutex lock(&s.mutex);
    VL_ASSERT_TEXT(s.taskPoolCount >= 1 && s.taskThreadsCount >= 1, "TaskPoolCount >= 1 && TaskThreadsCount >= 1",
                   "AddTask", "posix_CWorkTaskPool");
    s.workList.push_back({this, func, argument});
    ++m_TaskCount;
    CondSignal(&s.workCond);
}

std::uint64_t CWorkTaskPool::WorkerCount()
{
    SState& s = State();
    CAutoLockMutex lock(&s.mutex);
    return s.taskThreadsCount;
}

bool CWorkTaskPool::PopWorkItem(SWorkItem& item)
{
    SState& s = State();
    while (s.workList.empty()) {
        // A worker exits only when the queue is empty and no pool is alive, taking itself off the
        // thread count first.
        if (s.taskPoolCount == 0) {
            VL_ASSERT_TEXT(s.taskThreadsCount >= 1, "TaskThreadsCount >= 1", "PopWorkItem", "posix_CWorkTaskPool");
            --s.taskThreadsCount;
            return false;
        }
        CondWait(&s.workCond, &s.mutex);
    }
    item = s.workList.front();
    s.workList.pop_front();
    return true;
}

void* CWorkTaskPool::WorkerThread(void*)
{
    const CSignalStack signalStack;
    SState& s = State();
    MutexLock(&s.mutex);
    SWorkItem item;
    while (PopWorkItem(item)) {
        MutexUnlock(&s.mutex);
        base::SafeExec(item.func, item.argument, "posix::CWorkTaskPool::WorkerThread: %0%",
                       L"posix::CWorkTaskPool::WorkerThread: %0%");
        MutexLock(&s.mutex);
        if (--item.pool->m_TaskCount == 0)
            CondBroadcast(item.pool->m_Cond);
    }
    MutexUnlock(&s.mutex);
    return nullptr;
}

} // namespace posix
