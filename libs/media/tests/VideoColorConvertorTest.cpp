/*
 * These tests cover VideoColorConvertor. Its constructor picks a conversion routine from the
 * source type, the target type and whether the target is interlaced. It refuses unsupported pairs,
 * mismatched sizes and oversized sizes by throwing MediaException with code 15. Convert(result,
 * source) runs that routine and returns result by reference. Same-type routes hand back the source
 * frame, while the other routes build new raw or planar frames that keep the source timing.
 * Helpers build raw frames and read them back through Raw and Planar casts. The tests then check
 * byte layouts, stride rounding, how unwritten edges are filled and converting into the source's
 * own handle.
 */
#include "media/VideoColorConvertor.h"
#include "media/MediaVideoPlanarFrame.h"
#include "media/MediaVideoRawFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using base::CSharedObj;
using C = VideoColorConvertor;
using FrameHandle = VideoColorConvertor::FrameHandle;

// Aspect is fixed at 0 and the last two arguments are constant, so formats differ only in type,
// size and scan; scan defaults to 0.
MediaVideoFormat Format(int32_t type, uint64_t w, uint64_t h, uint64_t scan = 0)
{
    return MediaVideoFormat(type, scan, 0, w, h, 240000, 8000);
}

// Unsupported pairs are only constructed, never converted, because the scan loop skips every pair
// that has a routine.
TEST(VideoColorConvertor, RoutineForEveryPixelTypePair)
{
    // (target, source) -> routine for a progressive and an interlaced target; unlisted pairs have none.
    const std::map<std::pair<int, int>, std::pair<C::Routine, C::Routine>> table = {
        {{2, 2}, {&C::PassThrough, &C::PassThrough}},
        {{10, 2}, {&C::ConvertRgb32ToI420Frame, &C::ConvertRgb32ToI420Frame}},
        {{10, 3}, {&C::ConvertUyvyToI420Frame, &C::ConvertUyvyToI420InterlacedFrame}},
        {{10, 10}, {&C::PassThrough, &C::PassThrough}},
        {{3, 1}, {&C::ConvertRgb24ToUyvyFrame, &C::ConvertRgb24ToUyvyFrame}},
        {{3, 2}, {&C::ConvertRgb32ToUyvyFrame, &C::ConvertRgb32ToUyvyFrame}},
        {{3, 3}, {&C::PassThrough, &C::PassThrough}},
        {{3, 8}, {&C::ConvertYuyvToUyvyFrame, &C::ConvertYuyvToUyvyFrame}},
        {{3, 9}, {&C::ConvertYvyuToUyvyFrame, &C::ConvertYvyuToUyvyFrame}},
        {{3, 10}, {&C::ConvertI420ToUyvyFrame, &C::ConvertI420ToUyvyInterlacedFrame}},
        {{3, 11}, {&C::ConvertYv12ToUyvyFrame, &C::ConvertYv12ToUyvyFrame}},
        {{3, 12}, {&C::Convert10BitUyvyToUyvyFrame, &C::Convert10BitUyvyToUyvyFrame}},
        {{3, 13}, {&C::ConvertM420ToUyvyFrame, &C::ConvertM420ToUyvyFrame}},
        {{3, 14}, {&C::ConvertNv12ToUyvyFrame, &C::ConvertNv12ToUyvyFrame}},
    };
    // The range runs one past each end of the listed type numbers, so negative and unlisted
    // numbers must also give nullptr and be unsupported.
    for (int target = -1; target <= 16; ++target) {
        for (int source = -1; source <= 16; ++source) {
            SCOPED_TRACE(testing::Message() << source << " -> " << target);
            const auto row = table.find({target, source});
            const C::Routine progressive = row == table.end() ? nullptr : row->second.first;
            const C::Routine interlaced = row == table.end() ? nullptr : row->second.second;
            EXPECT_EQ(progressive, C::SelectRoutine(source, target, false));
            EXPECT_EQ(interlaced, C::SelectRoutine(source, target, true));
            EXPECT_EQ(progressive != nullptr, C::IsSupported(source, target));
            // An unsupported pair must fail with code 15 under every scan tried, including 15, so
            // the refusal cannot depend on the scan.
            for (uint64_t scan : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(15)}) {
                if (progressive != nullptr)
                    continue;
                try {
                    C converter(Format(source, 64, 32), Format(target, 64, 32, scan));
                    ADD_FAILURE() << "constructed";
                } catch (const MediaStream::MediaException& e) {
                    EXPECT_EQ(15, e.GetCode());
                }
            }
        }
    }
}

