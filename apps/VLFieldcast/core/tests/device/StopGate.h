#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace fieldcast_test {

// Holds a stop inside the owner's OnSessionStopped (which calls Pass) while it is closed, so a
// test can look at the core while the stop runs.
class CStopGate {
public:
    void Close()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Closed = true;
    }
    // Called by the notification: waits while the gate is closed (at most ten seconds).
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Waiting = m_Closed;
        m_Cond.notify_all();
        m_Cond.wait_for(lock, std::chrono::seconds(10), [&] { return !m_Closed; });
        m_Waiting = false;
    }
    // Whether a stop came to wait at the closed gate within ten seconds.
    bool WaitForHeldStop()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Cond.wait_for(lock, std::chrono::seconds(10), [&] { return m_Waiting; });
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Closed = false;
        }
        m_Cond.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_Closed = false;
    bool m_Waiting = false;
};

} // namespace fieldcast_test
