#include "media/MediaBufferBlock.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

static_assert(sizeof(std::atomic<int64_t>) == 8, "the count takes the block's first 8 bytes");

MediaBufferBlock* MediaBufferBlock::Create(size_t payloadSize)
{
    if (payloadSize > SIZE_MAX - EXTRA_BYTES)
        throw std::bad_alloc();
    void* raw = ::operator new(payloadSize + EXTRA_BYTES);
    return new (raw) MediaBufferBlock();
}

void MediaBufferBlock::Release()
{
    if (m_Count.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
        this->~MediaBufferBlock();
        ::operator delete(static_cast<void*>(this));
    }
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
