/*
 * Exercises the capture pool CAlloc. The pool lends 32-byte aligned buffers to the card through
 * AllocateBuffer and ReleaseBuffer, and wraps a card frame into a CVideoFrame that claims the
 * buffer its bytes lie in. A fake card frame points at bytes the test chooses, so the tests can
 * follow which buffer a picture holds, how many are outstanding and how many are kept free. The
 * rules checked are: at most eight lent and at most eight kept, a claimed buffer is reused only
 * after its picture is released, pictures outlive the pool, and failing calls change no counts.
 */
#include "CAlloc.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using CAlloc = mmedia::CBlackMagicCaptureDevice::CAlloc;
using CVideoFrame = mmedia::CBlackMagicCaptureDevice::CVideoFrame;

// A card picture over bytes the test chose; 3D when it has a right eye.
class CFakeFrame final : public IDeckLinkVideoFrame, public IDeckLinkVideoFrame3DExtensions {
public:
    CFakeFrame(void* bytes, long rowBytes, CFakeFrame* rightEye = nullptr)
        : m_Bytes(bytes), m_RowBytes(rowBytes), m_RightEye(rightEye)
    {
    }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        // Only a frame built with a right eye answers the 3D extension, so a frame without one
        // looks mono to the pool.
        if (m_RightEye && iid == decklink::IID_IDeckLinkVideoFrame3DExtensions) {
            *object = static_cast<IDeckLinkVideoFrame3DExtensions*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts suffice because the fakes live on the test's stack and are never freed through
    // references.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    long GetWidth() override { return 16; }
    long GetHeight() override { return 4; }
    long GetRowBytes() override { return m_RowBytes; }
    BMDPixelFormat GetPixelFormat() override { return decklink::kFormat8BitYUV; }
    BMDFrameFlags GetFlags() override { return 0; }
    HRESULT GetBytes(void** buffer) override
    {
        *buffer = m_Bytes;
        // A null byte pointer makes GetBytes fail, which is how the error test gets a frame
        // without bytes.
        return m_Bytes ? S_OK : E_FAIL;
    }
    HRESULT GetTimecode(BMDTimecodeFormat, IDeckLinkTimecode**) override { return E_FAIL; }
    HRESULT GetAncillaryData(IDeckLinkVideoFrameAncillary**) override { return E_FAIL; }
    BMDVideo3DPackingFormat Get3DPackingFormat() override { return 0; }
    HRESULT GetFrameForRightEye(IDeckLinkVideoFrame** frame) override
    {
        *frame = m_RightEye;
        return S_OK;
    }

private:
    void* m_Bytes;
    long m_RowBytes;
    CFakeFrame* m_RightEye;
};

// Wraps AllocateBuffer and also checks that it succeeds, returns non-null and is 32-byte aligned.
void* Allocate(CAlloc& pool, uint32_t size)
{
    void* buffer = nullptr;
    EXPECT_EQ(S_OK, pool.AllocateBuffer(size, &buffer));
    EXPECT_NE(nullptr, buffer);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer) % 32);
    return buffer;
}

TEST(FramePool, LendsAtMostEightUnwrappedBuffers)
{
    CAlloc pool;
    std::vector<void*> lent;
    for (int i = 0; i < 8; ++i)
        lent.push_back(Allocate(pool, 256));
    void* refused = &pool;
    EXPECT_EQ(E_OUTOFMEMORY, pool.AllocateBuffer(256, &refused));
    EXPECT_EQ(nullptr, refused);
    // Wrapping one into a picture uncounts it.
    CFakeFrame frame(static_cast<uint8_t*>(lent[3]) + 10, 32);
    CVideoFrame* picture = pool.CreateFrame(&frame);
    EXPECT_EQ(7u, pool.Outstanding());
    // With lent[3] no longer counted, a ninth buffer can be lent, which brings the count back to
    // eight and refuses the next request.
    lent.push_back(Allocate(pool, 256));
    EXPECT_EQ(E_OUTOFMEMORY, pool.AllocateBuffer(256, &refused));
    for (void* buffer : lent)
        EXPECT_EQ(S_OK, pool.ReleaseBuffer(buffer));
    EXPECT_EQ(0u, pool.Outstanding());
    // Nine buffers are released, but lent[3] stays with the picture, leaving eight free.
    EXPECT_EQ(8u, pool.FreeCount());
    picture->Release();
    EXPECT_EQ(8u, pool.FreeCount()); // never more than eight kept
}

