#pragma once

#include <atomic>
#include <mutex>

#include "base/SharedObj.h"
#include "base/TaskImportance.h"
#include "media/AudioConvertor.h"
#include "media/MediaFrame.h"
#include "utils/CRetainableBase.h"
#include "utils/CWorkTaskQueue.h"

// Runs the conversions of one converter one at a time, in the order they were queued, on the
// shared worker pool, and hands each result with its source frame to the observer given with it.
// Destroying the object waits for every queued conversion.
class AudioConvertorThread : public utils::CRetainableBase {
public:
    class Observer {
    public:
        // Called on a pool worker, once per queued frame that is converted or passed through.
        virtual void OnAudioConvert(const base::CSharedObj<MediaFrame>& source,
                                    const base::CSharedObj<MediaFrame>& converted) = 0;

    protected:
        ~Observer() = default;
    };

    AudioConvertorThread(const base::CSharedObj<AudioConvertor>& converter, base::ETaskImportance importance);

    // Queues one frame and returns at once. Raw audio (also inside an encoded-audio wrapper) is
    // converted; black, end-of-sequence and seek frames pass through; other frames are dropped.
    void Convert(Observer* observer, const base::CSharedObj<MediaFrame>& frame);

    // After Stop returns, no conversion calls an observer any more: a call in progress is waited
    // for, and frames queued before or after are dropped. May be called from inside OnAudioConvert;
    // must not be called while holding a lock that an observer takes.
    void Stop();

private:
    struct TaskParam {
        AudioConvertorThread* owner;
        Observer* observer;
        base::CSharedObj<MediaFrame> frame;
    };

    static void ConvertTask(void* param);
    void Process(Observer* observer, const base::CSharedObj<MediaFrame>& frame);
    void Deliver(Observer* observer, const base::CSharedObj<MediaFrame>& source,
                 const base::CSharedObj<MediaFrame>& converted);

    base::CSharedObj<AudioConvertor> m_Converter;
    std::recursive_mutex m_DeliveryMutex;
    std::atomic<bool> m_Stopped{false};
    utils::CWorkTaskQueue m_Queue; // last: destroyed first, waiting for the queued conversions
};
