/*
 * A raw video frame whose storage is a buffer borrowed from a shared buffer cache. Construction
 * checks that the picture fits and acquires a buffer, and destruction gives that buffer back to
 * the same pool.
 */
#include "display/DisplayMacMediaVideoRawFrame.h"

#include <stdexcept>
#include <utility>

namespace {

const base::CSharedObj<DisplayCaptureMacBuffersCache>&
Checked(const base::CSharedObj<DisplayCaptureMacBuffersCache>& pool, uint64_t size)
{
    // A null pool, or a size above the pool's buffer length, throws here in m_Pool's initializer.
    if (!pool || size > static_cast<uint64_t>(pool->BufferLength()))
        throw std::invalid_argument("DisplayMacMediaVideoRawFrame: picture larger than the pool's buffers");
    return pool;
}

} // namespace

DisplayMacMediaVideoRawFrame::DisplayMacMediaVideoRawFrame(const base::CSharedObj<DisplayCaptureMacBuffersCache>& pool,
                                                           int64_t timestamp, int64_t duration, uint64_t size,
                                                           int64_t stride)
    : MediaVideoRawFrame(timestamp, duration, size, stride), m_Pool(Checked(pool, size)), m_Block(pool->Acquire())
{
}

DisplayMacMediaVideoRawFrame::~DisplayMacMediaVideoRawFrame() { m_Pool->Release(std::move(m_Block)); }
