#pragma once

#include <QtCore/QString>

// A System V semaphore of this user on the key of a file, opened when it exists (its count kept)
// and made with count 1 otherwise; the kernel gives back what a process held when it ends. One
// that another user made on the key is not used. Removed when the process that made it ends.
class CUserSemaphore {
public:
    explicit CUserSemaphore(const QString& keyFile);
    ~CUserSemaphore();
    CUserSemaphore(const CUserSemaphore&) = delete;
    CUserSemaphore& operator=(const CUserSemaphore&) = delete;

    // Takes one, waiting at most `timeoutMs`; false when none was had in time or there is no
    // semaphore.
    bool Acquire(int timeoutMs);
    // Gives back one taken by Acquire.
    void Release();

private:
    int m_Id = -1;
    bool m_Made = false;
};
