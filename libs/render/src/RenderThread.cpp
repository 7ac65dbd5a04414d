/*
 * Drives the render loop for registered observers, each paired with a RenderBase back end. The
 * loop runs either on a QThread or, in manual mode, through calls to RenderOneFrame. Each frame,
 * under m_Mutex, every entry with a back end gets PrepareFrame, Render, Present and AfterPresent.
 * A throw or a failed Present counts as a device loss: m_LostCount rises, every back end is
 * dropped and timed retries ask the observers to recreate them. The destructor stops the loop,
 * waits for LoopEnded, then joins the thread.
 */
#include "render/RenderThread.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "gl/GlWindowHost.h"
#include "posix/Clock.h"
#include "render/RenderBase.h"
#include "render/RenderThreadTesting.h"
#include "utils/CWLogManager.h"

namespace {

// Now() counts in 100-ns units: the first retry comes 1 s after a loss and later ones 5 s apart.
constexpr std::int64_t kFirstRetry = 10000000;   // 1 s in 100-ns units
constexpr std::int64_t kLaterRetries = 50000000; // 5 s
constexpr int kWaitingClientPauseMs = 10;

// Test hooks set through render_thread_testing; while they are empty, the host clock and a real
// sleep are used.
std::function<std::int64_t()> g_Clock;
std::function<void(int)> g_Sleep;

std::int64_t Now() { return g_Clock ? g_Clock() : posix::HostTime100ns(); }

void Pause(int ms)
{
    if (g_Sleep)
        g_Sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

void render_thread_testing::SetClock(std::function<std::int64_t()> clock) { g_Clock = std::move(clock); }
void render_thread_testing::SetSleep(std::function<void(int)> sleep) { g_Sleep = std::move(sleep); }

std::unique_ptr<RenderThread> MakeManualRenderThread()
{
    // No QThread is started, so m_Thread stays null; the caller drives frames itself and the
    // destructor skips the shutdown handshake.
    return std::unique_ptr<RenderThread>(new RenderThread(RenderThread::SManual{}));
}

void QRenderThread::run()
{
    // m_Running is checked once per frame; RenderOneFrame returns at once when m_Stopping is set,
    // so the loop ends promptly.
    while (m_Running.load())
        m_Owner->RenderOneFrame();
    m_Owner->LoopEnded();
}

RenderThread::RenderThread(SManual) {}

RenderThread::RenderThread() : m_Thread(std::make_unique<QRenderThread>(this))
{
    // Registered with gl_layer before it starts and cleared only after the thread has been joined.
    gl_layer::SetRenderThread(m_Thread.get());
    m_Thread->start(QThread::HighPriority);
}

RenderThread::~RenderThread()
{
    if (m_Thread) {
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            // Both flags are set under the lock so that a RenderOneFrame blocked on m_Wake sees
            // m_Stopping when notified.
            m_Thread->m_Running = false;
            m_Stopping = true;
        }
        m_Wake.notify_all();
        // The loop's end is told under our own lock, so every later step sees it.
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Wake.wait(lock, [this] { return m_LoopEnded; });
        lock.unlock();
        // run() has already returned at this point, so this only joins the thread.
        m_Thread->wait();
        gl_layer::SetRenderThread(nullptr);
    }
}

void RenderThread::LoopEnded()
{
    // Told under the lock: the owner destroys the condition once it sees the flag.
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_LoopEnded = true;
    m_Wake.notify_all();
}

int RenderThread::LostCount() const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LostCount;
}

bool RenderThread::Admits(const RenderBase* backend) const
{
    // Rejects a null back end and one whose generation predates the latest loss. Example: after
    // one loss, m_LostCount is 1 and a back end of generation 0 is refused. It also rejects any
    // back end while another entry still waits for recreation.
    if (!backend || backend->GetDeviceGeneration() < m_LostCount)
        return false;
    for (const SEntry& entry : m_Entries) {
        if (!entry.backend)
            return false;
    }
    return true;
}

void RenderThread::AddObserver(RenderThreadObserver* observer, RenderBase* backend, bool primary)
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        const bool admitted = Admits(backend);
        // A refused back end is stored as null with retry time 0, so the next Recreate asks this
        // observer for one at once.
        const SEntry entry{observer, admitted ? backend : nullptr, primary, 0};
        // Primaries go to the back and others to the front; AssignVsync scans from the back.
        if (primary)
            m_Entries.push_back(entry);
        else
            m_Entries.push_front(entry);
        AssignVsync();
        if (admitted)
            Guarded("Activate", [backend] { backend->Activate(); });
    }
    // Wakes a frame loop that is waiting for its first entry.
    m_Wake.notify_all();
}

void RenderThread::RemoveObserver(RenderThreadObserver* observer)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    // Only the first entry with this observer is removed.
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
        if (it->observer == observer) {
            m_Entries.erase(it);
            break;
        }
    }
    AssignVsync();
}

