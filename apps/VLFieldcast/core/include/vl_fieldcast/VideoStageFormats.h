#pragma once

#include <cstdint>

#include "encoders/VideoEncoder.h"
#include "media/MediaVideoFormat.h"
#include "vl_fieldcast/SPipelineContext.h"

namespace vl_fieldcast {

// numerator << 16 | denominator of width : height reduced; 0 when either is 0.
uint32_t DisplayAspect(uint64_t width, uint64_t height);
// The pixel type the video encoder of `encoderType` reads: packed UYVY for MJPEG (2), else yuv12.
int32_t EncoderInputPixelType(int encoderType);
// The encoder's input format for the session in `context`.
MediaVideoFormat EncoderInputFormat(const SPipelineContext& context);
// Whether sessions of `encoderType` can stream pictures of width x height: type 0 (nothing
// encoded) any size, MJPEG (2) an even width, H.264 (1 and 3) an even width and height; no other
// type.
bool EncoderTakesPictures(int encoderType, int64_t width, int64_t height);
// The settings of the video encoder of the session's type; null for an unknown type.
VideoEncoder::SettingRef MakeVideoEncoderSetting(const SPipelineContext& context);

} // namespace vl_fieldcast
