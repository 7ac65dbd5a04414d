/*
 * Owns a pthread condition variable. With null attributes it is created on CLOCK_MONOTONIC, so
 * timed waits ignore wall-clock steps.
 */
#include "posix/CCondGuard.h"

#include <ctime>

#include "base/Assert.h"
#include "base/CErrnoException.h"

namespace posix {

// Returns the first pthread error; once the attribute object is initialised, it is destroyed on
// every path.
int InitMonotonicCond(pthread_cond_t* cond) noexcept
{
    pthread_condattr_t attributes;
    int err = pthread_condattr_init(&attributes);
    if (err != 0)
        return err;
    err = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    if (err == 0)
        err = pthread_cond_init(cond, &attributes);
    pthread_condattr_destroy(&attributes);
    return err;
}

CCondGuard::CCondGuard(const pthread_condattr_t* attributes)
{
    const int err = attributes ? pthread_cond_init(&m_Cond, attributes) : InitMonotonicCond(&m_Cond);
    if (err != 0)
        throw base::CErrnoException("pthread_cond_init failed", err);
}

CCondGuard::~CCondGuard()
{
    const int err = pthread_cond_destroy(&m_Cond);
    VL_ASSERT(err == 0, "~CCondGuard", "../include/posix/CCondGuard");
}

} // namespace posix
