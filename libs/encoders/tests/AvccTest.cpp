#include "encoders/VideoEncoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<uint8_t> kSps = {0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x40, 0x78};
const std::vector<uint8_t> kPps = {0x68, 0xEB, 0xE3, 0xCB, 0x22, 0xC0};

std::vector<uint8_t> RecordOf(const VideoEncoder::Avcc& avcc)
{
    return {avcc.GetRecord(), avcc.GetRecord() + avcc.GetRecordSize()};
}

TEST(AvccTest, EmptyRecordHasEmptyBlocks)
{
    VideoEncoder::Avcc avcc;
    EXPECT_FALSE(avcc.IsComplete());
    EXPECT_EQ(avcc.GetRecordSize(), 0u);
    EXPECT_EQ(avcc.GetSpsSize(), 0u);
    EXPECT_NE(avcc.GetSps(), nullptr);
    EXPECT_NE(avcc.GetRecord(), nullptr);
}

TEST(AvccTest, RecordBuiltWhenBothSetsKnown)
{
    VideoEncoder::Avcc avcc;
    avcc.SetSps(kSps.data(), kSps.size());
    EXPECT_FALSE(avcc.IsComplete());
    EXPECT_EQ(avcc.GetRecordSize(), 0u);
    avcc.SetPps(kPps.data(), kPps.size());
    ASSERT_TRUE(avcc.IsComplete());

    std::vector<uint8_t> expected = {1, 0x64, 0x00, 0x28, 0xFF, 0xE1, 0, 8};
    expected.insert(expected.end(), kSps.begin(), kSps.end());
    expected.insert(expected.end(), {1, 0, 6});
    expected.insert(expected.end(), kPps.begin(), kPps.end());
    EXPECT_EQ(RecordOf(avcc), expected);
    EXPECT_EQ(avcc.GetRecordSize(), kSps.size() + kPps.size() + 11);
}

TEST(AvccTest, PpsFirstThenSps)
{
    VideoEncoder::Avcc avcc;
    avcc.SetPps(kPps.data(), kPps.size());
    EXPECT_EQ(avcc.GetRecordSize(), 0u);
    avcc.SetSps(kSps.data(), kSps.size());
    EXPECT_EQ(avcc.GetRecordSize(), kSps.size() + kPps.size() + 11);
    EXPECT_EQ(avcc.GetRecord()[3], 0x28);
}

TEST(AvccTest, RecordReadsBackItsParameterSets)
{
    VideoEncoder::Avcc built;
    built.SetSps(kSps.data(), kSps.size());
    built.SetPps(kPps.data(), kPps.size());
    VideoEncoder::Avcc read(built.GetRecord(), built.GetRecordSize());
    ASSERT_EQ(read.GetSpsSize(), kSps.size());
    ASSERT_EQ(read.GetPpsSize(), kPps.size());
    EXPECT_EQ(std::vector<uint8_t>(read.GetSps(), read.GetSps() + read.GetSpsSize()), kSps);
    EXPECT_EQ(std::vector<uint8_t>(read.GetPps(), read.GetPps() + read.GetPpsSize()), kPps);
    EXPECT_EQ(RecordOf(read), RecordOf(built));
}

TEST(AvccTest, ShortRecordKeepsLengthsButNotSets)
{
    VideoEncoder::Avcc built;
    built.SetSps(kSps.data(), kSps.size());
    built.SetPps(kPps.data(), kPps.size());
    const std::vector<uint8_t> record = RecordOf(built);

    // Cut inside the PPS: the SPS and the PPS length are read, the PPS is not copied.
    VideoEncoder::Avcc cutPps(record.data(), record.size() - 1);
    EXPECT_EQ(cutPps.GetSpsSize(), kSps.size());
    EXPECT_EQ(cutPps.GetPpsSize(), kPps.size());
    EXPECT_EQ(cutPps.GetSps()[0], 0x67);

    // Cut inside the SPS: only its length is read.
    VideoEncoder::Avcc cutSps(record.data(), 10);
    EXPECT_EQ(cutSps.GetSpsSize(), kSps.size());
    EXPECT_EQ(cutSps.GetPpsSize(), 0u);

    VideoEncoder::Avcc tiny(record.data(), 5);
    EXPECT_EQ(tiny.GetSpsSize(), 0u);
    EXPECT_EQ(tiny.GetPpsSize(), 0u);
    EXPECT_FALSE(tiny.IsComplete());
}

TEST(AvccTest, NewSetRebuildsTheRecord)
{
    VideoEncoder::Avcc avcc;
    avcc.SetSps(kSps.data(), kSps.size());
    avcc.SetPps(kPps.data(), kPps.size());
    const std::vector<uint8_t> shortPps = {0x68, 0xCE};
    avcc.SetPps(shortPps.data(), shortPps.size());
    EXPECT_EQ(avcc.GetRecordSize(), kSps.size() + shortPps.size() + 11);
    EXPECT_EQ(avcc.GetRecord()[avcc.GetRecordSize() - 1], 0xCE);
}

} // namespace
