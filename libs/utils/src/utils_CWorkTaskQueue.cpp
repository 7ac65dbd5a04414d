/*
 * Runs one queue's tasks one at a time, in order, on the shared worker pool, while optional
 * preprocess steps may run in parallel. Items wait in m_Items, and only the front item's task
 * runs. The worker that finishes a task pops it and schedules the next item if that item's
 * preprocess is done. An item with a preprocess has it run on the pool first. Its task then runs
 * straight away only if the item is by then at the front.
 */
#include "utils/CWorkTaskQueue.h"

#include "base/SafeExec.h"
#include "posix/ThreadUtils.h"

namespace utils {

CWorkTaskQueue::CWorkTaskQueue(base::ETaskImportance importance) : m_Importance(importance) {}

void CWorkTaskQueue::AppendTask(TaskFunc task, void* argument, TaskFunc preprocess)
{
    // With no task, the preprocess is submitted on its own and takes no part in the ordering.
    if (!task) {
        m_Pool.AddTask(preprocess, argument);
        return;
    }
    SItem* item;
    bool head;
    {
        posix::CAutoLockMutex lock(m_Mutex);
        m_Items.push_back({this, preprocess, task, argument});
        // This address is handed to the pool, so m_Items must keep its elements at stable
        // addresses across push_back and pop_front.
        item = &m_Items.back();
        head = m_Items.size() == 1;
    }
    try {
        if (preprocess)
            m_Pool.AddTask(&CWorkTaskQueue::PreprocExec, item);
        else if (head)
            m_Pool.AddTask(&CWorkTaskQueue::TaskExec, item);
    } catch (...) {
        RemoveItem(item);
        throw;
    }
}

void CWorkTaskQueue::RemoveItem(SItem* item)
{
    posix::CAutoLockMutex lock(m_Mutex);
    for (auto it = m_Items.begin(); it != m_Items.end(); ++it) {
        if (&*it == item) {
            m_Items.erase(it);
            return;
        }
    }
}

void CWorkTaskQueue::PreprocExec(void* p)
{
    auto* item = static_cast<SItem*>(p);
    CWorkTaskQueue* queue = item->queue;
    base::SafeExec(item->preprocess, item->argument, "utils::CWorkTaskQueue::PreprocExec: %0%",
                   L"utils::CWorkTaskQueue::PreprocExec: %0%");
    bool head;
    {
        posix::CAutoLockMutex lock(queue->m_Mutex);
        item->preprocess = nullptr;
        // Both this check and TaskExec's pop run under m_Mutex, so exactly one of them starts the
        // item's task.
        head = &queue->m_Items.front() == item;
    }
    if (head)
        TaskExec(item);
}

void CWorkTaskQueue::TaskExec(void* p)
{
    auto* item = static_cast<SItem*>(p);
    CWorkTaskQueue* queue = item->queue;
    while (item) {
        base::SafeExec(item->task, item->argument, "utils::CWorkTaskQueue::TaskExec: %0%",
                       L"utils::CWorkTaskQueue::TaskExec: %0%");
        SItem* next = nullptr;
        {
            posix::CAutoLockMutex lock(queue->m_Mutex);
            queue->m_Items.pop_front();
            // The next item is taken over only if its preprocess has finished. Otherwise its own
            // PreprocExec starts it once it finds itself at the front.
            if (!queue->m_Items.empty() && !queue->m_Items.front().preprocess)
                next = &queue->m_Items.front();
        }
        if (!next)
            return;
        try {
            queue->m_Pool.AddTask(&CWorkTaskQueue::TaskExec, next);
            return;
        } catch (...) {
            // The loop runs the next task on this thread instead, so the queue never stalls.
            item = next; // could not schedule it: run it here
        }
    }
}

} // namespace utils
