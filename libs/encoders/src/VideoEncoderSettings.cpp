/*
 * Constructs the H.264 setting with its source format set to the target format and every layer's
 * rate and maximum rate at -1.
 */
#include "encoders/VideoEncoderSettings.h"

VideoEncoder::SettingH264::SettingH264(const MediaVideoFormat& format, int32_t kbps)
    : Setting(format, kbps), source_format(format)
{
    for (int32_t i = 0; i < MAX_LAYERS; ++i) {
        layer_kbps[i] = -1;
        layer_max_kbps[i] = -1;
    }
}