// The message names both types by their display names in the order source, then target, after the
// prefix "VideoColorConvertor:: ".
TEST(VideoColorConvertor, UnsupportedPairTexts)
{
    try {
        C converter(Format(MPT_H264, 64, 32), Format(MPT_Uyvy, 64, 32));
        FAIL();
    } catch (const MediaStream::MediaException& e) {
        EXPECT_EQ(15, e.GetCode());
        EXPECT_STREQ("VideoColorConvertor:: Image format not supported H264 to Uncompressed uyvy", e.what());
    }
    try {
        C converter(Format(MPT_Uyvy, 64, 32), Format(MPT_Rgb32, 64, 32));
        FAIL();
    } catch (const MediaStream::MediaException& e) {
        EXPECT_EQ(15, e.GetCode());
        EXPECT_STREQ("VideoColorConvertor:: Image format not supported Uncompressed uyvy to Uncompressed RGB32",
                     e.what());
    }
}

// The pairs are supported, so only the width of 100000 or the height of 2^40 can cause the
// refusal.
TEST(VideoColorConvertor, OversizedFormatsAreRefused)
{
    EXPECT_THROW(C(Format(MPT_Uyvy, 100000, 32), Format(MPT_Yuv12, 100000, 32)), MediaStream::MediaException);
    EXPECT_THROW(C(Format(MPT_Uyvy, 64, uint64_t(1) << 40), Format(MPT_Yuv12, 64, 32)), MediaStream::MediaException);
}

// Sizes must match exactly. Smaller in both dimensions, larger in both, or different only in
// height all throw code 15, even for the uyvy to uyvy pass-through.
TEST(VideoColorConvertor, FormatsOfDifferentSizesAreRefused)
{
    // Routes sized by the source and routes sized by the target alike.
    const std::pair<int32_t, int32_t> pairs[] = {
        {MPT_Uyvy, MPT_Yuv12}, {MPT_Rgb32, MPT_Yuv12}, {MPT_Yuyv, MPT_Uyvy},
        {MPT_Yuv12, MPT_Uyvy}, {MPT_Rgb32, MPT_Uyvy},  {MPT_Uyvy, MPT_Uyvy},
    };
    for (const auto& pair : pairs) {
        for (const auto& sizes : {std::make_pair(Format(pair.first, 64, 32), Format(pair.second, 32, 16)),
                                  std::make_pair(Format(pair.first, 32, 16), Format(pair.second, 64, 32)),
                                  std::make_pair(Format(pair.first, 64, 32), Format(pair.second, 64, 16))}) {
            SCOPED_TRACE(testing::Message() << pair.first << " -> " << pair.second);
            try {
                C converter(sizes.first, sizes.second);
                ADD_FAILURE() << "no exception";
            } catch (const MediaStream::MediaException& e) {
                EXPECT_EQ(15, e.GetCode());
            }
        }
    }
}

// The frame is stamped with timestamp 1000 and duration 333, which later tests expect to find on
// results. All size bytes are set to fill, and the handle takes ownership of the frame.
FrameHandle RawFrame(uint64_t size, int64_t stride, uint8_t fill = 0)
{
    auto* frame = new GenericMediaVideoRawFrame(1000, 333, size, stride);
    std::memset(frame->GetData(), fill, size);
    return FrameHandle(frame);
}

// Both are reference dynamic_casts, so a frame of the other kind throws std::bad_cast instead of
// yielding null.
MediaVideoRawFrame& Raw(const FrameHandle& h) { return dynamic_cast<MediaVideoRawFrame&>(*h); }
MediaVideoPlanarFrame& Planar(const FrameHandle& h) { return dynamic_cast<MediaVideoPlanarFrame&>(*h); }

// For each type, the pass-through makes result share the source frame. The count of 2 is source
// plus result, proving no copy was made.
TEST(VideoColorConvertor, SameTypeReturnsTheSameFrame)
{
    for (int32_t type : {MPT_Uyvy, MPT_Rgb32, MPT_Yuv12}) {
        C converter(Format(type, 16, 4), Format(type, 16, 4));
        FrameHandle source = RawFrame(256, 64);
        FrameHandle result;
        EXPECT_EQ(&result, &converter.Convert(result, source));
        EXPECT_EQ(source.Get(), result.Get());
        EXPECT_EQ(2, source->RefCount());
    }
}

