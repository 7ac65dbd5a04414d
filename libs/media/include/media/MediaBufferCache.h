#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <vector>

// Large payload blocks (pictures) live in mappings of their own. While a `CReuseScope` is alive
// (a session's picture stage, the preview generator), freed blocks are kept for reuse: a stream's
// pictures have one size, so the block one picture frees serves the next without new pages,
// whichever thread frees it. Otherwise, and past kMaxFreeBytes, a freed block is unmapped at
// once; the end of each scope unmaps every kept block, so what a session used does not stay with
// the process.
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

    static MediaBufferCache& Shared();

    // A page-aligned block of at least `bytes` (>= kMinBytes); `*length` receives its length, which
    // `Give` takes back. Throws std::bad_alloc.
    void* Take(size_t bytes, size_t* length);
    void Give(void* block, size_t length);
    // Unmaps every free block.
    void Trim();
    // Bytes of the free blocks kept.
    size_t FreeBytes() const;

    // The length of the mapping that serves `bytes`: four lengths per doubling, in whole pages,
    // so that pictures of nearly one size share blocks.
    static size_t LengthFor(size_t bytes);

    MediaBufferCache() = default;
    MediaBufferCache(const MediaBufferCache&) = delete;
    MediaBufferCache& operator=(const MediaBufferCache&) = delete;
    ~MediaBufferCache();

private:
    mutable std::mutex m_Mutex;
    std::unordered_map<size_t, std::vector<void*>> m_Free;
    size_t m_FreeBytes = 0;
    int m_Scopes = 0;
};
