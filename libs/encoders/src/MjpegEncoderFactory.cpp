#include "MjpegEncoderFactory.h"

#include <stdexcept>

VideoEncoder* NewJpegEncoder(VideoEncoder::FrameEncodeCompleteObserver*,
                             const base::CSharedObj<VideoEncoder::SettingMjpg>&) {
    throw std::runtime_error("Unsupported encoder type");
}

VideoEncoder* NewParallelEncoder(VideoEncoder::FrameEncodeCompleteObserver*, const VideoEncoder::SettingRef&) {
    throw std::runtime_error("Unsupported encoder type");
}
