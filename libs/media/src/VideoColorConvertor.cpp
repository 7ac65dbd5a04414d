/*
 * Converts video frames between pixel formats through one routine, picked at construction from the
 * source and target types and the target scan. The constructor rejects unsupported pairs,
 * oversized pictures and differing source and target sizes, so Convert can call the routine
 * directly. Each converting routine checks that the source frame's bytes cover its picture, then
 * makes a new frame or rewrites a solely held one in place. It runs a kernel and fills in any rows
 * and columns the kernel skipped. The result handle is assigned only after all reading of the
 * source is done.
 */
#include "media/VideoColorConvertor.h"

#include "RawPictureChecks.h"

#include "media/FrameGeometry.h"
#include "media/MediaVideoPlanarFrame.h"
#include "media/MediaVideoRawFrame.h"

#include <kernels/RgbToPackedYuv.h>
#include <kernels/RgbToPlanarYuv.h>
#include <kernels/YuvLayouts.h>

#include <cstring>
#include <string>

using FrameHandle = VideoColorConvertor::FrameHandle;

namespace {

// Every rejection message starts with this owner name and carries the unsupported-video code.
constexpr const char* kOwner = "VideoColorConvertor";

[[noreturn]] void Reject(const std::string& what) { media_detail::RejectPicture(kOwner, what); }

struct SSize {
    int32_t width;
    int32_t height;
};

// Dimensions are cast to 32 bits; the constructor has already rejected any above MAX_DIMENSION.
SSize SizeOf(const MediaVideoFormat& format)
{
    return {static_cast<int32_t>(format.width), static_cast<int32_t>(format.height)};
}

std::string SizeText(const MediaVideoFormat& format)
{
    return std::to_string(format.width) + " x " + std::to_string(format.height);
}

MediaVideoRawFrame& RawSource(const FrameHandle& source) { return media_detail::RawPicture(kOwner, source); }

void RequireRows(const MediaVideoRawFrame& frame, int64_t stride, uint64_t rowBytes, uint64_t rows, uint64_t offset = 0)
{
    media_detail::RequireRows(kOwner, frame, stride, rowBytes, rows, offset);
}

FrameHandle NewUyvy(const MediaFrame& source, SSize size, int64_t stride)
{
    // The new frame copies the source's timing and holds stride times height bytes: a stride of
    // 3840 and 1080 rows gives 4147200 bytes.
    return FrameHandle(new GenericMediaVideoRawFrame(source.GetTimestamp(), source.GetDuration(),
                                                     static_cast<uint64_t>(stride) * size.height, stride));
}

GenericMediaVideoPlanarFrame* NewI420(const MediaFrame& source, SSize size)
{
    const uint64_t w = size.width, h = size.height;
    // Luma stride is the width and each chroma stride is half of it: 1920 x 1080 gives a
    // 2073600-byte luma plane and two 518400-byte chroma planes.
    return new GenericMediaVideoPlanarFrame(source.GetTimestamp(), source.GetDuration(), w, w / 2, w / 2, w * h,
                                            w * h / 4, w * h / 4);
}

// Rows from `written` on repeat the last written row.
void RepeatLastRow(uint8_t* plane, int64_t stride, size_t rowBytes, int height, int written)
{
    // Callers only pass a written row count of at least 1, so the row being copied from always
    // exists.
    for (int row = written; row < height; ++row)
        std::memcpy(plane + row * stride, plane + (written - 1) * stride, rowBytes);
}

// Columns and rows that the 4:2:0 kernels leave out (a last odd column, rows short of a whole
// row pair or field group) repeat their written neighbours, so no byte of a result is left
// uninitialised; a plane with nothing written is blank.
void ReplicateEdges(uint8_t* plane, int64_t stride, int width, int height, int writtenWidth, int writtenHeight,
                    uint8_t blank)
{
    // With no row or no column written there is nothing to copy from, so the plane takes the blank
    // value.
    if (writtenWidth <= 0 || writtenHeight <= 0) {
        for (int row = 0; row < height; ++row)
            std::memset(plane + row * stride, blank, width);
        return;
    }
    for (int row = 0; row < writtenHeight; ++row) {
        uint8_t* line = plane + row * stride;
        std::memset(line + writtenWidth, line[writtenWidth - 1], width - writtenWidth);
    }
    RepeatLastRow(plane, stride, width, height, writtenHeight);
}

void CompleteI420(GenericMediaVideoPlanarFrame& out, SSize size, int rowGroup)
{
    // Example with row group 4: 1921 x 1082 writes 1920 x 1080. Luma column 1920 copies column
    // 1919, luma rows 1080 and 1081 repeat row 1079, and chroma row 540 repeats row 539.
    const int writtenWidth = size.width & ~1;
    const int writtenHeight = size.height - size.height % rowGroup;
    if (writtenWidth == size.width && writtenHeight == size.height)
        return;
    ReplicateEdges(out.GetPlaneY(), out.GetStrideY(), size.width, size.height, writtenWidth, writtenHeight, 16);
    // Chroma columns count as fully written, because half the width equals half the even written
    // width.
    ReplicateEdges(out.GetPlaneU(), out.GetStrideU(), size.width / 2, size.height / 2, size.width / 2,
                   writtenHeight / 2, 128);
    ReplicateEdges(out.GetPlaneV(), out.GetStrideV(), size.width / 2, size.height / 2, size.width / 2,
                   writtenHeight / 2, 128);
}

// The same for UYVY results: a last odd pixel takes the chroma and second luma of the pair
// before it, rows short of the kernel's row group repeat the last written row, and a picture
// with nothing written is black.
void CompleteUyvy(MediaVideoRawFrame& out, SSize size, int rowGroup)
{
    const int writtenWidth = size.width & ~1;
    const int writtenHeight = size.height - size.height % rowGroup;
    uint8_t* data = out.GetData();
    const int64_t stride = out.GetStride();
    // A blank UYVY picture is written pixel by pixel as chroma 128 then luma 16, which covers an
    // odd last pixel too.
    if (writtenWidth == 0 || writtenHeight == 0) {
        for (int row = 0; row < size.height; ++row) {
            for (int x = 0; x < size.width; ++x) {
                data[row * stride + 2 * x] = 128;
                data[row * stride + 2 * x + 1] = 16;
            }
        }
        return;
    }
    for (int row = 0; row < writtenHeight && writtenWidth != size.width; ++row) {
        uint8_t* last = data + row * stride + 2 * writtenWidth;
        // At width 5, the last pixel's bytes 8 and 9 copy byte 4 (the pair's U) and byte 7 (its
        // second Y).
        last[0] = last[-4];
        last[1] = last[-1];
    }
    // Row length is 2 bytes per pixel, so an odd last pixel's two bytes are repeated along with
    // the rest of the row.
    RepeatLastRow(data, stride, size_t(size.width) * 2, size.height, writtenHeight);
}

struct SI420Planes {
    const uint8_t* y;
    int64_t yStride;
    const uint8_t* u;
    int64_t uStride;
    const uint8_t* v;
    int64_t vStride;
};

// The three planes of a planar frame, or of a packed frame holding them one after another.
SI420Planes I420Planes(const FrameHandle& source, SSize size, bool chromaSwapped)
{
    SI420Planes p{};
    // A planar frame supplies its own planes and strides.
    if (auto* planar = dynamic_cast<MediaVideoPlanarFrame*>(source.Get())) {
        p = {planar->GetPlaneY(),  planar->GetStrideY(), planar->GetPlaneU(),
             planar->GetStrideU(), planar->GetPlaneV(),  planar->GetStrideV()};
    } else {
        const MediaVideoRawFrame& raw = RawSource(source);
        const int64_t s = raw.GetStride();
        const uint64_t h = size.height;
        // A packed frame holds Y at stride s, then U and V at stride s / 2: with s 1920 and 1080
        // rows, U starts at 2073600 and V at 2592000.
        const uint64_t second = static_cast<uint64_t>(s) * h;
        const uint64_t third = second + (static_cast<uint64_t>(s / 2) * h) / 2;
        RequireRows(raw, s, size.width, h);
        // The chroma check runs from V's offset, the later of the two chroma planes.
        RequireRows(raw, s / 2, size.width / 2, h / 2, third);
        const uint8_t* data = raw.GetData();
        p = {data, s, data + second, s / 2, data + third, s / 2};
    }
    // YV12 keeps V before U, so swapping lets one I420 kernel read both.
    if (chromaSwapped) {
        std::swap(p.u, p.v);
        std::swap(p.uStride, p.vStride);
    }
    return p;
}

using I420ToUyvyKernel = void (*)(const uint8_t*, int64_t, const uint8_t*, int64_t, const uint8_t*, int64_t, uint8_t*,
                                  int32_t, int32_t, int64_t);

void PlanarToUyvy(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source, bool chromaSwapped,
                  I420ToUyvyKernel kernel, int rowGroup)
{
    // The picture size comes from the source format, which the constructor made equal to the
    // target's.
    const SSize size = SizeOf(self.GetSourceFormat());
    const SI420Planes p = I420Planes(source, size, chromaSwapped);
    // Output rows are packed with no padding, 2 bytes per pixel.
    FrameHandle out = NewUyvy(*source, size, int64_t(size.width) * 2);
    auto& dst = static_cast<GenericMediaVideoRawFrame&>(*out);
    kernel(p.y, p.yStride, p.u, p.uStride, p.v, p.vStride, dst.GetData(), size.width, size.height, dst.GetStride());
    CompleteUyvy(dst, size, rowGroup);
    result = out;
}

using UyvyToI420Kernel = void (*)(const uint8_t*, int32_t, int64_t, uint8_t*, int64_t, uint8_t*, int64_t, uint8_t*,
                                  int64_t, int32_t);

void UyvyToPlanar(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source,
                  UyvyToI420Kernel kernel, int rowGroup)
{
    // Here the size comes from the target format, equal to the source's by construction.
    const SSize size = SizeOf(self.GetTargetFormat());
    MediaVideoRawFrame& raw = RawSource(source);
    RequireRows(raw, raw.GetStride(), uint64_t(size.width) * 2, size.height);
    GenericMediaVideoPlanarFrame* out = NewI420(raw, size);
    // The new frame is held by a handle at once, so it has an owner before the kernel runs.
    const FrameHandle converted(out);
    kernel(raw.GetData(), size.width, raw.GetStride(), out->GetPlaneY(), out->GetStrideY(), out->GetPlaneU(),
           out->GetStrideU(), out->GetPlaneV(), out->GetStrideV(), size.height);
    CompleteI420(*out, size, rowGroup);
    result = converted; // last: the result handle may be the one holding the source
}

using PackedKernel = void (*)(const uint8_t*, int32_t, int32_t, int64_t, uint8_t*, int64_t);

void PackedToUyvy(FrameHandle& result, const FrameHandle& source, SSize size, uint64_t sourceRowBytes,
                  uint64_t sourceRows, int64_t stride, PackedKernel kernel, int rowGroup)
{
    MediaVideoRawFrame& raw = RawSource(source);
    // sourceRowBytes and sourceRows describe the source layout, which differs per format, while
    // size describes the picture.
    RequireRows(raw, raw.GetStride(), sourceRowBytes, sourceRows);
    FrameHandle out = NewUyvy(raw, size, stride);
    auto& dst = static_cast<GenericMediaVideoRawFrame&>(*out);
    kernel(raw.GetData(), size.width, size.height, raw.GetStride(), dst.GetData(), dst.GetStride());
    CompleteUyvy(dst, size, rowGroup);
    result = out;
}

void RgbToUyvy(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source, uint64_t bytesPerPixel,
               PackedKernel kernel, PackedKernel flippedKernel)
{
    const SSize size = SizeOf(self.GetSourceFormat());
    // A flip frame is recognised by its type and read with the flipped kernel. Row group 1 means
    // only an odd last column needs completing.
    const bool flipped = dynamic_cast<MediaVideoRawFrameFlip*>(source.Get()) != nullptr;
    PackedToUyvy(result, source, size, bytesPerPixel * size.width, size.height, int64_t(size.width) * 2,
                 flipped ? flippedKernel : kernel, 1);
}

// True when nothing but the caller's handle reaches the frame's bytes: the frame is held once
// and its block is its own, held by nothing else.
bool SolelyOwned(MediaVideoRawFrame& raw)
{
    if (raw.RefCount() != 1 || dynamic_cast<GenericMediaVideoRawFrame*>(&raw) == nullptr)
        return false;
    const MediaBufferRef block = raw.GetBuffer();
    return block && block.Get()->RefCount() == 2; // the frame's reference and this one
}

// Rewrites a solely owned frame in place; a frame other holders may read is converted into a
// new one.
void InPlaceToUyvy(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source,
                   void (*kernel)(uint8_t*, int32_t, int32_t, int64_t))
{
    const SSize size = SizeOf(self.GetSourceFormat());
    MediaVideoRawFrame& raw = RawSource(source);
    const uint64_t rowBytes = uint64_t(size.width) * 2;
    // Source and target both take 2 bytes per pixel, so a frame can be rewritten in its own bytes.
    RequireRows(raw, raw.GetStride(), rowBytes, size.height);
    if (SolelyOwned(raw)) {
        kernel(raw.GetData(), size.width, size.height, raw.GetStride());
        // The result shares the source frame, which now holds UYVY.
        result = source;
        return;
    }
    FrameHandle out = NewUyvy(raw, size, static_cast<int64_t>(rowBytes));
    auto& dst = static_cast<GenericMediaVideoRawFrame&>(*out);
    // Rows are copied one by one because the source stride may exceed the packed row length of the
    // copy.
    for (int row = 0; row < size.height; ++row)
        std::memcpy(dst.GetData() + row * rowBytes, raw.GetData() + row * raw.GetStride(), rowBytes);
    kernel(dst.GetData(), size.width, size.height, dst.GetStride());
    result = out;
}

} // namespace

