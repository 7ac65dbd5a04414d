/*
 * Sets the defaults of a device description and resolves its default video format from the chosen
 * input, audio source and format indexes. Each index that has no entry throws runtime_error.
 */
#include "vl_fieldcast/SDeviceInfo.h"

#include <stdexcept>

namespace vl_fieldcast {

SDeviceInfo::SDeviceInfo()
{
    channel_sets[0] = {0};
    channel_sets[1] = {1};
    audio_gain.fill(1.0);
}

MediaVideoFormat SDeviceInfo::GetDefaultVideoFormat() const
{
    const auto input = inputs.find(default_input_index);
    if (input == inputs.end())
        throw std::runtime_error("invalid input index");
    const auto& sources = input->second.audio_inputs;
    const auto source = sources.find(default_audio_input_index);
    if (source == sources.end())
        throw std::runtime_error("invalid audio input index");
    int index = default_format_index;
    const std::set<int>& detected = source->second.detected_formats;
    // With detection on and some formats detected, a default index outside the detected set falls
    // back to the lowest detected index; for example, default 3 with {1, 4} detected uses 1.
    if (format_detection && !detected.empty() && detected.count(index) == 0)
        index = *detected.begin();
    const auto format = source->second.formats.find(index);
    if (format == source->second.formats.end())
        throw std::runtime_error("invalid format index");
    return format->second.video_format;
}

} // namespace vl_fieldcast
