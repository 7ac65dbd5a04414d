/*
 * Checks the conversions among numeric sample format codes, audio settings and the platform's
 * format records. It also checks the texts that describe format flags and stream formats, the
 * picture and plane copies, and the escaping of log text. Each test feeds fixed values and
 * compares exact results.
 */
#include "mac/MacConversions.h"

#include "LogText.h"

#include <media/CopyPlane.h>

#include <gtest/gtest.h>

namespace {

TEST(MacConversions, FloatStereoCodeBecomesLinearPcmSettingsAndBack)
{
    // 0x44200002 at 48000 gives 2 channels of interleaved, little-endian 32-bit float. Converting
    // back gives 0x44000002, without the 0x00200000 bit.
    const auto settings = AudioSettingsFromSampleFormat(0x44200002, 48000);
    ASSERT_TRUE(settings);
    EXPECT_EQ(0x6C70636Du, settings->formatId);
    EXPECT_EQ(48000, settings->sampleRate);
    EXPECT_EQ(2, settings->channels);
    EXPECT_EQ(32, settings->bitDepth);
    EXPECT_TRUE(settings->isFloat);
    EXPECT_FALSE(settings->isBigEndian);
    EXPECT_FALSE(settings->isNonInterleaved);
    EXPECT_EQ(0x44000002u, SampleFormatFromAudioSettings(*settings));
}

TEST(MacConversions, SettingsAndRecordsByCode)
{
    struct SRow {
        uint32_t code;
        bool hasSettings;
        int bitDepth;
        bool isFloat;
        MacAudiosampleformat record;
    };
    // A record's third member follows the code's low byte (2, 6 and 1). Codes without settings
    // still give a record, with -1 there and zeros elsewhere.
    const SRow rows[] = {
        {0x44000002, true, 32, true, {0x6C70636D, 0, 2, 0, 32}},
        {0x04000006, true, 32, false, {0x6C70636D, 4, 6, 0, 32}},
        {0x02000001, true, 16, false, {0x6C70636D, 0, 1, 0, 16}},
        {0x03000002, false, 0, false, {0, 0, -1, 0, 0}},
        {0, false, 0, false, {0, 0, -1, 0, 0}},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.code);
        const auto settings = AudioSettingsFromSampleFormat(row.code, 44100);
        ASSERT_EQ(row.hasSettings, bool(settings));
        if (settings) {
            EXPECT_EQ(row.bitDepth, settings->bitDepth);
            EXPECT_EQ(row.isFloat, settings->isFloat);
            // For each code in the table that has settings, the round trip returns the same code.
            EXPECT_EQ(row.code, SampleFormatFromAudioSettings(*settings));
        }
        EXPECT_EQ(row.record, MacFormatFromSampleFormat(row.code));
    }
}

TEST(MacConversions, SettingsOfAnotherDepthGiveTheBareChannelCount)
{
    audio::SAudioSettings settings;
    settings.bitDepth = 24;
    settings.channels = 2;
    // A depth not covered by the codes above leaves only the channel count, 2; default settings
    // give 0.
    EXPECT_EQ(2u, SampleFormatFromAudioSettings(settings));
    EXPECT_EQ(0u, SampleFormatFromAudioSettings(audio::SAudioSettings()));
}

TEST(MacConversions, RecordFamilyHelpers)
{
    // The record that MacFormatFromSampleFormat makes from 0x04000006 converts back to 0x44000006,
    // not to 0x04000006.
    EXPECT_EQ(0x44000006u, SampleFormatFromMacFormat({0x6C70636D, 4, 6, 0, 32}));
    // Flags 0 fit 0x44000000 but flags 1 do not; 0x04000000 needs the bits of 0xC, since 0x8 alone
    // fails; flags 0 do not fit 0x02000000.
    EXPECT_TRUE(FormatFlagsMatchSampleFormat(0, 0x44000000));
    EXPECT_FALSE(FormatFlagsMatchSampleFormat(1, 0x44000000));
    EXPECT_TRUE(FormatFlagsMatchSampleFormat(0xC, 0x04000000));
    EXPECT_FALSE(FormatFlagsMatchSampleFormat(0x8, 0x04000000));
    EXPECT_FALSE(FormatFlagsMatchSampleFormat(0, 0x02000000));
}

