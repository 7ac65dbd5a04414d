/*
 * Thin wrappers over pthread calls that turn a nonzero result code into a CErrnoException carrying
 * that code, plus helpers to start threads and read the online processor count.
 */
#include "posix/ThreadUtils.h"

#include <unistd.h>

#include <cerrno>

#include "base/Assert.h"
#include "base/CErrnoException.h"
#include "posix/Clock.h"

namespace posix {
namespace {

void Check(int err, const char* message)
{
    if (err != 0)
        throw base::CErrnoException(message, err);
}

} // namespace

void MutexLock(pthread_mutex_t* mutex) { Check(pthread_mutex_lock(mutex), "pthread_mutex_lock failed"); }

void MutexUnlock(pthread_mutex_t* mutex)
{
    const int err = pthread_mutex_unlock(mutex);
    VL_ASSERT(err == 0, "MutexUnlock", "../include/posix/ThreadUtils");
}

void CondWait(pthread_cond_t* cond, pthread_mutex_t* mutex)
{
    Check(pthread_cond_wait(cond, mutex), "pthread_cond_wait failed");
}

// The wall-clock deadline is converted to a monotonic one. The condition variable must therefore
// time on CLOCK_MONOTONIC, or pthread_cond_timedwait reads the deadline against the wrong clock.
bool CondWait(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec& deadline)
{
    return CondWaitMonotonic(cond, mutex, WallToMonotonic(CTimespec(deadline)));
}

bool CondWaitMonotonic(pthread_cond_t* cond, pthread_mutex_t* mutex, const CTimespec& deadline)
{
    const timespec ts = deadline.ToTimespec();
    const int err = pthread_cond_timedwait(cond, mutex, &ts);
    // False only on timeout. True may be a spurious wakeup, so callers recheck their predicate.
    if (err == ETIMEDOUT)
        return false;
    Check(err, "pthread_cond_timedwait failed");
    return true;
}

void CondSignal(pthread_cond_t* cond) { Check(pthread_cond_signal(cond), "pthread_cond_signal failed"); }

void CondBroadcast(pthread_cond_t* cond) { Check(pthread_cond_broadcast(cond), "pthread_cond_broadcast failed"); }

void ThreadCreate(pthread_t* thread, ThreadRoutine routine, void* argument)
{
    Check(pthread_create(thread, nullptr, routine, argument), "pthread_create failed");
}

void ThreadStart(ThreadRoutine routine, void* argument)
{
    pthread_t thread;
    ThreadCreate(&thread, routine, argument);
    // Detached, so the thread's resources are freed when it ends and nothing may join it.
    pthread_detach(thread);
}

std::int64_t ProcessorCountFrom(long sysconfResult, int error)
{
    if (sysconfResult < 0)
        throw base::CErrnoException("sysconf(_SC_NPROCESSORS_ONLN) failed", error);
    // A result of 0 is raised to 1, so the count is always at least 1.
    return sysconfResult < 1 ? 1 : sysconfResult;
}

std::int64_t ProcessorCount()
{
    // Cleared first, so a -1 result that leaves errno untouched reports code 0 rather than a stale
    // value.
    errno = 0;
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return ProcessorCountFrom(count, errno);
}

} // namespace posix
