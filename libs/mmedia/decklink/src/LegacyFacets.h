/*
 * Presents an older card behind the current attribute, configuration, input and output interfaces.
 * Each wrapper base holds an atomic pointer to the older interface and forwards calls through it.
 * The pointer starts at a null target whose methods all fail with E_NOTIMPL, so calls made before
 * a real interface is stored fail instead of reaching a null pointer. The wrapper bases leave the
 * IUnknown methods to their derived classes. The input frame memory allocator and the output frame
 * completion time stamp return E_NOTIMPL whatever the target.
 */
#pragma once

#include "decklink/DeckLinkAPI.h"

#include <atomic>

// The faces through which an adapter presents an older card as a current one, and the null
// targets they forward to until the older interface is obtained.
namespace mmedia {

// The shared attributes target of a wrapper that has no older interface yet; every read fails with
// E_NOTIMPL.
class CDummyAttr final : public IDeckLinkAttributes {
public:
    static CDummyAttr& Instance();
    // Clears the result pointer so a caller never reads an unset interface.
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: the instance is never freed, so references are not counted.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // No attribute is known here, so each read leaves its output untouched and reports E_NOTIMPL.
    HRESULT GetFlag(BMDDeckLinkAttributeID, bool*) override { return E_NOTIMPL; }
    HRESULT GetInt(BMDDeckLinkAttributeID, int64_t*) override { return E_NOTIMPL; }
    HRESULT GetFloat(BMDDeckLinkAttributeID, double*) override { return E_NOTIMPL; }
    HRESULT GetString(BMDDeckLinkAttributeID, DLString**) override { return E_NOTIMPL; }
};

// The configuration target used before the older interface is obtained; reads, writes and saving
// all fail.
class CDummyConfig final : public IDeckLinkConfiguration_v10_2 {
public:
    static CDummyConfig& Instance();
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // As with the attributes target, the counts are fixed because the object is never freed.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SetFlag(BMDDeckLinkConfigurationID, bool) override { return E_NOTIMPL; }
    HRESULT GetFlag(BMDDeckLinkConfigurationID, bool*) override { return E_NOTIMPL; }
    HRESULT SetInt(BMDDeckLinkConfigurationID, int64_t) override { return E_NOTIMPL; }
    HRESULT GetInt(BMDDeckLinkConfigurationID, int64_t*) override { return E_NOTIMPL; }
    HRESULT SetFloat(BMDDeckLinkConfigurationID, double) override { return E_NOTIMPL; }
    HRESULT GetFloat(BMDDeckLinkConfigurationID, double*) override { return E_NOTIMPL; }
    // Takes the UTF-16 string form of the older interface.
    HRESULT SetString(BMDDeckLinkConfigurationID, const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetString(BMDDeckLinkConfigurationID, DLString**) override { return E_NOTIMPL; }
    // Saving also fails, so nothing is written before a real configuration is present.
    HRESULT WriteConfigurationToPreferences() override { return E_NOTIMPL; }
};

// The older input target used before the real one is stored; every call fails.
class CDummyInput final : public IDeckLinkInput_v9_2 {
public:
    static CDummyInput& Instance();
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT DoesSupportVideoMode(BMDDisplayMode, BMDPixelFormat, BMDVideoInputFlags, BMDDisplayModeSupport*,
                                 IDeckLinkDisplayMode**) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator**) override { return E_NOTIMPL; }
    HRESULT SetScreenPreviewCallback(IUnknown*) override { return E_NOTIMPL; }
    // Enabling fails, so an input guard built over this target throws.
    HRESULT EnableVideoInput(BMDDisplayMode, BMDPixelFormat, BMDVideoInputFlags) override { return E_NOTIMPL; }
    // Disabling also returns E_NOTIMPL; a caller that ignores the result sees no difference.
    HRESULT DisableVideoInput() override { return E_NOTIMPL; }
    HRESULT GetAvailableVideoFrameCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT EnableAudioInput(BMDAudioSampleRate, BMDAudioSampleType, uint32_t) override { return E_NOTIMPL; }
    HRESULT DisableAudioInput() override { return E_NOTIMPL; }
    HRESULT GetAvailableAudioSampleFrameCount(uint32_t*) override { return E_NOTIMPL; }
    // Streams cannot start, so this target never starts capture.
    HRESULT StartStreams() override { return E_NOTIMPL; }
    HRESULT StopStreams() override { return E_NOTIMPL; }
    HRESULT PauseStreams() override { return E_NOTIMPL; }
    HRESULT FlushStreams() override { return E_NOTIMPL; }
    HRESULT SetCallback(IDeckLinkInputCallback*) override { return E_NOTIMPL; }
    // The clock values stay unset; callers must check the result before reading them.
    HRESULT GetHardwareReferenceClock(BMDTimeScale, BMDTimeValue*, BMDTimeValue*, BMDTimeValue*) override
    {
        return E_NOTIMPL;
    }
};

// The older output target; scheduling, audio and playback calls all fail until the real one is
// stored.
class CDummyOutput final : public IDeckLinkOutput_v9_9 {
public:
    static CDummyOutput& Instance();
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT DoesSupportVideoMode(BMDDisplayMode, BMDPixelFormat, BMDVideoOutputFlags, BMDDisplayModeSupport*,
                                 IDeckLinkDisplayMode**) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator**) override { return E_NOTIMPL; }
    HRESULT SetScreenPreviewCallback(IUnknown*) override { return E_NOTIMPL; }
    // Enabling video output fails while this target is in place.
    HRESULT EnableVideoOutput(BMDDisplayMode, BMDVideoOutputFlags) override { return E_NOTIMPL; }
    HRESULT DisableVideoOutput() override { return E_NOTIMPL; }
    HRESULT SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator*) override { return E_NOTIMPL; }
    HRESULT CreateVideoFrame(int32_t, int32_t, int32_t, BMDPixelFormat, BMDFrameFlags,
                             IDeckLinkMutableVideoFrame**) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateAncillaryData(BMDPixelFormat, IDeckLinkVideoFrameAncillary**) override { return E_NOTIMPL; }
    HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame*) override { return E_NOTIMPL; }
    // A frame scheduled against this target is refused, so nothing is left in flight.
    HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame*, BMDTimeValue, BMDTimeValue, BMDTimeScale) override
    {
        return E_NOTIMPL;
    }
    // Registering a completion callback fails, so no callback can be registered on this target.
    HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback*) override { return E_NOTIMPL; }
    HRESULT GetBufferedVideoFrameCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT EnableAudioOutput(BMDAudioSampleRate, BMDAudioSampleType, uint32_t, BMDAudioOutputStreamType) override
    {
        return E_NOTIMPL;
    }
    HRESULT DisableAudioOutput() override { return E_NOTIMPL; }
    HRESULT WriteAudioSamplesSync(void*, uint32_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT BeginAudioPreroll() override { return E_NOTIMPL; }
    HRESULT EndAudioPreroll() override { return E_NOTIMPL; }
    HRESULT ScheduleAudioSamples(void*, uint32_t, BMDTimeValue, BMDTimeScale, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetBufferedAudioSampleFrameCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT FlushBufferedAudioSamples() override { return E_NOTIMPL; }
    HRESULT SetAudioCallback(IDeckLinkAudioOutputCallback*) override { return E_NOTIMPL; }
    // Playback cannot start here.
    HRESULT StartScheduledPlayback(BMDTimeValue, BMDTimeScale, double) override { return E_NOTIMPL; }
    HRESULT StopScheduledPlayback(BMDTimeValue, BMDTimeValue*, BMDTimeScale) override { return E_NOTIMPL; }
    HRESULT IsScheduledPlaybackRunning(bool*) override { return E_NOTIMPL; }
    HRESULT GetScheduledStreamTime(BMDTimeScale, BMDTimeValue*, double*) override { return E_NOTIMPL; }
    HRESULT GetReferenceStatus(BMDReferenceStatus*) override { return E_NOTIMPL; }
    HRESULT GetHardwareReferenceClock(BMDTimeScale, BMDTimeValue*, BMDTimeValue*, BMDTimeValue*) override
    {
        return E_NOTIMPL;
    }
};

// Forwards each attribute read to the current target, which is the null attributes instance until
// another is stored.
class CAttributesWrapperBase : public IDeckLinkAttributes {
public:
    HRESULT GetFlag(BMDDeckLinkAttributeID id, bool* value) override
    {
        // The pointer is loaded once per call: a target stored by a derived class is used from the
        // next call on, while a call already in progress finishes on the pointer it loaded.
        return m_pAttributes.load()->GetFlag(id, value);
    }
    HRESULT GetInt(BMDDeckLinkAttributeID id, int64_t* value) override
    {
        return m_pAttributes.load()->GetInt(id, value);
    }
    HRESULT GetFloat(BMDDeckLinkAttributeID id, double* value) override
    {
        return m_pAttributes.load()->GetFloat(id, value);
    }
    HRESULT GetString(BMDDeckLinkAttributeID id, DLString** value) override
    {
        return m_pAttributes.load()->GetString(id, value);
    }

protected:
    // Starts at the shared null instance, so forwarding works from construction on.
    std::atomic<IDeckLinkAttributes*> m_pAttributes{&CDummyAttr::Instance()};
};

// Translates the audio input connection between the current bits and the older codes.
class CConfigurationWrapperBase : public IDeckLinkConfiguration {
public:
    // Every setting except integers goes straight through; SetInt and GetInt, defined in the
    // source file, translate the audio input connection.
    HRESULT SetFlag(BMDDeckLinkConfigurationID id, bool value) override
    {
        return m_pConfiguration.load()->SetFlag(id, value);
    }
    HRESULT GetFlag(BMDDeckLinkConfigurationID id, bool* value) override
    {
        return m_pConfiguration.load()->GetFlag(id, value);
    }
    HRESULT SetFloat(BMDDeckLinkConfigurationID id, double value) override
    {
        return m_pConfiguration.load()->SetFloat(id, value);
    }
    HRESULT GetFloat(BMDDeckLinkConfigurationID id, double* value) override
    {
        return m_pConfiguration.load()->GetFloat(id, value);
    }
    HRESULT SetString(BMDDeckLinkConfigurationID id, const char16_t* value) override
    {
        return m_pConfiguration.load()->SetString(id, value);
    }
    HRESULT GetString(BMDDeckLinkConfigurationID id, DLString** value) override
    {
        return m_pConfiguration.load()->GetString(id, value);
    }
    HRESULT WriteConfigurationToPreferences() override
    {
        // Saving goes to the current target and fails while that is the null instance.
        return m_pConfiguration.load()->WriteConfigurationToPreferences();
    }
    HRESULT SetInt(BMDDeckLinkConfigurationID id, int64_t value) override;
    HRESULT GetInt(BMDDeckLinkConfigurationID id, int64_t* value) override;

protected:
    // Holds the older configuration interface onto which the current integer methods are mapped.
    std::atomic<IDeckLinkConfiguration_v10_2*> m_pConfiguration{&CDummyConfig::Instance()};
};

// The older input has no frame memory allocator.
class CInputWrapperBase : public IDeckLinkInput {
public:
    // Each input call goes to the older input with the same arguments and returns its result.
    HRESULT DoesSupportVideoMode(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoInputFlags flags,
                                 BMDDisplayModeSupport* result, IDeckLinkDisplayMode** resultDisplayMode) override
    {
        return m_pInput.load()->DoesSupportVideoMode(displayMode, pixelFormat, flags, result, resultDisplayMode);
    }
    HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override
    {
        return m_pInput.load()->GetDisplayModeIterator(iterator);
    }
    HRESULT SetScreenPreviewCallback(IUnknown* previewCallback) override
    {
        return m_pInput.load()->SetScreenPreviewCallback(previewCallback);
    }
    HRESULT EnableVideoInput(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoInputFlags flags) override
    {
        return m_pInput.load()->EnableVideoInput(displayMode, pixelFormat, flags);
    }
    HRESULT DisableVideoInput() override { return m_pInput.load()->DisableVideoInput(); }
    HRESULT GetAvailableVideoFrameCount(uint32_t* availableFrameCount) override
    {
        return m_pInput.load()->GetAvailableVideoFrameCount(availableFrameCount);
    }
    // Fails whatever the target is; the allocator is not passed on.
    HRESULT SetVideoInputFrameMemoryAllocator(IDeckLinkMemoryAllocator*) override { return E_NOTIMPL; }
    HRESULT EnableAudioInput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,
                             uint32_t channelCount) override
    {
        return m_pInput.load()->EnableAudioInput(sampleRate, sampleType, channelCount);
    }
    HRESULT DisableAudioInput() override { return m_pInput.load()->DisableAudioInput(); }
    HRESULT GetAvailableAudioSampleFrameCount(uint32_t* availableSampleFrameCount) override
    {
        return m_pInput.load()->GetAvailableAudioSampleFrameCount(availableSampleFrameCount);
    }
    HRESULT StartStreams() override { return m_pInput.load()->StartStreams(); }
    HRESULT StopStreams() override { return m_pInput.load()->StopStreams(); }
    HRESULT PauseStreams() override { return m_pInput.load()->PauseStreams(); }
    HRESULT FlushStreams() override { return m_pInput.load()->FlushStreams(); }
    // The callback is registered on the target loaded at this call; storing another target later
    // does not register it there.
    HRESULT SetCallback(IDeckLinkInputCallback* callback) override { return m_pInput.load()->SetCallback(callback); }
    HRESULT GetHardwareReferenceClock(BMDTimeScale desiredTimeScale, BMDTimeValue* hardwareTime,
                                      BMDTimeValue* timeInFrame, BMDTimeValue* ticksPerFrame) override
    {
        return m_pInput.load()->GetHardwareReferenceClock(desiredTimeScale, hardwareTime, timeInFrame, ticksPerFrame);
    }

protected:
    // Starts at the null input instance until the older input is stored.
    std::atomic<IDeckLinkInput_v9_2*> m_pInput{&CDummyInput::Instance()};
};

