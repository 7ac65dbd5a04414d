#pragma once

#include <pthread.h>

#include "base/NoCopy.h"

namespace posix {

// Owns one POSIX condition variable. With default attributes its timed waits run on the
// monotonic clock (posix::CondWait converts wall-clock deadlines).
class CCondGuard : private base::CNoCopy {
public:
    // Throws base::CErrnoException "pthread_cond_init failed".
    explicit CCondGuard(const pthread_condattr_t* attributes = nullptr);
    ~CCondGuard();

    operator pthread_cond_t*() noexcept { return &m_Cond; }

private:
    pthread_cond_t m_Cond;
};

// Initialises `cond` on the monotonic clock; returns the pthread error code.
int InitMonotonicCond(pthread_cond_t* cond) noexcept;

} // namespace posix
