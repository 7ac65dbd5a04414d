/*
 * Copies any data frame's bytes into a new block, and builds raw data frames that own a block:
 * newly made, filled from a source pointer, or passed in.
 */
#include "media/MediaDataFrame.h"

MediaBufferRef MediaDataFrame::CopyToNewBlock() const { return MediaBufferRef::Make(GetSize(), GetData()); }

GenericMediaDataRawFrame::GenericMediaDataRawFrame(uint64_t size) : BlockOwningFrame(MediaBufferRef::Make(size), size)
{
}

GenericMediaDataRawFrame::GenericMediaDataRawFrame(uint64_t size, const void* source)
    : BlockOwningFrame(MediaBufferRef::Make(size, source), size)
{
}

GenericMediaDataRawFrame::GenericMediaDataRawFrame(uint64_t size, MediaBufferRef block)
    : BlockOwningFrame(std::move(block), size)
{
}