// When the only holders are the test's own handle and the converter, the YUYV and YVYU routines
// reorder bytes inside the source buffer and return it. For example, YUYV 10,20,30,40 becomes U
// 20, Y0 10, V 40, Y1 30, on both rows of stride 8.
TEST(VideoColorConvertor, YuyvAndYvyuAreRewrittenInPlace)
{
    const uint8_t yuyv[4] = {10, 20, 30, 40}; // Y0 U Y1 V
    const uint8_t yvyu[4] = {10, 40, 30, 20}; // Y0 V Y1 U
    const uint8_t uyvy[4] = {20, 10, 40, 30};
    for (auto row : {std::make_pair(MPT_Yuyv, yuyv), std::make_pair(MPT_Yvyu, yvyu)}) {
        C converter(Format(row.first, 2, 2), Format(MPT_Uyvy, 2, 2));
        FrameHandle source = RawFrame(16, 8);
        for (int r = 0; r < 2; ++r)
            std::memcpy(Raw(source).GetData() + r * 8, row.second, 4);
        FrameHandle result;
        converter.Convert(result, source);
        EXPECT_EQ(source.Get(), result.Get());
        EXPECT_EQ(0, std::memcmp(uyvy, Raw(source).GetData(), 4));
        EXPECT_EQ(0, std::memcmp(uyvy, Raw(source).GetData() + 8, 4));
    }
}

// When anything else shares the frame, the result is a new frame with a tight stride of 4 (2
// pixels times 2 bytes) and the source timestamp. The checks on delivered show the shared bytes
// stay in their original order.
TEST(VideoColorConvertor, SharedYuyvAndYvyuFramesAreConvertedIntoNewFrames)
{
    const uint8_t yuyv[4] = {10, 20, 30, 40};
    const uint8_t yvyu[4] = {10, 40, 30, 20};
    const uint8_t uyvy[4] = {20, 10, 40, 30};
    for (auto row : {std::make_pair(MPT_Yuyv, yuyv), std::make_pair(MPT_Yvyu, yvyu)}) {
        C converter(Format(row.first, 2, 2), Format(MPT_Uyvy, 2, 2));
        FrameHandle delivered = RawFrame(16, 8);
        for (int r = 0; r < 2; ++r)
            std::memcpy(Raw(delivered).GetData() + r * 8, row.second, 4);
        // Another holder of the same frame, of its bytes through a wrapper, or of its block.
        const FrameHandle sameFrame = delivered;
        // The wrapper reaches the same bytes through another frame object, so the source frame
        // itself is held only once here.
        const FrameHandle wrapper(new MediaVideoRawFrameCopy(5, 6, delivered.DynamicCast<MediaVideoRawFrame>()));
        // The frame is built over the buffer block that delivered uses, so the two frames are
        // distinct objects sharing storage.
        const FrameHandle sameBlock(new GenericMediaVideoRawFrame(5, 6, 16, 8, Raw(delivered).GetBuffer()));
        for (const FrameHandle* source : {&sameFrame, &wrapper, &sameBlock}) {
            FrameHandle result;
            converter.Convert(result, *source);
            ASSERT_TRUE(result);
            EXPECT_NE(source->Get(), result.Get());
            EXPECT_EQ((*source)->GetTimestamp(), result->GetTimestamp());
            EXPECT_EQ(4, Raw(result).GetStride());
            EXPECT_EQ(0, std::memcmp(uyvy, Raw(result).GetData(), 4));
            EXPECT_EQ(0, std::memcmp(uyvy, Raw(result).GetData() + 4, 4));
            EXPECT_EQ(0, std::memcmp(row.second, Raw(delivered).GetData(), 4));
            EXPECT_EQ(0, std::memcmp(row.second, Raw(delivered).GetData() + 8, 4));
        }
    }
}

