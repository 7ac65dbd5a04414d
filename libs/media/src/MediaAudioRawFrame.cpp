/*
 * Generic audio frames own a payload block, either new, copied from a source or moved in;
 * MediaAudioRawFrameCopy forwards to another frame under a new timestamp, keeping that frame's
 * duration and size.
 */
#include "media/MediaAudioRawFrame.h"

using media_detail::Source;

GenericMediaAudioRawFrame::GenericMediaAudioRawFrame(int64_t timestamp, int64_t duration, uint64_t size)
    : BlockOwningFrame(MediaBufferRef::Make(size), timestamp, duration, size)
{
}

// Make copies size bytes from source only when source is non-null and size is nonzero.
GenericMediaAudioRawFrame::GenericMediaAudioRawFrame(int64_t timestamp, int64_t duration, uint64_t size,
                                                     const void* source)
    : BlockOwningFrame(MediaBufferRef::Make(size, source), timestamp, duration, size)
{
}

GenericMediaAudioRawFrame::GenericMediaAudioRawFrame(int64_t timestamp, int64_t duration, uint64_t size,
                                                     MediaBufferRef block)
    : BlockOwningFrame(std::move(block), timestamp, duration, size)
{
}

MediaAudioRawFrameCopy::MediaAudioRawFrameCopy(int64_t timestamp, const base::CSharedObj<MediaAudioRawFrame>& source)
    : ForwardingFrame(source, timestamp, Source(source).GetDuration(), Source(source).GetSize())
{
}
