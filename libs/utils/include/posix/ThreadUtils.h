#pragma once

#include <pthread.h>

#include <cstdint>

#include "base/NoCopy.h"
#include "posix/CTimespec.h"

// Thin wrappers over POSIX mutexes, conditions and threads; failures throw base::CErrnoException
// naming the call.
namespace posix {

using ThreadRoutine = void* (*)(void*);

void MutexLock(pthread_mutex_t* mutex);
// A failed unlock is a broken invariant and stops the process.
void MutexUnlock(pthread_mutex_t* mutex);

void CondWait(pthread_cond_t* cond, pthread_mutex_t* mutex);
// Waits until the absolute wall-clock `deadline` at most; false when it passed. The condition
// must run on the monotonic clock (posix::CCondGuard's default).
bool CondWait(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec& deadline);
// The same with a deadline on the monotonic clock.
bool CondWaitMonotonic(pthread_cond_t* cond, pthread_mutex_t* mutex, const CTimespec& deadline);
void CondSignal(pthread_cond_t* cond);
void CondBroadcast(pthread_cond_t* cond);

// A joinable thread with default attributes.
void ThreadCreate(pthread_t* thread, ThreadRoutine routine, void* argument);
// A detached thread.
void ThreadStart(ThreadRoutine routine, void* argument);

// Online processors, at least 1.
std::int64_t ProcessorCount();
// The rule behind ProcessorCount for a given sysconf result; throws when it is negative.
std::int64_t ProcessorCountFrom(long sysconfResult, int error);

// Holds a POSIX mutex locked for its life.
class CAutoLockMutex : private base::CNoCopy {
public:
    explicit CAutoLockMutex(pthread_mutex_t* mutex) : m_Mutex(mutex) { MutexLock(mutex); }
    ~CAutoLockMutex() { MutexUnlock(m_Mutex); }

private:
    pthread_mutex_t* m_Mutex;
};

} // namespace posix
