/*
 * Converts a video frame between two formats by chaining four steps: a pixel-type conversion into
 * a working type (Rgb32 when the input is Rgb32, otherwise Uyvy), an optional deinterlace, an
 * optional resize, and a pixel-type conversion from the working type to the output. The
 * constructor checks both sizes, picks each optional step as a static function pointer
 * (PassThrough when it is not needed) and checks that the chosen scaler accepts the geometry.
 * Convert is const and keeps no per-frame state; the step functions receive the convertor to reach
 * its formats and resizer. The deinterlace and resize steps each allocate a new picture that keeps
 * the source's time stamp and duration.
 */
#include "media/VideoFrameConvertor.h"

#include "RawPictureChecks.h"
#include "media/FrameGeometry.h"
#include "media/MediaVideoRawFrame.h"

#include <kernels/Deinterlace.h>
#include <kernels/UyvyResize.h>

#include <string>

using FrameHandle = VideoFrameConvertor::FrameHandle;

namespace {

constexpr const char* kOwner = "VideoFrameConvertor";

std::string SizeText(uint64_t width, uint64_t height) { return std::to_string(width) + " x " + std::to_string(height); }

// Returns its argument so it can run inside the constructor's initializer list; a zero width or
// height, or one above VideoColorConvertor::MAX_DIMENSION, is passed to RejectPicture.
const MediaVideoFormat& Checked(const MediaVideoFormat& format)
{
    const uint64_t limit = VideoColorConvertor::MAX_DIMENSION;
    if (format.width == 0 || format.height == 0 || format.width > limit || format.height > limit)
        media_detail::RejectPicture(kOwner, "Picture size not supported " + SizeText(format.width, format.height));
    return format;
}

// Takes the format by value so the caller's copy keeps its pixel type; it describes the
// working-type side of each pixel convertor.
MediaVideoFormat WithPixelType(MediaVideoFormat format, int32_t pixelType)
{
    format.pixelType = pixelType;
    return format;
}

} // namespace

// Each initializer reads members set before it (m_Output for its aspect, both formats and aspects
// for m_Resizer, m_WorkingType for both convertors), so the header must declare them in this
// order. A zero displayAspect on the input makes the source pixel aspect equal the output one, so
// aspect alone then never forces a resize.
VideoFrameConvertor::VideoFrameConvertor(const MediaVideoFormat& input, const MediaVideoFormat& output)
    : m_Input(Checked(input)), m_Output(Checked(output)), m_OutputPixelAspect(m_Output.GetPixelAspect()),
      m_SourcePixelAspect(m_Input.displayAspect != 0 ? m_Input.GetPixelAspect() : m_OutputPixelAspect),
      m_Resizer(static_cast<int>(m_Output.width), static_cast<int>(m_Output.height), static_cast<int>(m_Input.width),
                static_cast<int>(m_Input.height), m_Input.GetScan(), m_SourcePixelAspect, m_OutputPixelAspect),
      m_WorkingType(m_Input.pixelType == MPT_Rgb32 ? MPT_Rgb32 : MPT_Uyvy),
      m_InputConvertor(m_Input, WithPixelType(m_Input, m_WorkingType)),
      m_OutputConvertor(WithPixelType(m_Output, m_WorkingType), m_Output)
{
    const bool rgb32 = m_WorkingType == MPT_Rgb32;
    // Deinterlacing runs only when a non-progressive input must become progressive output;
    // interlaced to interlaced passes through.
    const bool deinterlace = m_Input.GetScan() != VS_Progressive && m_Output.GetScan() == VS_Progressive;
    m_Deinterlace = !deinterlace ? &PassThrough : (rgb32 ? &DeinterlaceRgb32 : &DeinterlaceUyvy);
    // Equal sizes are not enough: 720 x 576 to 720 x 576 still resizes when the two pixel aspects
    // differ.
    const bool sameShape = m_Input.width == m_Output.width && m_Input.height == m_Output.height &&
                           m_SourcePixelAspect == m_OutputPixelAspect;
    m_Resize = sameShape ? &PassThrough : (rgb32 ? &ResizeRgb32 : &ResizeUyvy);
    // Runs after m_Resize is set because it tests which scaler was chosen.
    CheckResizeGeometry();
}

// The scalers need an active area they can fill: at least 2 x 2 for the bilinear one, a
// geometry within the source lines for the multi-tap one.
void VideoFrameConvertor::CheckResizeGeometry() const
{
    const int activeWidth = m_Resizer.GetActiveWidth(), activeHeight = m_Resizer.GetActiveHeight();
    // A pass-through resize is never refused; only the selected scaler's limits apply.
    const bool refused = (m_Resize == &ResizeRgb32 && (activeWidth < 2 || activeHeight < 2)) ||
                         (m_Resize == &ResizeUyvy &&
                          !UyvyResizeGeometryIsSupported(activeWidth, activeHeight, static_cast<int32_t>(m_Input.width),
                                                         static_cast<int32_t>(m_Input.height)));
    if (refused) {
        media_detail::RejectPicture(kOwner, "Resize not supported " + SizeText(m_Input.width, m_Input.height) +
                                                " to active " + SizeText(activeWidth, activeHeight));
    }
}

