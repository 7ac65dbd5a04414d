/*
 * Opens a connection to the sound server on a threaded PulseAudio main loop and tears it down
 * again. The constructor connects, starts the loop thread, then blocks on the loop's condition
 * until the state callback reports ready or failure. Release undoes those steps in reverse. Wait
 * lets a caller holding the loop lock block until an asynchronous operation finishes; the
 * operation's callback wakes it through Signal.
 */
#include "CPulseContext.h"

#include <pulse/error.h>
#include <pulse/operation.h>

#include <stdexcept>
#include <string>

namespace audio {

CPulseContext::CPulseContext(const char* name)
{
    m_Loop = pa_threaded_mainloop_new();
    if (!m_Loop)
        throw std::runtime_error("pa_threaded_mainloop_new failed");
    m_Context = pa_context_new(pa_threaded_mainloop_get_api(m_Loop), name);
    if (!m_Context) {
        pa_threaded_mainloop_free(m_Loop);
        throw std::runtime_error("pa_context_new failed");
    }
    // Every state change wakes the constructor's wait below so that it rereads the state.
    pa_context_set_state_callback(
        m_Context, [](pa_context*, void* self) { static_cast<CPulseContext*>(self)->Signal(); }, this);
    // With PA_CONTEXT_NOAUTOSPAWN no server is spawned when none runs, so the connect fails
    // instead. A failed connect skips starting the thread and leaves the state FAILED.
    const bool started = pa_context_connect(m_Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                         pa_threaded_mainloop_start(m_Loop) >= 0;
    pa_context_state_t state = PA_CONTEXT_FAILED;
    if (started) {
        CPulseLock lock(*this);
        // pa_threaded_mainloop_wait needs the lock held and releases it while it waits.
        for (state = pa_context_get_state(m_Context); PA_CONTEXT_IS_GOOD(state) && state != PA_CONTEXT_READY;
             state = pa_context_get_state(m_Context))
            pa_threaded_mainloop_wait(m_Loop);
    }
    if (state != PA_CONTEXT_READY) {
        // The error text is taken before Release frees the context it comes from.
        const std::string error = pa_strerror(pa_context_errno(m_Context));
        Release();
        throw std::runtime_error("sound server connection failed: " + error);
    }
}

CPulseContext::~CPulseContext() { Release(); }

void CPulseContext::Release()
{
    if (!m_Context)
        return;
    {
        CPulseLock lock(*this);
        // Cleared first so that disconnecting raises no more state callbacks into this object.
        pa_context_set_state_callback(m_Context, nullptr, nullptr);
        pa_context_disconnect(m_Context);
    }
    // Stopping joins the loop thread, which must be done with the lock released, hence after the
    // scope above.
    pa_threaded_mainloop_stop(m_Loop);
    pa_context_unref(m_Context);
    pa_threaded_mainloop_free(m_Loop);
    m_Context = nullptr;
}

bool CPulseContext::Wait(pa_operation* operation)
{
    if (!operation)
        return false;
    // The state is checked again after each wake-up, so the operation's callback must call Signal.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_Loop);
    // The reference is dropped whether the operation completed or was cancelled.
    pa_operation_unref(operation);
    return true;
}

} // namespace audio