VideoColorConvertor::VideoColorConvertor(const MediaVideoFormat& source, const MediaVideoFormat& target)
    : m_Source(source), m_Target(target)
{
    // Any scan other than progressive, including unset, picks the interlaced routes.
    m_Routine = SelectRoutine(source.pixelType, target.pixelType, target.GetScan() != VS_Progressive);
    if (m_Routine == nullptr) {
        Reject(std::string("Image format not supported ") + PixelTypeToString(source.pixelType) + " to " +
               PixelTypeToString(target.pixelType));
    }
    // Each width and height, of both source and target, must be at most MAX_DIMENSION.
    for (uint64_t dimension : {source.width, source.height, target.width, target.height}) {
        if (dimension > MAX_DIMENSION) {
            m_Routine = nullptr;
            Reject("Image size not supported " + std::to_string(dimension));
        }
    }
    // Some routes size the picture by the source format, others by the target: both must agree.
    if (source.width != target.width || source.height != target.height) {
        m_Routine = nullptr;
        Reject("Image size not supported " + SizeText(source) + " to " + SizeText(target));
    }
}

FrameHandle& VideoColorConvertor::Convert(FrameHandle& result, const FrameHandle& source) const
{
    // A null handle is rejected; the routine cannot be null once construction has succeeded.
    if (!source)
        Reject("No source frame");
    m_Routine(result, *this, source);
    // Returns the same result handle so calls can be chained.
    return result;
}

