/*
 * Checks the adapters between device frames and media frames. CStreamingVideoFrame and
 * CStreamingAudioFrame wrap a device object, add one reference to it on construction and drop it
 * when their last handle goes. CMediaVideoFrame exposes a MediaVideoRawFrame through
 * mmedia::IVideoFrame: read access never copies, and write access copies a picture that another
 * handle still holds. CopyPlane copies rows between buffers whose pitches differ. The fakes count
 * references in plain ints and never delete themselves, so each test can read the count after
 * every step.
 */
#include "media/CMediaVideoFrame.h"
#include "media/CStreamingAudioFrame.h"
#include "media/CStreamingVideoFrame.h"
#include "media/CopyPlane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using base::CSharedObj;

// A device picture that counts its references.
class CFakeDevicePicture : public mmedia::IVideoFrame {
public:
    // Every byte is 0x42, so a copy can be checked by value as well as by address.
    CFakeDevicePicture(int64_t pitch, size_t size) : pitch(pitch), bytes(size, 0x42) {}
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    mmedia::SConstPlane GetPlane(int) const override { return {bytes.data(), pitch}; }
    mmedia::SPlane GetPlane(int) override { return {bytes.data(), pitch}; }

    // Starts at 1 for the test's own stack object; a wrapper that holds it raises this to 2.
    int refs = 1;
    int64_t pitch;
    std::vector<uint8_t> bytes;
};

class CFakeDeviceData : public mmedia::IData {
public:
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    const uint8_t* GetData() const override { return bytes; }
    uint8_t* GetData() override { return bytes; }

    int refs = 1;
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
};

TEST(CStreamingVideoFrame, StrideIsThePlanePitchAndSourceIsReleasedOnce)
{
    // The bytes fill 4 rows at the 3840 pitch (15360 bytes), and the frame exposes only the first
    // 100 of them.
    CFakeDevicePicture picture(3840, 3840 * 4);
    {
        CSharedObj<CStreamingVideoFrame> frame(new CStreamingVideoFrame(5, 6, 100, &picture, L"macvideo://cam"));
        EXPECT_EQ(2, picture.refs);
        EXPECT_EQ(3840, frame->GetStride());
        EXPECT_EQ(100u, frame->GetSize());
        EXPECT_EQ(picture.bytes.data(), frame->GetData());
        // Byte 99 is the last of the 100 copied bytes, so it shows that the whole reported size
        // was copied.
        MediaBufferRef copy = frame->GetBuffer(); // the default: a copy of GetSize bytes
        EXPECT_NE(picture.bytes.data(), copy.Payload());
        EXPECT_EQ(0x42, copy.Payload()[99]);
        // A second handle keeps the frame alive after Reset, so the device reference stays at 2
        // and drops exactly once, at the end of the block.
        CSharedObj<MediaFrame> second = frame;
        frame.Reset();
        EXPECT_EQ(2, picture.refs);
    }
    EXPECT_EQ(1, picture.refs);
}

TEST(CStreamingAudioFrame, ReadsAndCopiesTheDeviceBytes)
{
    CFakeDeviceData data;
    {
        CSharedObj<CStreamingAudioFrame> frame(new CStreamingAudioFrame(1, 2, 8, &data));
        EXPECT_EQ(2, data.refs);
        EXPECT_EQ(data.bytes, frame->GetData());
        MediaBufferRef copy = frame->GetBuffer();
        EXPECT_NE(data.bytes, copy.Payload());
        EXPECT_EQ(0, std::memcmp(data.bytes, copy.Payload(), 8));
    }
    EXPECT_EQ(1, data.refs);
    // A null device object is rejected with std::invalid_argument.
    EXPECT_THROW(CStreamingAudioFrame(1, 2, 8, nullptr), std::invalid_argument);
    EXPECT_THROW(CStreamingVideoFrame(1, 2, 8, nullptr, L""), std::invalid_argument);
}

