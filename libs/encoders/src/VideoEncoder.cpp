/*
 * Base video encoder plus the factory that picks a concrete encoder from the setting's dynamic
 * type. The outer Create wraps multithreaded MJPEG and all DNxHD in the parallel encoder and logs
 * an MF fallback. CreateSingle never returns the parallel encoder. The base Encode passes raw
 * frames on as key frames.
 */
#include "encoders/VideoEncoder.h"

#include "MjpegEncoderFactory.h"
#include "encoders/VideoEncoderAvidDnx.h"
#include "encoders/VideoEncoderH264.h"
#include "encoders/VideoEncoderH264Mf.h"

#include <media/MediaPixelType.h>
#include <media/MediaVideoRawFrame.h>

#include <utils/CWLogManager.h>

#include <exception>

namespace {

const char kUnknownEncoder[] = "VideoEncoder: Unknown encoder";

// The platform H.264 encoder cannot be built here; the kit's encoder takes its place.
VideoEncoder* NewH264MfEncoder(VideoEncoder::FrameEncodeCompleteObserver* observer,
                               const base::CSharedObj<VideoEncoder::SettingH264>& setting,
                               VideoEncoder::H264AvccObserver* avccObserver, bool logFallback)
{
    try {
        return new VideoEncoderH264Mf(observer, setting, avccObserver);
    } catch (const std::exception&) {
        if (logFallback)
            utils::LogText(utils::LogInfo, "Create MF encoder error");
    }
    return new VideoEncoderH264(observer, setting, avccObserver);
}

enum class EFactory { Outer, Single };

VideoEncoder* CreateEncoder(EFactory factory, VideoEncoder::FrameEncodeCompleteObserver* observer,
                            const VideoEncoder::SettingRef& setting, VideoEncoder::H264AvccObserver* avccObserver)
{
    if (!setting)
        throw MediaStream::MediaException(MediaStream::UNSUPPORTED_VIDEO, kUnknownEncoder);
    // Only the outer factory logs the fallback.
    if (auto h264 = setting.DynamicCast<VideoEncoder::SettingH264Mf>())
        return NewH264MfEncoder(observer, h264, avccObserver, factory == EFactory::Outer);
    if (auto h264 = setting.DynamicCast<VideoEncoder::SettingH264>())
        return new VideoEncoderH264(observer, h264, avccObserver);
    if (auto mjpg = setting.DynamicCast<VideoEncoder::SettingMjpg>()) {
        if (factory == EFactory::Outer && mjpg->multithread)
            return NewParallelEncoder(observer, setting);
        return NewJpegEncoder(observer, mjpg);
    }
    if (auto dnxhd = setting.DynamicCast<VideoEncoder::SettingDnxhd>()) {
        if (factory == EFactory::Outer)
            return NewParallelEncoder(observer, setting);
        return new VideoEncoderAvidDnx(observer, dnxhd);
    }
    // A raw setting gets the pass-through base.
    if (setting.DynamicCast<VideoEncoder::SettingRaw>())
        return new VideoEncoder(observer, setting);
    throw MediaStream::MediaException(MediaStream::UNSUPPORTED_VIDEO, kUnknownEncoder);
}

} // namespace

VideoEncoder::VideoEncoder(FrameEncodeCompleteObserver* observer, const SettingRef& setting)
    : m_Observer(observer), m_Setting(setting)
{
}

VideoEncoder::~VideoEncoder()
{
    m_ParameterSets.clear();
    m_Setting.Reset();
}

// The base always reports UYVY, whatever the setting says.
int32_t VideoEncoder::GetEncodedType() { return MPT_Uyvy; }

void VideoEncoder::SaveSettings(const char*) {}

void VideoEncoder::Encode(base::CSharedObj<MediaFrame>& frame)
{
    // Frames that are not raw video frames are dropped silently.
    auto raw = frame.DynamicCast<MediaVideoRawFrame>();
    if (!raw || !m_Observer)
        return;
    base::CSharedObj<MediaEncodedVideo> wrapper(new MediaEncodedVideoRaw(raw, MediaEncodedVideo::KEY_FRAME, 0));
    m_Observer->OnFrameEncodeComplete(frame, wrapper);
}

VideoEncoder* VideoEncoder::Create(FrameEncodeCompleteObserver* observer, const SettingRef& setting,
                                   H264AvccObserver* avccObserver)
{
    return CreateEncoder(EFactory::Outer, observer, setting, avccObserver);
}

VideoEncoder* VideoEncoder::CreateSingle(FrameEncodeCompleteObserver* observer, const SettingRef& setting,
                                         H264AvccObserver* avccObserver)
{
    return CreateEncoder(EFactory::Single, observer, setting, avccObserver);
}

int32_t VideoEncoder::EncodedTypeOf(const SettingRef& setting)
{
    if (setting.DynamicCast<SettingH264>())
        return MPT_H264;
    if (setting.DynamicCast<SettingMjpg>())
        return MPT_Mjpeg;
    if (setting.DynamicCast<SettingDnxhd>())
        return MPT_DnxHd;
    if (setting.DynamicCast<SettingRaw>())
        return MPT_Uyvy;
    throw MediaException(UNSUPPORTED_VIDEO, kUnknownEncoder);
}