TEST(FramePool, ABufferHeldByAPictureIsFreedWithThePicture)
{
    CAlloc pool;
    void* buffer = Allocate(pool, 128);
    CFakeFrame frame(buffer, 32);
    CVideoFrame* picture = pool.CreateFrame(&frame);
    // Releasing a buffer that a picture still holds succeeds but does not free it; the buffer
    // becomes free only with the picture, and is then lent again.
    EXPECT_EQ(S_OK, pool.ReleaseBuffer(buffer));
    EXPECT_EQ(0u, pool.FreeCount());
    const mmedia::SConstPlane plane = static_cast<const CVideoFrame*>(picture)->GetPlane(0);
    EXPECT_EQ(buffer, plane.data);
    EXPECT_EQ(32, plane.pitch);
    picture->Release();
    EXPECT_EQ(1u, pool.FreeCount());
    EXPECT_EQ(buffer, Allocate(pool, 128));
}

TEST(FramePool, ASmallerRequestReusesALargerBufferAndKeepsItsCapacity)
{
    CAlloc pool;
    void* big = Allocate(pool, 1000);
    pool.ReleaseBuffer(big);
    void* small = Allocate(pool, 500);
    EXPECT_EQ(big, small);
    pool.ReleaseBuffer(small);
    // The reused buffer keeps its capacity of 1000, so a 1000-byte request gets it back, while
    // 2000 needs a new buffer.
    EXPECT_EQ(big, Allocate(pool, 1000));
    void* fresh = Allocate(pool, 2000);
    EXPECT_NE(big, fresh);
}

TEST(FramePool, PicturesOutliveTheirPool)
{
    auto pool = std::make_unique<CAlloc>();
    void* buffer = Allocate(*pool, 64);
    CFakeFrame frame(buffer, 16);
    CVideoFrame* picture = pool->CreateFrame(&frame);
    pool->ReleaseBuffer(buffer);
    pool.reset();
    // Byte 63 is the last of the 64-byte buffer and must still be writable after the pool is gone.
    static_cast<uint8_t*>(picture->GetPlane(0).data)[63] = 7; // still ours
    picture->Release();
}

TEST(FramePool, TeardownWaitsForAReleaseUnderWay)
{
    // Fifty rounds race a release on another thread against the pool's destruction; the test
    // passes if each round finishes.
    for (int round = 0; round < 50; ++round) {
        auto pool = std::make_unique<CAlloc>();
        void* buffer = Allocate(*pool, 64);
        CFakeFrame frame(buffer, 16);
        CVideoFrame* picture = pool->CreateFrame(&frame);
        pool->ReleaseBuffer(buffer);
        std::thread releaser([picture] { picture->Release(); });
        pool.reset();
        releaser.join();
    }
}

TEST(FramePool, AStereoPictureHasBothEyesWithTheirPitches)
{
    CAlloc pool;
    void* left = Allocate(pool, 256);
    void* right = Allocate(pool, 512);
    CFakeFrame rightFrame(right, 64);
    CFakeFrame leftFrame(left, 32, &rightFrame);
    CVideoFrame* picture = pool.CreateStereoFrame(&leftFrame);
    // A stereo picture claims both eye buffers, so none stays outstanding, and both become free
    // when it is released.
    EXPECT_EQ(0u, pool.Outstanding());
    EXPECT_EQ(left, picture->GetPlane(0).data);
    EXPECT_EQ(32, picture->GetPlane(0).pitch);
    EXPECT_EQ(right, picture->GetPlane(1).data);
    EXPECT_EQ(64, picture->GetPlane(1).pitch);
    pool.ReleaseBuffer(left);
    pool.ReleaseBuffer(right);
    picture->Release();
    EXPECT_EQ(2u, pool.FreeCount());
}

TEST(FramePool, ErrorsLeaveThePoolUnchanged)
{
    CAlloc pool;
    CFakeFrame noBytes(nullptr, 16);
    EXPECT_THROW(pool.CreateFrame(&noBytes), std::runtime_error);
    uint8_t outside[64];
    CFakeFrame foreign(outside, 16);
    void* buffer = Allocate(pool, 64);
    EXPECT_THROW(pool.CreateFrame(&foreign), std::runtime_error);
    // The rejected frames leave the one lent buffer counted. A pointer the pool never lent is
    // refused with E_INVALIDARG, and only the allocator interface is answered.
    EXPECT_EQ(1u, pool.Outstanding());
    EXPECT_EQ(E_INVALIDARG, pool.ReleaseBuffer(outside));
    EXPECT_EQ(S_OK, pool.ReleaseBuffer(buffer));
    void* unknown = nullptr;
    EXPECT_EQ(E_NOINTERFACE, pool.QueryInterface(decklink::IID_IDeckLinkInput, &unknown));
    EXPECT_EQ(S_OK, pool.QueryInterface(decklink::IID_IDeckLinkMemoryAllocator, &unknown));
    EXPECT_EQ(static_cast<IDeckLinkMemoryAllocator*>(&pool), unknown);
}

} // namespace
