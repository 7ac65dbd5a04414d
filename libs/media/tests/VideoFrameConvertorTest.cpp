/*
 * These tests cover VideoFrameConvertor. The constructor chooses a deinterlace step and a resize
 * step from the input and output formats, meaning scan, pixel type, size and pixel aspect. It also
 * sets up a resizer whose active area and black bars follow the aspect ratios. Steps share the
 * F::Step signature of result, converter and source, and can be called on their own. Convert
 * produces a YUV12 planar frame carrying the source timestamp and duration. Refused formats throw
 * MediaException with code 15.
 */
#include "media/VideoFrameConvertor.h"
#include "media/FrameGeometry.h"
#include "media/MediaVideoPlanarFrame.h"
#include "media/MediaVideoRawFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using F = VideoFrameConvertor;
using FrameHandle = VideoFrameConvertor::FrameHandle;

// The aspect is packed as width << 16 | height, as in the anamorphic 16 << 16 | 9, and 0 leaves it
// unset.
MediaVideoFormat Format(int32_t type, uint64_t w, uint64_t h, uint64_t scan = 0, uint32_t aspect = 0)
{
    return MediaVideoFormat(type, scan, aspect, w, h, 240000, 8000);
}

MediaVideoFormat Output(uint64_t w, uint64_t h, uint64_t scan = 0)
{
    // The output is always YUV12, with its aspect reduced from its own size, so output pixels are
    // square.
    return Format(MPT_Yuv12, w, h, scan, ReduceAspectRatio(uint32_t(w), uint32_t(h)));
}

struct SStepCase {
    const char* name;
    MediaVideoFormat input;
    MediaVideoFormat output;
    F::Step deinterlace;
    F::Step resize;
};

// A deinterlace step is chosen for scan 1, 2 or 15 only when the output is not interlaced. A
// resize step follows the input pixel type whenever size or aspect changes. The formats read back
// must equal those given.
TEST(VideoFrameConvertor, StepChoice)
{
    const SStepCase cases[] = {
        {"uyvy same size", Format(MPT_Uyvy, 1920, 1080), Output(1920, 1080), &F::PassThrough, &F::PassThrough},
        {"rgb32 same size", Format(MPT_Rgb32, 1920, 1080), Output(1920, 1080), &F::PassThrough, &F::PassThrough},
        {"nv12", Format(MPT_Nv12, 1280, 720), Output(1280, 720), &F::PassThrough, &F::PassThrough},
        {"top field first", Format(MPT_Uyvy, 1920, 1080, 1), Output(1920, 1080), &F::DeinterlaceUyvy, &F::PassThrough},
        {"bottom field first", Format(MPT_Uyvy, 720, 486, 2), Output(720, 486), &F::DeinterlaceUyvy, &F::PassThrough},
        {"scan not set", Format(MPT_Uyvy, 1920, 1080, 15), Output(1920, 1080), &F::DeinterlaceUyvy, &F::PassThrough},
        {"interlaced out", Format(MPT_Uyvy, 1920, 1080, 1), Output(1920, 1080, 1), &F::PassThrough, &F::PassThrough},
        {"rgb32 interlaced", Format(MPT_Rgb32, 1920, 1080, 2), Output(1920, 1080), &F::DeinterlaceRgb32,
         &F::PassThrough},
        {"letterbox", Format(MPT_Uyvy, 1280, 720), Output(720, 576), &F::PassThrough, &F::ResizeUyvy},
        {"display scaled", Format(MPT_Rgb32, 1920, 1080), Output(1280, 720), &F::PassThrough, &F::ResizeRgb32},
        {"anamorphic", Format(MPT_Uyvy, 720, 576, 0, 16 << 16 | 9), Output(1024, 576), &F::PassThrough, &F::ResizeUyvy},
        {"interlaced scaled", Format(MPT_Uyvy, 1920, 1080, 1), Output(1280, 720), &F::DeinterlaceUyvy, &F::ResizeUyvy},
    };
    for (const SStepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const F converter(c.input, c.output);
        EXPECT_EQ(c.deinterlace, converter.GetDeinterlaceStep());
        EXPECT_EQ(c.resize, converter.GetResizeStep());
        EXPECT_EQ(c.input, converter.GetInputFormat());
        EXPECT_EQ(c.output, converter.GetOutputFormat());
    }
}

