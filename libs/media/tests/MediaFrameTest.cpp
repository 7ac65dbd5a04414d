/*
 * Exercises the reference-counted buffer blocks and the frame classes built on them. This covers
 * payload alignment inside a block, counting on handle copy and move, and frames sharing one
 * block. It also covers wrapper frames that keep their source alive and forward its data, the
 * layouts of encoded frames, and refusal of wrappers over an empty source. Reference counts are
 * read after each step, so the results depend on which objects are alive at that point.
 */
#include "media/MediaAudioRawFrame.h"
#include "media/MediaBufferBlock.h"
#include "media/MediaControlFrames.h"
#include "media/MediaEncodedAudio.h"
#include "media/MediaEncodedVideo.h"
#include "media/MediaVideoPlanarFrame.h"
#include "media/MediaVideoRawFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using base::CSharedObj;

// Turns a pointer into an integer so alignment and distances can be computed.
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(MediaBufferBlock, PayloadPlacementFromBlockStart)
{
    // The payload starts at the first multiple of 32 that is at least 8 bytes past the block
    // start. So 0x1000 gives 0x1020 rather than 0x1000, and 0x1018 gives 0x1020.
    const struct {
        uintptr_t start;
        uintptr_t offset;
    } rows[] = {{0x1000, 32}, {0x1010, 16}, {0x1008, 24}, {0x1018, 8}, {0x1020, 32}};
    for (const auto& row : rows)
        EXPECT_EQ(row.start + row.offset, MediaBufferBlock::PayloadAddress(row.start)) << row.start;
}

TEST(MediaBufferBlock, PayloadsAreAlignedAndInsideTheirBlock)
{
    for (size_t size : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(1000), size_t(1920 * 1080 * 2)}) {
        MediaBufferRef ref = MediaBufferRef::Make(size);
        const uintptr_t block = Address(ref.Get());
        const uintptr_t payload = Address(ref.Payload());
        EXPECT_EQ(0u, payload % 32) << size;
        // The payload stays at least 8 bytes after the block start and ends within EXTRA_BYTES of
        // the requested size, even for size 0.
        EXPECT_GE(payload, block + 8) << size;
        EXPECT_LE(payload + size, block + size + MediaBufferBlock::EXTRA_BYTES) << size;
        EXPECT_EQ(1, ref.Get()->RefCount());
        if (size != 0)
            std::memset(ref.Payload(), 0xab, size); // the whole payload is writable (checked under ASan)
    }
}

TEST(MediaBufferBlock, HandlesCountReferences)
{
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    MediaBufferRef a = MediaBufferRef::Make(sizeof(bytes), bytes);
    EXPECT_EQ(0, std::memcmp(bytes, a.Payload(), sizeof(bytes)));
    {
        MediaBufferRef b = a;
        // Copying a handle adds a reference. Moving transfers the reference and leaves the source
        // empty, so the count stays 2.
        EXPECT_EQ(2, a.Get()->RefCount());
        MediaBufferRef c = std::move(b);
        EXPECT_EQ(2, a.Get()->RefCount());
        EXPECT_FALSE(b);
    }
    // Leaving the block drops c, and assigning an empty handle then releases the last reference.
    EXPECT_EQ(1, a.Get()->RefCount());
    a = MediaBufferRef();
    EXPECT_FALSE(a);
}

TEST(MediaBufferBlock, ImpossibleSizeIsAnAllocationFailure)
{
    // A size so large that adding the block overhead would overflow is reported as std::bad_alloc.
    EXPECT_THROW(MediaBufferRef::Make(SIZE_MAX - 10), std::bad_alloc);
}

TEST(MediaFrame, SharedBlockOutlivesTheFirstFrame)
{
    // The arguments are timestamp, duration, size and stride, as the wrapper test reads them back.
    CSharedObj<GenericMediaVideoRawFrame> first(new GenericMediaVideoRawFrame(10, 20, 64, 16));
    MediaBufferRef block = first->GetBuffer();
    CSharedObj<GenericMediaVideoRawFrame> second(new GenericMediaVideoRawFrame(30, 40, 64, 16, block));
    EXPECT_EQ(first->GetData(), second->GetData());
    // There are three references: the first frame, the local handle and the second frame built
    // over that handle.
    EXPECT_EQ(3, block.Get()->RefCount());
    first.Reset();
    EXPECT_EQ(2, block.Get()->RefCount());
    // The block is still writable through the second frame after the first frame is gone.
    std::memset(second->GetData(), 7, 64);
    second.Reset();
    EXPECT_EQ(1, block.Get()->RefCount());
}

