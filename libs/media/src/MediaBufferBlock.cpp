/*
 * Allocates reference-counted payload blocks with the header at their start. Totals under
 * MediaBufferCache::kMinBytes come from the aligned heap, larger ones from the cache; the last
 * Release destroys the header and returns the memory by the stored length. MediaBufferRef owns one
 * reference: copies retain, moves hand it over, destruction releases.
 */
#include "media/MediaBufferBlock.h"

#include "media/MediaBufferCache.h"

#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

static_assert(sizeof(std::atomic<int64_t>) == 8, "the count takes the block's first 8 bytes");
static_assert(sizeof(MediaBufferBlock) <= 32, "the header fits before the payload of an aligned block");

namespace {
constexpr std::align_val_t kBlockAlignment{MediaBufferBlock::PAYLOAD_ALIGNMENT};
}

MediaBufferBlock* MediaBufferBlock::Create(size_t payloadSize)
{
    // Keeps payloadSize + EXTRA_BYTES from wrapping around.
    if (payloadSize > SIZE_MAX - EXTRA_BYTES)
        throw std::bad_alloc();
    size_t length = payloadSize + EXTRA_BYTES;
    if (length < MediaBufferCache::kMinBytes)
        return new (::operator new(length, kBlockAlignment)) MediaBufferBlock(length);
    // Take may round length up; the rounded length is stored so Release gives back the whole
    // mapping.
    auto* start = static_cast<uint8_t*>(MediaBufferCache::Shared().Take(length, &length));
    // The address sanitizer reports an access past what a heap block of this payload would hold.
    ASAN_POISON_MEMORY_REGION(start + payloadSize + EXTRA_BYTES, length - payloadSize - EXTRA_BYTES);
    return new (start) MediaBufferBlock(length);
}

void MediaBufferBlock::Release() noexcept
{
    // fetch_sub returns the prior count; above 1, others still hold the block.
    if (m_Count.fetch_sub(1, std::memory_order_acq_rel) > 1)
        return;
    // Read before the destructor runs, since the member is gone after it.
    const size_t length = m_Length;
    this->~MediaBufferBlock();
    if (length >= MediaBufferCache::kMinBytes)
        MediaBufferCache::Shared().Give(this, length);
    else
        ::operator delete(static_cast<void*>(this), kBlockAlignment);
}

MediaBufferRef MediaBufferRef::Make(size_t size, const void* source)
{
    MediaBufferRef ref(MediaBufferBlock::Create(size));
    if (source != nullptr && size != 0)
        std::memcpy(ref.Payload(), source, size);
    return ref;
}

MediaBufferRef::MediaBufferRef(const MediaBufferRef& other) : m_Block(other.m_Block)
{
    if (m_Block)
        m_Block->Retain();
}

MediaBufferRef::MediaBufferRef(MediaBufferRef&& other) noexcept : m_Block(std::exchange(other.m_Block, nullptr)) {}

// Copy-and-swap: other already holds a copy or a moved reference; swapping hands it the old block,
// released when other ends.
MediaBufferRef& MediaBufferRef::operator=(MediaBufferRef other) noexcept
{
    std::swap(m_Block, other.m_Block);
    return *this;
}

MediaBufferRef::~MediaBufferRef()
{
    if (m_Block)
        m_Block->Release();
}
