/*
 * Construction always throws, so CreateSingle with a DNxHD setting never yields an encoder.
 */
#include "encoders/VideoEncoderAvidDnx.h"

#include <stdexcept>

VideoEncoderAvidDnx::VideoEncoderAvidDnx(FrameEncodeCompleteObserver* observer,
                                         const base::CSharedObj<SettingDnxhd>& setting)
    : VideoEncoder(observer, setting)
{
    throw std::runtime_error("Unsupported encoder type");
}
