#pragma once

#include "CAlloc.h"
#include "InputGuards.h"

#include <base/TaskImportance.h>
#include <posix/CTimerTaskPool.h>

#include <deque>
#include <memory>

namespace mmedia {

// One capture session: the card's input callback and, when the device allows it, its frame
// memory allocator. The card's callback thread only checks and queues; reports reach the
// observer as tasks of the session's own timer pool, one task per queue at a time, so reports of
// one kind come in order. Pictures and packets pass three bounded queues: events (clock
// pairings, 4), pictures (8) and sound (8); an append beyond the limit drops the item after the
// head. Format changes are analysed until the first accepted picture.
class CBlackMagicCaptureDevice::CCaptureBase : public IDeckLinkInputCallback, private base::CNoCopy {
public:
    // Thrown inside a frame callback to end the session.
    class CStopped {};

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ULONG(++m_CallbackCount); }
    ULONG Release() override { return ULONG(--m_CallbackCount); }
    HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events, IDeckLinkDisplayMode* mode,
                                    BMDDetectedVideoInputFormatFlags flags) override;
    HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* frame, IDeckLinkAudioInputPacket* packet) override;
    ~CCaptureBase() override;

    IDeckLinkInput* Input() const { return m_Input.Get(); }
    CAlloc& Allocator() { return m_Alloc; }

protected:
    // `audio` null for a session without sound.
    CCaptureBase(IDeckLink* device, IObserver* observer, const SInput& input, const SVideoMode& mediaType,
                 const SAudioInput* audio, uint64_t timescale, bool metadataWanted, bool useAllocator,
                 base::ETaskImportance importance);

    // Stops the card's streams and callbacks, drops what is queued and reports the stop when the
    // session still ran. No observer call follows its return.
    void Shutdown();

private:
    enum class EDispatcher { FirstFrame, Frame, Ignore };
    enum class EFollowUp { None, Nothing, ReportDetected, StartReport };
    enum class EEventStep { DispatchMedia, DispatchMediaAndScheduleEvent, DispatchStopEvents, SkipEvent };
    enum class EAfterEvent { DoNothing, ScheduleEvent, ReportStopped };
    enum class EMediaStep { DoNothing, ScheduleReport, Stop };
    enum class ETask { Event, Video, Audio, Detected, StartReport };

    using FrameHandle = base::CSharedComObj<IDeckLinkVideoFrame>;
    using PacketHandle = base::CSharedComObj<IDeckLinkAudioInputPacket>;

    struct SEventItem {
        int64_t hostTime;
        int64_t deviceTime;
        FrameHandle frame;
        std::vector<PacketHandle> packets;
        EEventStep step;
    };

    template <class Handle>
    struct SMediaItem {
        int64_t deviceTime;
        Handle object;
        EMediaStep step;
    };

    struct STask {
        CCaptureBase* session;
        ETask task;
    };

    // Under the session mutex.
    void Dispatch(int64_t hostTime, IDeckLinkVideoInputFrame* frame, IDeckLinkAudioInputPacket* packet);
    void DispatchFirstFrame(int64_t hostTime, IDeckLinkVideoInputFrame* frame, IDeckLinkAudioInputPacket* packet);
    void DispatchFrame(int64_t hostTime, IDeckLinkVideoInputFrame* frame, IDeckLinkAudioInputPacket* packet);
    void StartReports();
    // Starts the drain, or throws CStopped when nothing is queued.
    void StopSession();
    bool DispatchStop();
    bool CutToHeadForStop();
    EAfterEvent RunEventStep(SEventItem& item);
    void AppendVideo(int64_t deviceTime, FrameHandle frame);
    void DispatchAudio(IDeckLinkAudioInputPacket* packet);
    void DispatchFormatChange(BMDDisplayMode mode, BMDDetectedVideoInputFormatFlags flags);
    void Schedule(ETask task);
    int64_t StreamTime(IDeckLinkVideoInputFrame* frame) const;
    int64_t PacketTime(IDeckLinkAudioInputPacket* packet) const;

    // Report tasks, run on the pool's workers without the session mutex.
    static void RunTask(void* task);
    void DoReportSessionEvent();
    void DoReportVideo();
    void DoReportAudio();
    void ReportDetectedMediaTypes();
    void ReportCurrentSignalAndStartTask();
    void RunMediaStep(EMediaStep step, ETask task);
    void StopVideo();
    void ReportVideoFrame(int64_t deviceTime, IDeckLinkVideoFrame* frame);
    void ReportAncillary(int64_t deviceTime, IDeckLinkVideoFrame* frame);

    // Clears `active` and tells whether this call did.
    bool Deactivate();
    void ReportStopped();
    void Fail();

    CAlloc m_Alloc;
    std::atomic<int64_t> m_CallbackCount{0};
    base::CSharedComObj<IDeckLinkInput> m_Input;
    const uint64_t m_Timescale;
    const base::ETaskImportance m_Importance;
    utils::CMutex m_Mutex;
    EDispatcher m_Dispatcher = EDispatcher::FirstFrame;
    bool m_Active = true;
    const SInput& m_InputRecord;
    const int m_MediaType;
    const SVideoMode& m_Mode;
    bool m_Detecting;
    const bool m_Stereo;
    const bool m_Metadata;
    const bool m_UseAllocator;
    IObserver* m_pObserver;
    std::set<int> m_Candidates;
    EFollowUp m_FollowUp = EFollowUp::None;

    const bool m_WithAudio;
    const int64_t m_FrameDuration;
    const uint64_t m_BytesPerSampleFrame;
    int64_t m_Origin = -1;
    int64_t m_AudioOrigin = -1;
    int64_t m_Last = 0;
    uint32_t m_Misses = 0;
    STask m_Tasks[5];
    posix::CTimerTaskPool m_Pool;
    std::deque<SEventItem> m_Events;
    std::deque<SMediaItem<FrameHandle>> m_Video;
    std::deque<SMediaItem<PacketHandle>> m_Audio;
    std::unique_ptr<decklink::CVideoInputGuard> m_Guard;
};

} // namespace mmedia
