#include "media/MediaBufferCache.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace {

size_t PageSize()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

void Unmap(void* block, size_t length)
{
    ASAN_UNPOISON_MEMORY_REGION(block, length);
    munmap(block, length);
}

} // namespace

MediaBufferCache& MediaBufferCache::Shared()
{
    // Never destroyed: blocks may still be freed while static objects go.
    static auto* cache = new MediaBufferCache;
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
    size_t power = kMinBytes;
    while (power <= bytes / 2)
        power *= 2;
    const size_t step = std::max(power / 4, PageSize());
    if (bytes > SIZE_MAX - step)
        throw std::bad_alloc();
    return (bytes + step - 1) / step * step;
}

void* MediaBufferCache::Take(size_t bytes, size_t* length)
{
    *length = LengthFor(bytes);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Free.find(*length);
        if (found != m_Free.end() && !found->second.empty()) {
            void* block = found->second.back();
            found->second.pop_back();
            m_FreeBytes -= *length;
            ASAN_UNPOISON_MEMORY_REGION(block, *length);
            return block;
        }
    }
    void* block = mmap(nullptr, *length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    return block;
}

void MediaBufferCache::Give(void* block, size_t length)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Scopes > 0 && m_FreeBytes + length <= kMaxFreeBytes) {
            // A picture written after its release is then reported by the address sanitizer.
            ASAN_POISON_MEMORY_REGION(block, length);
            m_Free[length].push_back(block);
            m_FreeBytes += length;
            return;
        }
    }
    Unmap(block, length);
}

void MediaBufferCache::Trim()
{
    std::unordered_map<size_t, std::vector<void*>> free;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        free.swap(m_Free);
        m_FreeBytes = 0;
    }
    for (const auto& [length, blocks] : free)
        for (void* block : blocks)
            Unmap(block, length);
}

size_t MediaBufferCache::FreeBytes() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_FreeBytes;
}
