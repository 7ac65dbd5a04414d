/*
 * The CRead and CWrite guards take the lock in their constructors and release it in their
 * destructors. If taking it throws, no guard exists, so no unlock runs.
 */
#pragma once

#include <base/NoCopy.h>

#include <pthread.h>

namespace mmedia {

// A POSIX read-write lock; failures throw base::CErrnoException naming the call.
class CRwLock : private base::CNoCopy {
public:
    CRwLock();
    ~CRwLock();
    void ReadLock();
    void WriteLock();
    void Unlock();

    class CRead : private base::CNoCopy {
    public:
        explicit CRead(CRwLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~CRead() { m_Lock.Unlock(); }

    private:
        CRwLock& m_Lock;
    };

    class CWrite : private base::CNoCopy {
    public:
        explicit CWrite(CRwLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~CWrite() { m_Lock.Unlock(); }

    private:
        CRwLock& m_Lock;
    };

private:
    pthread_rwlock_t m_Lock;
};

} // namespace mmedia