// Timestamp 7, a 64-byte payload and pitch 16 (the values checked later), with every payload byte
// set to fill.
CSharedObj<MediaVideoRawFrame> MakePicture(uint8_t fill)
{
    CSharedObj<MediaVideoRawFrame> frame(new GenericMediaVideoRawFrame(7, 8, 64, 16));
    std::memset(frame->GetData(), fill, 64);
    return frame;
}

TEST(CMediaVideoFrame, ReadAccessIgnoresThePlaneIndex)
{
    // The adapter is ended with Release, not delete.
    CMediaVideoFrame* adapter = CMediaVideoFrame::Create(MakePicture(1));
    const mmedia::IVideoFrame& view = *adapter;
    // The const overload returns the same data for plane 1 as for plane 0.
    EXPECT_EQ(view.GetPlane(0).data, view.GetPlane(1).data);
    EXPECT_EQ(16, view.GetPlane(1).pitch);
    adapter->Release();
}

TEST(CMediaVideoFrame, WriteAccessCopiesASharedFrameOnce)
{
    CSharedObj<MediaVideoRawFrame> frame = MakePicture(3);
    CMediaVideoFrame* adapter = CMediaVideoFrame::Create(frame);
    // Casting to const selects the read overload, which returns the shared payload without
    // copying.
    const uint8_t* before = static_cast<const mmedia::IVideoFrame*>(adapter)->GetPlane(0).data;
    // The test's own handle still holds the picture, so write access copies it first.
    const mmedia::SPlane first = adapter->GetPlane(0);
    EXPECT_NE(before, first.data);
    EXPECT_EQ(64, first.pitch); // the write access reports the payload size
    first.data[0] = 99;
    EXPECT_EQ(3, frame->GetData()[0]); // the other holder sees its bytes unchanged
    // The copy keeps the original bytes; only byte 0 was written.
    EXPECT_EQ(3, first.data[1]);
    EXPECT_EQ(7, adapter->GetFrame()->GetTimestamp());
    // A second write access reuses the copy, because the adapter is now its only holder.
    EXPECT_EQ(first.data, adapter->GetPlane(0).data);
    // The adapter dropped its reference to the original when it copied.
    EXPECT_EQ(1, frame->RefCount());
    adapter->Release();
}

TEST(CMediaVideoFrame, WriteAccessOfTheOnlyHolderDoesNotCopy)
{
    CSharedObj<MediaVideoRawFrame> frame = MakePicture(4);
    uint8_t* payload = frame->GetData();
    CMediaVideoFrame* adapter = CMediaVideoFrame::Create(frame);
    // Once Reset runs, the adapter is the only holder, so write access returns the original
    // payload.
    frame.Reset();
    EXPECT_EQ(payload, adapter->GetPlane(0).data);
    adapter->AddRef();
    adapter->Release();
    // AddRef and Release balance, so this last Release ends the adapter.
    adapter->Release();
}

TEST(CopyPlane, CopiesRowsBetweenPitches)
{
    // The source holds 4 rows at pitch 10 with values 0 to 39; the destination holds 3 rows at
    // pitch 6, all 0xee.
    std::vector<uint8_t> source(4 * 10), destination(3 * 6, 0xee);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i);
    // Copies 4 bytes from each of 3 rows: destination[8] receives source[12] (value 12), bytes 4
    // and 5 of every destination row stay 0xee, and source row 3 is never read.
    CopyPlane(destination.data(), 6, source.data(), 10, 4, 3);
    for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(x < 4 ? uint8_t(row * 10 + x) : 0xee, destination[row * 6 + x]) << row << "," << x;
    }
}

TEST(CopyPlane, NoRowsWriteNothing)
{
    std::vector<uint8_t> destination(16, 0xee);
    const uint8_t source[16] = {};
    // Both a row count of 0 and a negative row count leave the destination untouched.
    CopyPlane(destination.data(), 16, source, 16, 16, 0);
    CopyPlane(destination.data(), 16, source, 16, 16, -3);
    EXPECT_EQ(std::vector<uint8_t>(16, 0xee), destination);
}

} // namespace
