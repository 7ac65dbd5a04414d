#pragma once

#include "media/MediaBufferBlock.h"
#include "media/MediaFrameTemplates.h"

#include <cstdint>

// Second base of every frame that carries bytes.
class MediaDataFrame {
public:
    explicit MediaDataFrame(uint64_t size) : m_Size(size) {}
    virtual ~MediaDataFrame() = default;

    virtual uint8_t* GetData() = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetSize() const { return m_Size; }
    // By default a new block holding a copy of the bytes, not shared with the frame.
    virtual MediaBufferRef GetBuffer() { return CopyToNewBlock(); }
    virtual MediaBufferRef GetBuffer() const { return CopyToNewBlock(); }

protected:
    MediaBufferRef CopyToNewBlock() const;

    uint64_t m_Size;
};

// Bytes alone, in a block of their own.
class GenericMediaDataRawFrame : public media_detail::BlockOwningFrame<MediaDataFrame> {
public:
    explicit GenericMediaDataRawFrame(uint64_t size);
    GenericMediaDataRawFrame(uint64_t size, const void* source);
    GenericMediaDataRawFrame(uint64_t size, MediaBufferRef block);
};
