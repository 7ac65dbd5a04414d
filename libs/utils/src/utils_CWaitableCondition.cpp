/*
 * A manual-reset flag guarded by its own mutex and a condition variable on the monotonic clock.
 * SetTrue sets it and wakes all waiters, SetFalse only clears it, and Wait blocks until it is true
 * or a timeout passes.
 */
#include "utils/CWaitableCondition.h"

#include "base/CErrnoException.h"
#include "posix/CCondGuard.h"
#include "posix/Clock.h"
#include "posix/ThreadUtils.h"

namespace utils {
namespace {

void Check(int err, const char* message)
{
    if (err != 0)
        throw base::CErrnoException(message, err);
}

} // namespace

CWaitableCondition::CWaitableCondition(bool initial)
{
    Check(pthread_mutex_init(&m_Mutex, nullptr), "pthread_mutex_init failed");
    const int err = posix::InitMonotonicCond(&m_Cond);
    // A throwing constructor gets no destructor call, so the mutex already created is destroyed
    // here.
    if (err != 0) {
        pthread_mutex_destroy(&m_Mutex);
        throw base::CErrnoException("pthread_cond_init failed", err);
    }
    m_Flag = initial;
}

CWaitableCondition::~CWaitableCondition()
{
    pthread_cond_destroy(&m_Cond);
    pthread_mutex_destroy(&m_Mutex);
}

void CWaitableCondition::Lock() { Check(pthread_mutex_lock(&m_Mutex), "pthread_mutex_lock failed"); }

void CWaitableCondition::Unlock() { Check(pthread_mutex_unlock(&m_Mutex), "pthread_mutex_unlock failed"); }

void CWaitableCondition::SetTrue()
{
    Lock();
    m_Flag = true;
    const int err = pthread_cond_broadcast(&m_Cond);
    Unlock();
    // The broadcast result is checked only after Unlock, so a throw never leaves the mutex held.
    Check(err, "pthread_cond_broadcast failed");
}

void CWaitableCondition::SetFalse()
{
    Lock();
    m_Flag = false;
    Unlock();
}

void CWaitableCondition::Wait()
{
    Lock();
    int err = 0;
    while (!m_Flag && err == 0)
        err = pthread_cond_wait(&m_Cond, &m_Mutex);
    Unlock();
    Check(err, "pthread_cond_wait failed");
}

bool CWaitableCondition::Wait(std::uint32_t ms)
{
    // Computed once, before locking and on the monotonic clock the condition uses, so wakeups
    // inside the loop do not extend the wait.
    const timespec deadline = posix::AddMilliseconds(posix::MonotonicClock(), ms).ToTimespec();
    Lock();
    int err = 0;
    while (!m_Flag && err == 0)
        err = pthread_cond_timedwait(&m_Cond, &m_Mutex, &deadline);
    const bool flag = m_Flag;
    Unlock();
    if (err != ETIMEDOUT)
        Check(err, "pthread_cond_timedwait failed");
    // Returns the flag, not the wait status. A timeout still yields true if the flag was set by
    // the time the mutex was retaken.
    return flag;
}

} // namespace utils
