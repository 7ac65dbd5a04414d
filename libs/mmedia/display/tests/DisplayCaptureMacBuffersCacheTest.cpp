/*
 * Tests the capture buffer pool and the raw frame built on it. Blocks are handed out up to one
 * below the pool's limit, after any initial blocks, and a released block is handed out again.
 * Initial blocks are 32-byte aligned. A frame holds one pool block until it is destroyed, while
 * GetBuffer returns a copy taken from outside the pool.
 */
#include "display/DisplayCaptureMacBuffersCache.h"
#include "display/DisplayMacMediaVideoRawFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using Pool = base::CSharedObj<DisplayCaptureMacBuffersCache>;

TEST(DisplayCaptureMacBuffersCache, GrowsToOneBelowItsMaximum)
{
    // Block size 64, no initial blocks, limit 4: three Acquire calls succeed and the fourth must
    // throw.
    Pool pool(new DisplayCaptureMacBuffersCache(64, 0, 4));
    std::vector<MediaBufferRef> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.push_back(pool->Acquire());
    try {
        pool->Acquire();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Too many buffers were allocated", e.what());
    }
    uint8_t* returned = blocks[1].Payload();
    pool->Release(std::move(blocks[1]));
    // The released block is the next one handed out, so its payload pointer comes back.
    EXPECT_EQ(returned, pool->Acquire().Payload());
}

TEST(DisplayCaptureMacBuffersCache, InitialBlocksComeFirstWhateverTheMaximum)
{
    // Three initial blocks with a limit of 2: all three are still handed out.
    Pool pool(new DisplayCaptureMacBuffersCache(64, 3, 2));
    for (int i = 0; i < 3; ++i) {
        MediaBufferRef block = pool->Acquire();
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block.Payload()) % 32);
    }
}

TEST(DisplayMacMediaVideoRawFrame, ItsBlockGoesBackToThePoolAndGetBufferCopies)
{
    Pool pool(new DisplayCaptureMacBuffersCache(16, 0, 2)); // one block at most
    {
        base::CSharedObj<MediaVideoRawFrame> frame(new DisplayMacMediaVideoRawFrame(pool, 5, 4000, 16, 8));
        std::memset(frame->GetData(), 0x5A, 16);
        EXPECT_EQ(8, frame->GetStride());
        EXPECT_EQ(5, frame->GetTimestamp());
        // This succeeds while the frame holds the pool's only block, so the copy is not drawn from
        // this pool.
        MediaBufferRef copy = frame->GetBuffer();
        EXPECT_NE(frame->GetData(), copy.Payload());
        EXPECT_EQ(0x5A, copy.Payload()[15]);
        EXPECT_THROW(DisplayMacMediaVideoRawFrame(pool, 0, 0, 16, 8), std::runtime_error); // pool empty
    }
    base::CSharedObj<MediaVideoRawFrame> again(new DisplayMacMediaVideoRawFrame(pool, 0, 0, 16, 8));
    // The test expects invalid_argument even though again holds the only block, so the 17-byte
    // size is checked against the 16-byte block before the pool is asked.
    EXPECT_THROW(DisplayMacMediaVideoRawFrame(pool, 0, 0, 17, 8), std::invalid_argument);
}

} // namespace
