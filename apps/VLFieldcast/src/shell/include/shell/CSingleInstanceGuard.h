#pragma once

#include <memory>

class CUserSemaphore;
class CUserSegment;

// Keeps a second instance of the program from running: the first instance holds a one-byte
// shared-memory segment for its whole life; a segment left by a crashed instance is released.
// The keys carry the user id and are made of files in the user's private runtime folder; objects
// that another user made on them are not used, and the semaphore is waited on a bounded time, so
// no other user can stop or hold up a start.
class CSingleInstanceGuard {
public:
    CSingleInstanceGuard();
    ~CSingleInstanceGuard();
    CSingleInstanceGuard(const CSingleInstanceGuard&) = delete;
    CSingleInstanceGuard& operator=(const CSingleInstanceGuard&) = delete;

    // True when another instance holds the segment; false when this instance now holds it (or,
    // when no segment can be made, runs without one).
    bool IsAnotherInstanceRunning();

private:
    std::unique_ptr<CUserSemaphore> m_Semaphore;
    std::unique_ptr<CUserSegment> m_SharedMemory;
};
