#pragma once

#include "SimObjects.h"

namespace decklink_sim {

class CSimCardImpl;

// The attributes, configuration and input of a card: faces of the card's one reference count.
class CSimAttributes final : public IDeckLinkAttributes {
public:
    explicit CSimAttributes(CSimCardImpl& card) : m_Card(card) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetFlag(BMDDeckLinkAttributeID id, bool* value) override;
    HRESULT GetInt(BMDDeckLinkAttributeID id, int64_t* value) override;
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
    HRESULT SetFloat(BMDDeckLinkConfigurationID, double) override { return E_INVALIDARG; }
    HRESULT GetFloat(BMDDeckLinkConfigurationID, double*) override { return E_INVALIDARG; }
    HRESULT SetString(BMDDeckLinkConfigurationID, const char16_t*) override { return E_INVALIDARG; }
    HRESULT GetString(BMDDeckLinkConfigurationID, DLString**) override { return E_INVALIDARG; }
    HRESULT WriteConfigurationToPreferences() override { return S_OK; }

private:
    CSimCardImpl& m_Card;
};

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
    HRESULT FlushStreams() override { return S_OK; }
    HRESULT SetCallback(IDeckLinkInputCallback* callback) override;
    HRESULT GetHardwareReferenceClock(BMDTimeScale, BMDTimeValue*, BMDTimeValue*, BMDTimeValue*) override
    {
        return E_NOTIMPL;
    }

private:
    CSimCardImpl& m_Card;
};

class CSimCardImpl final : public CSimCard, public IDeckLink, public IDeckLink_v8_0 {
public:
    explicit CSimCardImpl(const SCardSpec& spec);
    ~CSimCardImpl() override;

    // IDeckLink and IDeckLink_v8_0.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++m_Count; }
    ULONG Release() override;
    HRESULT GetModelName(DLString** name) override;
    HRESULT GetDisplayName(DLString** name) override { return GetModelName(name); }

    // CSimCard.
    IDeckLink* Device() override { return this; }
    bool Deliver(const SFrameSpec& frame) override;
    bool ChangeFormat(BMDDisplayMode mode, BMDDetectedVideoInputFormatFlags flags) override;
    bool WaitIdle(uint32_t ms) override { return m_Thread.WaitIdle(ms); }
    bool IsStreaming() const override;
    bool WaitStopped(uint32_t ms) override;
    bool HasAllocator() const override;
    BMDPixelFormat EnabledPixelFormat() const override;
    uint32_t EnabledAudioChannels() const override;
    BMDAudioSampleType EnabledAudioSampleType() const override;
    int64_t ConfigurationInt(uint32_t id) const override;
    uint64_t RefusedPictures() const override { return m_Refused; }
    int64_t LiveObjects() const override { return *m_Live; }

    // Whether the card answers only the older interfaces (drivers up to 10.4.0).
    static bool Legacy();

private:
    friend class CSimAttributes;
    friend class CSimConfiguration;
    friend class CSimInput;

    const SDisplayModeSpec* FindMode(BMDDisplayMode code) const;
    void DeliverNow(const SFrameSpec& frame);
    void FormatChangeNow(BMDDisplayMode mode, BMDDetectedVideoInputFormatFlags flags);

    SCardSpec m_Spec;
    std::atomic<ULONG> m_Count{1};
    LiveCounter m_Live = std::make_shared<std::atomic<int64_t>>(0);
    CSimAttributes m_Attributes{*this};
    CSimConfiguration m_Configuration{*this};
    CSimInput m_Input{*this};

    mutable std::mutex m_Mutex;
    std::condition_variable m_StreamingChanged;
    std::map<uint32_t, int64_t> m_IntConfiguration;
    std::map<uint32_t, bool> m_FlagConfiguration;
    bool m_VideoEnabled = false;
    BMDDisplayMode m_Mode = 0;
    BMDPixelFormat m_PixelFormat = 0;
    uint32_t m_AudioChannels = 0;
    BMDAudioSampleType m_SampleType = 0;
    bool m_Streaming = false;
    IDeckLinkMemoryAllocator* m_Allocator = nullptr;
    IDeckLinkInputCallback* m_Callback = nullptr;
    int64_t m_Frame = 0;          // next picture's index
    int64_t m_SamplePosition = 0; // next packet's first sample at 48 kHz
    std::atomic<uint64_t> m_Refused{0};
    CJobThread m_Thread;
};

} // namespace decklink_sim
