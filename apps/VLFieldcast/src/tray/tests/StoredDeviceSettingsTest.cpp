/*
 * Tests how StoreDeviceSettings and ApplyStoredDeviceSettings move a device's choices between
 * SFieldcastSettings::devices, keyed by device id, and the running devices. Storing copies a
 * device's active flag, default input, gains and per-input audio choices into its entry. It leaves
 * stored parts that the device lacks untouched and stores nothing for a device with an empty name
 * or id. Applying gives each device only what its kind takes and only for inputs, sources and
 * formats the device still has. It also adds an entry for a device seen for the first time, unless
 * the device is an audio input. The Device helper builds the same card for every test, so the
 * numbers below refer to it.
 */
#include "StoredDeviceSettings.h"

#include <gtest/gtest.h>

using vl_fieldcast::DeviceKindAudioInput;
using vl_fieldcast::DeviceKindCamera;
using vl_fieldcast::DeviceKindDeckLink;
using vl_fieldcast::DeviceKindDisplay;
using vl_fieldcast_settings::SFieldcastSettings;

namespace {

// A device with inputs 0 and 1; input 0 has audio sources 0 and 1, source 0 has formats 5 and 6.
std::shared_ptr<vl_fieldcast::SDeviceInfo> Device(const std::string& id, int kind)
{
    // Each test builds a fresh device, so changes made by one test never reach another.
    auto device = std::make_shared<vl_fieldcast::SDeviceInfo>();
    device->id = id;
    device->name = L"Device";
    device->kind = kind;
    device->is_active = true;
    device->default_input_index = 1;
    device->audio_gain.fill(0.5);
    for (int input : {0, 1})
        device->inputs[input].name = L"in";
    auto& sources = device->inputs[0].audio_inputs;
    sources[0].formats[5].default_left_audio_channel = 2;
    sources[0].formats[5].default_right_audio_channel = 3;
    // Indexing alone creates format 6 with default channels, so the card has a second format that
    // a stored entry can fill in while format 5 keeps its own channels 2 and 3.
    sources[0].formats[6];
    sources[0].default_format_index = 5;
    sources[0].auto_default_format_index = false;
    // Indexing alone creates source 1, so the input has sources 0 and 1 and a stored default
    // source index of 9 has nothing to point at.
    sources[1];
    device->inputs[0].default_audio_input_index = 0;
    return device;
}

TEST(StoredDeviceSettings, StoresTheRunningChoices)
{
    SFieldcastSettings settings;
    StoreDeviceSettings(settings, *Device("card", DeviceKindDeckLink));
    ASSERT_EQ(settings.devices.count("card"), 1u);
    const auto& entry = settings.devices["card"];
    EXPECT_TRUE(entry.is_active);
    EXPECT_EQ(entry.default_input_index, 1);
    // fill set every gain to 0.5, so index 15 shows that the gains are stored well past the first
    // one.
    EXPECT_EQ(entry.audio_gain[15], 0.5);
    const auto& source = entry.inputs.at(0).audio_inputs.at(0);
    EXPECT_EQ(source.default_format_index, 5);
    EXPECT_FALSE(source.auto_default_format_index);
    EXPECT_EQ(source.formats.at(5).default_left_audio_channel, 2);
    EXPECT_EQ(source.formats.at(5).default_right_audio_channel, 3);
}

TEST(StoredDeviceSettings, NothingForADeviceWithoutNameOrId)
{
    SFieldcastSettings settings;
    auto unnamed = Device("cam", DeviceKindCamera);
    // A device with an empty name and one with an empty id are both skipped, so neither call adds
    // an entry.
    unnamed->name.clear();
    StoreDeviceSettings(settings, *unnamed);
    StoreDeviceSettings(settings, *Device("", DeviceKindCamera));
    EXPECT_TRUE(settings.devices.empty());
}

TEST(StoredDeviceSettings, StoredPartsTheDeviceLacksStay)
{
    SFieldcastSettings settings;
    // Input 7 exists only in the stored entry; storing the card, which has only inputs 0 and 1,
    // must not drop it.
    settings.devices["card"].inputs[7].default_audio_input_index = 4;
    StoreDeviceSettings(settings, *Device("card", DeviceKindDeckLink));
    EXPECT_EQ(settings.devices["card"].inputs.at(7).default_audio_input_index, 4);
}

TEST(StoredDeviceSettings, FirstSeenDevicesAreStoredAndAudioInputsNever)
{
    SFieldcastSettings settings;
    // Neither device has an entry yet. The camera gets one, and the audio input device never does.
    DeviceMap devices{{"cam", Device("cam", DeviceKindCamera)}, {"mic", Device("mic", DeviceKindAudioInput)}};
    ApplyStoredDeviceSettings(settings, devices);
    EXPECT_EQ(settings.devices.count("cam"), 1u);
    EXPECT_EQ(settings.devices.count("mic"), 0u);
    // A device seen for the first time has its own values copied into the store, not the other way
    // round.
    EXPECT_EQ(devices["cam"]->default_input_index, 1) << "a device seen first keeps its values";
}

TEST(StoredDeviceSettings, CameraAndDisplayTakeOnlyInputActiveFlagAndGains)
{
    // Both kinds run the same checks against a fresh store, so a failure names the kind that
    // broke.
    for (int kind : {DeviceKindCamera, DeviceKindDisplay}) {
        SFieldcastSettings settings;
        auto& entry = settings.devices["dev"];
        entry.is_active = false;
        entry.default_input_index = 0;
        entry.audio_gain.fill(2.0);
        entry.inputs[0].default_audio_input_index = 1;
        DeviceMap devices{{"dev", Device("dev", kind)}};
        ApplyStoredDeviceSettings(settings, devices);
        const auto& device = *devices["dev"];
        EXPECT_FALSE(device.is_active);
        EXPECT_EQ(device.default_input_index, 0);
        EXPECT_EQ(device.audio_gain[3], 2.0);
        // The stored default source 1 is not applied, so the device keeps its own 0 even though
        // source 1 exists.
        EXPECT_EQ(device.inputs.at(0).default_audio_input_index, 0) << "kind " << kind;
    }
}

TEST(StoredDeviceSettings, CardTakesOnlyWhatItStillHas)
{
    SFieldcastSettings settings;
    auto& entry = settings.devices["card"];
    // The card's input 0 has only sources 0 and 1, so index 9 is refused and the device keeps 0.
    entry.inputs[0].default_audio_input_index = 9; // no such source: stays 0
    auto& source = entry.inputs[0].audio_inputs[0];
    source.auto_default_format_index = true;
    // Format 8 does not exist on source 0, so the default format stays 5 while the auto flag
    // (true) is still taken.
    source.default_format_index = 8; // no such format: stays 5
    source.formats[6].default_left_audio_channel = 11;
    source.formats[6].default_right_audio_channel = 12;
    source.formats[9].default_left_audio_channel = 13; // no such format: ignored
    entry.inputs[4].default_audio_input_index = 1;     // no such input: ignored
    DeviceMap devices{{"card", Device("card", DeviceKindDeckLink)}};
    ApplyStoredDeviceSettings(settings, devices);
    const auto& input = devices["card"]->inputs.at(0);
    EXPECT_EQ(input.default_audio_input_index, 0);
    const auto& applied = input.audio_inputs.at(0);
    EXPECT_TRUE(applied.auto_default_format_index);
    EXPECT_EQ(applied.default_format_index, 5);
    EXPECT_EQ(applied.formats.at(6).default_left_audio_channel, 11);
    EXPECT_EQ(applied.formats.at(6).default_right_audio_channel, 12);
    // Format 5 has no stored channels, so applying keeps the card's own 2 and 3 instead of
    // resetting them.
    EXPECT_EQ(applied.formats.at(5).default_left_audio_channel, 2) << "its own entries keep their values";
    EXPECT_EQ(applied.formats.count(9), 0u);
    EXPECT_EQ(devices["card"]->inputs.count(4), 0u);
}

} // namespace
