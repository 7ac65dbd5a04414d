/*
 * Wraps the pthread read-write lock calls and turns each nonzero result into an exception that
 * carries the call's name and error code.
 */
#include "CRwLock.h"

#include <base/CErrnoException.h>

#include <cstdlib>

namespace mmedia {

namespace {

void Check(int error, const char* call)
{
    if (error != 0)
        throw base::CErrnoException(call, error);
}

} // namespace

CRwLock::CRwLock() { Check(pthread_rwlock_init(&m_Lock, nullptr), "pthread_rwlock_init failed"); }

// The result of destroy is ignored, since a destructor has no way to report it.
CRwLock::~CRwLock() { pthread_rwlock_destroy(&m_Lock); }

void CRwLock::ReadLock() { Check(pthread_rwlock_rdlock(&m_Lock), "pthread_rwlock_rdlock failed"); }

void CRwLock::WriteLock() { Check(pthread_rwlock_wrlock(&m_Lock), "pthread_rwlock_wrlock failed"); }

// A failed unlock breaks the lock's invariant for good.
void CRwLock::Unlock()
{
    if (pthread_rwlock_unlock(&m_Lock) != 0)
        std::abort();
}

} // namespace mmedia
