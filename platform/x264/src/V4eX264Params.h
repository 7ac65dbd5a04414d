#pragma once

#include "v4e/v4e.h"

#include <x264.h>

namespace v4e_detail {

// The x264 parameters for a settings record; 0, or a negative result for settings that cannot be
// mapped.
int MapSettings(const v4e_settings_t& settings, x264_param_t& param);
// Writes the effective settings of an open encoder into the record.
void ReadBack(x264_t* encoder, v4e_settings_t& settings);
// The x264 picture for a picture record; false when it does not match the encoder's input.
bool MapPicture(const v4e_settings_t& settings, const v4e_picture_t& picture, x264_picture_t& out);

} // namespace v4e_detail
