#pragma once

#include "encoders/VideoEncoder.h"

#include <posix/CWorkTaskPool.h>
#include <utils/CMutex.h>

#include <deque>
#include <functional>
#include <map>

// Encodes up to four pictures at once on the shared worker pool, each with one of four inner
// encoders of the setting's kind, and delivers the results to its observer (on pool workers, one
// call at a time) strictly in the order the pictures came in. Pictures are told apart by their
// time stamps. A picture whose inner encoder throws or delivers nothing is dropped and the
// encoder goes on.
class VideoEncoderMt : public VideoEncoder {
public:
    static constexpr int32_t kInstances = 4;

    // One inner encoder and the observer through which it reports.
    class EncoderInstance : public FrameEncodeCompleteObserver, public utils::CRetainableBase {
    public:
        EncoderInstance(VideoEncoderMt* owner, int32_t index, VideoEncoder* inner);
        ~EncoderInstance() override;

        void OnFrameEncodeComplete(base::CSharedObj<MediaFrame>& source,
                                   base::CSharedObj<MediaEncodedVideo>& encoded) override;

        int32_t Index() const { return m_Index; }

    private:
        friend class VideoEncoderMt;

        VideoEncoderMt* m_Owner;
        int32_t m_Index;
        base::CSharedObj<VideoEncoder> m_Encoder;
        bool m_Delivered = false; // touched only by the task that runs the instance
    };

    // Builds the four instances with VideoEncoder::CreateSingle; its exceptions propagate.
    VideoEncoderMt(FrameEncodeCompleteObserver* observer, const SettingRef& setting);
    // Waits for the running encodings; results not yet delivered are dropped.
    ~VideoEncoderMt() override;

    int32_t GetEncodedType() override;
    // Queues the picture and returns at once.
    void Encode(base::CSharedObj<MediaFrame>& frame) override;

    void OnInstanceComplete(EncoderInstance& instance, base::CSharedObj<MediaFrame>& source,
                            base::CSharedObj<MediaEncodedVideo>& encoded);

private:
    friend class VideoEncoderMtTesting;
    using InnerFactory = std::function<VideoEncoder*(FrameEncodeCompleteObserver*, const SettingRef&)>;

    struct STask {
        base::CSharedObj<EncoderInstance> instance;
        base::CSharedObj<MediaFrame> picture;
    };

    VideoEncoderMt(FrameEncodeCompleteObserver* observer, const SettingRef& setting, const InnerFactory& factory);

    static void RunTask(void* argument);
    // The rest run with the lock held.
    void StartTask(const base::CSharedObj<EncoderInstance>& instance, const base::CSharedObj<MediaFrame>& picture);
    void OnTaskEnd(const base::CSharedObj<EncoderInstance>& instance, const base::CSharedObj<MediaFrame>& picture);
    void DeliverHeld();

    int32_t m_EncodedType;
    utils::CMutex m_Lock;
    bool m_Stopping = false;
    std::function<void()> m_StoppingHook;
    std::deque<base::CSharedObj<EncoderInstance>> m_Idle;
    std::deque<base::CSharedObj<MediaFrame>> m_Pending;
    std::deque<int64_t> m_TimeStamps;
    std::map<int64_t, base::CSharedObj<MediaEncodedVideo>> m_HeldEncoded;
    std::map<int64_t, base::CSharedObj<MediaFrame>> m_HeldSources;
    // Last, so that it is destroyed first: its destructor waits for the running tasks.
    posix::CWorkTaskPool m_Pool;
};