VideoColorConvertor::Routine VideoColorConvertor::SelectRoutine(int32_t sourceType, int32_t targetType,
                                                                bool targetInterlaced)
{
    // Only RGB32, YUV12 and UYVY targets have routes, and an RGB32 target accepts only RGB32.
    switch (targetType) {
    case MPT_Rgb32:
        return sourceType == MPT_Rgb32 ? &PassThrough : nullptr;
    case MPT_Yuv12:
        switch (sourceType) {
        case MPT_Rgb32:
            return &ConvertRgb32ToI420Frame;
        case MPT_Uyvy:
            // Interlaced targets use their own kernels, completed in groups of 4 rows instead of
            // 2.
            return targetInterlaced ? &ConvertUyvyToI420InterlacedFrame : &ConvertUyvyToI420Frame;
        case MPT_Yuv12:
            return &PassThrough;
        default:
            return nullptr;
        }
    case MPT_Uyvy:
        switch (sourceType) {
        case MPT_Rgb24:
            return &ConvertRgb24ToUyvyFrame;
        case MPT_Rgb32:
            return &ConvertRgb32ToUyvyFrame;
        case MPT_Uyvy:
            return &PassThrough;
        case MPT_Yuyv:
            return &ConvertYuyvToUyvyFrame;
        case MPT_Yvyu:
            return &ConvertYvyuToUyvyFrame;
        case MPT_Yuv12:
            return targetInterlaced ? &ConvertI420ToUyvyInterlacedFrame : &ConvertI420ToUyvyFrame;
        case MPT_Yv12:
            // YV12 uses the progressive kernel whatever the scan.
            return &ConvertYv12ToUyvyFrame;
        case MPT_Uyvy10:
            return &Convert10BitUyvyToUyvyFrame;
        case MPT_M420:
            return &ConvertM420ToUyvyFrame;
        case MPT_Nv12:
            return &ConvertNv12ToUyvyFrame;
        default:
            return nullptr;
        }
    default:
        return nullptr;
    }
}