// 1280 x 720 fit to 720 wide would be 720 * 720 / 1280 = 405 rows. The resizer reports 404,
// leaving 172 rows split into 86 above and 86 below. The anamorphic 720 at 16:9 fills all of 576 *
// 16 / 9 = 1024 columns.
TEST(VideoFrameConvertor, ResizerGeometryFollowsThePixelAspects)
{
    const F letterbox(Format(MPT_Uyvy, 1280, 720), Output(720, 576));
    EXPECT_EQ(720, letterbox.GetResizer().GetActiveWidth());
    EXPECT_EQ(404, letterbox.GetResizer().GetActiveHeight());
    EXPECT_EQ(86, letterbox.GetResizer().GetTop());
    EXPECT_EQ(86, letterbox.GetResizer().GetBottom());

    const F same(Format(MPT_Uyvy, 720, 576), Output(720, 576));
    EXPECT_EQ(&F::PassThrough, same.GetResizeStep());

    const F anamorphic(Format(MPT_Uyvy, 720, 576, 0, 16 << 16 | 9), Output(1024, 576));
    EXPECT_EQ(1024, anamorphic.GetResizer().GetActiveWidth());
    EXPECT_EQ(576, anamorphic.GetResizer().GetActiveHeight());
}

void ExpectCode15(const MediaVideoFormat& input, const MediaVideoFormat& output)
{
    try {
        F converter(input, output);
        ADD_FAILURE() << "constructed";
    } catch (const MediaStream::MediaException& e) {
        EXPECT_EQ(15, e.GetCode()) << e.what();
    }
}

// Refused: a compressed input, a non-YUV12 output, a zero input width or output height, an input
// height of 2^33 and an output width of 20000.
TEST(VideoFrameConvertor, RefusedConversions)
{
    ExpectCode15(Format(MPT_H264, 1920, 1080), Output(1920, 1080));
    ExpectCode15(Format(MPT_Uyvy, 1920, 1080), Format(MPT_Rgb32, 1920, 1080));
    ExpectCode15(Format(MPT_Uyvy, 0, 1080), Output(1920, 1080));
    ExpectCode15(Format(MPT_Uyvy, 1920, 1080), Output(1920, 0));
    ExpectCode15(Format(MPT_Uyvy, 1920, uint64_t(1) << 33), Output(1920, 1080));
    ExpectCode15(Format(MPT_Uyvy, 1920, 1080), Output(20000, 1080));
    ExpectCode15(Format(MPT_Uyvy, 721, 576), Output(1280, 720)); // odd UYVY source width
}

// RGB32 resizing requires an active area of at least 2 x 2. Fitting 4 x 4 into 3 x 3 gives exactly
// 2 x 2, and an all-0xff 4 x 4 source (stride 16) gives luma 235.
TEST(VideoFrameConvertor, Rgb32ResizeNeedsAnActiveAreaOfTwoByTwo)
{
    ExpectCode15(Format(MPT_Rgb32, 1920, 1080), Output(1, 1));
    ExpectCode15(Format(MPT_Rgb32, 1920, 1080), Output(2, 2)); // letterboxed to no lines
    ExpectCode15(Format(MPT_Rgb32, 1920, 1080), Output(3, 1));
    const F smallest(Format(MPT_Rgb32, 4, 4), Output(3, 3));
    EXPECT_EQ(2, smallest.GetResizer().GetActiveWidth());
    EXPECT_EQ(2, smallest.GetResizer().GetActiveHeight());
    FrameHandle source(new GenericMediaVideoRawFrame(0, 0, 64, 16));
    std::memset(dynamic_cast<MediaVideoRawFrame&>(*source).GetData(), 0xff, 64);
    FrameHandle result;
    smallest.Convert(result, source);
    auto& planar = dynamic_cast<MediaVideoPlanarFrame&>(*result);
    EXPECT_EQ(235, planar.GetPlaneY()[0]);
}

