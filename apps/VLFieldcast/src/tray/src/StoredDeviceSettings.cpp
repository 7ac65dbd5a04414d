/*
 * Copies device choices between the running device records and their stored entries, which are
 * keyed by device id. Storing writes the top-level fields, then walks inputs, audio sources and
 * formats, creating stored entries with operator[] as it goes. Applying goes the other way but
 * touches only keys the running device has, and takes a stored default index only when that index
 * is a key of the device's own map. The refresh orders the work: current selections become
 * defaults, stored choices are applied, then selections are taken from the defaults again.
 */
#include "StoredDeviceSettings.h"

#include <windows/DefaultSelection.h>

using vl_fieldcast::DeviceKindAudioInput;
using vl_fieldcast::DeviceKindDeckLink;
using vl_fieldcast::SDeviceInfo;
namespace stored = vl_fieldcast_settings;

namespace {

// Gains are assigned from one side's gain set to the other's, so both must hold the same number of
// channels.
static_assert(SDeviceInfo::kChannels == stored::kAudioGainChannels, "one gain per channel on both sides");

void StoreInputs(stored::SDeviceInfo& entry, const SDeviceInfo& device)
{
    for (const auto& [inputKey, input] : device.inputs) {
        stored::SDeviceInput& storedInput = entry.inputs[inputKey];
        storedInput.default_audio_input_index = input.default_audio_input_index;
        for (const auto& [sourceKey, source] : input.audio_inputs) {
            stored::SDeviceAudioInput& storedSource = storedInput.audio_inputs[sourceKey];
            storedSource.auto_default_format_index = source.auto_default_format_index;
            storedSource.default_format_index = source.default_format_index;
            for (const auto& [formatKey, format] : source.formats) {
                stored::SDeviceAudioInputFormat& storedFormat = storedSource.formats[formatKey];
                storedFormat.default_left_audio_channel = format.default_left_audio_channel;
                storedFormat.default_right_audio_channel = format.default_right_audio_channel;
            }
        }
    }
}

void ApplySource(const stored::SDeviceAudioInput& storedSource, vl_fieldcast::SDeviceAudioInput& source)
{
    source.auto_default_format_index = storedSource.auto_default_format_index;
    // A stored default format is taken only if the device still offers that format key; otherwise
    // the device keeps its own default.
    if (source.formats.count(storedSource.default_format_index))
        source.default_format_index = storedSource.default_format_index;
    for (const auto& [formatKey, storedFormat] : storedSource.formats) {
        // Stored formats the device no longer offers are skipped here and stay in the stored
        // entry.
        const auto format = source.formats.find(formatKey);
        if (format == source.formats.end())
            continue;
        format->second.default_left_audio_channel = storedFormat.default_left_audio_channel;
        format->second.default_right_audio_channel = storedFormat.default_right_audio_channel;
    }
}

void ApplyInputs(const stored::SDeviceInfo& entry, SDeviceInfo& device)
{
    for (const auto& [inputKey, storedInput] : entry.inputs) {
        const auto input = device.inputs.find(inputKey);
        if (input == device.inputs.end())
            continue;
        auto& sources = input->second.audio_inputs;
        if (sources.count(storedInput.default_audio_input_index))
            input->second.default_audio_input_index = storedInput.default_audio_input_index;
        for (const auto& [sourceKey, storedSource] : storedInput.audio_inputs) {
            const auto source = sources.find(sourceKey);
            if (source != sources.end())
                ApplySource(storedSource, source->second);
        }
    }
}

// Every kind except audio inputs takes part in storing and applying.
bool HasStoredChoices(const SDeviceInfo& device) { return device.kind != DeviceKindAudioInput; }

} // namespace

void StoreDeviceSettings(stored::SFieldcastSettings& settings, const SDeviceInfo& device)
{
    // Without an id there would be an empty key in the stored map, so such a device is left out.
    if (device.name.empty() || device.id.empty())
        return;
    stored::SDeviceInfo& entry = settings.devices[device.id];
    entry.default_input_index = device.default_input_index;
    entry.is_active = device.is_active;
    entry.audio_gain = device.audio_gain;
    StoreInputs(entry, device);
}

void ApplyStoredDeviceSettings(stored::SFieldcastSettings& settings, DeviceMap& devices)
{
    for (auto& [id, device] : devices) {
        if (!HasStoredChoices(*device))
            continue;
        const auto entry = settings.devices.find(id);
        if (entry == settings.devices.end()) {
            StoreDeviceSettings(settings, *device);
            continue;
        }
        device->default_input_index = entry->second.default_input_index;
        device->is_active = entry->second.is_active;
        device->audio_gain = entry->second.audio_gain;
        // Only capture cards take their per-input choices back; other kinds take the top-level
        // fields alone.
        if (device->kind == DeviceKindDeckLink)
            ApplyInputs(entry->second, *device);
    }
}

void RefreshStoredSelection(stored::SFieldcastSettings& settings, DeviceMap& devices)
{
    // Audio inputs are skipped in both selection passes as well as in the apply step.
    for (const auto& entry : devices)
        if (HasStoredChoices(*entry.second))
            StoreDefaultSelection(entry.first, devices);
    ApplyStoredDeviceSettings(settings, devices);
    for (const auto& entry : devices)
        if (HasStoredChoices(*entry.second))
            ApplyDefaultSelection(entry.first, devices);
}