bool VideoColorConvertor::IsSupported(int32_t sourceType, int32_t targetType)
{
    // Every interlaced route has a progressive one for the same pair, so passing false gives the
    // same answer as true would.
    return SelectRoutine(sourceType, targetType, false) != nullptr;
}

void VideoColorConvertor::PassThrough(FrameHandle& result, const VideoColorConvertor&, const FrameHandle& source)
{
    // No copy is made: result and source share one frame.
    result = source;
}

// Source rows are passed at the frame's own stride (as a row length in pixels), so padded
// pictures convert without shearing.
void VideoColorConvertor::ConvertRgb32ToI420Frame(FrameHandle& result, const VideoColorConvertor& self,
                                                  const FrameHandle& source)
{
    const SSize size = SizeOf(self.GetTargetFormat());
    MediaVideoRawFrame& raw = RawSource(source);
    const int64_t stride = raw.GetStride();
    // A stride of 7680 bytes becomes a row length of 1920 pixels. A stride that is not divisible
    // by 4, or too long for 32 bits, is rejected.
    if (stride % 4 != 0 || stride / 4 > INT32_MAX)
        Reject("RGB32 stride not a whole number of pixels");
    RequireRows(raw, stride, uint64_t(size.width) * 4, size.height);
    GenericMediaVideoPlanarFrame* out = NewI420(raw, size);
    const FrameHandle converted(out);
    ConvertRgb32ToI420(raw.GetData(), static_cast<int32_t>(stride / 4), out->GetPlaneY(),
                       static_cast<int32_t>(out->GetStrideY()), out->GetPlaneU(),
                       static_cast<int32_t>(out->GetStrideU()), out->GetPlaneV(),
                       static_cast<int32_t>(out->GetStrideV()), size.width, size.height);
    // The kernel works in row pairs, so an odd last row is completed here.
    CompleteI420(*out, size, 2);
    result = converted;
}