// A frame that brings its own bytes and keeps the default GetBuffer.
class CExternalVideoFrame : public MediaVideoRawFrame {
public:
    // Reports the vector's size and stride 4. Only a reference to the vector is stored, so the
    // vector must outlive the frame.
    explicit CExternalVideoFrame(std::vector<uint8_t>& bytes)
        : MediaVideoRawFrame(0, 0, bytes.size(), 4), m_Bytes(bytes)
    {
    }
    uint8_t* GetData() override { return m_Bytes.data(); }
    const uint8_t* GetData() const override { return m_Bytes.data(); }

private:
    std::vector<uint8_t>& m_Bytes;
};

TEST(MediaFrame, GetBufferSharesOwnBlockOrCopiesByDefault)
{
    const uint8_t bytes[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    CSharedObj<GenericMediaVideoRawFrame> owning(new GenericMediaVideoRawFrame(0, 0, 8, 4, bytes));
    // A frame that owns a block hands out that same block.
    EXPECT_EQ(owning->GetData(), owning->GetBuffer().Payload());

    std::vector<uint8_t> external(bytes, bytes + 8);
    CSharedObj<CExternalVideoFrame> plain(new CExternalVideoFrame(external));
    // Without a block of its own, the default GetBuffer copies the data into a new block held only
    // by the returned handle.
    MediaBufferRef copy = plain->GetBuffer();
    EXPECT_NE(plain->GetData(), copy.Payload());
    EXPECT_EQ(0, std::memcmp(bytes, copy.Payload(), 8));
    EXPECT_EQ(1, copy.Get()->RefCount());
}

TEST(MediaFrame, WrappersKeepAndForwardTheirSource)
{
    CSharedObj<GenericMediaVideoRawFrame> raw(new GenericMediaVideoRawFrame(100, 40, 128, 32));
    CSharedObj<MediaVideoRawFrame> rawBase(raw);
    CSharedObj<MediaVideoRawFrameCopy> copy(new MediaVideoRawFrameCopy(200, 50, rawBase));
    CSharedObj<MediaVideoRawFrameFlip> flip(new MediaVideoRawFrameFlip(rawBase));
    // The copy takes its own timestamp 200 and duration 50 but forwards size, stride and data. The
    // flip keeps the source's timestamp and shares its block.
    EXPECT_EQ(200, copy->GetTimestamp());
    EXPECT_EQ(50, copy->GetDuration());
    EXPECT_EQ(128u, copy->GetSize());
    EXPECT_EQ(32, copy->GetStride());
    EXPECT_EQ(raw->GetData(), copy->GetData());
    EXPECT_EQ(100, flip->GetTimestamp());
    EXPECT_EQ(40, flip->GetDuration());
    EXPECT_EQ(raw->GetBuffer().Payload(), flip->GetBuffer().Payload());
    // Four references to the raw frame: raw, rawBase, and one held by each wrapper.
    EXPECT_EQ(4, raw->RefCount());
}

TEST(MediaFrame, EncodedRawKeepsThePictureAlive)
{
    CSharedObj<MediaVideoRawFrame> raw(new GenericMediaVideoRawFrame(1, 2, 16, 16));
    uint8_t* payload = raw->GetData();
    CSharedObj<MediaEncodedVideoRaw> encoded(new MediaEncodedVideoRaw(raw, MediaEncodedVideo::KEY_FRAME, 0));
    // After the caller's handle is reset, the encoded frame still holds the picture, so its data
    // stays valid and writable.
    raw.Reset();
    EXPECT_EQ(payload, encoded->GetData());
    std::memset(encoded->GetData(), 1, 16);
    EXPECT_EQ(1, encoded->GetTimestamp());
    EXPECT_EQ(2, encoded->GetDuration());
    EXPECT_EQ(16u, encoded->GetSize());
    // KEY_FRAME reads back as flags 1, and layer and reserved read back as 0.
    EXPECT_EQ(1, encoded->GetFlags());
    EXPECT_EQ(0, encoded->GetLayer());
    EXPECT_EQ(0u, encoded->GetReserved());
}

TEST(MediaFrame, AudioCopyTakesNewTimestampAndSourceDuration)
{
    CSharedObj<MediaAudioRawFrame> raw(new GenericMediaAudioRawFrame(10, 1024, 4096));
    CSharedObj<MediaAudioRawFrameCopy> copy(new MediaAudioRawFrameCopy(77, raw));
    EXPECT_EQ(77, copy->GetTimestamp());
    // The copy takes timestamp 77 but the source's duration and size.
    EXPECT_EQ(1024, copy->GetDuration());
    EXPECT_EQ(4096u, copy->GetSize());
    EXPECT_EQ(raw->GetData(), copy->GetData());

    CSharedObj<MediaEncodedAudioRaw> encoded(new MediaEncodedAudioRaw(raw, 0x1234));
    // The tag comes back from both getters, and the raw frame handle is kept as given.
    EXPECT_EQ(0x1234, encoded->GetCodecTag());
    EXPECT_EQ(0x1234, encoded->GetRawCodecTag());
    EXPECT_EQ(raw, encoded->GetRawFrame());

    CSharedObj<MediaEncodedAudio> encodedBase(encoded);
    // Turning the encoded frame back into a raw one shares the original data, and an encoded copy
    // keeps the tag and size.
    CSharedObj<MediaAudioRawFrameFromEncoded> back(new MediaAudioRawFrameFromEncoded(encodedBase));
    EXPECT_EQ(raw->GetData(), back->GetData());
    CSharedObj<MediaEncodedAudioCopy> encodedCopy(new MediaEncodedAudioCopy(5, 6, encodedBase));
    EXPECT_EQ(0x1234, encodedCopy->GetCodecTag());
    EXPECT_EQ(4096u, encodedCopy->GetSize());
}

TEST(MediaFrame, AvccFrameHoldsBothParameterSetsBehindStartCodes)
{
    const uint8_t sps[10] = {0x67, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint8_t pps[4] = {0x68, 0xa, 0xb, 0xc};
    CSharedObj<RtmpVideoEncodedAvccFrame> avcc(new RtmpVideoEncodedAvccFrame(0, 0, sps, 10, pps, 4, 2, 1));
    // Each parameter set follows a 4-byte start code 0,0,0,1, giving 4 + 10 + 4 + 4 = 22 bytes
    // with the PPS at offset 18.
    ASSERT_EQ(22u, avcc->GetSize());
    const uint8_t* p = avcc->GetData();
    const uint8_t start[4] = {0, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(start, p, 4));
    EXPECT_EQ(0, std::memcmp(sps, p + 4, 10));
    EXPECT_EQ(0, std::memcmp(start, p + 14, 4));
    EXPECT_EQ(0, std::memcmp(pps, p + 18, 4));
    // The last two constructor arguments become the flags and the layer.
    EXPECT_EQ(2, avcc->GetFlags());
    EXPECT_EQ(1, avcc->GetLayer());
}

TEST(MediaFrame, AacHeaderHasNoPayload)
{
    CSharedObj<MediaEncodedAudioAacHeader> header(new MediaEncodedAudioAacHeader(1, 2, 3, 4, 5, 6, 7));
    // The header carries only values and no bytes, yet it still returns a non-empty buffer handle.
    EXPECT_EQ(0u, header->GetSize());
    EXPECT_EQ(nullptr, header->GetData());
    // GetValue1 returns the fourth argument and GetValue4 the seventh.
    EXPECT_EQ(4, header->GetValue1());
    EXPECT_EQ(7, header->GetValue4());
    EXPECT_TRUE(header->GetBuffer());
}

TEST(MediaFrame, PlanarFramesAndControlFrames)
{
    // The strides are 64, 32 and 32, with plane sizes 64×8, 32×4 and 32×4, and each plane starts
    // on a 32-byte boundary.
    CSharedObj<MediaVideoPlanarFrame> planar(
        new GenericMediaVideoPlanarFrame(3, 4, 64, 32, 32, 64 * 8, 32 * 4, 32 * 4));
    EXPECT_EQ(0u, Address(planar->GetPlaneY()) % 32);
    EXPECT_EQ(0u, Address(planar->GetPlaneU()) % 32);
    EXPECT_EQ(0u, Address(planar->GetPlaneV()) % 32);
    std::memset(planar->GetPlaneV(), 0, 32 * 4);
    CSharedObj<MediaVideoPlanarFrameCopy> copy(new MediaVideoPlanarFrameCopy(9, 9, planar));
    // The planar copy shares its plane pointers and strides with its source.
    EXPECT_EQ(planar->GetPlaneU(), copy->GetPlaneU());
    EXPECT_EQ(32, copy->GetStrideV());
    EXPECT_EQ(64, copy->GetStrideY());

    CSharedObj<MediaFrameStreamStatus> status(new MediaFrameStreamStatus(1, 2, -3));
    EXPECT_EQ(-3, status->GetStatus());
    CSharedObj<MediaFrame> black(new MediaFrameBlack(5, 6));
    EXPECT_EQ(5, black->GetTimestamp());
}

TEST(MediaFrame, WrapperOverNothingIsRefused)
{
    // Each wrapper throws std::invalid_argument when given an empty source handle.
    EXPECT_THROW(MediaVideoRawFrameFlip(CSharedObj<MediaVideoRawFrame>()), std::invalid_argument);
    EXPECT_THROW(MediaAudioRawFrameCopy(1, CSharedObj<MediaAudioRawFrame>()), std::invalid_argument);
    EXPECT_THROW(MediaVideoPlanarFrameCopy(1, 1, CSharedObj<MediaVideoPlanarFrame>()), std::invalid_argument);
}

} // namespace
