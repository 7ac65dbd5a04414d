/*
 * Wraps a shared raw video frame as a reference-counted picture with one plane, whatever index is
 * asked for. The writable plane first gives this wrapper its own copy of the frame whenever other
 * holders share it, so writes never reach them.
 */
#include "media/CMediaVideoFrame.h"

#include <stdexcept>

CMediaVideoFrame* CMediaVideoFrame::Create(const base::CSharedObj<MediaVideoRawFrame>& frame)
{
    if (!frame)
        throw std::invalid_argument("CMediaVideoFrame without a frame");
    return new CMediaVideoFrame(frame);
}

CMediaVideoFrame::CMediaVideoFrame(const base::CSharedObj<MediaVideoRawFrame>& frame) : m_Frame(frame) {}

void CMediaVideoFrame::AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

void CMediaVideoFrame::Release()
{
    // fetch_sub returns the count before the decrement, so 1 or less means this call dropped the
    // last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) <= 1)
        delete this;
}

mmedia::SConstPlane CMediaVideoFrame::GetPlane(int) const
{
    const MediaVideoRawFrame& frame = *m_Frame;
    return {frame.GetData(), frame.GetStride()};
}

mmedia::SPlane CMediaVideoFrame::GetPlane(int)
{
    if (m_Frame->RefCount() != 1) {
        const MediaVideoRawFrame& shared = *m_Frame;
        m_Frame = base::CSharedObj<MediaVideoRawFrame>(new GenericMediaVideoRawFrame(
            shared.GetTimestamp(), shared.GetDuration(), shared.GetSize(), shared.GetStride(), shared.GetData()));
    }
    return {m_Frame->GetData(), static_cast<int64_t>(m_Frame->GetSize())};
}
