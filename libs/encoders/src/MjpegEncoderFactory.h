#pragma once

#include "encoders/VideoEncoder.h"

// The MJPEG branches of the video encoder factories.

// The single-threaded MJPEG encoder.
VideoEncoder* NewJpegEncoder(VideoEncoder::FrameEncodeCompleteObserver* observer,
                             const base::CSharedObj<VideoEncoder::SettingMjpg>& setting);
// The parallel encoder over instances of the setting's single encoder.
VideoEncoder* NewParallelEncoder(VideoEncoder::FrameEncodeCompleteObserver* observer,
                                 const VideoEncoder::SettingRef& setting);
