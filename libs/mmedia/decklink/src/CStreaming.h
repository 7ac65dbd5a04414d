#pragma once

#include "CBlackMagicStreamingDevice.h"
#include "OutputFrames.h"
#include "OutputGuards.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace mmedia {

// The frame memory allocator of a playback: frames always come from us, so it never allocates.
class CBlackMagicStreamingDevice::CAlloc final : public IDeckLinkMemoryAllocator, private base::CNoCopy {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ULONG(++m_Count); }
    ULONG Release() override { return ULONG(--m_Count); }
    HRESULT AllocateBuffer(uint32_t, void** buffer) override;
    HRESULT ReleaseBuffer(void*) override { return S_OK; }
    HRESULT Commit() override { return S_OK; }
    HRESULT Decommit() override { return S_OK; }

private:
    std::atomic<int64_t> m_Count{0};
};

// One running playback: the card's completion callback, the display time of every frame in
// flight and the session observer. Lives in the device's session storage; counting references
// never frees it.
class CBlackMagicStreamingDevice::CStreaming : public IDeckLinkVideoOutputCallback, private base::CNoCopy {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ULONG(++m_Count); }
    ULONG Release() override { return ULONG(--m_Count); }
    HRESULT ScheduledFrameCompleted(IDeckLinkVideoFrame* frame, BMDOutputFrameCompletionResult result) override;
    HRESULT ScheduledPlaybackHasStopped() override;
    virtual ~CStreaming();

    void PassVideo(int64_t time, IVideoFrameInput& picture);
    void PassAudio(int64_t time, IDataInput& samples, uint32_t sampleFrames);
    void StartPlayback();

    // Frames in flight: scheduled and not yet completed.
    size_t FramesInFlight();

protected:
    CStreaming(IDeckLink* device, ISessionObserver* observer, const SVideoMode& mode, uint64_t timeScale);

    // Unregisters the completion callback once; returns when no callback runs.
    void Unregister();

    IDeckLinkOutput* Output() const { return m_Output.Get(); }
    void MarkRegistered() { m_Registered = true; }

private:
    void ScheduleFrame(IDeckLinkVideoFrame* frame, int64_t time);
    void ReportEvent(int64_t deviceTime, int64_t hostTime);
    void ReportFailed();
    void ReportStopped();
    // The observer, detached: later reports go nowhere.
    ISessionObserver* Detach();

    std::atomic<int64_t> m_Count{0};
    CAlloc m_Alloc;
    std::atomic<ISessionObserver*> m_Observer;
    base::CSharedComObj<IDeckLinkOutput> m_Output;
    std::mutex m_FrameMutex;
    std::map<IDeckLinkVideoFrame*, int64_t> m_FrameTimes;
    uint64_t m_TimeScale;
    BMDPixelFormat m_PixelFormat;
    int64_t m_Width;
    int64_t m_Height;
    int64_t m_FrameDuration;
    OutputFrameFactory m_Factory;
    bool m_Registered = false;
};

// Video output enabled and the completion callback registered.
class CBlackMagicStreamingDevice::CVideoStreamingBase : public CStreaming {
public:
    ~CVideoStreamingBase() override;

protected:
    CVideoStreamingBase(IDeckLink* device, ISessionObserver* observer, const SVideoMode& mode, uint64_t timeScale);

private:
    decklink::CVideoOutputGuard m_Guard;
};

// Video only; the device starts its playback.
class CBlackMagicStreamingDevice::CVideoStreaming final : public CVideoStreamingBase {
public:
    CVideoStreaming(IDeckLink* device, ISessionObserver* observer, const SVideoMode& mode, uint64_t timeScale);
    ~CVideoStreaming() override;
};

// Video and audio output enabled and the completion callback registered.
class CBlackMagicStreamingDevice::CVideoAudioStreamingBase : public CStreaming {
public:
    ~CVideoAudioStreamingBase() override;

protected:
    CVideoAudioStreamingBase(IDeckLink* device, ISessionObserver* observer, const SVideoMode& mode,
                             const SAudioOutput& target, uint64_t timeScale);

private:
    decklink::CVideoAudioOutputGuard m_Guard;
};

// Video and audio; starts its playback itself.
class CBlackMagicStreamingDevice::CVideoAudioStreaming final : public CVideoAudioStreamingBase {
public:
    CVideoAudioStreaming(IDeckLink* device, ISessionObserver* observer, const SVideoMode& mode,
                         const SAudioOutput& target, uint64_t timeScale);
    ~CVideoAudioStreaming() override;
};

} // namespace mmedia