// A 4 x 4 yuv12 picture packed in one buffer of stride 4 with distinct chroma planes.
FrameHandle PackedI420(bool swapChroma)
{
    // The 24 bytes are 16 luma values 16..31 at stride 4, then two 4-byte chroma planes at offsets
    // 16 and 20. swapChroma puts the V values first, which is the order the YV12 test feeds in.
    FrameHandle frame = RawFrame(16 + 4 + 4, 4);
    uint8_t* d = Raw(frame).GetData();
    for (int i = 0; i < 16; ++i)
        d[i] = uint8_t(16 + i);
    const uint8_t u[4] = {100, 101, 102, 103}, v[4] = {200, 201, 202, 203};
    std::memcpy(d + 16, swapChroma ? v : u, 4);
    std::memcpy(d + 20, swapChroma ? u : v, 4);
    return frame;
}

// Both sources must yield identical UYVY bytes. The output stride is 8 (4 pixels times 2 bytes)
// and its size is 32 for 4 rows. The first pair is U 100, Y 16, V 200, Y 17.
TEST(VideoColorConvertor, Yv12IsYuv12WithChromaPlanesExchanged)
{
    C fromYuv12(Format(MPT_Yuv12, 4, 4), Format(MPT_Uyvy, 4, 4));
    C fromYv12(Format(MPT_Yv12, 4, 4), Format(MPT_Uyvy, 4, 4));
    FrameHandle a, b;
    fromYuv12.Convert(a, PackedI420(false));
    fromYv12.Convert(b, PackedI420(true));
    ASSERT_EQ(8, Raw(a).GetStride());
    ASSERT_EQ(32u, Raw(a).GetSize());
    EXPECT_EQ(0, std::memcmp(Raw(a).GetData(), Raw(b).GetData(), 32));
    const uint8_t firstPair[4] = {100, 16, 200, 17};
    EXPECT_EQ(0, std::memcmp(firstPair, Raw(a).GetData(), 4));
    EXPECT_EQ(1000, a->GetTimestamp());
    EXPECT_EQ(333, a->GetDuration());
}

// The plane sizes match the memsets, 32 bytes of luma and 16 of each chroma, and the frame
// supplies its own plane strides. Each of the 4 output rows must be the pattern U 60, Y 50, V 70,
// Y 50 repeated.
TEST(VideoColorConvertor, PlanarSourceUsesItsOwnStrides)
{
    CSharedObj<GenericMediaVideoPlanarFrame> planar(new GenericMediaVideoPlanarFrame(1, 2, 8, 8, 8, 32, 16, 16));
    std::memset(planar->GetPlaneY(), 50, 32);
    std::memset(planar->GetPlaneU(), 60, 16);
    std::memset(planar->GetPlaneV(), 70, 16);
    C converter(Format(MPT_Yuv12, 4, 4), Format(MPT_Uyvy, 4, 4));
    FrameHandle result;
    converter.Convert(result, FrameHandle(planar));
    const uint8_t expected[8] = {60, 50, 70, 50, 60, 50, 70, 50};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(0, std::memcmp(expected, Raw(result).GetData() + r * 8, 8)) << r;
}

// The M420 output stride is 100 * 2 = 200 rounded up to 208, giving a size of 208 * 4. A
// 1280-pixel ten-bit row gives 2560, which is already a multiple of 16.
TEST(VideoColorConvertor, M420AndTenBitResultsHaveStridesRoundedTo16)
{
    C m420(Format(MPT_M420, 100, 4), Format(MPT_Uyvy, 100, 4));
    FrameHandle result;
    m420.Convert(result, RawFrame(100 * 6, 100, 128));
    EXPECT_EQ(208, Raw(result).GetStride());
    EXPECT_EQ(208u * 4, Raw(result).GetSize());

    C tenBit(Format(MPT_Uyvy10, 1280, 2), Format(MPT_Uyvy, 1280, 2));
    tenBit.Convert(result, RawFrame(3456 * 2, 3456));
    EXPECT_EQ(2560, Raw(result).GetStride());
}

// The 8 luma bytes are followed by one interleaved chroma row of 90,91,92,93 that serves both luma
// rows. Each output pair takes U and V from it, so both rows start 90, Y, 91, Y.
TEST(VideoColorConvertor, Nv12ToUyvy)
{
    C converter(Format(MPT_Nv12, 4, 2), Format(MPT_Uyvy, 4, 2));
    FrameHandle source = RawFrame(8 + 4, 4);
    uint8_t* d = Raw(source).GetData();
    const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 90, 91, 92, 93};
    std::memcpy(d, bytes, 12);
    FrameHandle result;
    converter.Convert(result, source);
    const uint8_t expected[16] = {90, 1, 91, 2, 92, 3, 93, 4, 90, 5, 91, 6, 92, 7, 93, 8};
    EXPECT_EQ(0, std::memcmp(expected, Raw(result).GetData(), 16));
}

