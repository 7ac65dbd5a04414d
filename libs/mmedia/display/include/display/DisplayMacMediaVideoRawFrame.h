#pragma once

#include "display/DisplayCaptureMacBuffersCache.h"

#include <base/SharedObj.h>
#include <media/MediaVideoRawFrame.h>

// A picture whose payload is a block of a pool; the block goes back to the pool with the frame.
// GetBuffer hands out a copy.
class DisplayMacMediaVideoRawFrame final : public MediaVideoRawFrame {
public:
    // Throws std::invalid_argument when `size` exceeds the pool's buffer length.
    DisplayMacMediaVideoRawFrame(const base::CSharedObj<DisplayCaptureMacBuffersCache>& pool, int64_t timestamp,
                                 int64_t duration, uint64_t size, int64_t stride);
    ~DisplayMacMediaVideoRawFrame() override;

    uint8_t* GetData() override { return m_Block.Payload(); }
    const uint8_t* GetData() const override { return m_Block.Payload(); }

private:
    base::CSharedObj<DisplayCaptureMacBuffersCache> m_Pool;
    MediaBufferRef m_Block;
};
