/*
 * Plays pictures and sound out through a card. Each picture becomes a card frame that is scheduled
 * at the caller's time, and that time is kept in a map under the frame's address. The card's
 * completion callback takes the time back out of the map and reports it to the observer together
 * with the host clock. A failure or a stop swaps the observer for a null one before telling it, so
 * each later report reaches only the null observer.
 */
#include "CStreaming.h"

#include "DeckLinkCalls.h"
#include "LogException.h"

#include <base/FmtTxt.h>
#include <posix/Clock.h>
#include <utils/CThread.h>
#include <utils/CWLogManager.h>

#include <string>

namespace mmedia {

using CStreaming = CBlackMagicStreamingDevice::CStreaming;
using Lock = std::lock_guard<std::mutex>;

namespace {

// Takes the reports of a detached playback and does nothing with them.
class CNullStreamingObserver final : public ISessionObserver {
public:
    static CNullStreamingObserver& Instance()
    {
        // The instance is static, so a detached observer pointer stays valid for the rest of the
        // program.
        static CNullStreamingObserver observer;
        return observer;
    }
    void OnEvent(int64_t, int64_t) override {}
    void OnFailed() override {}
    void OnStopped() override {}
};

void LogCompletion(logrec level, const char* what, IDeckLinkVideoFrame* frame, int64_t time)
{
    // The frame address is logged as an integer, so entries about the same frame can be matched.
    const std::string format = std::string("IDeckLinkVideoOutputCallback::ScheduledFrameCompleted - ") + what +
                               " for frame=%0% with timestamp=%1%";
    base::LogRecord(
        base::CFmtTxt<char>(format.c_str()).Arg(std::to_string(uint64_t(uintptr_t(frame)))).Arg(std::to_string(time)),
        level);
}

} // namespace

HRESULT CBlackMagicStreamingDevice::CAlloc::QueryInterface(REFIID iid, void** object)
{
    if (iid == decklink::IID_IUnknown || iid == decklink::IID_IDeckLinkMemoryAllocator) {
        AddRef();
        *object = static_cast<IDeckLinkMemoryAllocator*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Every request is answered with no buffer and E_OUTOFMEMORY.
HRESULT CBlackMagicStreamingDevice::CAlloc::AllocateBuffer(uint32_t, void** buffer)
{
    *buffer = nullptr;
    return E_OUTOFMEMORY;
}

// The frame duration is converted into the session's timescale. A timescale of 10,000,000, a mode
// timescale of 25,000 and a frame duration of 1,000 give 400 * 1,000 = 400,000. The division
// truncates.
CStreaming::CStreaming(IDeckLink* device, ISessionObserver* observer, const SVideoMode& mode, uint64_t timeScale)
    : m_Observer(observer), m_Output(decklink::Query<IDeckLinkOutput>(device, decklink::IID_IDeckLinkOutput,
                                                                      "failed to query interface IDeckLinkOutput")),
      m_TimeScale(timeScale), m_PixelFormat(mode.pixelFormat), m_Width(mode.params.width), m_Height(mode.params.height),
      m_FrameDuration(int64_t(timeScale / uint64_t(mode.timeScale)) * mode.params.frameDuration),
      m_Factory(mode.outputFlags & decklink::kVideoOutputDualStream3D ? &MakeStereoOutputFrame : &MakeMonoOutputFrame)
{
    m_Output->SetVideoOutputFrameMemoryAllocator(&m_Alloc);
}

CStreaming::~CStreaming()
{
    // The observer is told before the allocator is cleared. After a stop has already been
    // reported, this call goes only to the null observer.
    ReportStopped();
    m_Output->SetVideoOutputFrameMemoryAllocator(nullptr);
}

HRESULT CStreaming::QueryInterface(REFIID iid, void** object)
{
    if (iid == decklink::IID_IUnknown || iid == decklink::IID_IDeckLinkVideoOutputCallback) {
        AddRef();
        *object = static_cast<IDeckLinkVideoOutputCallback*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void CStreaming::Unregister()
{
    // The flag makes the call run once, so the derived and base destructors can both call it.
    if (m_Registered) {
        m_Registered = false;
        m_Output->SetScheduledFrameCompletionCallback(nullptr);
    }
}

void CStreaming::StartPlayback()
{
    // Playback starts at time 0 on a timescale of 1, at normal speed.
    decklink::CheckResult(m_Output->StartScheduledPlayback(0, 1, 1.0),
                          "IDeckLinkOutput::StartScheduledPlayback failed");
}

void CStreaming::PassVideo(int64_t time, IVideoFrameInput& picture)
{
    base::CSharedComObj<IDeckLinkVideoFrame> frame(m_Factory(picture, m_PixelFormat, m_Width, m_Height, 0));
    ScheduleFrame(frame.Get(), time);
}

void CStreaming::ScheduleFrame(IDeckLinkVideoFrame* frame, int64_t time)
{
    {
        // The time is recorded before the frame is scheduled, so a completion that arrives on the
        // callback thread before ScheduleVideoFrame returns still finds it.
        Lock lock(m_FrameMutex);
        m_FrameTimes.emplace(frame, time);
    }
    // A frame that was never scheduled has its time removed again, so FramesInFlight does not
    // count it.
    if (FAILED(m_Output->ScheduleVideoFrame(frame, time, m_FrameDuration, BMDTimeScale(m_TimeScale)))) {
        Lock lock(m_FrameMutex);
        m_FrameTimes.erase(frame);
        throw std::runtime_error("IDeckLinkOutput::ScheduleVideoFrame failed");
    }
}

void CStreaming::PassAudio(int64_t time, IDataInput& samples, uint32_t sampleFrames)
{
    uint32_t written = 0;
    decklink::CheckResult(m_Output->ScheduleAudioSamples(const_cast<uint8_t*>(samples.GetData()), sampleFrames, time,
                                                         BMDTimeScale(m_TimeScale), &written),
                          "IDeckLinkOutput::ScheduleAudioSamples failed");
}

// Counts frames that have been scheduled but have not yet been through ScheduledFrameCompleted.
size_t CStreaming::FramesInFlight()
{
    Lock lock(m_FrameMutex);
    return m_FrameTimes.size();
}

HRESULT CStreaming::ScheduledFrameCompleted(IDeckLinkVideoFrame* frame, BMDOutputFrameCompletionResult result)
{
    utils::OnCallbackThread(4);
    // The host time is read before the mutex is taken, so waiting for the lock does not delay it.
    const int64_t hostTime = posix::HostTime100ns();
    int64_t time = 0;
    {
        Lock lock(m_FrameMutex);
        auto entry = m_FrameTimes.find(frame);
        // A frame missing from the map is reported with time 0.
        if (entry != m_FrameTimes.end()) {
            time = entry->second;
            m_FrameTimes.erase(entry);
        }
    }
    switch (result) {
    case decklink::kOutputFrameCompleted:
        ReportEvent(time, hostTime);
        return S_OK;
    // A late or dropped frame is logged and then falls through to ReportFailed.
    case decklink::kOutputFrameDisplayedLate:
        LogCompletion(utils::LogWarning, "bmdOutputFrameDisplayedLate", frame, time);
        break;
    case decklink::kOutputFrameDropped:
        LogCompletion(utils::LogWarning, "bmdOutputFrameDropped", frame, time);
        break;
    // Flushed frames are only logged and never count as a failure.
    case decklink::kOutputFrameFlushed:
        LogCompletion(utils::LogDebug, "bmdOutputFrameFlushed", frame, time);
        return S_OK;
    default:
        break;
    }
    ReportFailed();
    return S_OK;
}

// The card's stop notice becomes the observer's OnStopped, and later stop reports go only to the
// null observer.
HRESULT CStreaming::ScheduledPlaybackHasStopped()
{
    utils::LogText(utils::LogInfo, "IDeckLinkVideoOutputCallback::ScheduledPlaybackHasStopped");
    ReportStopped();
    return S_OK;
}

ISessionObserver* CStreaming::Detach() { return m_Observer.exchange(&CNullStreamingObserver::Instance()); }

// An exception from OnEvent is logged and turned into a failure report instead of being passed
// back to the card's callback.
void CStreaming::ReportEvent(int64_t deviceTime, int64_t hostTime)
{
    try {
        m_Observer.load()->OnEvent(deviceTime, hostTime);
    } catch (...) {
        decklink::LogCurrentException("mmedia::ISessionObserver::OnEvent failed: %0%",
                                      "mmedia::ISessionObserver::OnEvent failed: unknown exception");
        ReportFailed();
    }
}

void CStreaming::ReportFailed()
{
    // Whatever OnFailed throws is logged and swallowed, because this runs on the card's callback
    // thread.
    try {
        Detach()->OnFailed();
    } catch (...) {
        decklink::LogCurrentException("mmedia::ISessionObserver::OnFailed failed: %0%",
                                      "mmedia::ISessionObserver::OnFailed failed: unknown exception");
    }
}

void CStreaming::ReportStopped()
{
    // Whatever OnStopped throws is logged and swallowed, because the destructor calls this.
    try {
        Detach()->OnStopped();
    } catch (...) {
        decklink::LogCurrentException("mmedia::ISessionObserver::OnStopped failed: %0%",
                                      "mmedia::ISessionObserver::OnStopped failed: unknown exception");
    }
}

// Video only.

CBlackMagicStreamingDevice::CVideoStreamingBase::CVideoStreamingBase(IDeckLink* device, ISessionObserver* observer,
                                                                     const SVideoMode& mode, uint64_t timeScale)
    : CStreaming(device, observer, mode, timeScale), m_Guard(Output(), mode.displayMode, mode.outputFlags)
{
    // The callback is registered after the guard is built, and MarkRegistered follows only once it
    // succeeds, so Unregister clears only a callback the card accepted.
    decklink::CheckResult(Output()->SetScheduledFrameCompletionCallback(this),
                          "IDeckLinkOutput::SetScheduledFrameCompletionCallback failed");
    MarkRegistered();
}

CBlackMagicStreamingDevice::CVideoStreamingBase::~CVideoStreamingBase() { Unregister(); }

CBlackMagicStreamingDevice::CVideoStreaming::CVideoStreaming(IDeckLink* device, ISessionObserver* observer,
                                                             const SVideoMode& mode, uint64_t timeScale)
    : CVideoStreamingBase(device, observer, mode, timeScale)
{
}

// Stops and unregisters here, so no callback runs while the bases come down.
CBlackMagicStreamingDevice::CVideoStreaming::~CVideoStreaming()
{
    Output()->StopScheduledPlayback(0, nullptr, 0);
    Unregister();
}

// Video and audio.

CBlackMagicStreamingDevice::CVideoAudioStreamingBase::CVideoAudioStreamingBase(IDeckLink* device,
                                                                               ISessionObserver* observer,
                                                                               const SVideoMode& mode,
                                                                               const SAudioOutput& target,
                                                                               uint64_t timeScale)
    : CStreaming(device, observer, mode, timeScale),
      m_Guard(Output(), mode.displayMode, mode.outputFlags, BMDAudioSampleRate(target.sampleRate),
              BMDAudioSampleType(target.sampleType), AudioSampleFormatChannels(target.format))
{
    decklink::CheckResult(Output()->SetScheduledFrameCompletionCallback(this),
                          "IDeckLinkOutput::SetScheduledFrameCompletionCallback failed");
    MarkRegistered();
}

CBlackMagicStreamingDevice::CVideoAudioStreamingBase::~CVideoAudioStreamingBase() { Unregister(); }

CBlackMagicStreamingDevice::CVideoAudioStreaming::CVideoAudioStreaming(IDeckLink* device, ISessionObserver* observer,
                                                                       const SVideoMode& mode,
                                                                       const SAudioOutput& target, uint64_t timeScale)
    : CVideoAudioStreamingBase(device, observer, mode, target, timeScale)
{
    // Playback starts only after the base has built its guard and registered for completions.
    StartPlayback();
}

CBlackMagicStreamingDevice::CVideoAudioStreaming::~CVideoAudioStreaming()
{
    // Stopping first and then unregistering means no completion arrives while the base destructors
    // run. The base's own Unregister then does nothing.
    Output()->StopScheduledPlayback(0, nullptr, 0);
    Unregister();
}

} // namespace mmedia