// The source rows are 12 bytes apart, but only 8 bytes each are read. Luma goes to a plane of
// stride 4 and chroma to planes of stride 2. Each chroma sample averages the two rows: U (10+12)/2
// = 11 and (30+32)/2 = 31, V 21 and 41.
TEST(VideoColorConvertor, UyvyToYuv12MakesAPlanarPicture)
{
    C converter(Format(MPT_Uyvy, 4, 2), Format(MPT_Yuv12, 4, 2));
    FrameHandle source = RawFrame(2 * 12, 12); // padded rows
    uint8_t* d = Raw(source).GetData();
    const uint8_t row0[8] = {10, 1, 20, 2, 30, 3, 40, 4}, row1[8] = {12, 5, 22, 6, 32, 7, 42, 8};
    std::memcpy(d, row0, 8);
    std::memcpy(d + 12, row1, 8);
    FrameHandle result;
    converter.Convert(result, source);
    MediaVideoPlanarFrame& p = Planar(result);
    EXPECT_EQ(4, p.GetStrideY());
    EXPECT_EQ(2, p.GetStrideU());
    const uint8_t y[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(0, std::memcmp(y, p.GetPlaneY(), 8));
    EXPECT_EQ(11, p.GetPlaneU()[0]);
    EXPECT_EQ(31, p.GetPlaneU()[1]);
    EXPECT_EQ(21, p.GetPlaneV()[0]);
    EXPECT_EQ(41, p.GetPlaneV()[1]);
}

// Fills a width x height RGB32 picture at `stride` with a pattern that differs on every row.
FrameHandle Rgb32Picture(int width, int height, int64_t stride)
{
    // The fill of 0xcd is left in any padding past width * 4, so a routine that reads padding as
    // pixels gives different results. Every row's values depend on r, and alpha is 255.
    FrameHandle frame = RawFrame(uint64_t(stride) * height, stride, 0xcd);
    for (int r = 0; r < height; ++r) {
        uint8_t* row = Raw(frame).GetData() + r * stride;
        for (int x = 0; x < width; ++x) {
            row[4 * x] = uint8_t(x * 7 + r);
            row[4 * x + 1] = uint8_t(x * 3 + 2 * r);
            row[4 * x + 2] = uint8_t(255 - x - r);
            row[4 * x + 3] = 255;
        }
    }
    return frame;
}

// 854 * 4 = 3416 bytes per row, while the padded picture uses 3424. The planar results must be
// byte-identical, so the routine must step by the frame's stride and not by width * 4.
TEST(VideoColorConvertor, Rgb32ToYuv12ReadsThePaddedStride)
{
    const int width = 854, height = 6;
    C converter(Format(MPT_Rgb32, width, height), Format(MPT_Yuv12, width, height));
    FrameHandle tight, padded;
    converter.Convert(tight, Rgb32Picture(width, height, width * 4));
    converter.Convert(padded, Rgb32Picture(width, height, 3424)); // rounded up to 16 bytes
    MediaVideoPlanarFrame& a = Planar(tight);
    MediaVideoPlanarFrame& b = Planar(padded);
    EXPECT_EQ(0, std::memcmp(a.GetPlaneY(), b.GetPlaneY(), width * height));
    EXPECT_EQ(0, std::memcmp(a.GetPlaneU(), b.GetPlaneU(), width * height / 4));
    EXPECT_EQ(0, std::memcmp(a.GetPlaneV(), b.GetPlaneV(), width * height / 4));
}

// The flip wraps the same raw frame, and its UYVY result must hold the upright rows in reverse
// order, with 8 bytes per row for 4 pixels.
TEST(VideoColorConvertor, Rgb32ToUyvyFollowsTheFlipFrame)
{
    C converter(Format(MPT_Rgb32, 4, 2), Format(MPT_Uyvy, 4, 2));
    FrameHandle picture = Rgb32Picture(4, 2, 16);
    CSharedObj<MediaVideoRawFrame> raw = picture.DynamicCast<MediaVideoRawFrame>();
    FrameHandle upright, flipped;
    converter.Convert(upright, picture);
    converter.Convert(flipped, FrameHandle(new MediaVideoRawFrameFlip(raw)));
    EXPECT_EQ(0, std::memcmp(Raw(upright).GetData(), Raw(flipped).GetData() + 8, 8));
    EXPECT_EQ(0, std::memcmp(Raw(upright).GetData() + 8, Raw(flipped).GetData(), 8));
}

// The uyvy converter needs 64 * 2 = 128 bytes per row for 8 rows. Refused frames: size 128 * 7 (a
// row short), stride 64 (narrower than a row), stride -128, a planar frame, and an empty handle.
TEST(VideoColorConvertor, FramesThatDoNotHoldTheirPictureAreRefused)
{
    C uyvy(Format(MPT_Uyvy, 64, 8), Format(MPT_Yuv12, 64, 8));
    FrameHandle result;
    const struct {
        uint64_t size;
        int64_t stride;
    } bad[] = {{128 * 7, 128}, {128 * 8, 64}, {128 * 8, -128}};
    for (const auto& b : bad) {
        try {
            uyvy.Convert(result, RawFrame(b.size, b.stride));
            ADD_FAILURE() << b.size << " " << b.stride;
        } catch (const MediaStream::MediaException& e) {
            EXPECT_EQ(15, e.GetCode());
        }
    }
    FrameHandle planar(new GenericMediaVideoPlanarFrame(0, 0, 64, 32, 32, 512, 128, 128));
    EXPECT_THROW(uyvy.Convert(result, planar), MediaStream::MediaException);
    EXPECT_THROW(uyvy.Convert(result, FrameHandle()), MediaStream::MediaException);

    C rgb(Format(MPT_Rgb32, 8, 2), Format(MPT_Yuv12, 8, 2));
    EXPECT_THROW(rgb.Convert(result, RawFrame(34 * 2, 34)), MediaStream::MediaException);
    C yuv12(Format(MPT_Yuv12, 16, 16), Format(MPT_Uyvy, 16, 16));
    // A 16 x 16 YUV12 picture needs 256 luma bytes plus 2 * 64 chroma bytes, and the frame holds
    // only 256.
    EXPECT_THROW(yuv12.Convert(result, RawFrame(16 * 16, 16)), MediaStream::MediaException);
    C nv12(Format(MPT_Nv12, 16, 16), Format(MPT_Uyvy, 16, 16));
    // 16 x 16 NV12 needs 16 rows of luma plus 8 interleaved chroma rows, 384 bytes, and 16 * 20 is
    // 320.
    EXPECT_THROW(nv12.Convert(result, RawFrame(16 * 20, 16)), MediaStream::MediaException);
}

} // namespace

