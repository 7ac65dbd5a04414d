/*
 * One owned thread runs appended tasks in order. AppendTask queues a task under m_Mutex and sets
 * m_Event. The thread waits on the event, takes one task at a time and runs it under SafeExec.
 * Stop clears m_Running and sets the event. The thread leaves only once the queue is empty, so
 * tasks queued before destruction still run.
 */
#include "utils/CDedicatedThreadQueue.h"

#include "base/SafeExec.h"
#include "posix/ThreadUtils.h"

namespace utils {

CDedicatedThreadQueue::CDedicatedThreadQueue(int) { m_Thread.Start(&CDedicatedThreadQueue::ThreadLoop, this); }

CDedicatedThreadQueue::~CDedicatedThreadQueue()
{
    Stop();
    m_Thread.Join();
}

void CDedicatedThreadQueue::AppendTask(TaskFunc func, void* argument)
{
    posix::CAutoLockMutex lock(m_Mutex);
    m_Tasks.push_back({func, argument});
    m_Event.SetTrue();
}

void CDedicatedThreadQueue::Stop()
{
    posix::CAutoLockMutex lock(m_Mutex);
    m_Running = false;
    m_Event.SetTrue();
}

bool CDedicatedThreadQueue::TakeTask(TaskParam& task, bool& taken)
{
    posix::CAutoLockMutex lock(m_Mutex);
    taken = !m_Tasks.empty();
    if (!taken)
        return m_Running;
    task = m_Tasks.front();
    m_Tasks.pop_front();
    // The event is cleared only when the queue empties while running. After Stop it stays set, so
    // the thread keeps looping until TakeTask returns false.
    if (m_Tasks.empty() && m_Running)
        m_Event.SetFalse();
    return true;
}

void CDedicatedThreadQueue::ThreadLoop(void* queue)
{
    auto* self = static_cast<CDedicatedThreadQueue*>(queue);
    for (;;) {
        self->m_Event.Wait();
        TaskParam task;
        bool taken;
        if (!self->TakeTask(task, taken))
            return;
        if (taken && task.func)
            base::SafeExec(task.func, task.argument, "utils::CDedicatedThreadQueue::ThreadLoop: %0%",
                           L"utils::CDedicatedThreadQueue::ThreadLoop: %0%");
    }
}

} // namespace utils