// The older output has no frame completion time stamps.
class COutputWrapperBase : public IDeckLinkOutput {
public:
    // Forwards each output call unchanged to the older output and returns its result.
    HRESULT DoesSupportVideoMode(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoOutputFlags flags,
                                 BMDDisplayModeSupport* result, IDeckLinkDisplayMode** resultDisplayMode) override
    {
        return m_pOutput.load()->DoesSupportVideoMode(displayMode, pixelFormat, flags, result, resultDisplayMode);
    }
    HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override
    {
        return m_pOutput.load()->GetDisplayModeIterator(iterator);
    }
    HRESULT SetScreenPreviewCallback(IUnknown* previewCallback) override
    {
        return m_pOutput.load()->SetScreenPreviewCallback(previewCallback);
    }
    HRESULT EnableVideoOutput(BMDDisplayMode displayMode, BMDVideoOutputFlags flags) override
    {
        return m_pOutput.load()->EnableVideoOutput(displayMode, flags);
    }
    HRESULT DisableVideoOutput() override { return m_pOutput.load()->DisableVideoOutput(); }
    HRESULT SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) override
    {
        // An allocator passed here does reach the older output, unlike on the input side.
        return m_pOutput.load()->SetVideoOutputFrameMemoryAllocator(allocator);
    }
    HRESULT CreateVideoFrame(int32_t width, int32_t height, int32_t rowBytes, BMDPixelFormat pixelFormat,
                             BMDFrameFlags flags, IDeckLinkMutableVideoFrame** outFrame) override
    {
        return m_pOutput.load()->CreateVideoFrame(width, height, rowBytes, pixelFormat, flags, outFrame);
    }
    HRESULT CreateAncillaryData(BMDPixelFormat pixelFormat, IDeckLinkVideoFrameAncillary** outBuffer) override
    {
        return m_pOutput.load()->CreateAncillaryData(pixelFormat, outBuffer);
    }
    HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame* frame) override
    {
        return m_pOutput.load()->DisplayVideoFrameSync(frame);
    }
    HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue displayTime, BMDTimeValue displayDuration,
                               BMDTimeScale timeScale) override
    {
        // Display time and duration are passed in the caller's time scale without conversion.
        return m_pOutput.load()->ScheduleVideoFrame(frame, displayTime, displayDuration, timeScale);
    }
    HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) override
    {
        // The callback goes to the target loaded now; storing a new target later does not register
        // it there.
        return m_pOutput.load()->SetScheduledFrameCompletionCallback(callback);
    }
    HRESULT GetBufferedVideoFrameCount(uint32_t* bufferedFrameCount) override
    {
        return m_pOutput.load()->GetBufferedVideoFrameCount(bufferedFrameCount);
    }
    HRESULT EnableAudioOutput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType, uint32_t channelCount,
                              BMDAudioOutputStreamType streamType) override
    {
        return m_pOutput.load()->EnableAudioOutput(sampleRate, sampleType, channelCount, streamType);
    }
    HRESULT DisableAudioOutput() override { return m_pOutput.load()->DisableAudioOutput(); }
    HRESULT WriteAudioSamplesSync(void* buffer, uint32_t sampleFrameCount, uint32_t* sampleFramesWritten) override
    {
        return m_pOutput.load()->WriteAudioSamplesSync(buffer, sampleFrameCount, sampleFramesWritten);
    }
    HRESULT BeginAudioPreroll() override { return m_pOutput.load()->BeginAudioPreroll(); }
    HRESULT EndAudioPreroll() override { return m_pOutput.load()->EndAudioPreroll(); }
    HRESULT ScheduleAudioSamples(void* buffer, uint32_t sampleFrameCount, BMDTimeValue streamTime,
                                 BMDTimeScale timeScale, uint32_t* sampleFramesWritten) override
    {
        // Samples and counts pass straight through, and the target fills sampleFramesWritten.
        return m_pOutput.load()->ScheduleAudioSamples(buffer, sampleFrameCount, streamTime, timeScale,
                                                      sampleFramesWritten);
    }
    HRESULT GetBufferedAudioSampleFrameCount(uint32_t* bufferedSampleFrameCount) override
    {
        return m_pOutput.load()->GetBufferedAudioSampleFrameCount(bufferedSampleFrameCount);
    }
    HRESULT FlushBufferedAudioSamples() override { return m_pOutput.load()->FlushBufferedAudioSamples(); }
    HRESULT SetAudioCallback(IDeckLinkAudioOutputCallback* callback) override
    {
        return m_pOutput.load()->SetAudioCallback(callback);
    }
    HRESULT StartScheduledPlayback(BMDTimeValue playbackStartTime, BMDTimeScale timeScale,
                                   double playbackSpeed) override
    {
        // Start time, time scale and speed go through unchanged.
        return m_pOutput.load()->StartScheduledPlayback(playbackStartTime, timeScale, playbackSpeed);
    }
    HRESULT StopScheduledPlayback(BMDTimeValue stopPlaybackAtTime, BMDTimeValue* actualStopTime,
                                  BMDTimeScale timeScale) override
    {
        return m_pOutput.load()->StopScheduledPlayback(stopPlaybackAtTime, actualStopTime, timeScale);
    }
    HRESULT IsScheduledPlaybackRunning(bool* active) override
    {
        return m_pOutput.load()->IsScheduledPlaybackRunning(active);
    }
    HRESULT GetScheduledStreamTime(BMDTimeScale desiredTimeScale, BMDTimeValue* streamTime,
                                   double* playbackSpeed) override
    {
        return m_pOutput.load()->GetScheduledStreamTime(desiredTimeScale, streamTime, playbackSpeed);
    }
    HRESULT GetReferenceStatus(BMDReferenceStatus* referenceStatus) override
    {
        return m_pOutput.load()->GetReferenceStatus(referenceStatus);
    }
    HRESULT GetHardwareReferenceClock(BMDTimeScale desiredTimeScale, BMDTimeValue* hardwareTime,
                                      BMDTimeValue* timeInFrame, BMDTimeValue* ticksPerFrame) override
    {
        return m_pOutput.load()->GetHardwareReferenceClock(desiredTimeScale, hardwareTime, timeInFrame, ticksPerFrame);
    }
    // Returns E_NOTIMPL whatever the target, so a caller gets no completion time from this wrapper
    // and must handle the failure.
    HRESULT GetFrameCompletionReferenceTimestamp(IDeckLinkVideoFrame*, BMDTimeScale, BMDTimeValue*) override
    {
        return E_NOTIMPL;
    }

protected:
    // Starts at the null output instance until the older output is stored.
    std::atomic<IDeckLinkOutput_v9_9*> m_pOutput{&CDummyOutput::Instance()};
};

} // namespace mmedia
