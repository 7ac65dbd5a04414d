#pragma once

#include <pthread.h>

#include "base/NoCopy.h"

namespace utils {

// A joinable thread whose routine runs under base::SafeExec; destroying the record joins it.
// The record must keep its address while the thread runs.
class CThread : private base::CNoCopy {
public:
    using Routine = void (*)(void*);

    CThread() = default;
    // Starts at once; throws base::CErrnoException "pthread_create failed".
    CThread(Routine routine, void* argument) { Start(routine, argument); }
    ~CThread() { Join(); }

    // Starts the thread; the record must not hold one already.
    void Start(Routine routine, void* argument);
    // Waits for the routine to end; does nothing when no thread runs.
    void Join() noexcept;
    bool IsStarted() const noexcept { return m_Started; }

    // The POSIX entry: runs the record's routine under guarded execution.
    static void* ThreadFunc(void* record);

private:
    Routine m_Routine = nullptr;
    void* m_Argument = nullptr;
    pthread_t m_Thread{};
    bool m_Started = false;
};

// Hook called first in callbacks that arrive on threads made by outside code; does nothing.
void OnCallbackThread(int kind) noexcept;

} // namespace utils
