/*
 * Provides large buffers as page-rounded anonymous mappings and keeps released ones on a bounded
 * free list for reuse while at least one CReuseScope exists; with no scope, released blocks are
 * unmapped at once. One mutex guards the list, its byte total and the scope count, and the take
 * counters are atomics. Each scope's end trims the list, unmapping kept blocks in batches outside
 * the lock.
 */
#include "media/MediaBufferCache.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace {

size_t PageSize()
{
    // sysconf is called once; later calls return the cached value.
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

void Unmap(void* block, size_t length) noexcept
{
    ASAN_UNPOISON_MEMORY_REGION(block, length);
    munmap(block, length);
}

// Kept blocks Trim unmaps at a time, outside the lock.
constexpr size_t kTrimBatch = 64;

} // namespace

MediaBufferCache& MediaBufferCache::Shared() noexcept
{
    // Never destroyed: blocks may still be freed while static objects go. Made in place, so
    // reaching it never needs the heap.
    alignas(MediaBufferCache) static unsigned char storage[sizeof(MediaBufferCache)];
    static auto* cache = new (storage) MediaBufferCache;
    return *cache;
}

MediaBufferCache::~MediaBufferCache() { Trim(); }

MediaBufferCache::CReuseScope::CReuseScope(MediaBufferCache& cache) : m_Cache(cache)
{
    std::lock_guard<std::mutex> lock(m_Cache.m_Mutex);
    ++m_Cache.m_Scopes;
}

MediaBufferCache::CReuseScope::~CReuseScope()
{
    {
        std::lock_guard<std::mutex> lock(m_Cache.m_Mutex);
        --m_Cache.m_Scopes;
    }
    m_Cache.Trim();
}

size_t MediaBufferCache::LengthFor(size_t bytes)
{
    // power ends as the first power of two from kMinBytes above bytes/2, and the size rounds up to
    // a quarter of it, at least one page. If kMinBytes is at most 1 MiB, with 4 KiB pages,
    // 3,000,000 bytes give step 524,288 and length 3,145,728.
    size_t power = kMinBytes;
    while (power <= bytes / 2)
        power *= 2;
    const size_t step = std::max(power / 4, PageSize());
    // Guards the rounding sum against overflow.
    if (bytes > SIZE_MAX - step)
        throw std::bad_alloc();
    return (bytes + step - 1) / step * step;
}

void* MediaBufferCache::Take(size_t bytes, size_t* length)
{
    *length = LengthFor(bytes);
    // Reuse matches lengths exactly, so the coarse rounding lets requests of similar size share
    // blocks.
    if (void* block = Reuse(*length)) {
        m_Reused.fetch_add(1, std::memory_order_relaxed);
        return block;
    }
    // Freshly mapped pages read as zero; a reused block keeps its earlier bytes.
    void* block = mmap(nullptr, *length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    m_Mapped.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void* MediaBufferCache::Reuse(size_t length) noexcept
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Searches newest first; later entries move down one so the list stays in release order.
    for (size_t i = m_FreeCount; i-- > 0;) {
        if (m_Free[i].length != length)
            continue;
        void* block = m_Free[i].block;
        std::copy(m_Free.begin() + i + 1, m_Free.begin() + m_FreeCount, m_Free.begin() + i);
        --m_FreeCount;
        m_FreeBytes -= length;
        ASAN_UNPOISON_MEMORY_REGION(block, length);
        return block;
    }
    return nullptr;
}

void MediaBufferCache::Give(void* block, size_t length) noexcept
{
    if (!Keep(block, length))
        Unmap(block, length);
}

bool MediaBufferCache::Keep(void* block, size_t length) noexcept
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Refuses with no scope open, past kMaxFreeBytes, or when every slot is used; Give then unmaps
    // the block.
    if (m_Scopes == 0 || m_FreeBytes + length > kMaxFreeBytes || m_FreeCount == m_Free.size())
        return false;
    // A picture written after its release is then reported by the address sanitizer.
    ASAN_POISON_MEMORY_REGION(block, length);
    m_Free[m_FreeCount++] = {block, length};
    m_FreeBytes += length;
    return true;
}

void MediaBufferCache::Trim() noexcept
{
    // The blocks kept when it begins, a batch at a time: Take and Give go on meanwhile.
    std::array<SFreeBlock, kTrimBatch> batch;
    // Bounded by the count at the start so blocks kept meanwhile don't prolong it; a zero count
    // means other threads took the rest.
    for (size_t left = FreeCount(); left > 0;) {
        const size_t count = Remove(batch.data(), std::min(left, batch.size()));
        if (count == 0)
            return;
        for (size_t i = 0; i < count; ++i)
            Unmap(batch[i].block, batch[i].length);
        left -= count;
    }
}

size_t MediaBufferCache::Remove(SFreeBlock* out, size_t room) noexcept
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const size_t count = std::min(room, m_FreeCount);
    for (size_t i = 0; i < count; ++i) {
        // Takes from the end, the newest entries first.
        out[i] = m_Free[--m_FreeCount];
        m_FreeBytes -= out[i].length;
    }
    return count;
}

size_t MediaBufferCache::FreeCount() const noexcept
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_FreeCount;
}

size_t MediaBufferCache::FreeBytes() const noexcept
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_FreeBytes;
}

MediaBufferCache::STakeCounts MediaBufferCache::TakeCounts() const noexcept
{
    STakeCounts counts;
    // Relaxed loads: each count is read whole, but the two are not a consistent pair.
    counts.mapped = m_Mapped.load(std::memory_order_relaxed);
    counts.reused = m_Reused.load(std::memory_order_relaxed);
    return counts;
}
