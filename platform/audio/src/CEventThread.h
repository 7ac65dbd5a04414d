#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace audio {

// Runs posted calls one at a time, in order, on a thread of its own; destruction drops what has
// not started and returns once no call runs.
class CEventThread {
public:
    CEventThread() : m_Thread([this] { Run(); }) {}
    ~CEventThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }
    CEventThread(const CEventThread&) = delete;
    CEventThread& operator=(const CEventThread&) = delete;

    void Post(std::function<void()> call)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Calls.push_back(std::move(call));
        }
        m_Wake.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;) {
            m_Wake.wait(lock, [this] { return m_Stop || !m_Calls.empty(); });
            if (m_Stop)
                return;
            std::function<void()> call = std::move(m_Calls.front());
            m_Calls.pop_front();
            lock.unlock();
            call();
            lock.lock();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::function<void()>> m_Calls;
    bool m_Stop = false;
    std::thread m_Thread;
};

} // namespace audio
