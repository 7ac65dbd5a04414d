/*
 * Encodes each UYVY picture as a JPEG key frame, steering quality toward a smoothed per-frame byte
 * target. The constructor estimates a starting quality from rate, picture size and frame rate,
 * seeds RateWindow with it and pushes it to the coders through ApplyQuality. Each Encode first
 * applies the window's current value and then compresses the picture, as two fields for interlaced
 * scans. It hands the result to the observer and only then feeds the total size back into the
 * window, so a picture's size affects the quality of the next one. Dropped pictures leave the
 * window untouched.
 */
#include "encoders/VideoEncoderJpeg.h"

#include "encoders/VideoEncoderSettings.h"

#include <media/MediaBufferBlock.h>
#include <media/MediaPixelType.h>
#include <media/MediaVideoRawFrame.h>

#include <utils/CWLogManager.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace {

// Frames per second as timescale over frame duration, e.g. 25000 / 1000 = 25.
double FrameRate(const MediaVideoFormat& format)
{
    return static_cast<double>(format.timescale) / static_cast<double>(format.frameDuration);
}

} // namespace

void VideoEncoderJpeg::RateWindow::Init(double targetBytes, double startValue)
{
    m_TargetBytes = targetBytes;
    m_SmoothedScale = 0;
    m_SmoothedSize = 0;
    m_Value = startValue;
}

// Blends each new size and scale into the running values with weight 0.8, then moves the value
// toward the smoothed scale multiplied by smoothed size over target.
void VideoEncoderJpeg::RateWindow::Update(double encodedBytes, int32_t scale)
{
    const double b = scale + 1.0;
    // The window has no history until a nonzero size arrives, so the first sample is taken as is;
    // a zero-byte result leaves it in this state.
    if (m_SmoothedSize == 0) {
        m_Value = b;
        m_SmoothedSize = encodedBytes;
        m_SmoothedScale = b;
        return;
    }
    m_SmoothedScale = 0.8 * b + 0.2 * m_SmoothedScale;
    m_SmoothedSize = 0.8 * encodedBytes + 0.2 * m_SmoothedSize;
    // Target 50000: after a first frame of scale 99 and 40000 bytes (value 100), scale 100 and
    // 60000 bytes give smoothed scale 100.8, smoothed size 56000 and v = 0.8 * 112.896 + 0.2 * 100
    // ≈ 110.3, so frames above target push the value up.
    const double v = 0.8 * (m_SmoothedSize * m_SmoothedScale / m_TargetBytes) + 0.2 * m_Value;
    // A NaN (no target) or an infinity falls to the ends of the range.
    m_Value = v > 10000 ? 10000 : (v >= 1 ? v : (std::isnan(v) ? 10000 : 1));
}

double VideoEncoderJpeg::EstimateInitialQuality(const SettingMjpg& setting)
{
    const MediaVideoFormat& format = setting.format;
    // Count of 8x8 blocks (pixels / 64); the estimate grows with blocks per second and shrinks as
    // the bitrate rises.
    const uint64_t blocks = (format.width * format.height) >> 6;
    const double fps = FrameRate(format);
    // 1920x1080 progressive at 25 fps and 10000 kbps: 32400 blocks, exponent ≈ 1.930, q ≈ 6.89 *
    // 56.89 + 12.73 ≈ 405 before the clamp.
    double q =
        std::exp(-0.000053 * setting.kbps + 0.0000001729 * static_cast<double>(blocks) * fps + 2.32) * 56.89 + 12.73;
    // Pictures up to 1279 wide take a fifth of the estimate; wider interlaced ones take one and a
    // half times it.
    if (format.width <= 1279)
        q *= 0.2;
    else if (format.GetScan() != 0)
        q *= 1.5;
    return std::min<double>(setting.max_quality, std::max<double>(setting.min_quality, q));
}

VideoEncoderJpeg::VideoEncoderJpeg(FrameEncodeCompleteObserver* observer, const base::CSharedObj<SettingMjpg>& setting)
    : VideoEncoder(observer, setting)
{
    const MediaVideoFormat& format = setting->format;
    // An interlaced picture is coded as two fields of half the rows each; an odd height leaves the
    // last row out of the field size.
    const uint64_t fieldHeight = format.GetScan() != 0 ? format.height >> 1 : format.height;
    // This also rejects a zero-height picture and a one-row interlaced one, so Encode can rely on
    // height being at least 1.
    if (format.width == 0 || format.width > 65535 || fieldHeight == 0 || fieldHeight > 65535)
        throw std::invalid_argument("VideoEncoderJpeg: picture size out of range");
    m_FieldHeight = static_cast<int32_t>(fieldHeight);
    const auto width = static_cast<int32_t>(format.width);
    // The first coder takes the whole picture, or the field on odd rows when interlaced; the
    // second coder is used only for interlaced pictures.
    m_CoderFirst.Init(Interlaced() ? 1 : 0, true, width, m_FieldHeight);
    m_CoderSecond.Init(2, true, width, m_FieldHeight);
    const double q0 = EstimateInitialQuality(*setting);
    m_Quality = q0;
    // The target in 64 bits: kbps << 10 overflows 32 bits for large rates.
    const double target = static_cast<double>(static_cast<int64_t>(setting->kbps) * 1024) * 0.125 / FrameRate(format);
    // Target bytes per frame: 8000 kbps at 25 fps gives 8000 * 1024 / 8 / 25 = 40960.
    m_RateWindow.Init(target, q0);
    ApplyQuality();
}

