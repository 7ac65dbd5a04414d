/*
 * Spreads pictures over kInstances inner encoders run on a thread pool while handing results to
 * the observer in the order the pictures arrived. Encode records each time stamp and gives the
 * picture to an idle instance, or queues it when none is free. A pool thread runs the inner
 * encoder without m_Lock held. Its result comes back through EncoderInstance to
 * OnInstanceComplete, which forwards it if its time stamp is the oldest and holds it otherwise.
 * OnTaskEnd then releases the time stamp of a picture that produced nothing and moves the instance
 * to the next queued picture or back to idle. m_Lock guards the queues, the time stamps and the
 * held results.
 */
#include "encoders/VideoEncoderMt.h"

#include <utils/CWLogManager.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

VideoEncoderMt::EncoderInstance::EncoderInstance(VideoEncoderMt* owner, int32_t index, VideoEncoder* inner)
    : m_Owner(owner), m_Index(index), m_Encoder(inner)
{
}

VideoEncoderMt::EncoderInstance::~EncoderInstance() = default;

// Runs on the pool thread inside the inner Encode; the flag tells OnTaskEnd that a result came for
// this picture.
void VideoEncoderMt::EncoderInstance::OnFrameEncodeComplete(base::CSharedObj<MediaFrame>& source,
                                                            base::CSharedObj<MediaEncodedVideo>& encoded)
{
    m_Delivered = true;
    m_Owner->OnInstanceComplete(*this, source, encoded);
}

// Default inner encoders come from VideoEncoder::CreateSingle with a null third argument.
VideoEncoderMt::VideoEncoderMt(FrameEncodeCompleteObserver* observer, const SettingRef& setting)
    : VideoEncoderMt(observer, setting, [](FrameEncodeCompleteObserver* instance, const SettingRef& instanceSetting) {
          return VideoEncoder::CreateSingle(instance, instanceSetting, nullptr);
      })
{
}

VideoEncoderMt::VideoEncoderMt(FrameEncodeCompleteObserver* observer, const SettingRef& setting,
                               const InnerFactory& factory)
    : VideoEncoder(observer, setting), m_EncodedType(EncodedTypeOf(setting))
{
    for (int32_t index = 0; index < kInstances; ++index) {
        // The instance is made before its inner encoder because the factory needs it as that
        // encoder's observer.
        base::CSharedObj<EncoderInstance> instance(new EncoderInstance(this, index, nullptr));
        instance->m_Encoder = base::CSharedObj<VideoEncoder>(factory(instance.Get(), setting));
        m_Idle.push_back(instance);
    }
}

// Once m_Stopping is set, results are no longer delivered and time stamps are left alone, and
// queued pictures are dropped; tasks already in the pool still end through OnTaskEnd.
VideoEncoderMt::~VideoEncoderMt()
{
    {
        utils::CAutoLock<utils::CMutex> lock(m_Lock);
        m_Stopping = true;
        m_Pending.clear();
    }
    if (m_StoppingHook)
        m_StoppingHook();
}

int32_t VideoEncoderMt::GetEncodedType() { return m_EncodedType; }

void VideoEncoderMt::Encode(base::CSharedObj<MediaFrame>& frame)
{
    // A null picture is ignored and records no time stamp.
    if (!frame)
        return;
    utils::CAutoLock<utils::CMutex> lock(m_Lock);
    // Recorded before any queuing, so output order follows call order even for queued pictures.
    m_TimeStamps.push_back(frame->GetTimestamp());
    if (m_Idle.empty()) {
        m_Pending.push_back(frame);
        return;
    }
    base::CSharedObj<EncoderInstance> instance = m_Idle.front();
    m_Idle.pop_front();
    StartTask(instance, frame);
}

void VideoEncoderMt::StartTask(const base::CSharedObj<EncoderInstance>& instance,
                               const base::CSharedObj<MediaFrame>& picture)
{
    // The unique_ptr frees the task if AddTask throws; once AddTask returns, RunTask owns and
    // deletes the task. Callers hold m_Lock.
    auto task = std::make_unique<STask>(STask{instance, picture});
    m_Pool.AddTask(&VideoEncoderMt::RunTask, task.get());
    task.release();
}