void VideoColorConvertor::ConvertUyvyToI420Frame(FrameHandle& result, const VideoColorConvertor& self,
                                                 const FrameHandle& source)
{
    UyvyToPlanar(result, self, source, &ConvertUyvyToI420, 2);
}

void VideoColorConvertor::ConvertUyvyToI420InterlacedFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                           const FrameHandle& source)
{
    // Rows short of a group of 4 are completed by repeating the last written row.
    UyvyToPlanar(result, self, source, &ConvertUyvyToI420Interlaced, 4);
}

void VideoColorConvertor::ConvertRgb24ToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                  const FrameHandle& source)
{
    // RGB24 takes 3 source bytes per pixel.
    RgbToUyvy(result, self, source, 3, &ConvertRgb24ToUyvy, &ConvertRgb24ToUyvyFlipped);
}

void VideoColorConvertor::ConvertRgb32ToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                  const FrameHandle& source)
{
    RgbToUyvy(result, self, source, 4, &ConvertRgb32ToUyvy, &ConvertRgb32ToUyvyFlipped);
}

void VideoColorConvertor::ConvertYuyvToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                 const FrameHandle& source)
{
    InPlaceToUyvy(result, self, source, &ConvertYuyvToUyvy);
}

void VideoColorConvertor::ConvertYvyuToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                 const FrameHandle& source)
{
    InPlaceToUyvy(result, self, source, &ConvertYvyuToUyvy);
}

