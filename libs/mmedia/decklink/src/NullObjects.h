#pragma once

#include "decklink/DeckLinkAPI.h"

// Process-wide objects that stand in for card objects: counting references changes nothing.
namespace decklink {

// Answers `iid` with `self` when it is IUnknown or `own`, else E_NOINTERFACE.
HRESULT AnswerStatic(REFIID iid, void** object, void* self, const REFIID& own);

class CNullVideoFrame final : public IDeckLinkVideoFrame {
public:
    static CNullVideoFrame& Instance();
    HRESULT QueryInterface(REFIID iid, void** object) override;
    // The fixed 2 and 1 never reach zero, so a caller that checks the returned count never thinks
    // the object is gone.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    long GetWidth() override { return 0; }
    long GetHeight() override { return 0; }
    long GetRowBytes() override { return 0; }
    BMDPixelFormat GetPixelFormat() override { return 0; }
    BMDFrameFlags GetFlags() override { return 0; }
    // Fails without writing the out pointer, so callers must check the result before reading it.
    HRESULT GetBytes(void**) override { return E_FAIL; }
    HRESULT GetTimecode(BMDTimecodeFormat, IDeckLinkTimecode**) override { return E_FAIL; }
    HRESULT GetAncillaryData(IDeckLinkVideoFrameAncillary**) override { return E_FAIL; }
};

class CNullAudioInputPacket final : public IDeckLinkAudioInputPacket {
public:
    static CNullAudioInputPacket& Instance();
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    long GetSampleFrameCount() override { return 0; }
    // Like the frame's GetBytes, this fails and leaves the out pointer untouched.
    HRESULT GetBytes(void**) override { return E_FAIL; }
    HRESULT GetPacketTime(BMDTimeValue*, BMDTimeScale) override { return E_FAIL; }
};

class CNullVideoFrameAncillary final : public IDeckLinkVideoFrameAncillary {
public:
    static CNullVideoFrameAncillary& Instance();
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // Unlike the other getters that fail, this one clears the out pointer before returning
    // E_INVALIDARG.
    HRESULT GetBufferForVerticalBlankingLine(uint32_t, void** buffer) override
    {
        *buffer = nullptr;
        return E_INVALIDARG;
    }
    // Gives a fixed format and an unknown mode rather than zero.
    BMDPixelFormat GetPixelFormat() override { return kFormat10BitYUV; }
    BMDDisplayMode GetDisplayMode() override { return kModeUnknown; }
};

// Discovery before a real one exists: installing and removing notifications succeed and do nothing.
class CNullDeckLinkDiscovery final : public IDeckLinkDiscovery {
public:
    static CNullDeckLinkDiscovery& Instance();
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // The callback is accepted but not stored, so no arrival or removal is ever reported through
    // it.
    HRESULT InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback*) override { return S_OK; }
    HRESULT UninstallDeviceNotifications() override { return S_OK; }
};

} // namespace decklink
