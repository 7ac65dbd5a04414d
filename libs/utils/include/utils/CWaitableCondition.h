#pragma once

#include <pthread.h>

#include <cstdint>

#include "base/NoCopy.h"

namespace utils {

// Manual-reset event: once set it stays set until cleared; setting it wakes every waiter.
class CWaitableCondition : private base::CNoCopy {
public:
    explicit CWaitableCondition(bool initial = false);
    ~CWaitableCondition();

    void SetTrue();
    void SetFalse();
    // Returns once the flag is set.
    void Wait();
    // Waits until the flag is set or `ms` milliseconds pass; returns the flag as found last.
    bool Wait(std::uint32_t ms);

private:
    void Lock();
    void Unlock();

    pthread_mutex_t m_Mutex;
    pthread_cond_t m_Cond;
    bool m_Flag = false;
};

} // namespace utils