void VideoEncoderMt::RunTask(void* argument)
{
    std::unique_ptr<STask> task(static_cast<STask*>(argument));
    EncoderInstance& instance = *task->instance;
    // Reset before each encode so OnTaskEnd can tell whether this picture produced a result.
    instance.m_Delivered = false;
    // Exceptions are logged and absorbed so the instance still passes through OnTaskEnd and
    // returns to work.
    try {
        instance.m_Encoder->Encode(task->picture);
    } catch (const std::exception& e) {
        base::LogRecord(std::string("[VideoEncoderMt] picture dropped: ") + e.what(), utils::LogError);
    } catch (...) {
        utils::LogText(utils::LogError, "[VideoEncoderMt] picture dropped: unknown error");
    }
    VideoEncoderMt* owner = instance.m_Owner;
    utils::CAutoLock<utils::CMutex> lock(owner->m_Lock);
    owner->OnTaskEnd(task->instance, task->picture);
}

void VideoEncoderMt::OnInstanceComplete(EncoderInstance&, base::CSharedObj<MediaFrame>& source,
                                        base::CSharedObj<MediaEncodedVideo>& encoded)
{
    utils::CAutoLock<utils::CMutex> lock(m_Lock);
    if (m_Stopping || !source)
        return;
    const int64_t timeStamp = source->GetTimestamp();
    // Stamps [10, 20, 30]: the result for 20 is held; when 10 arrives it goes out, and DeliverHeld
    // sends 20 and stops at 30.
    if (!m_TimeStamps.empty() && m_TimeStamps.front() == timeStamp) {
        m_TimeStamps.pop_front();
        if (m_Observer)
            m_Observer->OnFrameEncodeComplete(source, encoded);
        DeliverHeld();
    } else if (std::find(m_TimeStamps.begin(), m_TimeStamps.end(), timeStamp) != m_TimeStamps.end()) {
        m_HeldEncoded.emplace(timeStamp, encoded);
        m_HeldSources.emplace(timeStamp, source);
    }
}

void VideoEncoderMt::OnTaskEnd(const base::CSharedObj<EncoderInstance>& instance,
                               const base::CSharedObj<MediaFrame>& picture)
{
    if (!instance->m_Delivered && !m_Stopping) {
        // Nothing came for this picture: its time stamp no longer holds back later results.
        const auto at = std::find(m_TimeStamps.begin(), m_TimeStamps.end(), picture->GetTimestamp());
        if (at != m_TimeStamps.end()) {
            // Only removing the oldest stamp can free held results: with stamps [10, 20] and 20
            // held, a failed 10 lets 20 go out.
            const bool first = at == m_TimeStamps.begin();
            m_TimeStamps.erase(at);
            if (first)
                DeliverHeld();
        }
    }
    // The freed instance takes the oldest queued picture directly, still under m_Lock.
    if (!m_Pending.empty()) {
        base::CSharedObj<MediaFrame> next = m_Pending.front();
        m_Pending.pop_front();
        StartTask(instance, next);
    } else {
        m_Idle.push_back(instance);
    }
}

// Runs with m_Lock held, so the observer is called under the lock; stops at the first time stamp
// that has no held result.
void VideoEncoderMt::DeliverHeld()
{
    while (!m_TimeStamps.empty() && !m_HeldEncoded.empty()) {
        const auto encoded = m_HeldEncoded.find(m_TimeStamps.front());
        if (encoded == m_HeldEncoded.end())
            return;
        // Sources and results are held in pairs under the same time stamp, so the source is looked
        // up by the key just found.
        const auto source = m_HeldSources.find(encoded->first);
        base::CSharedObj<MediaFrame> sourceFrame = source->second;
        base::CSharedObj<MediaEncodedVideo> encodedFrame = encoded->second;
        m_HeldSources.erase(source);
        m_HeldEncoded.erase(encoded);
        m_TimeStamps.pop_front();
        if (m_Observer)
            m_Observer->OnFrameEncodeComplete(sourceFrame, encodedFrame);
    }
}
