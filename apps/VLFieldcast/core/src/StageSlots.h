#pragma once

#include <memory>
#include <mutex>

#include "utils/MediaThread.h"

namespace vl_fieldcast {

// Starts a stage's media thread over `observer` and publishes the pair under `mutex`.
template <class T>
void PublishStage(std::mutex& mutex, std::unique_ptr<T>& observerSlot, std::unique_ptr<MediaThread>& threadSlot,
                  std::unique_ptr<T> observer, void* context)
{
    auto thread = std::make_unique<MediaThread>(observer.get(), context, 0, 1);
    std::lock_guard<std::mutex> lock(mutex);
    observerSlot = std::move(observer);
    threadSlot = std::move(thread);
}

// Takes a stage down: unpublished under `mutex`, then its media thread (which joins it) is
// deleted, then its observer.
template <class T>
void DeleteStage(std::mutex& mutex, std::unique_ptr<MediaThread>& threadSlot, std::unique_ptr<T>& observerSlot)
{
    std::unique_ptr<MediaThread> thread;
    std::unique_ptr<T> observer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        thread = std::move(threadSlot);
        observer = std::move(observerSlot);
    }
    thread.reset();
    observer.reset();
}

} // namespace vl_fieldcast
