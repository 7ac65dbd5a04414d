/*
 * Runs an audio converter on a task queue: Convert enqueues each frame, and the queued task
 * converts it and hands source and result to the observer. Encoded raw audio and plain raw frames
 * are converted. Black, end and seek frames are passed through as both source and result, and any
 * other frame is dropped.
 */
#include "media/AudioConvertorThread.h"

#include <memory>

#include "media/MediaAudioRawFrame.h"
#include "media/MediaControlFrames.h"
#include "media/MediaEncodedAudio.h"

AudioConvertorThread::AudioConvertorThread(const base::CSharedObj<AudioConvertor>& converter,
                                           base::ETaskImportance importance)
    : m_Converter(converter), m_Queue(importance)
{
}

void AudioConvertorThread::Convert(Observer* observer, const base::CSharedObj<MediaFrame>& frame)
{
    if (m_Stopped.load())
        return;
    // The queue carries only a raw pointer, so ownership is released after AppendTask returns. If
    // that call throws, the unique_ptr still frees the parameter; ConvertTask takes ownership back
    // when the task runs.
    auto param = std::make_unique<TaskParam>(TaskParam{this, observer, frame});
    m_Queue.AppendTask(&AudioConvertorThread::ConvertTask, param.get());
    param.release();
}

// Marks the thread stopped first, so that deliveries not yet started see it, then waits for the
// delivery in progress by taking the delivery lock.
void AudioConvertorThread::Stop()
{
    m_Stopped.store(true);
    std::lock_guard<std::recursive_mutex> lock(m_DeliveryMutex);
}

void AudioConvertorThread::ConvertTask(void* param)
{
    const std::unique_ptr<TaskParam> task(static_cast<TaskParam*>(param));
    task->owner->Process(task->observer, task->frame);
}

void AudioConvertorThread::Process(Observer* observer, const base::CSharedObj<MediaFrame>& frame)
{
    if (!frame || m_Stopped.load())
        return;
    if (auto encoded = frame.DynamicCast<MediaEncodedAudioRaw>()) {
        Deliver(observer, frame, m_Converter->Convert(encoded->GetRawFrame(), true));
    } else if (auto raw = frame.DynamicCast<MediaAudioRawFrame>()) {
        Deliver(observer, frame, m_Converter->Convert(raw, true));
    } else if (frame.DynamicCast<MediaFrameBlack>() || frame.DynamicCast<MediaFrameEndSequance>() ||
               frame.DynamicCast<MediaFrameSeekSequance>()) {
        Deliver(observer, frame, frame);
    }
}

void AudioConvertorThread::Deliver(Observer* observer, const base::CSharedObj<MediaFrame>& source,
                                   const base::CSharedObj<MediaFrame>& converted)
{
    // The lock is recursive, so an observer that calls Stop from inside OnAudioConvert on this
    // thread does not deadlock.
    std::lock_guard<std::recursive_mutex> lock(m_DeliveryMutex);
    if (observer && !m_Stopped.load())
        observer->OnAudioConvert(source, converted);
}
