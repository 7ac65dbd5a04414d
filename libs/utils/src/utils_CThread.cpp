/*
 * Wraps a joinable pthread that runs one routine and argument under SafeExec with an alternate
 * signal stack. Start is allowed again only after Join.
 */
#include "utils/CThread.h"

#include "base/Assert.h"
#include "base/SafeExec.h"
#include "posix/CSignalStack.h"
#include "posix/ThreadUtils.h"

namespace utils {

void CThread::Start(Routine routine, void* argument)
{
    VL_ASSERT(!m_Started, "Start", "utils_CThread");
    m_Routine = routine;
    m_Argument = argument;
    posix::ThreadCreate(&m_Thread, &CThread::ThreadFunc, this);
    // Set only after ThreadCreate succeeds, so a throw leaves the object unstarted and Join a
    // no-op.
    m_Started = true;
}

void CThread::Join() noexcept
{
    if (m_Started) {
        pthread_join(m_Thread, nullptr);
        m_Started = false;
    }
}

void* CThread::ThreadFunc(void* record)
{
    auto* self = static_cast<CThread*>(record);
    const posix::CSignalStack signalStack;
    base::SafeExec(self->m_Routine, self->m_Argument, "utils::CThread::ThreadFunc: %0%",
                   L"utils::CThread::ThreadFunc: %0%");
    return nullptr;
}

void OnCallbackThread(int) noexcept {}

} // namespace utils
