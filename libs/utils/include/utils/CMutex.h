#pragma once

#include "base/NoCopy.h"
#include "posix/CMutexGuard.h"
#include "posix/ThreadUtils.h"

namespace utils {

// An ordinary, non-recursive mutex.
class CMutex {
public:
    void Lock() { posix::MutexLock(m_Mutex); }
    void Unlock() { posix::MutexUnlock(m_Mutex); }

    pthread_mutex_t* Native() noexcept { return m_Mutex; }

private:
    posix::CMutexGuard m_Mutex;
};

// Holds a mutex locked for its life.
template <class M>
class CAutoLock : private base::CNoCopy {
public:
    explicit CAutoLock(M& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~CAutoLock() { m_Mutex.Unlock(); }

private:
    M& m_Mutex;
};

} // namespace utils