TEST(MacConversions, FlagTextsListEveryConstantSharingABit)
{
    // Every constant whose value shares a bit with 0x9 is listed, each followed by a space and a
    // line end, so several names can stand for one bit. A value of 0 lists nothing.
    EXPECT_EQ(L"kAudioFormatFlagIsFloat \nkAudioFormatFlagIsPacked \nkLinearPCMFormatFlagIsFloat \n"
              L"kLinearPCMFormatFlagIsPacked \nkLinearPCMFormatFlagsSampleFractionShift \n"
              L"kAppleLosslessFormatFlag_16BitSourceData \nkAppleLosslessFormatFlag_24BitSourceData \n",
              DescribeFormatFlags(0x9));
    EXPECT_EQ(L"", DescribeFormatFlags(0));
    EXPECT_EQ(L"(kAudioFormatLinearPCM true)", DescribeLinearPCM(0x6C70636D));
    EXPECT_EQ(L"(kAudioFormatLinearPCM false)", DescribeLinearPCM(0));
}

TEST(MacConversions, StreamFormatText)
{
    audio::SStreamDescription d;
    d.sampleRate = 48000;
    d.formatId = 0x6C70636D;
    d.formatFlags = 0x9;
    d.bytesPerPacket = 8;
    d.framesPerPacket = 1;
    d.bytesPerFrame = 8;
    d.channelsPerFrame = 2;
    d.bitsPerChannel = 32;
    const std::wstring text = DescribeStreamFormat(d);
    // find returning 0 means the text starts with these lines: values right-aligned in one column,
    // the format id as four characters, then the flag names.
    EXPECT_EQ(0u, text.find(L"Sample Rate:              48000 \n"
                            L"Format ID:                 lpcm \n"
                            L"Format Flags:                 9 \n"
                            L"Bytes per Packet:             8 \n"
                            L"Frames per Packet:            1 \n"
                            L"Bytes per Frame:              8 \n"
                            L"Channels per Frame:           2 \n"
                            L"Bits per Channel:            32 \n"
                            L"kAudioFormatFlagIsFloat \n"));
}

TEST(MacConversions, PictureCopyKeepsRowsStrideAndTimes)
{
    std::vector<uint8_t> bytes(16 * 3);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    // The source has 3 rows of 16 bytes, a duration of 8000 and the stamp 1234. The copy keeps all
    // 16 * 3 = 48 bytes and the stride of 16.
    const auto frame = CopySampleBufferPicture({bytes.data(), 16, 3, 8000}, 1234);
    EXPECT_EQ(1234, frame->GetTimestamp());
    EXPECT_EQ(8000, frame->GetDuration());
    EXPECT_EQ(48u, frame->GetSize());
    EXPECT_EQ(16, frame->GetStride());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), frame->GetData()));
}

TEST(MacConversions, PlaneCopyOfZeroRowsWritesNothing)
{
    uint8_t destination[4] = {7, 7, 7, 7};
    const uint8_t source[4] = {1, 2, 3, 4};
    // With a row count of zero, nothing is written, whatever the other sizes are.
    CopyPlane(destination, 4, source, 4, 4, 0);
    EXPECT_EQ(7, destination[0]);
}

TEST(LogText, ControlCharactersAreEscaped)
{
    EXPECT_EQ(L"a\\x0Ab\\x1Bc\\x7F\\\\", EscapeForLog(std::wstring(L"a\nb\x1b"
                                                                   L"c\x7f\\")));
    EXPECT_EQ(L"\\u2028", EscapeForLog(std::wstring(L"\u2028")));
    EXPECT_EQ(L"plain é", EscapeForLog(std::string("plain \xc3\xa9")));
}

} // namespace
