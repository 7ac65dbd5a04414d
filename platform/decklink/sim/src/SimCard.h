/*
 * Declares the simulated card and its faces. CSimCardImpl is both the test handle and the device
 * object. It owns the attributes, configuration, input and output faces as members, and each face
 * holds a reference back to the card and forwards to the card's private state through friendship.
 * One atomic count covers the card and all its faces. One mutex guards the input and output state
 * that the faces, test getters and job-thread callbacks share, while m_Thread runs deliveries and
 * output completions in posting order.
 */
#pragma once

#include "SimObjects.h"

namespace decklink_sim {

class CSimCardImpl;

// The attributes, configuration and input of a card: faces of the card's one reference count.
class CSimAttributes final : public IDeckLinkAttributes {
public:
    // Holds a reference, not a count: the face is a member of the card and lives exactly as long
    // as it.
    explicit CSimAttributes(CSimCardImpl& card) : m_Card(card) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetFlag(BMDDeckLinkAttributeID id, bool* value) override;
    HRESULT GetInt(BMDDeckLinkAttributeID id, int64_t* value) override;
    // Float and string attributes are never available.
    HRESULT GetFloat(BMDDeckLinkAttributeID, double*) override { return E_INVALIDARG; }
    HRESULT GetString(BMDDeckLinkAttributeID, DLString**) override { return E_INVALIDARG; }

private:
    CSimCardImpl& m_Card;
};

// Current and older configuration alike; the older one names audio connections by code.
class CSimConfiguration final : public IDeckLinkConfiguration, public IDeckLinkConfiguration_v10_2 {
public:
    explicit CSimConfiguration(CSimCardImpl& card) : m_Card(card) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetFlag(BMDDeckLinkConfigurationID id, bool value) override;
    HRESULT GetFlag(BMDDeckLinkConfigurationID id, bool* value) override;
    HRESULT SetInt(BMDDeckLinkConfigurationID id, int64_t value) override;
    HRESULT GetInt(BMDDeckLinkConfigurationID id, int64_t* value) override;
    // Float and string configuration items are unsupported; writing preferences succeeds without
    // doing anything.
    HRESULT SetFloat(BMDDeckLinkConfigurationID, double) override { return E_INVALIDARG; }
    HRESULT GetFloat(BMDDeckLinkConfigurationID, double*) override { return E_INVALIDARG; }
    HRESULT SetString(BMDDeckLinkConfigurationID, const char16_t*) override { return E_INVALIDARG; }
    HRESULT GetString(BMDDeckLinkConfigurationID, DLString**) override { return E_INVALIDARG; }
    HRESULT WriteConfigurationToPreferences() override { return S_OK; }

private:
    CSimCardImpl& m_Card;
};

// One set of methods serves both the current and the older input interface; unsupported operations
// answer E_NOTIMPL.
class CSimInput final : public IDeckLinkInput, public IDeckLinkInput_v9_2 {
public:
    explicit CSimInput(CSimCardImpl& card) : m_Card(card) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT DoesSupportVideoMode(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags,
                                 BMDDisplayModeSupport* result, IDeckLinkDisplayMode** resultMode) override;
    HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override;
    HRESULT SetScreenPreviewCallback(IUnknown*) override { return E_NOTIMPL; }
    HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags) override;
    HRESULT DisableVideoInput() override;
    HRESULT GetAvailableVideoFrameCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetVideoInputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) override;
    HRESULT EnableAudioInput(BMDAudioSampleRate rate, BMDAudioSampleType type, uint32_t channels) override;
    HRESULT DisableAudioInput() override;
    HRESULT GetAvailableAudioSampleFrameCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT StartStreams() override;
    HRESULT StopStreams() override;
    HRESULT PauseStreams() override { return E_NOTIMPL; }
    // Flushing always succeeds trivially, since nothing is buffered.
    HRESULT FlushStreams() override { return S_OK; }
    HRESULT SetCallback(IDeckLinkInputCallback* callback) override;
    HRESULT GetHardwareReferenceClock(BMDTimeScale, BMDTimeValue*, BMDTimeValue*, BMDTimeValue*) override
    {
        return E_NOTIMPL;
    }

private:
    CSimCardImpl& m_Card;
};

