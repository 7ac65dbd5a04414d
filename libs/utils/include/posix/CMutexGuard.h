#pragma once

#include <pthread.h>

#include "base/NoCopy.h"

namespace posix {

// Owns one POSIX mutex for its whole life.
class CMutexGuard : private base::CNoCopy {
public:
    // Throws base::CErrnoException "pthread_mutex_init failed".
    explicit CMutexGuard(const pthread_mutexattr_t* attributes = nullptr);
    ~CMutexGuard();

    operator pthread_mutex_t*() noexcept { return &m_Mutex; }

private:
    pthread_mutex_t m_Mutex;
};

} // namespace posix
