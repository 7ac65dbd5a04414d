/*
 * Hands out equally sized media buffers from a mutex-guarded FIFO of free ones. The constructor
 * preallocates the first `initial` buffers, Acquire reuses a queued buffer or allocates a fresh
 * one while under the cap, and Release puts a buffer at the back of the queue for reuse.
 */
#include "display/DisplayCaptureMacBuffersCache.h"

#include <stdexcept>
#include <utility>

DisplayCaptureMacBuffersCache::DisplayCaptureMacBuffersCache(int32_t length, int32_t initial, int32_t maximum)
    : m_Maximum(maximum), m_Length(length)
{
    for (; m_Allocated < initial; ++m_Allocated)
        m_Free.push_back(MediaBufferRef::Make(static_cast<size_t>(length)));
}

MediaBufferRef DisplayCaptureMacBuffersCache::Acquire()
{
    utils::CAutoLock<utils::CMutex> lock(m_Mutex);
    if (!m_Free.empty()) {
        MediaBufferRef block = std::move(m_Free.front());
        m_Free.pop_front();
        return block;
    }
    if (m_Allocated >= m_Maximum - 1)
        throw std::runtime_error("Too many buffers were allocated");
    // The count covers every buffer ever made, whether handed out or queued, since Release never
    // lowers it.
    ++m_Allocated;
    return MediaBufferRef::Make(static_cast<size_t>(m_Length));
}

void DisplayCaptureMacBuffersCache::Release(MediaBufferRef block)
{
    utils::CAutoLock<utils::CMutex> lock(m_Mutex);
    m_Free.push_back(std::move(block));
}
