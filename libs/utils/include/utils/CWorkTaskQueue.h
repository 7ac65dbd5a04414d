#pragma once

#include <list>

#include "base/NoCopy.h"
#include "base/TaskImportance.h"
#include "posix/CMutexGuard.h"
#include "posix/CWorkTaskPool.h"

namespace utils {

// Serial queue on the shared workers: tasks run one at a time, in append order. A task's
// preprocess step may run early, in parallel with earlier tasks; the task starts only after
// both its step and the task before it have finished.
class CWorkTaskQueue : private base::CNoCopy {
public:
    using TaskFunc = void (*)(void*);

    explicit CWorkTaskQueue(base::ETaskImportance importance = base::eTaskImportanceNormal);
    // Waits until every appended task has run.
    ~CWorkTaskQueue() = default;

    // A null task runs `preprocess` alone as an unordered pool task.
    void AppendTask(TaskFunc task, void* argument, TaskFunc preprocess = nullptr);

    // The pool tasks through which the queue runs its items.
    static void TaskExec(void* item);
    static void PreprocExec(void* item);

private:
    struct SItem {
        CWorkTaskQueue* queue;
        TaskFunc preprocess; // null when absent or finished
        TaskFunc task;
        void* argument;
    };

    void RemoveItem(SItem* item);

    posix::CMutexGuard m_Mutex;
    std::list<SItem> m_Items; // the head item runs or runs next
    base::ETaskImportance m_Importance;
    posix::CWorkTaskPool m_Pool; // last member: destroyed first, waiting for every task
};

} // namespace utils
