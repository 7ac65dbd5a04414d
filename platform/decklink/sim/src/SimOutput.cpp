/*
 * Simulates the output half of a DeckLink card. CSimOutput forwards reference counting to its card
 * and keeps the output settings, the allocator, the completion callback and a queue of scheduled
 * frames in the card's fields, under the card's mutex. Video and audio must be enabled before
 * frames or samples are scheduled, and playback can start only while a video mode is set.
 * Completion, flush and stop reports are posted to the card's thread and reach the callback
 * through WithOutputCallback, which calls it outside the mutex. CompleteFrame and
 * ReportPlaybackStopped finish frames from the front of the queue and report a stop.
 */
#include "SimCard.h"

#include <algorithm>
#include <utility>

namespace decklink_sim {

namespace {

// Asks the shared simulated card whether the call with this name is set to fail; a failing call
// here returns E_FAIL before it changes the card's state.
bool Fails(const char* call) { return CSimDeckLink::Instance().Fails(call); }

bool Contains(const std::vector<BMDPixelFormat>& formats, BMDPixelFormat format)
{
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

} // namespace

HRESULT CSimOutput::QueryInterface(REFIID iid, void** object) { return m_Card.QueryInterface(iid, object); }
ULONG CSimOutput::AddRef() { return m_Card.AddRef(); }
ULONG CSimOutput::Release() { return m_Card.Release(); }

HRESULT CSimOutput::DoesSupportVideoMode(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoOutputFlags flags,
                                         BMDDisplayModeSupport* result, IDeckLinkDisplayMode** resultMode)
{
    // resultMode is only ever cleared here, so callers get no display-mode object back.
    if (resultMode)
        *resultMode = nullptr;
    if (Fails("IDeckLinkOutput::DoesSupportVideoMode"))
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    *result = decklink::kDisplayModeNotSupported;
    // The first spec with the requested mode decides. A 3D request on a mode without 3D support, a
    // format in neither list, or an unknown mode leaves kDisplayModeNotSupported, and the call
    // still returns S_OK. For example, a format listed only in convertedFormats gives
    // kDisplayModeSupportedWithConversion.
    for (const auto& spec : m_Card.OutputModes()) {
        if (spec.code != mode)
            continue;
        if ((flags & decklink::kVideoOutputDualStream3D) && !(spec.flags & decklink::kDisplayModeSupports3D))
            break;
        if (Contains(spec.pixelFormats, format))
            *result = decklink::kDisplayModeSupported;
        else if (Contains(spec.convertedFormats, format))
            *result = decklink::kDisplayModeSupportedWithConversion;
        break;
    }
    return S_OK;
}

HRESULT CSimOutput::GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator)
{
    if (Fails("IDeckLinkOutput::GetDisplayModeIterator")) {
        *iterator = nullptr;
        return E_FAIL;
    }
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    *iterator = NewDisplayModeIterator(m_Card.OutputModes(), m_Card.m_Live);
    return S_OK;
}

HRESULT CSimOutput::EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags flags)
{
    if (Fails("IDeckLinkOutput::EnableVideoOutput"))
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    const auto& modes = m_Card.OutputModes();
    // Only a mode listed for the current connection can be enabled; the flags are stored as given.
    if (std::none_of(modes.begin(), modes.end(), [mode](const SDisplayModeSpec& spec) { return spec.code == mode; }))
        return E_FAIL;
    m_Card.m_OutputState.videoMode = mode;
    m_Card.m_OutputState.videoFlags = flags;
    return S_OK;
}

// Frames still scheduled are dropped without a report.
HRESULT CSimOutput::DisableVideoOutput()
{
    // This is declared before the lock, so it is destroyed after m_Mutex is released, and the
    // swapped-out frames give back their references outside the lock.
    std::deque<CSimCardImpl::SPendingFrame> dropped;
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    // A videoMode of 0 marks video as disabled; ScheduleVideoFrame and StartScheduledPlayback
    // refuse while it is 0.
    m_Card.m_OutputState.videoMode = 0;
    m_Card.m_OutputState.videoFlags = 0;
    dropped.swap(m_Card.m_Scheduled);
    return S_OK;
}

HRESULT CSimOutput::SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator)
{
    if (Fails("IDeckLinkOutput::SetVideoOutputFrameMemoryAllocator"))
        return E_FAIL;
    // The new allocator is referenced before the swap and the previous one is released after the
    // lock, so Release never runs under m_Mutex; passing null clears the allocator.
    if (allocator)
        allocator->AddRef();
    IDeckLinkMemoryAllocator* previous;
    {
        std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
        previous = std::exchange(m_Card.m_OutputAllocator, allocator);
    }
    if (previous)
        previous->Release();
    return S_OK;
}

