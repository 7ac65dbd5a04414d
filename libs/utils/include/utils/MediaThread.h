#pragma once

#include <cstdint>
#include <exception>
#include <limits>
#include <memory>

#include "base/InstanceHost.h"
#include "base/NoCopy.h"
#include "base/SharedObj.h"
#include "utils/CThread.h"

class MediaFrame;

// One worker thread with a bounded queue of frames: producers push from any thread; the thread
// hands the frames, oldest first, to its observer. A push beyond the producer's limit drops the
// oldest queued frames. After an exception from the observer the thread stops for good.
class MediaThread : private base::CNoCopy {
public:
    class ThreadObserver {
    public:
        // On the thread that started the media thread, once it runs.
        virtual void OnStart(void* startParam) = 0;
        // On the media thread, before the first frame.
        virtual void OnThreadBegin() = 0;
        // One frame; `queued` frames remain behind it.
        virtual void Process(std::uint64_t input, base::CSharedObj<MediaFrame>& frame, std::uint64_t queued) = 0;
        // On the media thread when its loop ends: null at a normal end, else the error.
        virtual void OnThreadEnd(const std::exception* error) = 0;
        virtual ~ThreadObserver() = default;
    };

    static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

    // Starts the thread; returns after `OnStart` has returned. `unused` is not used.
    MediaThread(ThreadObserver* observer, void* startParam, int unused, std::uint64_t inputCount);
    // Builds the state only; `Start` starts the thread.
    explicit MediaThread(std::uint64_t inputCount);
    virtual ~MediaThread();

    // (Re)starts the thread with an empty queue; a running thread is stopped first.
    void Start(ThreadObserver* observer, void* startParam, int unused);

    // Queues `frame` (retained) for `input`, first dropping the oldest frames while `maxQueued`
    // or more wait (a limit of 0 counts as 1). Nothing is queued while stopping. Returns the
    // queue length.
    std::uint64_t PushFrame(std::uint64_t input, const base::CSharedObj<MediaFrame>& frame, std::uint64_t maxQueued);

    // Stops and joins the thread; queued frames are released unprocessed.
    void Stop();
    // Asks the thread to stop without waiting.
    void RequestStop();

    // Frames of `input` dropped by `PushFrame` so far.
    std::uint64_t DropCount(std::uint64_t input) const;

private:
    struct ThreadParam;
    static void ThreadProc(void* param);

    std::unique_ptr<ThreadParam> m_Param;
    base::CInstanceHost<sizeof(utils::CThread), alignof(utils::CThread)> m_Host; // destroyed first
};
