#pragma once

#include <cstdint>

#include "base/NoCopy.h"
#include "posix/CCondGuard.h"

namespace posix {

// Handle on the process-wide pool of at most 16 detached workers serving one FIFO of tasks.
// Each handle counts its own unfinished tasks; its destructor waits for exactly those.
class CWorkTaskPool : private base::CNoCopy {
public:
    using TaskFunc = void (*)(void*);

    static constexpr std::uint64_t kMaxWorkers = 16;

    // Starts workers up to 16; throws base::CErrnoException "failed to start worker thread" when
    // none exists afterwards.
    CWorkTaskPool();
    // Blocks until every task added through this handle has run to its end.
    ~CWorkTaskPool();

    // Queues func(argument) for a worker; an escaping exception is logged at error level.
    void AddTask(TaskFunc func, void* argument);

    // Worker threads alive now.
    static std::uint64_t WorkerCount();

    // The routine of every worker thread.
    static void* WorkerThread(void*);

private:
    struct SWorkItem {
        CWorkTaskPool* pool;
        TaskFunc func;
        void* argument;
    };

    struct SState;
    // The process-wide work list and counts; kept for the process's life, so that workers still
    // running at exit never touch freed state.
    static SState& State();

    // Takes the next item, waiting while the list is empty and a handle exists; false when the
    // worker is to end. Called with the process-wide lock held.
    static bool PopWorkItem(SWorkItem& item);

    CCondGuard m_Cond;
    std::uint64_t m_TaskCount = 0;
};

} // namespace posix
