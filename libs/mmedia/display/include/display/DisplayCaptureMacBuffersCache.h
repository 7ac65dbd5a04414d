#pragma once

#include <media/MediaBufferBlock.h>
#include <utils/CMutex.h>
#include <utils/CRetainableBase.h>

#include <cstdint>
#include <list>

// A pool of payload blocks of one length: blocks handed back are handed out again; at most
// maximum - 1 are ever made.
class DisplayCaptureMacBuffersCache : public utils::CRetainableBase {
public:
    // Makes `initial` blocks at once, whatever the maximum.
    DisplayCaptureMacBuffersCache(int32_t length, int32_t initial, int32_t maximum);

    // A free block, or a new one; throws std::runtime_error "Too many buffers were allocated".
    MediaBufferRef Acquire();
    // Takes a block back into the free list.
    void Release(MediaBufferRef block);
    using utils::CRetainableBase::Release;

    int32_t BufferLength() const { return m_Length; }

private:
    const int32_t m_Maximum;
    const int32_t m_Length;
    int32_t m_Allocated = 0;
    utils::CMutex m_Mutex;
    std::list<MediaBufferRef> m_Free;
};
