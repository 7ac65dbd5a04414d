/*
 * Tests the two-way copy between a device record's flat default fields (input, audio input,
 * format, detection flag, left and right channels) and the per-input tree of audio inputs and
 * formats. StoreDefaultSelection writes the flat values into the tree under the chosen input.
 * ApplyDefaultSelection reads the chosen input's tree back into the flat fields. The last test
 * checks that a missing key ends the copy at its own level, and that a null or unknown device id
 * leaves the map as it was.
 */
#include "windows/DefaultSelection.h"

#include "DeviceRecords.h"

#include <gtest/gtest.h>

using namespace window_tests;

namespace {
// A map holding one Card record: inputs 0 and 1, audio inputs -1, 0 and 1 under each, and Analog
// formats keyed 10 to 13.
FieldcastDeviceMap OneCard() { return {{"card", Card("card")}}; }
} // namespace

// Input 1, Analog and format 12 are all present, so every level is written, and format_detection
// becomes the audio input's auto flag.
TEST(DefaultSelection, StoreCopiesTheFlatChoiceIntoTheChosenInput)
{
    FieldcastDeviceMap devices = OneCard();
    SDeviceInfo& card = *devices["card"];
    card.default_input_index = 1;
    card.default_audio_input_index = 1;
    card.default_format_index = 12;
    card.format_detection = true;
    card.left_audio_channel = 5;
    card.right_audio_channel = 7;
    StoreDefaultSelection("card", devices);
    const SDeviceInput& input = card.inputs[1];
    EXPECT_EQ(input.default_audio_input_index, 1);
    const SDeviceAudioInput& analog = input.audio_inputs.at(1);
    EXPECT_EQ(analog.default_format_index, 12);
    EXPECT_TRUE(analog.auto_default_format_index);
    EXPECT_EQ(analog.formats.at(12).default_left_audio_channel, 5);
    EXPECT_EQ(analog.formats.at(12).default_right_audio_channel, 7);
    EXPECT_EQ(card.inputs[0].default_audio_input_index, 0) << "the other input keeps its own choice";
}

// Card leaves default_input_index at 0, so Apply reads input 0's tree: audio input 1, then its
// format 13 and that format's channels.
TEST(DefaultSelection, ApplyCopiesTheTreeIntoTheFlatChoice)
{
    FieldcastDeviceMap devices = OneCard();
    SDeviceInfo& card = *devices["card"];
    SDeviceInput& input = card.inputs[0];
    input.default_audio_input_index = 1;
    input.audio_inputs[1].default_format_index = 13;
    input.audio_inputs[1].auto_default_format_index = true;
    input.audio_inputs[1].formats[13].default_left_audio_channel = 3;
    input.audio_inputs[1].formats[13].default_right_audio_channel = 4;
    ApplyDefaultSelection("card", devices);
    EXPECT_EQ(card.default_audio_input_index, 1);
    EXPECT_EQ(card.default_format_index, 13);
    EXPECT_TRUE(card.format_detection);
    EXPECT_EQ(card.left_audio_channel, 3);
    EXPECT_EQ(card.right_audio_channel, 4);
}

// Each row misses one level: input 7, audio input 9 or format 99. In the third row the audio index
// 1 is still stored, because it exists, but format 99 is not.
TEST(DefaultSelection, MissingEntriesStopWhereTheyAre)
{
    const struct {
        int input;
        int audioInput;
        int format;
        int storedAudio;  // the input's key after Store
        int storedFormat; // the audio input's key after Store
    } rows[] = {{7, 1, 12, 0, 0}, {0, 9, 0, 0, 0}, {0, 1, 99, 1, 10}};
    for (const auto& row : rows) {
        FieldcastDeviceMap devices = OneCard();
        SDeviceInfo& card = *devices["card"];
        card.default_input_index = row.input;
        card.default_audio_input_index = row.audioInput;
        card.default_format_index = row.format;
        card.left_audio_channel = 6;
        StoreDefaultSelection("card", devices);
        EXPECT_EQ(card.inputs[0].default_audio_input_index, row.storedAudio) << row.input << "/" << row.audioInput;
        // Analog's format key stays at Card's 10 in every row, because no row reaches an existing
        // format.
        EXPECT_EQ(card.inputs[0].audio_inputs[1].default_format_index, 10);
        // The channel value 6 is written only into an existing format key, so no format may carry
        // it.
        for (const auto& format : card.inputs[0].audio_inputs[1].formats)
            EXPECT_NE(format.second.default_left_audio_channel, 6);
    }
    FieldcastDeviceMap devices = OneCard();
    devices["none"] = nullptr;
    StoreDefaultSelection("none", devices);
    // An unknown id must not be inserted into the map (as operator[] would), so the size stays at
    // the two entries added above.
    ApplyDefaultSelection("absent", devices);
    EXPECT_EQ(devices.size(), 2u);
}
