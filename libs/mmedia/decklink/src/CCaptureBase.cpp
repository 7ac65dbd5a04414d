/*
 * Runs one capture session on a DeckLink input. The card's callbacks turn frames and audio packets
 * into queued items under m_Mutex, and tasks on m_Pool report them to the observer without holding
 * it. The event, video and audio queues each report only their head, and an item's step says what
 * follows its report: scheduling the next item, or carrying a stop on. The first pair of frames
 * one duration apart starts the clocks, while a gap, an unusable frame or repeated missing frames
 * turns into a drain ending in one OnStopped. Detection and start reports are serialized through
 * m_FollowUp.
 */
#include "CCaptureBase.h"

#include "CDeckLinkAncillaryInput.h"
#include "DeckLinkCalls.h"
#include "GenericFrames.h"
#include "LogException.h"
#include "NullObjects.h"

#include <posix/Clock.h>
#include <utils/CThread.h>

namespace mmedia {

using CSession = CBlackMagicCaptureDevice::CCaptureBase;
using Lock = utils::CAutoLock<utils::CMutex>;

namespace {

// At most this many session events are queued; beyond it, the oldest unreported one is dropped.
constexpr size_t kEventLimit = 4;
// The same bound, applied to each media queue.
constexpr size_t kMediaLimit = 8;
// Consecutive callbacks without a picture that end the session.
constexpr uint32_t kMissLimit = 5;
const char kReportFailed[] = "posix::CWorkTaskPool::WorkerThread: %0%";
const char kReportFailedUnknown[] = "posix::CWorkTaskPool::WorkerThread: unknown exception";

// Appends `item` and keeps the queue within `limit`: the first item gets its report scheduled,
// later ones chain from the item before them, and an overflow drops the item after the head.
// True when the item is the head.
template <class Queue, class Item, class Chain>
bool AppendBounded(Queue& queue, Item item, size_t limit, Chain chain)
{
    queue.push_back(std::move(item));
    if (queue.size() == 1)
        return true;
    // The previous item is told to schedule the next report after its own. Example with limit 4:
    // appending a fifth item marks the fourth and removes the second, leaving head, third, fourth,
    // fifth; the head's mark now leads to the third.
    chain(queue[queue.size() - 2]);
    if (queue.size() > limit)
        queue.erase(queue.begin() + 1);
    return false;
}

template <class Queue>
void CutAfterHead(Queue& queue)
{
    // Keeps only the head, which may be the item whose report is running.
    queue.erase(queue.begin() + 1, queue.end());
}

// Runs an observer call; what it throws is logged, and the report goes on with the next item.
template <class F>
void Report(F&& call) noexcept
{
    try {
        call();
    } catch (...) {
        decklink::LogCurrentException(kReportFailed, kReportFailedUnknown);
    }
}

bool Unusable(IDeckLinkVideoInputFrame* frame)
{
    // A frame counts as unusable when the card flags no input source or hands out a null buffer; a
    // failed GetBytes does not count.
    if (frame->GetFlags() & decklink::kFrameHasNoInputSource)
        return true;
    void* bytes = nullptr;
    return SUCCEEDED(frame->GetBytes(&bytes)) && bytes == nullptr;
}

} // namespace

// m_FrameDuration is one frame in session ticks: scale 240000 over mode scale 30000 times 1001
// gives 8008. m_BytesPerSampleFrame is channels times bytes per sample, e.g. 16 × 4 = 64. Each
// m_Tasks entry is the fixed argument Schedule hands to the pool for that task kind.
CSession::CCaptureBase(IDeckLink* device, IObserver* observer, const SInput& input, const SVideoMode& mediaType,
                       const SAudioInput* audio, uint64_t timescale, bool metadataWanted, bool useAllocator,
                       base::ETaskImportance importance)
    : m_Input(decklink::Query<IDeckLinkInput>(device, decklink::IID_IDeckLinkInput,
                                              "failed to query interface IDeckLinkInput")),
      m_Timescale(timescale), m_Importance(importance), m_InputRecord(input), m_MediaType(input.currentMediaType),
      m_Mode(mediaType), m_Detecting((mediaType.inputFlags & decklink::kVideoInputEnableFormatDetection) != 0),
      m_Stereo((mediaType.inputFlags & decklink::kVideoInputDualStream3D) != 0), m_Metadata(metadataWanted),
      m_UseAllocator(useAllocator), m_pObserver(observer), m_WithAudio(audio != nullptr),
      m_FrameDuration(int64_t(timescale / uint64_t(mediaType.timeScale)) * mediaType.params.frameDuration),
      m_BytesPerSampleFrame(
          audio ? AudioSampleFormatChannels(audio->format) * AudioSampleFormatBytesPerSample(audio->format) : 0),
      m_Tasks{{this, ETask::Event},
              {this, ETask::Video},
              {this, ETask::Audio},
              {this, ETask::Detected},
              {this, ETask::StartReport}}
{
    if (m_UseAllocator && FAILED(m_Input->SetVideoInputFrameMemoryAllocator(&m_Alloc)))
        throw std::runtime_error("IDeckLinkInput::SetVideoInputFrameMemoryAllocator failed");
    // On any failure below, the guard is dropped and the allocator detached before the exception
    // leaves.
    try {
        if (audio)
            m_Guard = std::make_unique<decklink::CVideoAudioInputGuard>(
                m_Input.Get(), mediaType.pixelFormat, mediaType.displayMode, mediaType.inputFlags, audio->sampleRate,
                audio->sampleType, AudioSampleFormatChannels(audio->format));
        else
            m_Guard = std::make_unique<decklink::CVideoInputGuard>(m_Input.Get(), mediaType.pixelFormat,
                                                                   mediaType.displayMode, mediaType.inputFlags);
        // The callback is registered last, once the guard is in place.
        decklink::CheckResult(m_Input->SetCallback(this), "IDeckLinkInput::SetCallback failed");
    } catch (...) {
        m_Guard.reset();
        if (m_UseAllocator)
            m_Input->SetVideoInputFrameMemoryAllocator(nullptr);
        throw;
    }
}

CSession::~CCaptureBase() = default;

HRESULT CSession::QueryInterface(REFIID iid, void** object)
{
    // Only IUnknown and the input callback are answered, and the returned pointer is AddRef'd.
    if (iid == decklink::IID_IUnknown || iid == decklink::IID_IDeckLinkInputCallback) {
        AddRef();
        *object = static_cast<IDeckLinkInputCallback*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void CSession::Shutdown()
{
    // The card is stopped and the callback detached first, so no new items arrive; the queue heads
    // are then set to no-op steps, so a report already running chains nothing. Only then are tasks
    // cancelled and queues cleared, and OnStopped is reported only if no other path already
    // deactivated the session.
    m_Input->StopStreams();
    m_Input->SetCallback(nullptr);
    {
        Lock lock(m_Mutex);
        m_Dispatcher = EDispatcher::Ignore;
        m_Detecting = false;
        m_FollowUp = EFollowUp::Nothing;
        if (!m_Events.empty())
            m_Events.front().step = EEventStep::SkipEvent;
        if (!m_Video.empty())
            m_Video.front().step = EMediaStep::DoNothing;
        if (!m_Audio.empty())
            m_Audio.front().step = EMediaStep::DoNothing;
    }
    m_Pool.CancelTasks();
    {
        Lock lock(m_Mutex);
        m_Events.clear();
        m_Video.clear();
        m_Audio.clear();
    }
    if (Deactivate())
        ReportStopped();
    m_Guard.reset();
    if (m_UseAllocator)
        m_Input->SetVideoInputFrameMemoryAllocator(nullptr);
}

// The card's callbacks.

HRESULT CSession::VideoInputFrameArrived(IDeckLinkVideoInputFrame* frame, IDeckLinkAudioInputPacket* packet)
{
    // Host time is read before anything else, so waiting on the mutex does not shift it.
    const int64_t hostTime = posix::HostTime100ns();
    utils::OnCallbackThread(4);
    try {
        Lock lock(m_Mutex);
        // The lock lives inside the try block, so it is released before either catch runs and the
        // observer calls there happen unlocked.
        Dispatch(hostTime, frame, packet);
    } catch (const CStopped&) {
        ReportStopped();
    } catch (...) {
        decklink::LogCurrentException("IDeckLinkInputCallback::VideoInputFrameArrived failed: %0%",
                                      "IDeckLinkInputCallback::VideoInputFrameArrived failed: unknown exception");
        Fail();
    }
    // Errors are handled here and never returned to the driver.
    return S_OK;
}

HRESULT CSession::VideoInputFormatChanged(BMDVideoInputFormatChangedEvents, IDeckLinkDisplayMode* mode,
                                          BMDDetectedVideoInputFormatFlags flags)
{
    utils::OnCallbackThread(4);
    try {
        Lock lock(m_Mutex);
        // Format changes are ignored once detection has ended.
        if (m_Detecting)
            DispatchFormatChange(mode->GetDisplayMode(), flags);
    } catch (...) {
        decklink::LogCurrentException("IDeckLinkInputCallback::VideoInputFormatChanged failed: %0%",
                                      "IDeckLinkInputCallback::VideoInputFormatChanged failed: unknown exception");
        Fail();
    }
    return S_OK;
}

void CSession::Dispatch(int64_t hostTime, IDeckLinkVideoInputFrame* frame, IDeckLinkAudioInputPacket* packet)
{
    switch (m_Dispatcher) {
    case EDispatcher::FirstFrame:
        DispatchFirstFrame(hostTime, frame, packet);
        break;
    case EDispatcher::Frame:
        DispatchFrame(hostTime, frame, packet);
        break;
    case EDispatcher::Ignore:
        break;
    }
}

int64_t CSession::StreamTime(IDeckLinkVideoInputFrame* frame) const
{
    BMDTimeValue time = 0;
    BMDTimeValue duration = 0;
    decklink::CheckResult(frame->GetStreamTime(&time, &duration, BMDTimeScale(m_Timescale)),
                          "IDeckLinkVideoInputFrame::GetStreamTime failed");
    return time;
}

int64_t CSession::PacketTime(IDeckLinkAudioInputPacket* packet) const
{
    BMDTimeValue time = 0;
    decklink::CheckResult(packet->GetPacketTime(&time, BMDTimeScale(m_Timescale)),
                          "IDeckLinkAudioInputPacket::GetPacketTime failed");
    return time;
}

// Waits for a picture one frame duration after the one before it; that picture (and, with
// sound, the packet that came with it) starts the session's clocks.
void CSession::DispatchFirstFrame(int64_t hostTime, IDeckLinkVideoInputFrame* frame, IDeckLinkAudioInputPacket* packet)
{
    // A missing frame, a missing packet when audio is wanted, or an unusable frame leaves the
    // origin as it was.
    if (!frame || (m_WithAudio && !packet) || Unusable(frame))
        return;
    const int64_t time = StreamTime(frame);
    // Example, duration 8008: a frame at 16016 only becomes the origin; the next at 24024 matches,
    // becomes the origin, and is reported with device time 0.
    const int64_t expected = m_Origin + m_FrameDuration;
    m_Origin = time;
    if (time != expected)
        return;
    m_Last = time;
    SEventItem item{hostTime, 0, FrameHandle::Share(frame), {}, EEventStep::DispatchMedia};
    if (m_WithAudio) {
        m_AudioOrigin = PacketTime(packet);
        item.packets.push_back(PacketHandle::Share(packet));
    }
    m_Events.push_back(std::move(item));
    StartReports();
    // Later callbacks go to DispatchFrame.
    m_Dispatcher = EDispatcher::Frame;
}

void CSession::StartReports()
{
    // Without detection, the first event is reported directly. With detection, detection ends and
    // the first event goes through the start report, which first gives the candidates; if a
    // detection report is running, the start report waits as its follow-up.
    if (!m_Detecting) {
        Schedule(ETask::Event);
        return;
    }
    m_Detecting = false;
    if (m_FollowUp != EFollowUp::None) {
        m_FollowUp = EFollowUp::StartReport;
    } else {
        Schedule(ETask::StartReport);
        m_FollowUp = EFollowUp::None;
    }
}

void CSession::DispatchFrame(int64_t hostTime, IDeckLinkVideoInputFrame* frame, IDeckLinkAudioInputPacket* packet)
{
    if (!frame) {
        // A good frame resets the count, so only consecutive misses stop the session.
        if (++m_Misses >= kMissLimit)
            return StopSession();
        // Sound without a picture joins the newest queued event, or goes straight to the audio
        // queue when none waits.
        if (m_WithAudio && packet) {
            if (m_Events.empty())
                DispatchAudio(packet);
            else
                m_Events.back().packets.push_back(PacketHandle::Share(packet));
        }
        return;
    }
    if (Unusable(frame))
        return StopSession();
    const int64_t time = StreamTime(frame);
    // Any timestamp other than exactly one frame after the last one stops the session.
    if (time != m_Last + m_FrameDuration)
        return StopSession();
    m_Misses = 0;
    m_Last = time;
    // Device time is relative to the origin: origin 24024 and a frame at 40040 give 16016.
    SEventItem item{hostTime, time - m_Origin, FrameHandle::Share(frame), {}, EEventStep::DispatchMedia};
    if (m_WithAudio && packet)
        item.packets.push_back(PacketHandle::Share(packet));
    // True means the queue was empty, so nothing chains to this item and it needs its own task.
    if (AppendBounded(m_Events, std::move(item), kEventLimit,
                      [](SEventItem& before) { before.step = EEventStep::DispatchMediaAndScheduleEvent; }))
        Schedule(ETask::Event);
}

// Once a stop condition is seen, the report in progress finishes, at most the head of each
// queue is still reported, and the stop is reported last.
void CSession::StopSession()
{
    // With nothing queued, no report can carry the stop, so CStopped makes the callback report
    // OnStopped after releasing the lock.
    if (!DispatchStop())
        throw CStopped();
}

bool CSession::DispatchStop()
{
    m_Dispatcher = EDispatcher::Ignore;
    if (!m_Events.empty()) {
        // The event head, when its report ends, carries the stop into the media queues.
        m_Events.front().step = EEventStep::DispatchStopEvents;
        CutAfterHead(m_Events);
        return true;
    }
    if (CutToHeadForStop())
        return true;
    // Cleared here so Deactivate, in Shutdown or Fail, does not report a second stop.
    m_Active = false;
    return false;
}

// Marks the head of the first non-empty media queue to end the drain; false when none is queued.
bool CSession::CutToHeadForStop()
{
    // Video is tried first; its Stop step later passes the stop to audio in StopVideo.
    if (!m_Video.empty()) {
        m_Video.front().step = EMediaStep::Stop;
        CutAfterHead(m_Video);
        return true;
    }
    if (!m_Audio.empty()) {
        m_Audio.front().step = EMediaStep::Stop;
        CutAfterHead(m_Audio);
        return true;
    }
    return false;
}

void CSession::DispatchAudio(IDeckLinkAudioInputPacket* packet)
{
    // Audio device time is relative to the packet time taken with the first frame.
    SMediaItem<PacketHandle> item{PacketTime(packet) - m_AudioOrigin, PacketHandle::Share(packet),
                                  EMediaStep::DoNothing};
    if (AppendBounded(m_Audio, std::move(item), kMediaLimit,
                      [](SMediaItem<PacketHandle>& before) { before.step = EMediaStep::ScheduleReport; }))
        Schedule(ETask::Audio);
}

void CSession::AppendVideo(int64_t deviceTime, FrameHandle frame)
{
    if (AppendBounded(m_Video, SMediaItem<FrameHandle>{deviceTime, std::move(frame), EMediaStep::DoNothing},
                      kMediaLimit, [](SMediaItem<FrameHandle>& before) { before.step = EMediaStep::ScheduleReport; }))
        Schedule(ETask::Video);
}

void CSession::DispatchFormatChange(BMDDisplayMode mode, BMDDetectedVideoInputFormatFlags flags)
{
    // The maps are indexed by a stereo offset (0 or 2) plus the flag bit, and the candidates of
    // both set bits are merged.
    const int stereo = (flags & decklink::kDetectedDualStream3D) ? 2 : 0;
    std::set<int> detected;
    for (int bit = 0; bit < 2; ++bit) {
        if (!(flags & (1u << bit)))
            continue;
        const DetectionMap& map = m_InputRecord.detection[stereo + bit];
        auto it = map.find(mode);
        if (it != map.end())
            detected.insert(it->second.begin(), it->second.end());
    }
    // A repeated notice with the same candidates is not reported again.
    if (detected == m_Candidates)
        return;
    m_Candidates = std::move(detected);
    // While the configured media type stays a candidate, the change is not reported.
    if (m_Candidates.count(m_MediaType))
        return;
    // If a detection report is running, it is asked to run again when it ends instead of starting
    // a concurrent one.
    if (m_FollowUp != EFollowUp::None) {
        m_FollowUp = EFollowUp::ReportDetected;
    } else {
        Schedule(ETask::Detected);
        m_FollowUp = EFollowUp::Nothing;
    }
}

// Zero delay: the task runs as soon as the pool can take it.
void CSession::Schedule(ETask task) { m_Pool.AddTask(posix::CTimespec(0, 0), &CSession::RunTask, &m_Tasks[int(task)]); }

// Report tasks.

void CSession::RunTask(void* argument)
{
    const STask& task = *static_cast<STask*>(argument);
    switch (task.task) {
    case ETask::Event:
        task.session->DoReportSessionEvent();
        break;
    case ETask::Video:
        task.session->DoReportVideo();
        break;
    case ETask::Audio:
        task.session->DoReportAudio();
        break;
    case ETask::Detected:
        task.session->ReportDetectedMediaTypes();
        break;
    case ETask::StartReport:
        task.session->ReportCurrentSignalAndStartTask();
        break;
    }
}

// The head stays queued during the unlocked OnEvent call, so AppendBounded cannot drop it and new
// items chain from it; it is popped and its step run only afterwards, and scheduling and OnStopped
// happen once the mutex is released.
void CSession::DoReportSessionEvent()
{
    int64_t deviceTime;
    int64_t hostTime;
    {
        Lock lock(m_Mutex);
        if (m_Events.empty())
            return;
        deviceTime = m_Events.front().deviceTime;
        hostTime = m_Events.front().hostTime;
    }
    Report([&] { m_pObserver->OnEvent(deviceTime, hostTime); });
    EAfterEvent after;
    {
        Lock lock(m_Mutex);
        SEventItem head = std::move(m_Events.front());
        m_Events.pop_front();
        after = RunEventStep(head);
    }
    if (after == EAfterEvent::ScheduleEvent)
        Schedule(ETask::Event);
    else if (after == EAfterEvent::ReportStopped)
        ReportStopped();
}

// Under the session mutex.
CSession::EAfterEvent CSession::RunEventStep(SEventItem& item)
{
    switch (item.step) {
    case EEventStep::DispatchMedia:
    case EEventStep::DispatchMediaAndScheduleEvent:
        // Packets reach the audio queue before the picture reaches the video queue; a failing
        // packet is logged and the rest still go.
        for (const PacketHandle& packet : item.packets) {
            try {
                DispatchAudio(packet.Get());
            } catch (...) {
                decklink::LogCurrentException(kReportFailed, kReportFailedUnknown);
            }
        }
        AppendVideo(item.deviceTime, item.frame);
        // The next event is scheduled only when a later one chained onto this one.
        return item.step == EEventStep::DispatchMedia ? EAfterEvent::DoNothing : EAfterEvent::ScheduleEvent;
    case EEventStep::DispatchStopEvents:
        // The stop moves on to a media queue with items; otherwise OnStopped follows, once, if the
        // session was still active.
        if (CutToHeadForStop())
            return EAfterEvent::DoNothing;
        return m_Active ? (m_Active = false, EAfterEvent::ReportStopped) : EAfterEvent::DoNothing;
    case EEventStep::SkipEvent:
        break;
    }
    return EAfterEvent::DoNothing;
}

void CSession::DoReportVideo()
{
    int64_t deviceTime;
    FrameHandle frame;
    {
        Lock lock(m_Mutex);
        if (m_Video.empty())
            return;
        auto& head = m_Video.front();
        // The frame is taken out for reporting while the head stays queued with the shared null
        // frame in its place.
        frame.Swap(head.object);
        head.object = FrameHandle::Share(&decklink::CNullVideoFrame::Instance());
        deviceTime = head.deviceTime;
    }
    Report([&] { ReportVideoFrame(deviceTime, frame.Get()); });
    EMediaStep step;
    {
        Lock lock(m_Mutex);
        // The step is read after the report, so a chain or a Stop set meanwhile is honoured.
        step = m_Video.front().step;
        m_Video.pop_front();
    }
    RunMediaStep(step, ETask::Video);
}

void CSession::DoReportAudio()
{
    int64_t deviceTime;
    PacketHandle packet;
    {
        Lock lock(m_Mutex);
        if (m_Audio.empty())
            return;
        auto& head = m_Audio.front();
        packet.Swap(head.object);
        head.object = PacketHandle::Share(&decklink::CNullAudioInputPacket::Instance());
        deviceTime = head.deviceTime;
    }
    Report([&] {
        const long samples = packet->GetSampleFrameCount();
        void* bytes = nullptr;
        decklink::CheckResult(packet->GetBytes(&bytes), "IDeckLinkAudioInputPacket::GetBytes failed");
        // Byte count is sample frames times bytes per sample frame: 1920 frames of 16 channels at
        // 4 bytes give 122880.
        CConstDataInput input(static_cast<const uint8_t*>(bytes), uint64_t(samples) * m_BytesPerSampleFrame);
        m_pObserver->OnAudio(deviceTime, input, uint32_t(samples));
    });
    EMediaStep step;
    {
        Lock lock(m_Mutex);
        step = m_Audio.front().step;
        m_Audio.pop_front();
    }
    RunMediaStep(step, ETask::Audio);
}

void CSession::RunMediaStep(EMediaStep step, ETask task)
{
    switch (step) {
    case EMediaStep::DoNothing:
        break;
    case EMediaStep::ScheduleReport:
        Schedule(task);
        break;
    case EMediaStep::Stop:
        // A video Stop hands the stop to audio; an audio Stop ends the drain.
        if (task == ETask::Video)
            StopVideo();
        else if (Deactivate())
            ReportStopped();
        break;
    }
}

// After the head picture of a drain: the sound queue is cut to its head and ends the drain,
// or the stop is reported now.
void CSession::StopVideo()
{
    {
        Lock lock(m_Mutex);
        if (!m_Audio.empty()) {
            m_Audio.front().step = EMediaStep::Stop;
            CutAfterHead(m_Audio);
            return;
        }
        // The stop was already reported by another path.
        if (!m_Active)
            return;
        m_Active = false;
    }
    ReportStopped();
}

void CSession::ReportDetectedMediaTypes()
{
    // Reports a copy of the candidates, then runs the follow-up left meanwhile: Nothing returns to
    // None, ReportDetected reports again with the newer set, and StartReport starts the session
    // reports.
    std::set<int> candidates;
    {
        Lock lock(m_Mutex);
        candidates = m_Candidates;
    }
    Report([&] { m_pObserver->OnInputMediaTypeDetected(candidates); });
    Lock lock(m_Mutex);
    switch (m_FollowUp) {
    case EFollowUp::None:
        break;
    case EFollowUp::Nothing:
        m_FollowUp = EFollowUp::None;
        break;
    case EFollowUp::ReportDetected:
        Schedule(ETask::Detected);
        m_FollowUp = EFollowUp::Nothing;
        break;
    case EFollowUp::StartReport:
        Schedule(ETask::StartReport);
        m_FollowUp = EFollowUp::None;
        break;
    }
}

void CSession::ReportCurrentSignalAndStartTask()
{
    std::set<int> candidates;
    {
        Lock lock(m_Mutex);
        // When the detected set lacks the configured media type, it is replaced by the entries for
        // the configured display mode under its pixel class and stereo offset, or by an empty set.
        if (!m_Candidates.count(m_MediaType)) {
            const int map = m_Mode.pixelClass + (m_Stereo ? 2 : 0);
            auto it = m_InputRecord.detection[map].find(m_Mode.displayMode);
            m_Candidates = it == m_InputRecord.detection[map].end() ? std::set<int>() : it->second;
        }
        candidates = m_Candidates;
    }
    Report([&] { m_pObserver->OnInputMediaTypeDetected(candidates); });
    // The first event is reported in this same task rather than scheduled.
    DoReportSessionEvent();
}

void CSession::ReportVideoFrame(int64_t deviceTime, IDeckLinkVideoFrame* frame)
{
    if (m_Metadata)
        ReportAncillary(deviceTime, frame);
    // With the allocator, the picture is read through m_Alloc's frame inputs; otherwise plane
    // records are built from the frame itself.
    if (m_UseAllocator) {
        if (m_Stereo) {
            CAlloc::CVideoFrameInputStereo input(m_Alloc, frame);
            m_pObserver->OnVideo(deviceTime, input);
        } else {
            CAlloc::CVideoFrameInput input(m_Alloc, frame);
            m_pObserver->OnVideo(deviceTime, input);
        }
        return;
    }
    std::vector<CConstVideoFrameInput::SPlaneRecord> planes;
    auto addPlane = [&planes](IDeckLinkVideoFrame* eye) {
        const SConstPlane plane = FramePlane(eye);
        const int64_t rowBytes = eye->GetRowBytes();
        planes.push_back({plane.data, rowBytes, uint64_t(rowBytes), rowBytes, eye->GetHeight()});
    };
    addPlane(frame);
    FrameHandle right;
    if (m_Stereo) {
        // The right-eye handle lives until OnVideo returns, covering the second plane's data.
        right = decklink::GetFrameForRightEye(frame);
        addPlane(right.Get());
    }
    CConstVideoFrameInput input(std::move(planes));
    m_pObserver->OnVideo(deviceTime, input);
}

void CSession::ReportAncillary(int64_t deviceTime, IDeckLinkVideoFrame* frame)
{
    base::CSharedComObj<IDeckLinkVideoFrameAncillary> ancillary;
    // Frames without ancillary data report no metadata.
    if (frame->GetAncillaryData(ancillary.Receive()) != S_OK || !ancillary)
        return;
    const uint64_t width = uint64_t(frame->GetWidth());
    CDeckLinkAncillaryInput input(
        width, CDeckLinkAncillaryInput::LineLength(ancillary->GetPixelFormat(), width, uint64_t(frame->GetRowBytes())),
        ancillary.Get());
    // Ancillary data goes out as metadata channel 0, before the picture.
    m_pObserver->OnMetadata(0, deviceTime, input);
}

bool CSession::Deactivate()
{
    Lock lock(m_Mutex);
    // exchange returns the earlier value, so only the first caller gets true and OnStopped or
    // OnFailed is reported once.
    return std::exchange(m_Active, false);
}

void CSession::ReportStopped()
{
    Report([this] { m_pObserver->OnStopped(); });
}

void CSession::Fail()
{
    {
        // After a callback error, dispatching and detection end and pending tasks are cancelled;
        // OnFailed is reported only while the session was active, and queued items stay until
        // Shutdown clears them.
        Lock lock(m_Mutex);
        m_Dispatcher = EDispatcher::Ignore;
        m_Detecting = false;
    }
    m_Pool.CancelTasks();
    if (Deactivate())
        Report([this] { m_pObserver->OnFailed(); });
}

} // namespace mmedia