HRESULT CSimOutput::ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue time, BMDTimeValue duration,
                                       BMDTimeScale timeScale)
{
    if (Fails("IDeckLinkOutput::ScheduleVideoFrame") || !frame)
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    // Scheduling needs an enabled video mode but not running playback, so frames can be queued
    // before StartScheduledPlayback.
    if (m_Card.m_OutputState.videoMode == 0)
        return E_FAIL;
    // The card holds its own reference while the frame is queued, and the FrameRef deleter gives
    // that reference back.
    frame->AddRef();
    CSimCardImpl::FrameRef ref(frame, [](IDeckLinkVideoFrame* held) { held->Release(); });
    // The entry pairs the held reference with an SScheduledFrame record of the frame and its
    // timing, which ScheduledFrames copies out.
    m_Card.m_Scheduled.push_back({ref, {frame, time, duration, timeScale}});
    return S_OK;
}

// Reports already queued (a stop's flush) reach the old callback first; returns once no
// completion callback runs, so the callback may go away.
HRESULT CSimOutput::SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback)
{
    if (Fails("IDeckLinkOutput::SetScheduledFrameCompletionCallback"))
        return E_FAIL;
    // Draining the thread first matters because WithOutputCallback reads m_OutputCallback only
    // when a posted task runs; without the wait, a task posted earlier would deliver to the new
    // callback. The wait is skipped when this runs on the card's own thread, for instance from
    // inside a callback.
    if (!m_Card.m_Thread.OnThread())
        m_Card.m_Thread.WaitIdle(60000);
    if (callback)
        callback->AddRef();
    IDeckLinkVideoOutputCallback* previous;
    {
        std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
        previous = std::exchange(m_Card.m_OutputCallback, callback);
    }
    // The second wait lets a task that already took a reference to the old callback finish before
    // that callback is released and this call returns.
    if (!m_Card.m_Thread.OnThread())
        m_Card.m_Thread.WaitIdle(60000);
    if (previous)
        previous->Release();
    return S_OK;
}

HRESULT CSimOutput::GetBufferedVideoFrameCount(uint32_t* count)
{
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    *count = uint32_t(m_Card.m_Scheduled.size());
    return S_OK;
}

HRESULT CSimOutput::EnableAudioOutput(BMDAudioSampleRate rate, BMDAudioSampleType type, uint32_t channels,
                                      BMDAudioOutputStreamType streamType)
{
    if (Fails("IDeckLinkOutput::EnableAudioOutput"))
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    const SOutputAudioSpec* audio = m_Card.OutputAudio();
    // Only 48 kHz timestamped output is accepted, with a sample type listed for the current
    // connection and 2, 8 or 16 channels up to that connection's maximum. For example, 8 channels
    // fail where maxChannels is 2, and 6 channels fail even where 16 are allowed; a connection
    // with no audio spec rejects every request.
    if (!audio || rate != decklink::kAudioSampleRate48kHz || !audio->sampleTypes.count(type) ||
        channels > audio->maxChannels || (channels != 2 && channels != 8 && channels != 16) ||
        streamType != decklink::kAudioOutputStreamTimestamped)
        return E_FAIL;
    m_Card.m_OutputState.audioChannels = channels;
    m_Card.m_OutputState.sampleType = type;
    return S_OK;
}

HRESULT CSimOutput::DisableAudioOutput()
{
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    // Zero channels marks audio as disabled, and ScheduleAudioSamples checks for that.
    m_Card.m_OutputState.audioChannels = 0;
    m_Card.m_OutputState.sampleType = 0;
    return S_OK;
}

HRESULT CSimOutput::ScheduleAudioSamples(void* buffer, uint32_t count, BMDTimeValue streamTime, BMDTimeScale timeScale,
                                         uint32_t* written)
{
    if (written)
        *written = 0;
    // A null buffer is accepted only when count is zero; samples are counted, never read.
    if (Fails("IDeckLinkOutput::ScheduleAudioSamples") || (!buffer && count > 0))
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    auto& state = m_Card.m_OutputState;
    if (state.audioChannels == 0)
        return E_FAIL;
    // sampleFrames adds up every accepted count, and only the last stream time and scale are kept;
    // the whole count is reported as written.
    state.sampleFrames += count;
    state.lastAudioTime = streamTime;
    state.lastAudioScale = timeScale;
    if (written)
        *written = count;
    return S_OK;
}

HRESULT CSimOutput::StartScheduledPlayback(BMDTimeValue, BMDTimeScale, double)
{
    if (Fails("IDeckLinkOutput::StartScheduledPlayback"))
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    // The start time, scale and speed are ignored, and starting again while playing still returns
    // S_OK.
    if (m_Card.m_OutputState.videoMode == 0)
        return E_FAIL;
    m_Card.m_OutputState.playing = true;
    return S_OK;
}

