#pragma once

#include "encoders/VideoEncoderMt.h"

#include <functional>
#include <utility>

// Test-only construction of the parallel encoder over inner encoders that a test makes, and a
// hook into its destruction.
class VideoEncoderMtTesting {
public:
    using InnerFactory = VideoEncoderMt::InnerFactory;

    static VideoEncoderMt* Create(VideoEncoder::FrameEncodeCompleteObserver* observer,
                                  const VideoEncoder::SettingRef& setting, const InnerFactory& factory)
    {
        return new VideoEncoderMt(observer, setting, factory);
    }

    // Called by the destructor once it has stopped deliveries, before it waits for the tasks.
    static void SetStoppingHook(VideoEncoderMt& encoder, std::function<void()> hook)
    {
        encoder.m_StoppingHook = std::move(hook);
    }
};
