#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

// Large payload blocks (pictures) live in mappings of their own. While a `CReuseScope` is alive
// (a session's picture stage, the preview generator), freed blocks are kept for reuse: a stream's
// pictures have one size, so the block one picture frees serves the next without new pages,
// whichever thread frees it. Otherwise, and past kMaxFreeBytes, a freed block is unmapped at
// once; the end of each scope unmaps every kept block, so what a session used does not stay with
// the process. Giving a block back needs no heap: the kept blocks sit in a table of fixed size.
class MediaBufferCache {
public:
    class CReuseScope {
    public:
        explicit CReuseScope(MediaBufferCache& cache = Shared());
        ~CReuseScope();
        CReuseScope(const CReuseScope&) = delete;
        CReuseScope& operator=(const CReuseScope&) = delete;

    private:
        MediaBufferCache& m_Cache;
    };

    // Blocks of at least this many bytes come from here; smaller ones from the heap.
    static constexpr size_t kMinBytes = 128 * 1024;
    // Free blocks past this many bytes are unmapped at once.
    static constexpr size_t kMaxFreeBytes = size_t(256) << 20;
    // No block is shorter than kMinBytes, so no more than this many are ever kept.
    static constexpr size_t kMaxFreeBlocks = kMaxFreeBytes / kMinBytes;

    // The blocks `Take` has handed out since the cache was made: mapped anew, and served again
    // from the kept ones.
    struct STakeCounts {
        uint64_t mapped = 0;
        uint64_t reused = 0;
    };

    static MediaBufferCache& Shared() noexcept;

    // A page-aligned block of at least `bytes` (>= kMinBytes); `*length` receives its length, which
    // `Give` takes back. The block of that length freed last comes first. Throws std::bad_alloc.
    void* Take(size_t bytes, size_t* length);
    // Keeps the block or unmaps it; a destructor may call it.
    void Give(void* block, size_t length) noexcept;
    // Unmaps every free block.
    void Trim() noexcept;
    // Bytes of the free blocks kept.
    size_t FreeBytes() const noexcept;
    STakeCounts TakeCounts() const noexcept;

    // The length of the mapping that serves `bytes`: four lengths per doubling, in whole pages,
    // so that pictures of nearly one size share blocks.
    static size_t LengthFor(size_t bytes);

    MediaBufferCache() = default;
    MediaBufferCache(const MediaBufferCache&) = delete;
    MediaBufferCache& operator=(const MediaBufferCache&) = delete;
    ~MediaBufferCache();

private:
    struct SFreeBlock {
        void* block;
        size_t length;
    };

    // The kept block of `length` freed last, out of the table; null when there is none.
    void* Reuse(size_t length) noexcept;
    // Puts the block in the table if a scope lives and the bound allows it.
    bool Keep(void* block, size_t length) noexcept;
    // Moves up to `room` kept blocks, the latest first, out of the table into `out`; how many.
    size_t Remove(SFreeBlock* out, size_t room) noexcept;
    size_t FreeCount() const noexcept;

    mutable std::mutex m_Mutex;
    // The kept blocks, the latest last.
    std::array<SFreeBlock, kMaxFreeBlocks> m_Free{};
    size_t m_FreeCount = 0;
    size_t m_FreeBytes = 0;
    int m_Scopes = 0;
    std::atomic<uint64_t> m_Mapped{0};
    std::atomic<uint64_t> m_Reused{0};
};