FrameHandle& VideoFrameConvertor::Convert(FrameHandle& result, const FrameHandle& source) const
{
    // The intermediate handles live only for this call; a pass-through step just assigns its input
    // handle to its output.
    FrameHandle working, progressive, resized;
    m_InputConvertor.Convert(working, source);
    m_Deinterlace(progressive, *this, working);
    m_Resize(resized, *this, progressive);
    return m_OutputConvertor.Convert(result, resized);
}

void VideoFrameConvertor::PassThrough(FrameHandle& result, const VideoFrameConvertor&, const FrameHandle& source)
{
    result = source;
}

void VideoFrameConvertor::DeinterlaceUyvy(FrameHandle& result, const VideoFrameConvertor& self,
                                          const FrameHandle& source)
{
    // Two bytes per pixel for Uyvy and four for Rgb32; the count turns the pixel width into a row
    // width in bytes.
    Deinterlace(result, self, source, 2);
}

void VideoFrameConvertor::DeinterlaceRgb32(FrameHandle& result, const VideoFrameConvertor& self,
                                           const FrameHandle& source)
{
    Deinterlace(result, self, source, 4);
}

void VideoFrameConvertor::ResizeUyvy(FrameHandle& result, const VideoFrameConvertor& self, const FrameHandle& source)
{
    ResizeWith(result, self, source, 2);
}

void VideoFrameConvertor::ResizeRgb32(FrameHandle& result, const VideoFrameConvertor& self, const FrameHandle& source)
{
    ResizeWith(result, self, source, 4);
}

namespace {

// A source picture of width x height pixels with strides the kernels take.
MediaVideoRawFrame& StepSource(const FrameHandle& source, uint64_t width, uint64_t height, int bytesPerPixel)
{
    // Every row must hold width * bytesPerPixel bytes at the picture's stride, e.g. 1920 Uyvy
    // pixels need 3840 bytes per row; strides above INT32_MAX are rejected because the kernels
    // take 32-bit strides.
    MediaVideoRawFrame& raw = media_detail::RawPicture(kOwner, source);
    media_detail::RequireRows(kOwner, raw, raw.GetStride(), width * bytesPerPixel, height);
    if (raw.GetStride() > INT32_MAX)
        media_detail::RejectPicture(kOwner, "Picture stride too large");
    return raw;
}

GenericMediaVideoRawFrame* NewPicture(const MediaFrame& source, uint64_t width, uint64_t height, int bytesPerPixel)
{
    // The stride is the packed row width passed through RoundUp16; the buffer holds stride *
    // height bytes and keeps the source's time stamp and duration.
    const uint64_t stride = RoundUp16(width * bytesPerPixel);
    return new GenericMediaVideoRawFrame(source.GetTimestamp(), source.GetDuration(), stride * height,
                                         static_cast<int64_t>(stride));
}

} // namespace

void VideoFrameConvertor::Deinterlace(FrameHandle& result, const VideoFrameConvertor& self, const FrameHandle& source,
                                      int bytesPerPixel)
{
    const uint64_t width = self.m_Input.width, height = self.m_Input.height;
    MediaVideoRawFrame& raw = StepSource(source, width, height, bytesPerPixel);
    GenericMediaVideoRawFrame* out = NewPicture(raw, width, height, bytesPerPixel);
    // The new picture is wrapped in a handle before the kernel writes it.
    const FrameHandle blended(out);
    // The width argument is in bytes, not pixels, so one kernel serves both working types.
    DeinterlaceBlend(raw.GetData(), static_cast<int32_t>(width * bytesPerPixel), static_cast<int32_t>(height),
                     static_cast<int32_t>(raw.GetStride()), out->GetData(), static_cast<int32_t>(out->GetStride()));
    result = blended; // last: the result handle may be the one holding the source
}

void VideoFrameConvertor::ResizeWith(FrameHandle& result, const VideoFrameConvertor& self, const FrameHandle& source,
                                     int bytesPerPixel)
{
    // The source is checked against the input size while the new picture is sized for the output.
    MediaVideoRawFrame& raw = StepSource(source, self.m_Input.width, self.m_Input.height, bytesPerPixel);
    GenericMediaVideoRawFrame* out = NewPicture(raw, self.m_Output.width, self.m_Output.height, bytesPerPixel);
    const FrameHandle resized(out);
    const int destinationStride = static_cast<int>(out->GetStride());
    const int sourceStride = static_cast<int>(raw.GetStride());
    // A bytesPerPixel of 2 comes only from ResizeUyvy, so it selects the Uyvy scaler.
    if (bytesPerPixel == 2)
        self.m_Resizer.ResizeUyvy(out->GetData(), destinationStride, raw.GetData(), sourceStride);
    else
        self.m_Resizer.ResizeRgb32(out->GetData(), destinationStride, raw.GetData(), sourceStride);
    result = resized;
}
