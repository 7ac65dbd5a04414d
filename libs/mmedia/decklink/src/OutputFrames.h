#pragma once

#include "decklink/DeckLinkAPI.h"
#include "mmedia/IVideoFrame.h"

#include <base/NoCopy.h>

#include <atomic>
#include <cstdint>

namespace mmedia {

// A picture presented to the card as one of its frames, without copying: one plane of the
// picture, kept alive until the card lets go of the frame.
class CDeckLinkVideoFrame : public IDeckLinkVideoFrame, private base::CNoCopy {
public:
    // Takes over one reference on `picture`.
    CDeckLinkVideoFrame(IVideoFrame* picture, int plane, BMDPixelFormat pixelFormat, int64_t width, int64_t height,
                        BMDFrameFlags flags);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    long GetWidth() override { return long(m_Width); }
    long GetHeight() override { return long(m_Height); }
    long GetRowBytes() override { return long(m_RowBytes); }
    BMDPixelFormat GetPixelFormat() override { return m_PixelFormat; }
    BMDFrameFlags GetFlags() override { return m_Flags; }
    HRESULT GetBytes(void** buffer) override;
    HRESULT GetTimecode(BMDTimecodeFormat, IDeckLinkTimecode**) override { return E_FAIL; }
    HRESULT GetAncillaryData(IDeckLinkVideoFrameAncillary**) override { return S_FALSE; }

protected:
    virtual ~CDeckLinkVideoFrame();

    std::atomic<int64_t> m_Count{1};
    IVideoFrame* m_Picture;
    BMDPixelFormat m_PixelFormat;
    int64_t m_Width;
    int64_t m_Height;
    BMDFrameFlags m_Flags;
    const uint8_t* m_Bytes;
    int64_t m_RowBytes;
};

// The left-eye frame of a stereoscopic picture (plane 0).
class CDeckLinkVideoFrameStereo : public CDeckLinkVideoFrame, public IDeckLinkVideoFrame3DExtensions {
public:
    CDeckLinkVideoFrameStereo(IVideoFrame* picture, BMDPixelFormat pixelFormat, int64_t width, int64_t height,
                              BMDFrameFlags flags);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return CDeckLinkVideoFrame::AddRef(); }
    ULONG Release() override { return CDeckLinkVideoFrame::Release(); }
    BMDVideo3DPackingFormat Get3DPackingFormat() override { return decklink::kVideo3DPackingLeftOnly; }
    // A new right-eye frame over plane 1 on every call.
    HRESULT GetFrameForRightEye(IDeckLinkVideoFrame** rightEyeFrame) override;
};

// The right-eye frame of a stereoscopic picture (plane 1).
class CDeckLinkVideoFrameRight : public CDeckLinkVideoFrame, public IDeckLinkVideoFrame3DExtensions {
public:
    CDeckLinkVideoFrameRight(IVideoFrame* picture, BMDPixelFormat pixelFormat, int64_t width, int64_t height,
                             BMDFrameFlags flags);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return CDeckLinkVideoFrame::AddRef(); }
    ULONG Release() override { return CDeckLinkVideoFrame::Release(); }
    BMDVideo3DPackingFormat Get3DPackingFormat() override { return decklink::kVideo3DPackingRightOnly; }
    // This frame, with one more reference.
    HRESULT GetFrameForRightEye(IDeckLinkVideoFrame** rightEyeFrame) override;
};

// Frame factories: a new frame (count 1) over the retained picture of `input`.
using OutputFrameFactory = IDeckLinkVideoFrame* (*)(IVideoFrameInput& input, BMDPixelFormat pixelFormat, int64_t width,
                                                    int64_t height, BMDFrameFlags flags);
IDeckLinkVideoFrame* MakeMonoOutputFrame(IVideoFrameInput& input, BMDPixelFormat pixelFormat, int64_t width,
                                         int64_t height, BMDFrameFlags flags);
IDeckLinkVideoFrame* MakeStereoOutputFrame(IVideoFrameInput& input, BMDPixelFormat pixelFormat, int64_t width,
                                           int64_t height, BMDFrameFlags flags);

} // namespace mmedia
