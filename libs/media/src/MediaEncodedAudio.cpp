/*
 * Builds encoded-audio frames, and views that present one audio frame as another kind. Generic
 * frames own a block that is newly made, copied from a pointer, or passed in. The copy, raw and
 * from-encoded frames hold a shared handle to their source. They read their size from that source,
 * and also their timing and codec tag where the caller does not give them.
 */
#include "media/MediaEncodedAudio.h"

using media_detail::Source;

MediaEncodedAudioGeneric::MediaEncodedAudioGeneric(int64_t timestamp, int64_t duration, uint64_t size, int32_t codecTag)
    : BlockOwningFrame(MediaBufferRef::Make(size), timestamp, duration, size, codecTag)
{
}

MediaEncodedAudioGeneric::MediaEncodedAudioGeneric(int64_t timestamp, int64_t duration, uint64_t size,
                                                   const void* source, int32_t codecTag)
    : BlockOwningFrame(MediaBufferRef::Make(size, source), timestamp, duration, size, codecTag)
{
}

MediaEncodedAudioGeneric::MediaEncodedAudioGeneric(int64_t timestamp, int64_t duration, uint64_t size,
                                                   MediaBufferRef block, int32_t codecTag)
    : BlockOwningFrame(std::move(block), timestamp, duration, size, codecTag)
{
}

// Keeps the source's size and codec tag but takes the caller's timestamp and duration.
MediaEncodedAudioCopy::MediaEncodedAudioCopy(int64_t timestamp, int64_t duration,
                                             const base::CSharedObj<MediaEncodedAudio>& source)
    : ForwardingFrame(source, timestamp, duration, Source(source).GetSize(), Source(source).GetCodecTag())
{
}

// The codec tag given here becomes both the frame's tag and the stored raw tag.
MediaEncodedAudioRaw::MediaEncodedAudioRaw(const base::CSharedObj<MediaAudioRawFrame>& source, int32_t codecTag)
    : ForwardingFrame(source, Source(source).GetTimestamp(), Source(source).GetDuration(), Source(source).GetSize(),
                      codecTag),
      m_RawCodecTag(codecTag)
{
}

MediaAudioRawFrameFromEncoded::MediaAudioRawFrameFromEncoded(const base::CSharedObj<MediaEncodedAudio>& source)
    : ForwardingFrame(source, Source(source).GetTimestamp(), Source(source).GetDuration(), Source(source).GetSize())
{
}
