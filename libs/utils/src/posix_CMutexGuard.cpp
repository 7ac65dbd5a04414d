/*
 * Owns a pthread mutex: a failed init throws CErrnoException carrying the error, and a failed
 * destroy trips an assertion.
 */
#include "posix/CMutexGuard.h"

#include "base/Assert.h"
#include "base/CErrnoException.h"

namespace posix {

CMutexGuard::CMutexGuard(const pthread_mutexattr_t* attributes)
{
    const int err = pthread_mutex_init(&m_Mutex, attributes);
    if (err != 0)
        throw base::CErrnoException("pthread_mutex_init failed", err);
}

CMutexGuard::~CMutexGuard()
{
    const int err = pthread_mutex_destroy(&m_Mutex);
    VL_ASSERT(err == 0, "~CMutexGuard", "../include/posix/CMutexGuard");
}

} // namespace posix
