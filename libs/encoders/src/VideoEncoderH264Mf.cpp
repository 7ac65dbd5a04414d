/*
 * Passes the observer and setting to the base encoder, then always throws std::runtime_error, so
 * constructing this encoder never succeeds.
 */
#include "encoders/VideoEncoderH264Mf.h"

#include <stdexcept>

VideoEncoderH264Mf::VideoEncoderH264Mf(FrameEncodeCompleteObserver* observer,
                                       const base::CSharedObj<SettingH264>& setting, H264AvccObserver*)
    : VideoEncoder(observer, setting)
{
    throw std::runtime_error("Unsupported encoder type");
}
