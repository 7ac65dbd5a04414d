#pragma once

#include "encoders/VideoEncoder.h"

// The DNxHD encoder, which this system does not have: construction always throws
// std::runtime_error "Unsupported encoder type".
class VideoEncoderAvidDnx : public VideoEncoder {
public:
    VideoEncoderAvidDnx(FrameEncodeCompleteObserver* observer, const base::CSharedObj<SettingDnxhd>& setting);
};