// The timing is 123456 and 8000, chroma is neutral 128, and luma alternates evenLuma and oddLuma
// by row parity so field blending can be seen. Only width * 2 bytes of each row are written.
FrameHandle UyvyPicture(int width, int height, int stride, uint8_t evenLuma, uint8_t oddLuma)
{
    auto* frame = new GenericMediaVideoRawFrame(123456, 8000, uint64_t(stride) * height, stride);
    for (int row = 0; row < height; ++row) {
        uint8_t* p = frame->GetData() + int64_t(row) * stride;
        for (int pair = 0; pair < width / 2; ++pair) {
            const uint8_t luma = (row & 1) ? oddLuma : evenLuma;
            p[4 * pair] = 128;
            p[4 * pair + 1] = luma;
            p[4 * pair + 2] = 128;
            p[4 * pair + 3] = luma;
        }
    }
    return FrameHandle(frame);
}

MediaVideoPlanarFrame& Planar(const FrameHandle& frame) { return dynamic_cast<MediaVideoPlanarFrame&>(*frame); }

// This is true only when all width bytes of the row equal value.
bool PlaneRowIs(const uint8_t* plane, int64_t stride, int row, int width, uint8_t value)
{
    for (int x = 0; x < width; ++x) {
        if (plane[row * stride + x] != value)
            return false;
    }
    return true;
}

// Both steps are pass-throughs here. After Convert, source and result each have a count of 1, so
// no step kept a reference. Row 1079 is odd and so carries 70; chroma row 539 is the last of 540.
TEST(VideoFrameConvertor, SameSizeUyvyCopiesOnlyInTheOutputConversion)
{
    const F converter(Format(MPT_Uyvy, 1920, 1080), Output(1920, 1080));
    FrameHandle source = UyvyPicture(1920, 1080, 3840, 60, 70);
    FrameHandle result;
    converter.Convert(result, source);
    EXPECT_EQ(1, source->RefCount()); // no step kept a reference
    EXPECT_EQ(1, result->RefCount());
    MediaVideoPlanarFrame& out = Planar(result);
    EXPECT_EQ(123456, out.GetTimestamp());
    EXPECT_EQ(8000, out.GetDuration());
    EXPECT_TRUE(PlaneRowIs(out.GetPlaneY(), out.GetStrideY(), 0, 1920, 60));
    EXPECT_TRUE(PlaneRowIs(out.GetPlaneY(), out.GetStrideY(), 1079, 1920, 70));
    EXPECT_TRUE(PlaneRowIs(out.GetPlaneU(), out.GetStrideU(), 539, 960, 128));
}

// The bars cover rows 0..85 and 490..575, since 86 + 404 = 490, with luma 16. The V plane is 128
// everywhere, bars included.
TEST(VideoFrameConvertor, LetterboxedPictureHasBlackBars)
{
    const F converter(Format(MPT_Uyvy, 1280, 720), Output(720, 576));
    FrameHandle result;
    converter.Convert(result, UyvyPicture(1280, 720, 2560, 150, 150));
    MediaVideoPlanarFrame& out = Planar(result);
    EXPECT_EQ(720, out.GetStrideY());
    for (int row = 0; row < 576; ++row) {
        const bool bar = row < 86 || row >= 490;
        EXPECT_TRUE(PlaneRowIs(out.GetPlaneY(), out.GetStrideY(), row, 720, bar ? 16 : 150)) << row;
    }
    for (int row = 0; row < 288; ++row)
        EXPECT_TRUE(PlaneRowIs(out.GetPlaneV(), out.GetStrideV(), row, 360, 128)) << row;
}

// Top-field-first 64 x 8 with stride 160. Inner rows mix luma 100 and 200 into 150, and the first
// and last rows keep their own values.
TEST(VideoFrameConvertor, InterlacedPictureIsBlended)
{
    const F converter(Format(MPT_Uyvy, 64, 8, 1), Output(64, 8));
    FrameHandle result;
    converter.Convert(result, UyvyPicture(64, 8, 160, 100, 200));
    MediaVideoPlanarFrame& out = Planar(result);
    EXPECT_TRUE(PlaneRowIs(out.GetPlaneY(), 64, 0, 64, 100)); // first row copied
    for (int row = 1; row < 7; ++row)
        EXPECT_TRUE(PlaneRowIs(out.GetPlaneY(), 64, row, 64, 150)) << row;
    EXPECT_TRUE(PlaneRowIs(out.GetPlaneY(), 64, 7, 64, 200)); // last row copied
}

