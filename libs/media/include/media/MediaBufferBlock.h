#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The payload store of frames: one block of payload size + 39 bytes (at least), starting on a
// 32-byte boundary, with a signed 64-bit atomic count (1 when made) at its start, then the block's
// length, and the payload at the first 32-byte boundary after them. Small blocks come from the heap,
// pictures from the `MediaBufferCache`. The block does not know its payload size; the frame that
// holds it does.
class MediaBufferBlock {
public:
    static constexpr size_t EXTRA_BYTES = 39;
    static constexpr uintptr_t PAYLOAD_ALIGNMENT = 32;

    // A new block with an uninitialised payload, count 1.
    static MediaBufferBlock* Create(size_t payloadSize);
    // Where the payload of a block starting at `blockStart` lies.
    static uintptr_t PayloadAddress(uintptr_t blockStart)
    {
        return (blockStart + EXTRA_BYTES) & ~(PAYLOAD_ALIGNMENT - 1);
    }

    uint8_t* Payload() { return reinterpret_cast<uint8_t*>(PayloadAddress(reinterpret_cast<uintptr_t>(this))); }
    const uint8_t* Payload() const
    {
        return reinterpret_cast<const uint8_t*>(PayloadAddress(reinterpret_cast<uintptr_t>(this)));
    }

    void Retain() { m_Count.fetch_add(1, std::memory_order_relaxed); }
    // The release that sees the previous count 1 (or less) frees the block (a picture's goes back
    // to the cache). Needs no heap.
    void Release() noexcept;
    // Acquire: a count of 1 seen here follows every other holder's release, so the payload may be written.
    int64_t RefCount() const { return m_Count.load(std::memory_order_acquire); }

    MediaBufferBlock(const MediaBufferBlock&) = delete;
    MediaBufferBlock& operator=(const MediaBufferBlock&) = delete;

private:
    explicit MediaBufferBlock(size_t length) : m_Length(length) {}
    ~MediaBufferBlock() = default;

    std::atomic<int64_t> m_Count{1};
    const size_t m_Length;
};

// Owning handle holding one reference to a block, or none.
class MediaBufferRef {
public:
    MediaBufferRef() = default;
    // Takes over the maker's reference of a new block.
    static MediaBufferRef Adopt(MediaBufferBlock* block) { return MediaBufferRef(block); }
    // A new block of `size` bytes; with `source`, a copy of its first `size` bytes.
    static MediaBufferRef Make(size_t size, const void* source = nullptr);

    MediaBufferRef(const MediaBufferRef& other);
    MediaBufferRef(MediaBufferRef&& other) noexcept;
    MediaBufferRef& operator=(MediaBufferRef other) noexcept;
    ~MediaBufferRef();

    MediaBufferBlock* Get() const { return m_Block; }
    uint8_t* Payload() const { return m_Block ? m_Block->Payload() : nullptr; }
    explicit operator bool() const { return m_Block != nullptr; }

private:
    explicit MediaBufferRef(MediaBufferBlock* block) : m_Block(block) {}
    MediaBufferBlock* m_Block = nullptr;
};
