/*
 * Builds packed video frames. Generic ones own a block that is newly made, filled from a pointer,
 * or passed in. Two other kinds forward to a shared source and read its size and stride.
 */
#include "media/MediaVideoRawFrame.h"

using media_detail::Source;

GenericMediaVideoRawFrame::GenericMediaVideoRawFrame(int64_t timestamp, int64_t duration, uint64_t size, int64_t stride)
    : BlockOwningFrame(MediaBufferRef::Make(size), timestamp, duration, size, stride)
{
}

GenericMediaVideoRawFrame::GenericMediaVideoRawFrame(int64_t timestamp, int64_t duration, uint64_t size, int64_t stride,
                                                     const void* source)
    : BlockOwningFrame(MediaBufferRef::Make(size, source), timestamp, duration, size, stride)
{
}

GenericMediaVideoRawFrame::GenericMediaVideoRawFrame(int64_t timestamp, int64_t duration, uint64_t size, int64_t stride,
                                                     MediaBufferRef block)
    : BlockOwningFrame(std::move(block), timestamp, duration, size, stride)
{
}

// Timing comes from the caller; size and stride come from the source.
MediaVideoRawFrameCopy::MediaVideoRawFrameCopy(int64_t timestamp, int64_t duration,
                                               const base::CSharedObj<MediaVideoRawFrame>& source)
    : ForwardingFrame(source, timestamp, duration, Source(source).GetSize(), Source(source).GetStride())
{
}

// Keeps all of the source's timing. VideoColorConvertor recognises this type and reads its rows
// with flipped kernels.
MediaVideoRawFrameFlip::MediaVideoRawFrameFlip(const base::CSharedObj<MediaVideoRawFrame>& source)
    : ForwardingFrame(source, Source(source).GetTimestamp(), Source(source).GetDuration(), Source(source).GetSize(),
                      Source(source).GetStride())
{
}