// Flushes the frames still scheduled, then reports the stop, on the callback thread.
HRESULT CSimOutput::StopScheduledPlayback(BMDTimeValue, BMDTimeValue* actualStopTime, BMDTimeScale)
{
    if (actualStopTime)
        *actualStopTime = 0;
    {
        std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
        // Only a running playback produces a flush and a stop report; a second stop, or a stop
        // before any start, returns S_OK and reports nothing.
        if (!std::exchange(m_Card.m_OutputState.playing, false))
            return S_OK;
    }
    CSimCardImpl& card = m_Card;
    // The queue is taken when the posted task runs, not now, so frames scheduled in between are
    // flushed too; the task captures the card by reference.
    card.m_Thread.Post([&card] {
        std::deque<CSimCardImpl::SPendingFrame> flushed;
        {
            std::lock_guard<std::mutex> lock(card.m_Mutex);
            flushed.swap(card.m_Scheduled);
        }
        // Every flushed frame is reported with kOutputFrameFlushed, in schedule order, before
        // ScheduledPlaybackHasStopped, all through one reference to the callback; with no callback
        // set, the flushed frames are released without any report.
        card.WithOutputCallback([&flushed](IDeckLinkVideoOutputCallback* callback) {
            for (const auto& pending : flushed)
                callback->ScheduledFrameCompleted(pending.frame.get(), decklink::kOutputFrameFlushed);
            callback->ScheduledPlaybackHasStopped();
        });
    });
    return S_OK;
}

HRESULT CSimOutput::IsScheduledPlaybackRunning(bool* active)
{
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    *active = m_Card.m_OutputState.playing;
    return S_OK;
}

// Card, output side.

const std::vector<SDisplayModeSpec>& CSimCardImpl::OutputModes() const
{
    // With no output connection configured, or no modes for it in the card's spec, a static empty
    // list is returned so the reference stays valid; the methods above call this with m_Mutex
    // held.
    static const std::vector<SDisplayModeSpec> none;
    auto connection = m_IntConfiguration.find(decklink::kConfigVideoOutputConnection);
    if (connection == m_IntConfiguration.end())
        return none;
    auto modes = m_Spec.outputModes.find(uint32_t(connection->second));
    return modes == m_Spec.outputModes.end() ? none : modes->second;
}

const SOutputAudioSpec* CSimCardImpl::OutputAudio() const
{
    // Returns null when no output connection is configured or that connection has no audio spec,
    // and EnableAudioOutput treats null as unsupported.
    auto connection = m_IntConfiguration.find(decklink::kConfigVideoOutputConnection);
    if (connection == m_IntConfiguration.end())
        return nullptr;
    auto audio = m_Spec.outputAudio.find(uint32_t(connection->second));
    return audio == m_Spec.outputAudio.end() ? nullptr : &audio->second;
}

void CSimCardImpl::WithOutputCallback(const std::function<void(IDeckLinkVideoOutputCallback*)>& call)
{
    IDeckLinkVideoOutputCallback* callback;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        callback = m_OutputCallback;
        if (!callback)
            return;
        // The reference keeps the callback alive through the call even if it is replaced in the
        // meantime.
        callback->AddRef();
    }
    // The call runs outside the lock because std::mutex is not recursive: a callback that calls
    // back into the card, for example to schedule a frame, would otherwise block on m_Mutex.
    call(callback);
    callback->Release();
}

SOutputState CSimCardImpl::OutputState() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    SOutputState state = m_OutputState;
    // The derived fields are read under the same lock as the copy, so the snapshot agrees with
    // itself.
    state.callback = m_OutputCallback != nullptr;
    state.allocator = m_OutputAllocator != nullptr;
    state.scheduledFrames = m_Scheduled.size();
    return state;
}

std::vector<SScheduledFrame> CSimCardImpl::ScheduledFrames() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<SScheduledFrame> frames;
    for (const auto& pending : m_Scheduled)
        frames.push_back(pending.schedule);
    return frames;
}

bool CSimCardImpl::CompleteFrame(BMDOutputFrameCompletionResult result)
{
    FrameRef frame;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Frames complete strictly from the front of the queue; an empty queue returns false and
        // posts nothing.
        if (m_Scheduled.empty())
            return false;
        frame = std::move(m_Scheduled.front().frame);
        m_Scheduled.pop_front();
    }
    // The FrameRef copied into the task keeps the frame referenced until the report has run.
    // Posting also keeps this report in order with flush and stop reports on the same thread.
    m_Thread.Post([this, frame, result] {
        WithOutputCallback(
            [&](IDeckLinkVideoOutputCallback* callback) { callback->ScheduledFrameCompleted(frame.get(), result); });
    });
    return true;
}

void CSimCardImpl::ReportPlaybackStopped()
{
    // The stop report is posted without touching playing or the queue; StopScheduledPlayback is
    // the path that clears both.
    m_Thread.Post([this] {
        WithOutputCallback([](IDeckLinkVideoOutputCallback* callback) { callback->ScheduledPlaybackHasStopped(); });
    });
}

} // namespace decklink_sim
