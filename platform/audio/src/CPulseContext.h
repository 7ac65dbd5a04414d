#pragma once

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

namespace audio {

// A connection to the sound server with a main loop thread of its own. Construction waits until
// the connection is ready and throws std::runtime_error when it fails.
class CPulseContext {
public:
    explicit CPulseContext(const char* name);
    ~CPulseContext();
    CPulseContext(const CPulseContext&) = delete;
    CPulseContext& operator=(const CPulseContext&) = delete;

    pa_threaded_mainloop* Loop() const { return m_Loop; }
    pa_context* Context() const { return m_Context; }
    // Waits, with the loop locked, until the operation ends; false for a null operation.
    bool Wait(pa_operation* operation);
    // Wakes a Wait; for callbacks.
    void Signal() { pa_threaded_mainloop_signal(m_Loop, 0); }

private:
    void Release();

    pa_threaded_mainloop* m_Loop = nullptr;
    pa_context* m_Context = nullptr;
};

// Holds the loop's lock for one scope.
class CPulseLock {
public:
    explicit CPulseLock(const CPulseContext& context) : m_Loop(context.Loop()) { pa_threaded_mainloop_lock(m_Loop); }
    ~CPulseLock() { pa_threaded_mainloop_unlock(m_Loop); }
    CPulseLock(const CPulseLock&) = delete;
    CPulseLock& operator=(const CPulseLock&) = delete;

private:
    pa_threaded_mainloop* m_Loop;
};

} // namespace audio
