#include "utils/CWLogManager.h"

#include <pthread.h>

#include <stdexcept>
#include <string>

#include "base/Assert.h"
#include "base/TextConv.h"

namespace utils {
namespace {

class CLogObserver : public CWLogManager::IObserver {
public:
    void Write(logrec, const wchar_t*, std::size_t) override {}
    void Flush() override {}
};

CLogObserver g_EmptyLogObserver;
CWLogManager::IObserver* g_pWLogObserver = &g_EmptyLogObserver;

// Statically initialised and never destroyed: threads may log until the process ends.
pthread_mutex_t g_LogMutex = PTHREAD_MUTEX_INITIALIZER;

// Set while this thread holds the log lock: a record from inside the observer is dropped
// instead of locking the mutex a second time.
thread_local bool t_InLog = false;

// Holds the log lock for its life, unless this thread holds it already.
class CLogLock {
public:
    CLogLock() noexcept : m_Locked(!t_InLog && pthread_mutex_lock(&g_LogMutex) == 0)
    {
        if (m_Locked)
            t_InLog = true;
    }
    ~CLogLock()
    {
        if (m_Locked) {
            t_InLog = false;
            pthread_mutex_unlock(&g_LogMutex);
        }
    }
    bool Locked() const noexcept { return m_Locked; }

private:
    bool m_Locked;
};

} // namespace

CWLogManager::CWLogManager(IObserver* observer)
{
    CLogLock lock;
    if (!lock.Locked() || g_pWLogObserver != &g_EmptyLogObserver)
        throw std::logic_error("logging already active");
    g_pWLogObserver = observer;
}

CWLogManager::~CWLogManager()
{
    CLogLock lock;
    g_pWLogObserver = &g_EmptyLogObserver;
}

void LogWrite(logrec level, const char* text, std::size_t length) noexcept
{
    try {
        CLogLock lock;
        if (!lock.Locked())
            return;
        std::wstring wide;
        base::Utf8ToWideLossy(wide, text, length);
        g_pWLogObserver->Write(level, wide.data(), wide.size());
    } catch (...) {
        // Logging never fails its caller; the record is lost.
    }
}

void LogWriteW(logrec level, const wchar_t* text, std::size_t length) noexcept
{
    try {
        CLogLock lock;
        if (lock.Locked())
            g_pWLogObserver->Write(level, text, length);
    } catch (...) {
        // As above.
    }
}

void LogText(logrec level, const char* text) noexcept { LogWrite(level, text, base::StringLen(text)); }

void LogTextW(logrec level, const wchar_t* text) noexcept { LogWriteW(level, text, base::StringLen(text)); }

void LogFlush() noexcept
{
    try {
        CLogLock lock;
        if (lock.Locked())
            g_pWLogObserver->Flush();
    } catch (...) {
        // As above.
    }
}

} // namespace utils