// Current and older output alike; the older one has no completion time stamps.
class CSimOutput final : public IDeckLinkOutput, public IDeckLinkOutput_v9_9 {
public:
    explicit CSimOutput(CSimCardImpl& card) : m_Card(card) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT DoesSupportVideoMode(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoOutputFlags flags,
                                 BMDDisplayModeSupport* result, IDeckLinkDisplayMode** resultMode) override;
    HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override;
    HRESULT SetScreenPreviewCallback(IUnknown*) override { return E_NOTIMPL; }
    HRESULT EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags flags) override;
    HRESULT DisableVideoOutput() override;
    HRESULT SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) override;
    // Frame creation is unsupported; callers schedule frames of their own.
    HRESULT CreateVideoFrame(int32_t, int32_t, int32_t, BMDPixelFormat, BMDFrameFlags,
                             IDeckLinkMutableVideoFrame**) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateAncillaryData(BMDPixelFormat, IDeckLinkVideoFrameAncillary**) override { return E_NOTIMPL; }
    HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame*) override { return E_NOTIMPL; }
    HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue time, BMDTimeValue duration,
                               BMDTimeScale timeScale) override;
    HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) override;
    HRESULT GetBufferedVideoFrameCount(uint32_t* count) override;
    HRESULT EnableAudioOutput(BMDAudioSampleRate rate, BMDAudioSampleType type, uint32_t channels,
                              BMDAudioOutputStreamType streamType) override;
    HRESULT DisableAudioOutput() override;
    HRESULT WriteAudioSamplesSync(void*, uint32_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT BeginAudioPreroll() override { return E_NOTIMPL; }
    HRESULT EndAudioPreroll() override { return E_NOTIMPL; }
    HRESULT ScheduleAudioSamples(void* buffer, uint32_t count, BMDTimeValue streamTime, BMDTimeScale timeScale,
                                 uint32_t* written) override;
    HRESULT GetBufferedAudioSampleFrameCount(uint32_t*) override { return E_NOTIMPL; }
    // Flushing audio always succeeds without effect.
    HRESULT FlushBufferedAudioSamples() override { return S_OK; }
    HRESULT SetAudioCallback(IDeckLinkAudioOutputCallback*) override { return E_NOTIMPL; }
    HRESULT StartScheduledPlayback(BMDTimeValue startTime, BMDTimeScale timeScale, double speed) override;
    HRESULT StopScheduledPlayback(BMDTimeValue stopTime, BMDTimeValue* actualStopTime, BMDTimeScale timeScale) override;
    HRESULT IsScheduledPlaybackRunning(bool* active) override;
    HRESULT GetScheduledStreamTime(BMDTimeScale, BMDTimeValue*, double*) override { return E_NOTIMPL; }
    HRESULT GetReferenceStatus(BMDReferenceStatus*) override { return E_NOTIMPL; }
    HRESULT GetHardwareReferenceClock(BMDTimeScale, BMDTimeValue*, BMDTimeValue*, BMDTimeValue*) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetFrameCompletionReferenceTimestamp(IDeckLinkVideoFrame*, BMDTimeScale, BMDTimeValue*) override
    {
        return E_NOTIMPL;
    }

private:
    CSimCardImpl& m_Card;
};

// Created with a count of 1 for its creator. The object deletes itself when Release brings the
// count to 0, which also destroys its faces.
class CSimCardImpl final : public CSimCard, public IDeckLink, public IDeckLink_v8_0 {
public:
    explicit CSimCardImpl(const SCardSpec& spec);
    ~CSimCardImpl() override;

    // IDeckLink and IDeckLink_v8_0.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++m_Count; }
    ULONG Release() override;
    HRESULT GetModelName(DLString** name) override;
    // Shares GetModelName, including its injected failure.
    HRESULT GetDisplayName(DLString** name) override { return GetModelName(name); }

