/*
 * Presents a picture from a video input to the card as output frames without copying pixels. A
 * mono frame covers plane 0. A stereo frame covers plane 0 as the left eye and makes right-eye
 * frames over plane 1 of the same picture. Each frame holds one reference on the picture and drops
 * it when its own atomic count falls to zero. The factories and GetFrameForRightEye hold the
 * picture in a PictureRef while the frame is built, so the reference is released if construction
 * throws. They then hand that reference to the frame.
 */
#include "OutputFrames.h"

#include <base/SharedComObj.h>

#include <memory>
#include <stdexcept>

namespace mmedia {

namespace {

// The retained picture of `input`; throws when the input cannot give one.
IVideoFrame* RetainedPicture(IVideoFrameInput& input)
{
    // The result is treated as carrying a reference for the caller, which the frame later
    // releases. A null result becomes an exception instead of a frame over nothing.
    IVideoFrame* picture = input.GetFrame();
    if (!picture)
        throw std::runtime_error("picture not available");
    return picture;
}

// Takes the reference `picture` carries when frame construction fails.
struct SPictureRelease {
    void operator()(IVideoFrame* picture) const { picture->Release(); }
};
using PictureRef = std::unique_ptr<IVideoFrame, SPictureRelease>;

// Answers the 3D extension face of `frame`, else the frame's own faces.
template <class Frame>
HRESULT QueryStereo(Frame* frame, REFIID iid, void** object)
{
    // The 3D face gets its own reference, just as the base does for the faces it answers.
    if (iid == decklink::IID_IDeckLinkVideoFrame3DExtensions) {
        frame->AddRef();
        *object = static_cast<IDeckLinkVideoFrame3DExtensions*>(frame);
        return S_OK;
    }
    // The call is qualified so it goes to the base implementation instead of recursing into the
    // derived QueryInterface.
    return frame->CDeckLinkVideoFrame::QueryInterface(iid, object);
}

} // namespace

CDeckLinkVideoFrame::CDeckLinkVideoFrame(IVideoFrame* picture, int plane, BMDPixelFormat pixelFormat, int64_t width,
                                         int64_t height, BMDFrameFlags flags)
    : m_Picture(picture), m_PixelFormat(pixelFormat), m_Width(width), m_Height(height), m_Flags(flags)
{
    // The cast to const picks the const GetPlane. The frame keeps only a raw pointer and a pitch
    // into the picture, which stay valid while m_Picture is held.
    const SConstPlane bytes = static_cast<const IVideoFrame*>(picture)->GetPlane(plane);
    m_Bytes = bytes.data;
    m_RowBytes = bytes.pitch;
}

// Runs only through Release once the count hits zero. It drops the picture reference the
// constructor took over.
CDeckLinkVideoFrame::~CDeckLinkVideoFrame() { m_Picture->Release(); }

HRESULT CDeckLinkVideoFrame::QueryInterface(REFIID iid, void** object)
{
    if (iid == decklink::IID_IUnknown || iid == decklink::IID_IDeckLinkVideoFrame) {
        AddRef();
        *object = static_cast<IDeckLinkVideoFrame*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The count starts at 1 for the creator, so the first AddRef gives 2.
ULONG CDeckLinkVideoFrame::AddRef() { return ULONG(++m_Count); }

ULONG CDeckLinkVideoFrame::Release()
{
    // The decremented value is kept locally because no member may be read after `delete this`.
    const int64_t count = --m_Count;
    if (count == 0)
        delete this;
    return ULONG(count);
}

HRESULT CDeckLinkVideoFrame::GetBytes(void** buffer)
{
    *buffer = const_cast<uint8_t*>(m_Bytes);
    return S_OK;
}

CDeckLinkVideoFrameStereo::CDeckLinkVideoFrameStereo(IVideoFrame* picture, BMDPixelFormat pixelFormat, int64_t width,
                                                     int64_t height, BMDFrameFlags flags)
    : CDeckLinkVideoFrame(picture, 0, pixelFormat, width, height, flags)
{
}

HRESULT CDeckLinkVideoFrameStereo::QueryInterface(REFIID iid, void** object) { return QueryStereo(this, iid, object); }

HRESULT CDeckLinkVideoFrameStereo::GetFrameForRightEye(IDeckLinkVideoFrame** rightEyeFrame)
{
    // The extra reference is for the new right-eye frame. If `new` or the constructor throws,
    // PictureRef drops it again, and release() hands it to the frame once it is built.
    m_Picture->AddRef();
    PictureRef picture(m_Picture);
    *rightEyeFrame = new CDeckLinkVideoFrameRight(picture.get(), m_PixelFormat, m_Width, m_Height, m_Flags);
    picture.release();
    return S_OK;
}

CDeckLinkVideoFrameRight::CDeckLinkVideoFrameRight(IVideoFrame* picture, BMDPixelFormat pixelFormat, int64_t width,
                                                   int64_t height, BMDFrameFlags flags)
    : CDeckLinkVideoFrame(picture, 1, pixelFormat, width, height, flags)
{
}

HRESULT CDeckLinkVideoFrameRight::QueryInterface(REFIID iid, void** object) { return QueryStereo(this, iid, object); }

HRESULT CDeckLinkVideoFrameRight::GetFrameForRightEye(IDeckLinkVideoFrame** rightEyeFrame)
{
    // A right-eye frame is its own right eye, so asking again returns the same object with one
    // more reference.
    AddRef();
    *rightEyeFrame = this;
    return S_OK;
}

IDeckLinkVideoFrame* MakeMonoOutputFrame(IVideoFrameInput& input, BMDPixelFormat pixelFormat, int64_t width,
                                         int64_t height, BMDFrameFlags flags)
{
    // If allocation or the constructor throws, PictureRef releases the retained picture. After
    // success, release() leaves that reference with the frame.
    PictureRef picture(RetainedPicture(input));
    auto* frame = new CDeckLinkVideoFrame(picture.get(), 0, pixelFormat, width, height, flags);
    picture.release();
    return frame;
}

IDeckLinkVideoFrame* MakeStereoOutputFrame(IVideoFrameInput& input, BMDPixelFormat pixelFormat, int64_t width,
                                           int64_t height, BMDFrameFlags flags)
{
    // Same hand-over as the mono factory. The stereo frame takes plane 0 and makes plane 1 frames
    // on request.
    PictureRef picture(RetainedPicture(input));
    auto* frame = new CDeckLinkVideoFrameStereo(picture.get(), pixelFormat, width, height, flags);
    picture.release();
    return frame;
}

} // namespace mmedia