namespace {

// writtenWidth and writtenHeight give the region the conversion kernel fills itself; the tests
// expect everything past it to copy the nearest written pixel.
struct SEdgeCase {
    int32_t sourceType;
    int width, height;
    uint64_t targetScan;
    int writtenWidth, writtenHeight;
};

// Luma at (row, x) must equal luma at (min(row, writtenHeight-1), min(x, writtenWidth-1)). Chroma
// rows past writtenHeight/2 must repeat the last written chroma row.
TEST(VideoColorConvertor, Yuv12EdgesLeftByTheKernelsRepeatTheirNeighbours)
{
    const SEdgeCase cases[] = {
        {MPT_Uyvy, 5, 7, 0, 4, 6},
        {MPT_Uyvy, 6, 6, 1, 6, 4}, // per-field chroma works in groups of four rows
        {MPT_Rgb32, 7, 5, 0, 6, 4},
    };
    for (const SEdgeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceType << " " << c.width << "x" << c.height);
        // RGB32 uses 4 bytes per pixel and UYVY uses 2, so the stride is tight for each source.
        const int bytes = c.sourceType == MPT_Rgb32 ? 4 : 2;
        const int64_t stride = int64_t(c.width) * bytes;
        FrameHandle source = RawFrame(uint64_t(stride) * c.height, stride);
        // The bytes follow i * 37 + 11 modulo 256, so neighbouring pixels differ and a repeated
        // edge cannot match by chance.
        for (int64_t i = 0; i < stride * c.height; ++i)
            Raw(source).GetData()[i] = uint8_t(i * 37 + 11);
        C converter(Format(c.sourceType, c.width, c.height), Format(MPT_Yuv12, c.width, c.height, c.targetScan));
        FrameHandle result;
        converter.Convert(result, source);
        MediaVideoPlanarFrame& p = Planar(result);
        const uint8_t* y = p.GetPlaneY();
        for (int row = 0; row < c.height; ++row) {
            // For the 5 x 7 UYVY case, row 6 reads from row 5, and column 4 reads from column 3.
            const int from = std::min(row, c.writtenHeight - 1);
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(y[from * c.width + std::min(x, c.writtenWidth - 1)], y[row * c.width + x]) << row << "," << x;
        }
        const int chromaRows = c.height / 2, writtenChroma = c.writtenHeight / 2;
        for (int row = writtenChroma; row < chromaRows; ++row) {
            for (int x = 0; x < c.width / 2; ++x)
                EXPECT_EQ(p.GetPlaneU()[(writtenChroma - 1) * (c.width / 2) + x],
                          p.GetPlaneU()[row * (c.width / 2) + x]);
        }
    }
}