    // CSimCard.
    IDeckLink* Device() override { return this; }
    bool Deliver(const SFrameSpec& frame) override;
    bool ChangeFormat(BMDDisplayMode mode, BMDDetectedVideoInputFormatFlags flags) override;
    // True once the job thread has nothing queued, within `ms` milliseconds.
    bool WaitIdle(uint32_t ms) override { return m_Thread.WaitIdle(ms); }
    bool IsStreaming() const override;
    bool WaitStopped(uint32_t ms) override;
    bool HasAllocator() const override;
    BMDPixelFormat EnabledPixelFormat() const override;
    uint32_t EnabledAudioChannels() const override;
    BMDAudioSampleType EnabledAudioSampleType() const override;
    int64_t ConfigurationInt(uint32_t id) const override;
    // Atomic because the job thread increments it while tests read it.
    uint64_t RefusedPictures() const override { return m_Refused; }
    int64_t LiveObjects() const override { return *m_Live; }
    SOutputState OutputState() const override;
    std::vector<SScheduledFrame> ScheduledFrames() const override;
    bool CompleteFrame(BMDOutputFrameCompletionResult result) override;
    void ReportPlaybackStopped() override;

    // Whether the card answers only the older interfaces (drivers up to 10.4.0).
    static bool Legacy();

private:
    friend class CSimAttributes;
    friend class CSimConfiguration;
    friend class CSimInput;
    friend class CSimOutput;

    using FrameRef = std::shared_ptr<IDeckLinkVideoFrame>;
    struct SPendingFrame {
        FrameRef frame;
        SScheduledFrame schedule;
    };

    // Input modes only; output modes come from OutputModes.
    const SDisplayModeSpec* FindMode(BMDDisplayMode code) const;
    // The modes of the output the configuration selects; call under the mutex.
    const std::vector<SDisplayModeSpec>& OutputModes() const;
    const SOutputAudioSpec* OutputAudio() const;
    // Runs `call` on the output's callback, if one is registered; on the callback thread.
    void WithOutputCallback(const std::function<void(IDeckLinkVideoOutputCallback*)>& call);
    // The job-thread halves of Deliver and ChangeFormat.
    void DeliverNow(const SFrameSpec& frame);
    void FormatChangeNow(BMDDisplayMode mode, BMDDetectedVideoInputFormatFlags flags);

    // A copy taken when the card is plugged; attributes, modes and limits are read from it.
    SCardSpec m_Spec;
    // Shared by every face; atomic because references come and go on several threads.
    std::atomic<ULONG> m_Count{1};
    // Handed to every object the card creates; being a shared pointer, it stays valid for any
    // object that keeps a copy.
    LiveCounter m_Live = std::make_shared<std::atomic<int64_t>>(0);
    // Declared after m_Spec and m_Live; the faces only keep `*this` and forward reference counting
    // to m_Count.
    CSimAttributes m_Attributes{*this};
    CSimConfiguration m_Configuration{*this};
    CSimInput m_Input{*this};
    CSimOutput m_Output{*this};

    // Guards the settings and the stream and output state below; mutable so the const getters can
    // lock it.
    mutable std::mutex m_Mutex;
    // Notified by StopStreams so that WaitStopped sees m_Streaming fall.
    std::condition_variable m_StreamingChanged;
    // Seeded from the spec's intConfiguration, then updated by SetInt.
    std::map<uint32_t, int64_t> m_IntConfiguration;
    std::map<uint32_t, bool> m_FlagConfiguration;
    bool m_VideoEnabled = false;
    BMDDisplayMode m_Mode = 0;
    BMDPixelFormat m_PixelFormat = 0;
    uint32_t m_AudioChannels = 0;
    BMDAudioSampleType m_SampleType = 0;
    // Set only by StartStreams once video is enabled; cleared by StopStreams.
    bool m_Streaming = false;
    // Owned references, released when replaced, when video input is disabled, or on destruction.
    IDeckLinkMemoryAllocator* m_Allocator = nullptr;
    IDeckLinkInputCallback* m_Callback = nullptr;
    int64_t m_Frame = 0;          // next picture's index
    int64_t m_SamplePosition = 0; // next packet's first sample at 48 kHz
    // Counts pictures for which NewVideoFrame returned null.
    std::atomic<uint64_t> m_Refused{0};
    SOutputState m_OutputState;
    // Owned references released by the destructor.
    IDeckLinkVideoOutputCallback* m_OutputCallback = nullptr;
    IDeckLinkMemoryAllocator* m_OutputAllocator = nullptr;
    // Oldest first, because CompleteFrame completes from the front.
    std::deque<SPendingFrame> m_Scheduled;
    // Declared last, so it is destroyed before every other member; the destructor also stops it
    // explicitly first.
    CJobThread m_Thread;
};

} // namespace decklink_sim