// White RGB32 at stride 7680 (1920 * 4) becomes luma 235 on the first, middle and last rows, with
// neutral chroma.
TEST(VideoFrameConvertor, DisplayPictureScaledToYuv12)
{
    const F converter(Format(MPT_Rgb32, 1920, 1080), Output(1280, 720));
    auto* display = new GenericMediaVideoRawFrame(5, 6, 7680 * 1080, 7680);
    std::memset(display->GetData(), 0xff, 7680 * 1080); // white
    FrameHandle result;
    converter.Convert(result, FrameHandle(display));
    MediaVideoPlanarFrame& out = Planar(result);
    for (int row : {0, 359, 719})
        EXPECT_TRUE(PlaneRowIs(out.GetPlaneY(), 1280, row, 1280, 235)) << row;
    EXPECT_TRUE(PlaneRowIs(out.GetPlaneU(), 640, 359, 640, 128));
}

// 720 x 576 square pixels fit to 720 rows gives 720 * 720 / 576 = 900 columns. The remaining 380
// are split as 190 black columns on each side, so luma switches at columns 190 and 1090.
TEST(VideoFrameConvertor, PillarboxedDisplayPictureHasBlackColumns)
{
    const F converter(Format(MPT_Rgb32, 720, 576), Output(1280, 720));
    auto* display = new GenericMediaVideoRawFrame(5, 6, 2880 * 576, 2880);
    std::memset(display->GetData(), 0xff, 2880 * 576);
    FrameHandle result;
    converter.Convert(result, FrameHandle(display));
    MediaVideoPlanarFrame& out = Planar(result);
    const uint8_t* row = out.GetPlaneY() + 360 * 1280;
    EXPECT_EQ(16, row[0]);
    EXPECT_EQ(16, row[189]);
    EXPECT_EQ(235, row[190]);
    EXPECT_EQ(235, row[1089]);
    EXPECT_EQ(16, row[1090]);
    EXPECT_EQ(16, row[1279]);
}

// The format promises 720 rows but the picture has 700, so Convert throws and result stays empty.
TEST(VideoFrameConvertor, SourceTooSmallForItsFormatIsRefused)
{
    const F converter(Format(MPT_Uyvy, 1280, 720, 1), Output(720, 576));
    FrameHandle result;
    EXPECT_THROW(converter.Convert(result, UyvyPicture(1280, 700, 2560, 1, 2)), MediaStream::MediaException);
    EXPECT_FALSE(result);
}

} // namespace

namespace {

// The deinterlaced stride is 854 * 2 = 1708 rounded up to 1712, and the resized stride is 1366 * 2
// = 2732 rounded up to 2736. Both payloads start on 32-byte boundaries, and the timestamp survives
// both steps.
TEST(VideoFrameConvertor, StepPicturesHaveStridesRoundedTo16AndAlignedPayloads)
{
    const F converter(Format(MPT_Uyvy, 854, 480, 2), Output(1366, 768));
    const FrameHandle source = UyvyPicture(854, 480, 1708, 30, 40);
    FrameHandle deinterlaced, resized;
    F::DeinterlaceUyvy(deinterlaced, converter, source);
    F::ResizeUyvy(resized, converter, deinterlaced);
    auto& d = dynamic_cast<MediaVideoRawFrame&>(*deinterlaced);
    auto& r = dynamic_cast<MediaVideoRawFrame&>(*resized);
    EXPECT_EQ(1712, d.GetStride());
    EXPECT_EQ(1712u * 480, d.GetSize());
    EXPECT_EQ(2736, r.GetStride());
    EXPECT_EQ(2736u * 768, r.GetSize());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(d.GetData()) % 32);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(r.GetData()) % 32);
    EXPECT_EQ(source->GetTimestamp(), resized->GetTimestamp());

    FrameHandle passed;
    // PassThrough shares the source, so the count is 2: source and passed.
    F::PassThrough(passed, converter, source);
    EXPECT_EQ(source.Get(), passed.Get());
    EXPECT_EQ(2, source->RefCount());
}

} // namespace

