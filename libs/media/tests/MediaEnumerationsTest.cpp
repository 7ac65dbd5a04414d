/*
 * Checks the free functions that turn pixel types, scan words and audio sample types into text,
 * sizes and counts. Most tests walk a table of inputs and expected outputs. The tables
 * deliberately include out-of-range values, negative numbers and the 64-bit extremes, which pins
 * down the fallback results: "Unknown" text, zero sizes, MPT_Unmapped or index 15. Each test
 * stands alone and needs no set-up.
 */
#include "media/MediaPixelType.h"
#include "media/MediaSampleType.h"
#include "media/VideoScan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the pixel table: the type value, its expected text, its expected GetPixelTypeClass
// value and its bits per pixel. Compressed types expect 0 for both numbers.
struct SPixelRow {
    int32_t type;
    const char* text;
    int32_t family;
    int32_t bits;
};

// Value 15 and the values just outside the range, -1 and 16, all expect "Unknown" and zeros, so
// the lookups must be bounded on both sides.
const SPixelRow kPixelRows[] = {
    {0, "Unknown", 0, 0},
    {1, "Uncompressed RGB24", 4, 24},
    {2, "Uncompressed RGB32", 4, 32},
    {3, "Uncompressed uyvy", 2, 16},
    {4, "BlackMagic Design MJPEG AVI", 0, 0},
    {5, "Avid DNxHD", 0, 0},
    {6, "H264", 0, 0},
    {7, "WMV3", 0, 0},
    {8, "yuyv", 2, 16},
    {9, "yvyu", 2, 16},
    {10, "yuv12", 3, 12},
    {11, "yv12", 3, 12},
    {12, "10bit uyvy", 2, 10},
    {13, "m420", 3, 12},
    {14, "nv12", 3, 12},
    {15, "Unknown", 0, 0},
    {-1, "Unknown", 0, 0},
    {16, "Unknown", 0, 0},
};

TEST(MediaPixelType, TextFamilyAndBitsPerPixel)
{
    for (const SPixelRow& row : kPixelRows) {
        SCOPED_TRACE(row.type);
        EXPECT_STREQ(row.text, PixelTypeToString(row.type));
        EXPECT_EQ(row.family, GetPixelTypeClass(row.type));
        EXPECT_EQ(row.bits, GetBitsPerPixel(row.type));
    }
}

TEST(MediaPixelType, LineBytes)
{
    // Line bytes are width times bits per pixel over 8: 1920 × 16 / 8 = 3840 for uyvy, and 720 ×
    // 12 / 8 = 1080 for yuv12.
    EXPECT_EQ(3840u, GetLineBytes(MPT_Uyvy, 1920));
    EXPECT_EQ(7680u, GetLineBytes(MPT_Rgb32, 1920));
    EXPECT_EQ(2160u, GetLineBytes(MPT_Rgb24, 720));
    EXPECT_EQ(1080u, GetLineBytes(MPT_Yuv12, 720));
    EXPECT_EQ(2u, GetLineBytes(MPT_Yuv12, 1)); // rounded up to whole bytes
    // The 10-bit uyvy results do not follow its 10 bits per pixel. They match the width rounded up
    // to a multiple of 48 pixels at 128 bytes per 48: 1920 gives 40 groups and 5120 bytes, and
    // 1280 gives 27 groups and 3456 bytes.
    EXPECT_EQ(5120u, GetLineBytes(MPT_Uyvy10, 1920));
    EXPECT_EQ(3456u, GetLineBytes(MPT_Uyvy10, 1280));
    // A compressed type has no line size and yields 0.
    EXPECT_EQ(0u, GetLineBytes(MPT_H264, 1920));
}

TEST(MediaPixelType, FromDeviceCode)
{
    // Zero maps to MPT_None. Every unlisted code, every negative code and both 64-bit extremes map
    // to MPT_Unmapped, so the two results mean different things.
    const struct {
        int64_t code;
        MediaPixelType type;
    } rows[] = {
        {0, MPT_None},
        {0x10000001, MPT_Rgb24},
        {0x10008001, MPT_Rgb32},
        {0x20500000, MPT_Yuyv},
        {0x20500002, MPT_Yuyv},
        {0x20500010, MPT_Uyvy},
        {0x20500011, MPT_Uyvy},
        {0x20500012, MPT_Uyvy},
        {0x20500022, MPT_Yvyu},
        {0x20500100, MPT_Uyvy10},
        {0x20500101, MPT_Uyvy10},
        {0x22550001, MPT_Yuv12},
        {0x20500003, MPT_Unmapped},
        {0x20500013, MPT_Unmapped},
        {0x10010001, MPT_Unmapped},
        {-0x20500010, MPT_Unmapped},
        {INT64_MIN, MPT_Unmapped},
        {INT64_MAX, MPT_Unmapped},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(row.type, PixelTypeFromDeviceCode(row.code));
    }
}