// The source is all 0xff, yet the only luma byte is 16. The kernel writes no pixel for a 1 x 1
// picture, so what remains is the black fill.
TEST(VideoColorConvertor, Yuv12OfASinglePixelIsBlack)
{
    C converter(Format(MPT_Rgb32, 1, 1), Format(MPT_Yuv12, 1, 1));
    FrameHandle result;
    converter.Convert(result, RawFrame(4, 4, 0xff));
    EXPECT_EQ(16, Planar(result).GetPlaneY()[0]);
}

} // namespace

namespace {

// The fields have the same meaning as in SEdgeCase, here for a UYVY target.
struct SUyvyEdgeCase {
    int32_t sourceType;
    int width, height;
    uint64_t targetScan;
    int writtenWidth, writtenHeight;
};

// What a UYVY result byte must be, given the kernel wrote `writtenWidth` x `writtenHeight` pixels:
// rows past them repeat the last written row, a last odd pixel takes the chroma and second luma
// of the pair before it, a picture with nothing written is black.
uint8_t ExpectedUyvyByte(const MediaVideoRawFrame& out, const SUyvyEdgeCase& c, int row, int byte)
{
    // With nothing written, the whole row is black: chroma bytes at even offsets are 128 and luma
    // at odd offsets is 16.
    if (c.writtenWidth == 0 || c.writtenHeight == 0)
        return byte % 2 == 0 ? 128 : 16;
    const uint8_t* from = out.GetData() + std::min(row, c.writtenHeight - 1) * out.GetStride();
    if (byte < 2 * c.writtenWidth)
        return from[byte];
    // A trailing odd pixel copies U from the last written pair and its second luma byte. For width
    // 7 with 6 written, bytes 12 and 13 come from bytes 8 and 11.
    return byte % 2 == 0 ? from[2 * c.writtenWidth - 4] : from[2 * c.writtenWidth - 1];
}

TEST(VideoColorConvertor, UyvyEdgesLeftByTheKernelsRepeatTheirNeighbours)
{
    // Among the cases, the 4 x 3 interlaced YUV12 writes no rows and the 1-pixel RGB32 and Uyvy10
    // pictures write no columns, so all three must come out black.
    const SUyvyEdgeCase cases[] = {
        {MPT_Yuv12, 5, 7, 0, 4, 6}, {MPT_Yuv12, 8, 7, 1, 8, 4},  {MPT_Yuv12, 8, 6, 1, 8, 4},
        {MPT_Yv12, 3, 3, 0, 2, 2},  {MPT_Nv12, 6, 5, 0, 6, 4},   {MPT_M420, 7, 5, 0, 6, 4},
        {MPT_Rgb32, 5, 3, 0, 4, 3}, {MPT_Rgb24, 3, 2, 0, 2, 2},  {MPT_Uyvy10, 7, 2, 0, 6, 2},
        {MPT_Rgb32, 1, 3, 0, 0, 3}, {MPT_Uyvy10, 1, 1, 0, 0, 1}, {MPT_Yuv12, 4, 3, 1, 4, 0},
    };
    const int64_t sourceStride = 64;
    for (const SUyvyEdgeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceType << " " << c.width << "x" << c.height);
        // Twice the rows at stride 64 leaves enough bytes for every listed source type and size,
        // planar chroma included.
        const uint64_t sourceSize = uint64_t(sourceStride) * c.height * 2;
        FrameHandle source = RawFrame(sourceSize, sourceStride);
        for (uint64_t i = 0; i < sourceSize; ++i)
            Raw(source).GetData()[i] = uint8_t(i * 37 + 11);
        C converter(Format(c.sourceType, c.width, c.height), Format(MPT_Uyvy, c.width, c.height, c.targetScan));
        FrameHandle result;
        converter.Convert(result, source);
        // The first conversion learns the result size. The block is then released and refilled
        // with 0xee before converting again, so any byte the conversion fails to set shows up as
        // 0xee.
        const uint64_t resultSize = Raw(result).GetSize();
        result = FrameHandle();
        RawFrame(resultSize, 1, 0xee); // a released block of a sentinel that the next result may reuse
        converter.Convert(result, source);
        const MediaVideoRawFrame& out = Raw(result);
        for (int row = 0; row < c.height; ++row) {
            for (int byte = 0; byte < 2 * c.width; ++byte)
                EXPECT_EQ(ExpectedUyvyByte(out, c, row, byte), out.GetData()[row * out.GetStride() + byte])
                    << row << "," << byte;
        }
    }
}

} // namespace

