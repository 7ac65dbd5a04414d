/*
 * Shares one ThreadParam between callers and the worker thread, and its mutex guards the queue.
 * Start hosts a CThread running ThreadProc and waits on started before calling OnStart. PushFrame
 * trims and appends under the lock and sets queueEvent; the worker pops one entry under the lock
 * and processes it outside. Stop sets the stop flag, then empties the host, ending the CThread
 * record, which joins on destruction; the worker drains the queue on each way out.
 */
#include "utils/MediaThread.h"

#include <atomic>
#include <deque>
#include <stdexcept>
#include <vector>

#include "base/Assert.h"
#include "media/MediaFrame.h"
#include "posix/CMutexGuard.h"
#include "posix/ThreadUtils.h"
#include "utils/CWaitableCondition.h"

struct MediaThread::ThreadParam {
    struct SEntry {
        std::uint64_t input;
        base::CSharedObj<MediaFrame> frame;
    };

    explicit ThreadParam(std::uint64_t inputs) : inputCount(inputs), drops(new std::atomic<std::uint64_t>[inputs])
    {
        for (std::uint64_t i = 0; i < inputs; ++i)
            drops[i] = 0;
    }

    // Sets the stop flag and empties the queue; the frames are released after the lock.
    void StopAndDrain()
    {
        // Declared before the lock, so the taken frames are released after the mutex is unlocked.
        std::deque<SEntry> released;
        posix::CAutoLockMutex lock(mutex);
        stop = true;
        released.swap(queue);
    }

    // Set by the worker once it has read the observer; Start waits on it.
    utils::CWaitableCondition started{false};
    // Stays set while frames wait; the worker clears it only under the lock with the queue empty,
    // so no push's wake-up is lost.
    utils::CWaitableCondition queueEvent{false};
    std::atomic<bool> stop{false};
    ThreadObserver* observer = nullptr;
    posix::CMutexGuard mutex;
    std::deque<SEntry> queue;
    const std::uint64_t inputCount;
    std::unique_ptr<std::atomic<std::uint64_t>[]> drops;
};

MediaThread::MediaThread(ThreadObserver* observer, void* startParam, int unused, std::uint64_t inputCount)
    : m_Param(std::make_unique<ThreadParam>(inputCount))
{
    try {
        Start(observer, startParam, unused);
    } catch (...) {
        Stop();
        throw;
    }
}

MediaThread::MediaThread(std::uint64_t inputCount) : m_Param(std::make_unique<ThreadParam>(inputCount)) {}

MediaThread::~MediaThread() { Stop(); }

void MediaThread::Start(ThreadObserver* observer, void* startParam, int)
{
    if (!m_Host.IsEmpty())
        Stop();
    ThreadParam& s = *m_Param;
    s.observer = observer;
    s.stop = false;
    s.started.SetFalse();
    m_Host.Construct<utils::CThread>(&MediaThread::ThreadProc, &s);
    s.started.Wait();
    // Runs on the caller after the worker has started, possibly alongside OnThreadBegin.
    observer->OnStart(startParam);
}

std::uint64_t MediaThread::PushFrame(std::uint64_t input, const base::CSharedObj<MediaFrame>& frame,
                                     std::uint64_t maxQueued)
{
    ThreadParam& s = *m_Param;
    VL_ASSERT(input < s.inputCount, "PushFrame", "MediaThread");
    // With maxQueued 3 and three frames queued, one is dropped before the push, leaving three.
    const std::uint64_t limit = maxQueued == 0 ? 1 : maxQueued;
    std::vector<base::CSharedObj<MediaFrame>> dropped;
    posix::CAutoLockMutex lock(s.mutex);
    while (s.queue.size() >= limit) {
        ++s.drops[s.queue.front().input];
        dropped.push_back(std::move(s.queue.front().frame));
        s.queue.pop_front();
    }
    // While stopping, the trimming still runs but the frame is not added.
    if (!s.stop) {
        s.queue.push_back({input, frame});
        s.queueEvent.SetTrue();
    }
    return s.queue.size();
}

void MediaThread::Stop()
{
    if (m_Host.IsEmpty())
        return;
    RequestStop();
    m_Host.Empty();
}

void MediaThread::RequestStop()
{
    ThreadParam& s = *m_Param;
    // Set under the lock so the worker cannot clear the event between seeing an empty queue and
    // testing stop.
    posix::CAutoLockMutex lock(s.mutex);
    s.stop = true;
    s.queueEvent.SetTrue();
}

std::uint64_t MediaThread::DropCount(std::uint64_t input) const
{
    return input < m_Param->inputCount ? m_Param->drops[input].load() : 0;
}

void MediaThread::ThreadProc(void* param)
{
    ThreadParam& s = *static_cast<ThreadParam*>(param);
    ThreadObserver* observer = s.observer;
    s.started.SetTrue();
    try {
        observer->OnThreadBegin();
    } catch (...) {
        // A throwing OnThreadBegin drains the queue and rethrows without OnThreadEnd.
        s.StopAndDrain();
        throw;
    }
    try {
        while (!s.stop) {
            s.queueEvent.Wait();
            ThreadParam::SEntry entry{};
            std::uint64_t left = 0;
            {
                posix::CAutoLockMutex lock(s.mutex);
                if (s.queue.empty()) {
                    s.queueEvent.SetFalse();
                    continue;
                }
                entry = std::move(s.queue.front());
                s.queue.pop_front();
                left = s.queue.size();
            }
            // Called outside the lock so producers can push during processing.
            observer->Process(entry.input, entry.frame, left);
        }
    } catch (const std::exception& error) {
        s.StopAndDrain();
        observer->OnThreadEnd(&error);
        throw;
    } catch (...) {
        s.StopAndDrain();
        // Exceptions not derived from std::exception reach OnThreadEnd as this runtime_error.
        const std::runtime_error unknown("unknown exception");
        observer->OnThreadEnd(&unknown);
        throw;
    }
    s.StopAndDrain();
    observer->OnThreadEnd(nullptr);
}