TEST(VideoScan, TextsAndIndexes)
{
    EXPECT_STREQ("Progressive", VideoScanToString(0));
    EXPECT_STREQ("InterlacedTopBottom", VideoScanToString(1));
    EXPECT_STREQ("InterlacedBottomTop", VideoScanToString(2));
    EXPECT_STREQ("VideoScanUnknown", VideoScanToString(15));
    EXPECT_STREQ("VideoScanUnknown", VideoScanToString(3));
    // Only the low bits of a scan word choose the text, so 0x81000001 reads as index 1.
    EXPECT_STREQ("InterlacedTopBottom", VideoScanToString(uint64_t(0x81000001)));

    // Indexes 3, 4 and -1 lie outside the three known scans and come back as 15.
    const int32_t expected[] = {0, 1, 2, 15, 15, 15};
    const int indexes[] = {0, 1, 2, 3, 4, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], VideoScanFromIndex(indexes[i])) << indexes[i];
    // With a second argument, the index is placed into that word's low bits and the upper bits are
    // kept: 2 into 0x81000000 gives 0x81000002.
    EXPECT_EQ(uint64_t(0x81000002), VideoScanFromIndex(2, uint64_t(0x81000000)));
}

TEST(VideoScan, DefaultFieldOrder)
{
    // An explicit first member of 2 is returned as it stands. With -1, the order is chosen from
    // the other three members: 1920×1080 with 1 gives 0, 720×486 with 1001 gives 2, and 1920×1080
    // with 1001 or 720×576 with 2002 gives 1.
    EXPECT_EQ(2, GetDefaultFieldOrder({2, 1920, 1080, 1}));
    EXPECT_EQ(0, GetDefaultFieldOrder({-1, 1920, 1080, 1}));
    EXPECT_EQ(2, GetDefaultFieldOrder({-1, 720, 486, 1001}));
    EXPECT_EQ(1, GetDefaultFieldOrder({-1, 1920, 1080, 1001}));
    EXPECT_EQ(1, GetDefaultFieldOrder({-1, 720, 576, 2002}));
}

TEST(MediaSampleType, TextsAndSizes)
{
    // Only 16, 24, 32 and 320 have sizes, of 2, 3, 4 and 4 bytes. The compressed types 321 to 323
    // have names but size 0, and 0, 17 and -16 are unknown.
    const struct {
        int32_t type;
        const char* text;
        uint32_t bytes;
    } rows[] = {
        {16, "PCM16", 2}, {24, "PCM24", 3},  {32, "PCM32", 4},  {320, "PCM32f", 4}, {321, "mp3", 0},
        {322, "AAC", 0},  {323, "ADPCM", 0}, {0, "Unknown", 0}, {17, "Unknown", 0}, {-16, "Unknown", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_STREQ(row.text, SampleTypeToString(row.type));
        EXPECT_EQ(row.bytes, BytesPerSample(row.type));
    }
}

TEST(MediaSampleType, FromDeviceCodeByTopByteOnly)
{
    // Only the top byte chooses the type. 0x02, 0x03, 0x04 and 0x44 give the four PCM forms
    // whatever the lower bytes hold, while 0x08 and 0 give MST_None.
    EXPECT_EQ(MST_Pcm16, SampleTypeFromDeviceCode(0x02000002));
    EXPECT_EQ(MST_Pcm24, SampleTypeFromDeviceCode(0x03000008));
    EXPECT_EQ(MST_Pcm32, SampleTypeFromDeviceCode(0x04000006));
    EXPECT_EQ(MST_Pcm32f, SampleTypeFromDeviceCode(0x44200002));
    EXPECT_EQ(MST_None, SampleTypeFromDeviceCode(0x08000002));
    EXPECT_EQ(MST_None, SampleTypeFromDeviceCode(0));
}

TEST(MediaSampleType, ChannelCountTexts)
{
    const char* expected[] = {"??", "mono", "stereo", "??", "quad", "??", "5.1", "??", "??"};
    for (uint32_t n = 0; n < 9; ++n)
        EXPECT_STREQ(expected[n], ChannelCountToString(n)) << n;
    EXPECT_STREQ("??", ChannelCountToString(0xffffffffu));
}

TEST(MediaSampleType, ByteAndSampleCounts)
{
    // 1024 samples × 2 channels × 2 bytes = 4096. AAC has no fixed sample size, so its byte count
    // is 0.
    EXPECT_EQ(4096u, SamplesToBytes(1024, 2, MST_Pcm16));
    EXPECT_EQ(0u, SamplesToBytes(1024, 2, MST_Aac));
    uint64_t rest = 99;
    // A PCM24 stereo sample takes 6 bytes, so 1024 bytes hold 170 samples with 4 bytes over. The
    // remainder is written through the pointer, replacing the 99.
    EXPECT_EQ(170u, BytesToSamples(1024, 2, MST_Pcm24, &rest));
    EXPECT_EQ(4u, rest);
    // Counting single values ignores channels: 1024 / 3 = 341 with 1 byte over.
    EXPECT_EQ(341u, BytesToSampleValues(1024, MST_Pcm24, &rest));
    EXPECT_EQ(1u, rest);
    // The remainder pointer may be left out here; 2048 / (2 × 4) = 256.
    EXPECT_EQ(256u, BytesToSamples(2048, 2, MST_Pcm32f));
}

TEST(MediaSampleType, CountsWithoutSampleSizeAreZeroNotADivisionByZero)
{
    uint64_t rest = 0;
    // When the size per sample is zero, whether from a compressed type or from zero channels, the
    // count is 0 and every byte is reported as remainder.
    EXPECT_EQ(0u, BytesToSamples(1000, 2, MST_Aac, &rest));
    EXPECT_EQ(1000u, rest);
    EXPECT_EQ(0u, BytesToSamples(1000, 0, MST_Pcm16, &rest));
    EXPECT_EQ(1000u, rest);
    EXPECT_EQ(0u, BytesToSampleValues(7, MST_Mp3, &rest));
    EXPECT_EQ(7u, rest);
}

} // namespace
