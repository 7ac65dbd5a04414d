#pragma once

#include "encoders/VideoEncoder.h"

// The platform's H.264 encoder, which this system does not have: construction always throws
// std::runtime_error "Unsupported encoder type".
class VideoEncoderH264Mf : public VideoEncoder {
public:
    VideoEncoderH264Mf(FrameEncodeCompleteObserver* observer, const base::CSharedObj<SettingH264>& setting,
                       H264AvccObserver* avccObserver);
};
