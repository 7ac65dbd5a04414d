#pragma once

#include "media/MediaDataFrame.h"
#include "media/MediaFrame.h"
#include "media/MediaFrameTemplates.h"

#include <base/SharedObj.h>

#include <cstdint>

// Interleaved PCM of GetSize bytes in the stream's audio format.
class MediaAudioRawFrame : public MediaFrame, public MediaDataFrame {
public:
    MediaAudioRawFrame(int64_t timestamp, int64_t duration, uint64_t size)
        : MediaFrame(timestamp, duration), MediaDataFrame(size)
    {
    }
};

class GenericMediaAudioRawFrame : public media_detail::BlockOwningFrame<MediaAudioRawFrame> {
public:
    GenericMediaAudioRawFrame(int64_t timestamp, int64_t duration, uint64_t size);
    GenericMediaAudioRawFrame(int64_t timestamp, int64_t duration, uint64_t size, const void* source);
    GenericMediaAudioRawFrame(int64_t timestamp, int64_t duration, uint64_t size, MediaBufferRef block);
};

// Another frame's samples under its own time stamp; duration and size from the source.
class MediaAudioRawFrameCopy : public media_detail::ForwardingFrame<MediaAudioRawFrame, MediaAudioRawFrame> {
public:
    MediaAudioRawFrameCopy(int64_t timestamp, const base::CSharedObj<MediaAudioRawFrame>& source);
};
