#pragma once

#include <QtCore/QSharedMemory>
#include <QtCore/QSystemSemaphore>

#include <memory>

// Keeps a second instance of the program from running: the first instance holds a one-byte
// shared-memory segment for its whole life; a segment left by a crashed instance is released.
// The keys carry the user id, so every user of the machine runs an instance of their own.
class CSingleInstanceGuard {
public:
    CSingleInstanceGuard();
    ~CSingleInstanceGuard();
    CSingleInstanceGuard(const CSingleInstanceGuard&) = delete;
    CSingleInstanceGuard& operator=(const CSingleInstanceGuard&) = delete;

    // True when another instance holds the segment; false when this instance now holds it.
    bool IsAnotherInstanceRunning();

private:
    QSystemSemaphore m_Semaphore;
    std::unique_ptr<QSharedMemory> m_SharedMemory;
};
