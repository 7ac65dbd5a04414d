#pragma once

#include <cstdint>

// The lowest H.264 level_idc (levels 1 to 5.2, without 1b) whose limits hold the picture size,
// the luma sample rate and the bit rate in the profile's column. scan 0 is progressive, anything
// else interlaced (whole macroblock pairs). Throws std::runtime_error "H264Level: Invalid format"
// when no level fits or the frame duration is not positive.
int32_t H264Level(int32_t profile_idc, int32_t width, int32_t height, int32_t timescale, int32_t frame_duration,
                  int32_t kbps, int32_t scan);