namespace {

// A yuv12 picture whose field rows the per-field kernel cannot pair (7 rows, groups of four):
// the rows it leaves out repeat their neighbours before the blend reads them.
TEST(VideoFrameConvertor, InterlacedYuv12OfAnOddHeightHasNoUnwrittenRows)
{
    // An 8 x 7 top-field-first planar source whose rows alternate luma 100 and 200, with neutral
    // chroma.
    const int width = 8, height = 7;
    const F converter(Format(MPT_Yuv12, width, height, 1), Output(width, height));
    auto* planar = new GenericMediaVideoPlanarFrame(0, 0, width, width / 2, width / 2, width * height, 16, 16);
    for (int row = 0; row < height; ++row)
        std::memset(planar->GetPlaneY() + row * width, (row & 1) ? 200 : 100, width);
    std::memset(planar->GetPlaneU(), 128, 16);
    std::memset(planar->GetPlaneV(), 128, 16);
    const FrameHandle source(planar);
    // The working picture's size is RoundUp16(8 * 2) * 7 = 112 bytes. Allocating and dropping a
    // 0xee frame of that size lets the working picture start on stale bytes, which would show if
    // rows went unfilled.
    const uint64_t workingSize = RoundUp16(width * 2) * height;
    FrameHandle(new GenericMediaVideoRawFrame(0, 0, workingSize, 16, std::vector<uint8_t>(workingSize, 0xee).data()));
    FrameHandle result;
    converter.Convert(result, source);
    MediaVideoPlanarFrame& out = Planar(result);
    // Exact values are listed per row, so any row still holding 0xee, or averaged with it, fails.
    const uint8_t expected[height] = {100, 150, 150, 175, 200, 200, 200};
    for (int row = 0; row < height; ++row)
        EXPECT_TRUE(PlaneRowIs(out.GetPlaneY(), width, row, width, expected[row])) << row;
    for (int row = 0; row < height / 2; ++row)
        EXPECT_TRUE(PlaneRowIs(out.GetPlaneU(), width / 2, row, width / 2, 128)) << row;
}

} // namespace

namespace {

// The picture's rows without the padding that rounds each stride up.
std::vector<uint8_t> RawBytes(const FrameHandle& frame, int rowBytes, int rows)
{
    // Only rowBytes of each row are copied, stepping by the frame's stride.
    const auto& raw = dynamic_cast<const MediaVideoRawFrame&>(*frame);
    std::vector<uint8_t> bytes;
    for (int row = 0; row < rows; ++row) {
        const uint8_t* line = raw.GetData() + row * raw.GetStride();
        bytes.insert(bytes.end(), line, line + rowBytes);
    }
    return bytes;
}

// A step may write its result into the handle that holds the last reference to its source.
TEST(VideoFrameConvertor, StepsMayWriteIntoTheSourceHandle)
{
    // 64 x 8 resized to 48 x 6 gives 96 visible bytes per row against 128 for the deinterlaced
    // 64-pixel rows. Each step's result in the source's own handle must match the separate-handle
    // result.
    const F converter(Format(MPT_Uyvy, 64, 8, 1), Output(48, 6));
    for (F::Step step : {&F::DeinterlaceUyvy, &F::ResizeUyvy}) {
        FrameHandle expected;
        step(expected, converter, UyvyPicture(64, 8, 128, 50, 90));
        FrameHandle handle = UyvyPicture(64, 8, 128, 50, 90);
        step(handle, converter, handle);
        const bool resize = step == &F::ResizeUyvy;
        const int rowBytes = resize ? 96 : 128, rows = resize ? 6 : 8;
        EXPECT_EQ(RawBytes(expected, rowBytes, rows), RawBytes(handle, rowBytes, rows));
    }
    // The 8 x 4 RGB32 source has stride 32, and 6 output pixels make 24 visible bytes per row,
    // which is all that is compared.
    const F display(Format(MPT_Rgb32, 8, 4, 2), Output(6, 4));
    for (F::Step step : {&F::DeinterlaceRgb32, &F::ResizeRgb32}) {
        auto picture = [] {
            auto* frame = new GenericMediaVideoRawFrame(0, 0, 32 * 4, 32);
            for (int i = 0; i < 32 * 4; ++i)
                frame->GetData()[i] = uint8_t(i * 13);
            return FrameHandle(frame);
        };
        FrameHandle expected;
        step(expected, display, picture());
        FrameHandle handle = picture();
        step(handle, display, handle);
        EXPECT_EQ(RawBytes(expected, 24, 4), RawBytes(handle, 24, 4));
    }
}

} // namespace