namespace {

// For a planar result only the visible width x height luma and the half-size chroma rows are
// gathered, each read by its own plane stride. A raw result is taken whole, padding included.
std::vector<uint8_t> PictureBytes(const FrameHandle& frame, int width, int height)
{
    if (auto* planar = dynamic_cast<MediaVideoPlanarFrame*>(frame.Get())) {
        std::vector<uint8_t> bytes;
        const struct {
            const uint8_t* plane;
            int64_t stride;
            int w, h;
        } planes[] = {{planar->GetPlaneY(), planar->GetStrideY(), width, height},
                      {planar->GetPlaneU(), planar->GetStrideU(), width / 2, height / 2},
                      {planar->GetPlaneV(), planar->GetStrideV(), width / 2, height / 2}};
        for (const auto& p : planes) {
            for (int row = 0; row < p.h; ++row)
                bytes.insert(bytes.end(), p.plane + row * p.stride, p.plane + row * p.stride + p.w);
        }
        return bytes;
    }
    const MediaVideoRawFrame& raw = Raw(frame);
    return std::vector<uint8_t>(raw.GetData(), raw.GetData() + raw.GetSize());
}

// Converting into the handle that holds the source: the source picture, whose last reference the
// handle holds, is read before the handle lets it go.
TEST(VideoColorConvertor, ResultMayBeTheSourceHandle)
{
    // Each pair first converts a fresh picture into a separate handle as the reference, then
    // converts an identical picture into its own handle. Both results must give the same visible
    // bytes.
    const int width = 8, height = 4;
    const struct {
        int32_t source, target;
        int64_t stride;
    } pairs[] = {{MPT_Uyvy, MPT_Yuv12, 16}, {MPT_Rgb32, MPT_Yuv12, 32}, {MPT_Yuv12, MPT_Uyvy, 8},
                 {MPT_Nv12, MPT_Uyvy, 8},   {MPT_Rgb32, MPT_Uyvy, 32},  {MPT_Yuyv, MPT_Uyvy, 16},
                 {MPT_M420, MPT_Uyvy, 8},   {MPT_Uyvy, MPT_Uyvy, 16}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(testing::Message() << pair.source << " -> " << pair.target);
        // Twice stride times height is enough for every listed source type, planar chroma
        // included.
        const uint64_t size = uint64_t(pair.stride) * height * 2;
        auto picture = [&] {
            FrameHandle frame = RawFrame(size, pair.stride);
            for (uint64_t i = 0; i < size; ++i)
                Raw(frame).GetData()[i] = uint8_t(i * 29 + 3);
            return frame;
        };
        C converter(Format(pair.source, width, height), Format(pair.target, width, height));
        FrameHandle expected;
        converter.Convert(expected, picture());
        FrameHandle handle = picture();
        converter.Convert(handle, handle);
        EXPECT_EQ(PictureBytes(expected, width, height), PictureBytes(handle, width, height));
    }
}

} // namespace
