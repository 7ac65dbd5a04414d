#pragma once

#include "encoders/VideoEncoderMt.h"

// Test-only construction of the parallel encoder over inner encoders that a test makes.
class VideoEncoderMtTesting {
public:
    using InnerFactory = VideoEncoderMt::InnerFactory;

    static VideoEncoderMt* Create(VideoEncoder::FrameEncodeCompleteObserver* observer,
                                  const VideoEncoder::SettingRef& setting, const InnerFactory& factory)
    {
        return new VideoEncoderMt(observer, setting, factory);
    }
};