void RenderThread::RemoveAllObservers()
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries.clear();
}

void RenderThread::AssignVsync()
{
    const SEntry* vsync = nullptr;
    // At most one back end gets vsync 1. It is the last primary in the list, or else the live
    // non-primary nearest the back, which is the earliest added since non-primaries are pushed to
    // the front. Example: N1 added, then N2, gives [N2, N1], and N1 gets vsync.
    for (auto it = m_Entries.rbegin(); it != m_Entries.rend(); ++it) {
        if (!it->backend)
            continue;
        if (it->primary) {
            vsync = &*it;
            break;
        }
        if (!vsync)
            vsync = &*it;
    }
    for (SEntry& entry : m_Entries) {
        if (entry.backend)
            entry.backend->SetVsync(&entry == vsync ? 1 : 0);
    }
}

template <class F>
bool RenderThread::Guarded(const char* step, F&& call)
{
    // Any exception is logged with the step's name and turned into false, so nothing propagates
    // into the frame loop.
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        utils::LogText(utils::LogError, (std::string("RenderThread ") + step + " ERROR " + e.what()).c_str());
    } catch (...) {
        utils::LogText(utils::LogError, (std::string("RenderThread ") + step + " ERROR unknown").c_str());
    }
    return false;
}

void RenderThread::LoseDevices()
{
    // Every back end is dropped, even ones that worked, and each gets a retry time 1 s ahead.
    ++m_LostCount;
    const std::int64_t retry = Now() + kFirstRetry;
    for (SEntry& entry : m_Entries) {
        if (entry.backend) {
            entry.backend = nullptr;
            entry.retryTime = retry;
        }
    }
}

void RenderThread::Prepare(void (RenderThreadObserver::*step)())
{
    for (SEntry& entry : m_Entries) {
        if (!entry.backend)
            continue;
        RenderBase* backend = entry.backend;
        RenderThreadObserver* observer = entry.observer;
        // MakeCurrent is inside the guard, so a throw there also counts as a loss.
        const bool ok = Guarded("frame", [backend, observer, step] {
            backend->MakeCurrent();
            (observer->*step)();
        });
        // Tried even after a failure. After LoseDevices, the remaining entries of this pass are
        // skipped because their back ends are now null.
        Guarded("DoneCurrent", [backend] { backend->DoneCurrent(); });
        if (!ok)
            LoseDevices();
    }
}

void RenderThread::Present()
{
    for (SEntry& entry : m_Entries) {
        if (!entry.backend) {
            // A missing back end costs a 10 ms pause, so frames without drawing work don't spin.
            Pause(kWaitingClientPauseMs);
            continue;
        }
        RenderBase* backend = entry.backend;
        bool presented = false;
        Guarded("Present", [backend, &presented] {
            backend->MakeCurrent();
            presented = backend->Present();
        });
        // A throw leaves presented false and so counts as a loss, the same as Present returning
        // false.
        if (presented)
            Guarded("DoneCurrent", [backend] { backend->DoneCurrent(); });
        else
            LoseDevices();
    }
}

void RenderThread::AfterPresent()
{
    for (SEntry& entry : m_Entries) {
        RenderThreadObserver* observer = entry.observer;
        if (entry.backend && !Guarded("AfterPresent", [observer] { observer->AfterPresent(); }))
            LoseDevices();
    }
}

void RenderThread::Recreate()
{
    bool rebuilt = false;
    for (SEntry& entry : m_Entries) {
        // Skips live entries and those whose retry time has not come.
        if (entry.backend || Now() < entry.retryTime)
            continue;
        // The next retry time is set before the attempt, so a throw or a null result waits 5 s.
        entry.retryTime = Now() + kLaterRetries;
        RenderThreadObserver* observer = entry.observer;
        const int lost = m_LostCount;
        RenderBase* backend = nullptr;
        // The observer receives the current loss generation; if it throws or returns null, the
        // entry keeps waiting.
        Guarded("RecreateBackend", [observer, lost, &backend] { backend = observer->RecreateBackend(lost); });
        entry.backend = backend;
        rebuilt = rebuilt || backend != nullptr;
    }
    // Vsync is reassigned only when some back end came back.
    if (rebuilt)
        AssignVsync();
}

void RenderThread::RenderOneFrame()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Sleeps while there are no entries. The lock is held for the whole frame, so observer changes
    // wait until the frame ends.
    m_Wake.wait(lock, [this] { return m_Stopping || !m_Entries.empty(); });
    if (m_Stopping)
        return;
    Prepare(&RenderThreadObserver::PrepareFrame);
    Prepare(&RenderThreadObserver::Render);
    Present();
    AfterPresent();
    Recreate();
}
