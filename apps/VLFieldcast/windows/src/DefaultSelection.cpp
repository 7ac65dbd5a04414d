/*
 * Copies the chosen audio source, format, format-detection flag and left and right channels
 * between a device record's own defaults and the input entry that the record currently selects.
 * StoreDefaultSelection writes the device-level choice down into the nested input, source and
 * format entries. ApplyDefaultSelection reads those nested entries back up into the device. Both
 * walk device, default input, audio source, format, and stop at the first missing link, so a
 * partial chain leaves the deeper fields untouched.
 */
#include "windows/DefaultSelection.h"

namespace {
// Returns the input entry under the device's default input index, or null when the id is absent,
// maps to a null device, or the index has no entry.
vl_fieldcast::SDeviceInput* ChosenInput(const std::string& id, FieldcastDeviceMap& devices)
{
    const auto device = devices.find(id);
    if (device == devices.end() || !device->second)
        return nullptr;
    auto& inputs = device->second->inputs;
    const auto input = inputs.find(device->second->default_input_index);
    return input == inputs.end() ? nullptr : &input->second;
}
} // namespace

void StoreDefaultSelection(const std::string& id, FieldcastDeviceMap& devices)
{
    vl_fieldcast::SDeviceInput* input = ChosenInput(id, devices);
    if (!input)
        return;
    // The lookup cannot insert here, because ChosenInput has already found this id with a non-null
    // device.
    const vl_fieldcast::SDeviceInfo& device = *devices[id];
    const auto source = input->audio_inputs.find(device.default_audio_input_index);
    if (source == input->audio_inputs.end())
        return;
    input->default_audio_input_index = source->first;
    const auto format = source->second.formats.find(device.default_format_index);
    if (format == source->second.formats.end())
        return;
    source->second.default_format_index = format->first;
    source->second.auto_default_format_index = device.format_detection;
    format->second.default_left_audio_channel = device.left_audio_channel;
    format->second.default_right_audio_channel = device.right_audio_channel;
}

void ApplyDefaultSelection(const std::string& id, FieldcastDeviceMap& devices)
{
    const vl_fieldcast::SDeviceInput* input = ChosenInput(id, devices);
    if (!input)
        return;
    vl_fieldcast::SDeviceInfo& device = *devices[id];
    const auto source = input->audio_inputs.find(input->default_audio_input_index);
    if (source == input->audio_inputs.end())
        return;
    device.default_audio_input_index = source->first;
    const auto format = source->second.formats.find(source->second.default_format_index);
    if (format == source->second.formats.end())
        return;
    device.default_format_index = format->first;
    device.format_detection = source->second.auto_default_format_index;
    device.left_audio_channel = format->second.default_left_audio_channel;
    device.right_audio_channel = format->second.default_right_audio_channel;
}
