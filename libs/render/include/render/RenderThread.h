#pragma once

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

class RenderBase;
class RenderThread;

// The thread that runs the frames of its render thread until told to stop.
class QRenderThread : public QThread {
    Q_OBJECT
public:
    explicit QRenderThread(RenderThread* owner) : m_Owner(owner) {}

    std::atomic<bool> m_Running{true};

protected:
    void run() override;

private:
    RenderThread* m_Owner;
};

// Runs every preview's drawing on one thread: each frame lets every client prepare, render and
// present with its back end current; a failed presentation drops every back end and asks the
// clients for new ones 1 s later, then every 5 s. One back end alone paces the loop.
class RenderThread {
public:
    class RenderThreadObserver {
    public:
        virtual void PrepareFrame() = 0;
        virtual void Render() = 0;
        virtual void AfterPresent() {}
        // A new back end stamped with the lost count, or null to be asked again later.
        virtual RenderBase* RecreateBackend(int lostCount) = 0;

    protected:
        ~RenderThreadObserver() = default;
    };

    RenderThread();
    virtual ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    void AddObserver(RenderThreadObserver* observer, RenderBase* backend, bool primary);
    void RemoveObserver(RenderThreadObserver* observer);
    void RemoveAllObservers();
    void RenderOneFrame();

    // Told by the drawing thread when its loop has ended.
    void LoopEnded();
    // The thread that draws, or null when frames are run by hand.
    QThread* Thread() const { return m_Thread.get(); }
    int LostCount() const;

private:
    friend std::unique_ptr<RenderThread> MakeManualRenderThread();
    struct SManual {};
    explicit RenderThread(SManual);

    struct SEntry {
        RenderThreadObserver* observer;
        RenderBase* backend;
        bool primary;
        std::int64_t retryTime;
    };

    // Gives the vsync flag to the last primary entry's back end, else to the last entry's, among
    // the entries that have one: after every add, remove and re-creation.
    void AssignVsync();
    bool Admits(const RenderBase* backend) const;
    // Runs one call into a client; an exception is logged and counts as a lost device.
    template <class F>
    bool Guarded(const char* step, F&& call);
    void LoseDevices();
    void Prepare(void (RenderThreadObserver::*step)());
    void Present();
    void AfterPresent();
    void Recreate();

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Stopping = false;
    bool m_LoopEnded = false;
    int m_LostCount = 0;
    std::list<SEntry> m_Entries;
    std::unique_ptr<QRenderThread> m_Thread;
};
