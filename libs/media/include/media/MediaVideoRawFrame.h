#pragma once

#include "media/MediaDataFrame.h"
#include "media/MediaFrame.h"
#include "media/MediaFrameTemplates.h"

#include <base/SharedObj.h>

#include <cstdint>

// One packed picture of GetSize bytes whose rows lie GetStride bytes apart. Pixel type, width
// and height are those of the stream's format.
class MediaVideoRawFrame : public MediaFrame, public MediaDataFrame {
public:
    MediaVideoRawFrame(int64_t timestamp, int64_t duration, uint64_t size, int64_t stride)
        : MediaFrame(timestamp, duration), MediaDataFrame(size), m_Stride(stride)
    {
    }
    virtual int64_t GetStride() const { return m_Stride; }

protected:
    int64_t m_Stride;
};

class GenericMediaVideoRawFrame : public media_detail::BlockOwningFrame<MediaVideoRawFrame> {
public:
    GenericMediaVideoRawFrame(int64_t timestamp, int64_t duration, uint64_t size, int64_t stride);
    GenericMediaVideoRawFrame(int64_t timestamp, int64_t duration, uint64_t size, int64_t stride, const void* source);
    GenericMediaVideoRawFrame(int64_t timestamp, int64_t duration, uint64_t size, int64_t stride, MediaBufferRef block);
};

// Another frame's picture under its own time stamp and duration.
class MediaVideoRawFrameCopy : public media_detail::ForwardingFrame<MediaVideoRawFrame, MediaVideoRawFrame> {
public:
    MediaVideoRawFrameCopy(int64_t timestamp, int64_t duration, const base::CSharedObj<MediaVideoRawFrame>& source);
};

// Another frame's picture, whose rows are stored bottom row first.
class MediaVideoRawFrameFlip : public media_detail::ForwardingFrame<MediaVideoRawFrame, MediaVideoRawFrame> {
public:
    explicit MediaVideoRawFrameFlip(const base::CSharedObj<MediaVideoRawFrame>& source);
};