VideoEncoderJpeg::~VideoEncoderJpeg() = default;

int32_t VideoEncoderJpeg::GetEncodedType() { return MPT_Mjpeg; }

bool VideoEncoderJpeg::Interlaced() const { return m_Setting->format.GetScan() != 0; }

void VideoEncoderJpeg::ApplyQuality()
{
    const double q = m_RateWindow.GetQuality();
    m_Quality = q;
    // Above 1500 the AC cutoff falls from 63 by one per 80 of quality and never goes below 1: q =
    // 1900 gives 58, q = 10000 gives 1.
    const int32_t cutoff = q <= 1500 ? 63 : std::max(1, 63 - static_cast<int32_t>((q - 1500) / 80));
    // Rounds to nearest and caps at INT32_MAX so the cast cannot overflow.
    const auto scale = static_cast<int32_t>(std::min<double>(q + 0.5, INT32_MAX));
    // Coders are reset only when a rounded value changes, and both coders always receive the same
    // values.
    if (cutoff != m_AppliedCutoff) {
        m_AppliedCutoff = cutoff;
        m_CoderFirst.SetAcCutoff(cutoff);
        m_CoderSecond.SetAcCutoff(cutoff);
    }
    if (scale != m_AppliedScale) {
        m_AppliedScale = scale;
        m_CoderFirst.SetQuality(scale);
        m_CoderSecond.SetQuality(scale);
    }
}

void VideoEncoderJpeg::PatchSizeFields(uint8_t* buffer, size_t position1, size_t position2, uint32_t value1,
                                       uint32_t value2)
{
    // Writes each value big-endian in four bytes, e.g. 0x00012345 as 00 01 23 45; both positions
    // must lie inside the buffer.
    auto put = [buffer](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            buffer[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    put(position1, value1);
    put(position2, value2);
}

void VideoEncoderJpeg::Encode(base::CSharedObj<MediaFrame>& frame)
{
    // The quality used here comes from the sizes of the pictures before this one.
    ApplyQuality();
    auto raw = frame.DynamicCast<MediaVideoRawFrame>();
    const MediaVideoFormat& format = m_Setting->format;
    // UYVY takes four bytes per pixel pair, so a 1921-wide row needs 961 * 4 = 3844 bytes.
    const uint64_t rowBytes = (format.width + 1) / 2 * 4;
    // The last row needs only rowBytes, not a full stride.
    if (!raw || raw->GetStride() < static_cast<int64_t>(rowBytes) ||
        raw->GetSize() < static_cast<uint64_t>(raw->GetStride()) * (format.height - 1) + rowBytes) {
        utils::LogText(utils::LogWarning, "[VideoEncoderJpeg] picture dropped: not a UYVY picture of the format");
        return;
    }
    const uint8_t* data = raw->GetData();
    const auto stride = static_cast<size_t>(raw->GetStride());
    MediaBufferRef block;
    size_t size = 0;
    if (!Interlaced()) {
        // Compress must run before Encode, and its estimate sets the buffer capacity.
        const size_t capacity = JpegEncoder::OutputCapacity(m_CoderFirst.Compress(data, stride));
        block = MediaBufferRef::Make(capacity);
        size = m_CoderFirst.Encode(block.Payload(), capacity);
    } else {
        // Field one starts at the second row and field two at the first, each stepping two rows.
        const size_t estimateA = m_CoderFirst.Compress(data + stride, 2 * stride);
        const size_t estimateB = m_CoderSecond.Compress(data, 2 * stride);
        const size_t capacity = JpegEncoder::OutputCapacity(estimateA) + JpegEncoder::OutputCapacity(estimateB);
        block = MediaBufferRef::Make(capacity);
        uint8_t* payload = block.Payload();
        // Fields are written back to back, and each field's size is patched into its own two
        // header positions once it is known.
        const size_t sizeA = m_CoderFirst.Encode(payload, capacity);
        PatchSizeFields(payload, m_CoderFirst.SizeFieldPos1(), m_CoderFirst.SizeFieldPos2(),
                        static_cast<uint32_t>(sizeA), static_cast<uint32_t>(sizeA));
        const size_t sizeB = m_CoderSecond.Encode(payload + sizeA, capacity - sizeA);
        PatchSizeFields(payload + sizeA, m_CoderSecond.SizeFieldPos1(), m_CoderSecond.SizeFieldPos2(),
                        static_cast<uint32_t>(sizeB), static_cast<uint32_t>(sizeB));
        size = sizeA + sizeB;
    }
    // Every picture, including both fields of an interlaced one, is marked as a key frame.
    base::CSharedObj<MediaEncodedVideo> encoded(new MediaEncodedVideoGeneric(
        frame->GetTimestamp(), frame->GetDuration(), size, std::move(block), MediaEncodedVideo::KEY_FRAME, 0));
    if (m_Observer)
        m_Observer->OnFrameEncodeComplete(frame, encoded);
    // Releases this reference before the rate update; the size passed on covers both fields
    // together.
    encoded.Reset();
    m_RateWindow.Update(static_cast<double>(size), m_AppliedScale);
}
