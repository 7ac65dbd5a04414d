#pragma once

#include <atomic>
#include <deque>

#include "base/NoCopy.h"
#include "posix/CMutexGuard.h"
#include "utils/CThread.h"
#include "utils/CWaitableCondition.h"

namespace utils {

// A FIFO of tasks served by one thread of its own: tasks run one after another, in append
// order. A task's escaping exception is logged and the thread goes on with the next task.
class CDedicatedThreadQueue : private base::CNoCopy {
public:
    using TaskFunc = void (*)(void*);

    // `importance` is not used. Throws base::CErrnoException "pthread_create failed".
    explicit CDedicatedThreadQueue(int importance = 0);
    // Stops the queue, lets the thread run every queued task, then joins it. Must not be called
    // from one of the queue's tasks.
    ~CDedicatedThreadQueue();

    void AppendTask(TaskFunc func, void* argument);
    // Lets the thread end once the queue is empty; does not wait.
    void Stop();
    bool IsRunning() const noexcept { return m_Running; }

    // The dedicated thread's routine.
    static void ThreadLoop(void* queue);

private:
    struct TaskParam {
        TaskFunc func;
        void* argument;
    };

    // One pass of the thread: takes the front task, if any; false when the thread is to end.
    bool TakeTask(TaskParam& task, bool& taken);

    std::atomic<bool> m_Running{true};
    CWaitableCondition m_Event{false}; // set exactly when tasks wait, or at a stop
    posix::CMutexGuard m_Mutex;
    std::deque<TaskParam> m_Tasks;
    CThread m_Thread; // last member: joined before the rest goes
};

} // namespace utils
