/*
 * Construction helpers for the MJPEG and parallel branches of the video encoder factory; each
 * allocates a new encoder and returns it.
 */
#include "MjpegEncoderFactory.h"

#include "encoders/VideoEncoderJpeg.h"
#include "encoders/VideoEncoderMt.h"

VideoEncoder* NewJpegEncoder(VideoEncoder::FrameEncodeCompleteObserver* observer,
                             const base::CSharedObj<VideoEncoder::SettingMjpg>& setting)
{
    return new VideoEncoderJpeg(observer, setting);
}

VideoEncoder* NewParallelEncoder(VideoEncoder::FrameEncodeCompleteObserver* observer,
                                 const VideoEncoder::SettingRef& setting)
{
    // The parallel encoder is given the whole setting, not an MJPEG-specific one.
    return new VideoEncoderMt(observer, setting);
}