void VideoColorConvertor::ConvertI420ToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                 const FrameHandle& source)
{
    PlanarToUyvy(result, self, source, false, &ConvertI420ToUyvy, 2);
}

void VideoColorConvertor::ConvertI420ToUyvyInterlacedFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                           const FrameHandle& source)
{
    PlanarToUyvy(result, self, source, false, &ConvertI420ToUyvyInterlaced, 4);
}

void VideoColorConvertor::ConvertYv12ToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                 const FrameHandle& source)
{
    PlanarToUyvy(result, self, source, true, &ConvertI420ToUyvy, 2);
}

void VideoColorConvertor::Convert10BitUyvyToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                      const FrameHandle& source)
{
    const SSize size = SizeOf(self.GetSourceFormat());
    // Width 1920 gives 320 groups, so 5120 bytes per source row.
    const uint64_t rowBytes = ((uint64_t(size.width) + 5) / 6) * 16; // whole six-pixel groups
    // Unlike the other routes, the output stride is RoundUp16 of the packed row length rather than
    // the row length itself.
    PackedToUyvy(result, source, size, rowBytes, size.height, RoundUp16(uint64_t(size.width) * 2),
                 &Convert10BitUyvyToUyvy, 1);
}

void VideoColorConvertor::ConvertM420ToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                 const FrameHandle& source)
{
    const SSize size = SizeOf(self.GetSourceFormat());
    // 1080 picture rows give 1620 source rows, each width bytes long.
    const uint64_t sourceRows = uint64_t(size.height / 2) * 3; // two luma rows and one chroma row per pair
    PackedToUyvy(result, source, size, size.width, sourceRows, RoundUp16(uint64_t(size.width) * 2), &ConvertM420ToUyvy,
                 2);
}

void VideoColorConvertor::ConvertNv12ToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                 const FrameHandle& source)
{
    const SSize size = SizeOf(self.GetSourceFormat());
    MediaVideoRawFrame& raw = RawSource(source);
    const int64_t s = raw.GetStride();
    // The interleaved chroma plane follows the luma plane at the same stride: stride 1920 and 1080
    // rows put it at 2073600, with 540 rows.
    const uint64_t chromaOffset = static_cast<uint64_t>(s) * size.height;
    RequireRows(raw, s, size.width, size.height);
    RequireRows(raw, s, size.width, size.height / 2, chromaOffset);
    FrameHandle out = NewUyvy(raw, size, int64_t(size.width) * 2);
    auto& dst = static_cast<GenericMediaVideoRawFrame&>(*out);
    ConvertNv12ToUyvy(raw.GetData(), s, raw.GetData() + chromaOffset, s, dst.GetData(), size.width, size.height,
                      dst.GetStride());
    CompleteUyvy(dst, size, 2);
    result = out;
}
