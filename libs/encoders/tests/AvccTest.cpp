/*
 * Tests for VideoEncoder::Avcc, which builds a decoder configuration record once both an SPS and a
 * PPS are set, rebuilds it when either changes, and parses a record back into its two sets. An
 * Avcc constructed from record bytes keeps only the sets whose bytes are fully present, and a
 * later SetSps or SetPps builds from the bytes it holds. IsComplete and a non-zero record size go
 * together in every case shown.
 */
#include "encoders/VideoEncoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<uint8_t> kSps = {0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x40, 0x78};
const std::vector<uint8_t> kPps = {0x68, 0xEB, 0xE3, 0xCB, 0x22, 0xC0};

// Copies the record bytes so whole records can be compared with ==.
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
    // The getters return non-null pointers even when nothing is held, so callers can pass them
    // straight on with a zero size.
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

    // Layout: 1, bytes 1 to 3 of the SPS, two constant bytes, the SPS length as two big-endian
    // bytes, the SPS, then a count of 1, the PPS length (0, 6) and the PPS.
    std::vector<uint8_t> expected = {1, 0x64, 0x00, 0x28, 0xFF, 0xE1, 0, 8};
    expected.insert(expected.end(), kSps.begin(), kSps.end());
    expected.insert(expected.end(), {1, 0, 6});
    expected.insert(expected.end(), kPps.begin(), kPps.end());
    EXPECT_EQ(RecordOf(avcc), expected);
    // The fixed overhead is 8 header bytes plus 3 for the PPS count and length: 8 + 8 + 6 + 11 =
    // 33 bytes.
    EXPECT_EQ(avcc.GetRecordSize(), kSps.size() + kPps.size() + 11);
}

TEST(AvccTest, PpsFirstThenSps)
{
    VideoEncoder::Avcc avcc;
    avcc.SetPps(kPps.data(), kPps.size());
    EXPECT_EQ(avcc.GetRecordSize(), 0u);
    avcc.SetSps(kSps.data(), kSps.size());
    EXPECT_EQ(avcc.GetRecordSize(), kSps.size() + kPps.size() + 11);
    // The order of the two calls does not matter; byte 3 still comes from the SPS.
    EXPECT_EQ(avcc.GetRecord()[3], 0x28);
}

TEST(AvccTest, RecordReadsBackItsParameterSets)
{
    VideoEncoder::Avcc built;
    built.SetSps(kSps.data(), kSps.size());
    built.SetPps(kPps.data(), kPps.size());
    // Parsing a built record must recover both sets and rebuild the very same bytes.
    VideoEncoder::Avcc read(built.GetRecord(), built.GetRecordSize());
    ASSERT_EQ(read.GetSpsSize(), kSps.size());
    ASSERT_EQ(read.GetPpsSize(), kPps.size());
    EXPECT_EQ(std::vector<uint8_t>(read.GetSps(), read.GetSps() + read.GetSpsSize()), kSps);
    EXPECT_EQ(std::vector<uint8_t>(read.GetPps(), read.GetPps() + read.GetPpsSize()), kPps);
    EXPECT_EQ(RecordOf(read), RecordOf(built));
}

TEST(AvccTest, ShortRecordKeepsOnlyTheSetsItHolds)
{
    VideoEncoder::Avcc built;
    built.SetSps(kSps.data(), kSps.size());
    built.SetPps(kPps.data(), kPps.size());
    const std::vector<uint8_t> record = RecordOf(built);

    // Cut inside the PPS: the SPS is read, the PPS is not.
    VideoEncoder::Avcc cutPps(record.data(), record.size() - 1);
    // Dropping the last byte of the 33 leaves the PPS incomplete, so only the SPS is kept.
    EXPECT_EQ(cutPps.GetSpsSize(), kSps.size());
    EXPECT_EQ(cutPps.GetPpsSize(), 0u);
    EXPECT_EQ(cutPps.GetSps()[0], 0x67);
    EXPECT_FALSE(cutPps.IsComplete());

    // Cut inside the SPS: neither is read.
    VideoEncoder::Avcc cutSps(record.data(), 10);
    // Ten bytes hold the 8-byte header and only 2 of the 8 SPS bytes, so no set is kept.
    EXPECT_EQ(cutSps.GetSpsSize(), 0u);
    EXPECT_EQ(cutSps.GetPpsSize(), 0u);

    // Five bytes do not even cover the header.
    VideoEncoder::Avcc tiny(record.data(), 5);
    EXPECT_EQ(tiny.GetSpsSize(), 0u);
    EXPECT_EQ(tiny.GetPpsSize(), 0u);
    EXPECT_FALSE(tiny.IsComplete());
}

// A set given later builds the record from the bytes held only.
TEST(AvccTest, SetAfterAShortRecordBuildsFromHeldBytes)
{
    // A record that claims a 4000-byte SPS in 20 bytes.
    std::vector<uint8_t> record = {1, 0x64, 0x00, 0x28, 0xFF, 0xE1, 0x0F, 0xA0};
    // 12 bytes follow the header instead of the 4000 it claims.
    record.resize(20, 0xAB);
    VideoEncoder::Avcc avcc(record.data(), record.size());
    // The claimed SPS was never read, so a PPS alone cannot complete the record.
    avcc.SetPps(kPps.data(), kPps.size());
    EXPECT_FALSE(avcc.IsComplete());
    avcc.SetSps(kSps.data(), kSps.size());
    ASSERT_TRUE(avcc.IsComplete());
    // The size equals a record built from the fresh sets alone, so no bytes of the short record
    // remain.
    EXPECT_EQ(avcc.GetRecordSize(), kSps.size() + kPps.size() + 11);

    // Cut inside the PPS, then a new SPS: the record waits for a PPS.
    VideoEncoder::Avcc built;
    built.SetSps(kSps.data(), kSps.size());
    built.SetPps(kPps.data(), kPps.size());
    const std::vector<uint8_t> full = RecordOf(built);
    // Only the SPS survives this cut; the new SPS replaces it and the record still waits for a
    // PPS.
    VideoEncoder::Avcc cut(full.data(), full.size() - 1);
    cut.SetSps(kSps.data(), kSps.size());
    EXPECT_FALSE(cut.IsComplete());
    cut.SetPps(kPps.data(), kPps.size());
    // Once the PPS arrives the record matches the uncut original byte for byte.
    EXPECT_EQ(RecordOf(cut), full);
}

TEST(AvccTest, NewSetRebuildsTheRecord)
{
    VideoEncoder::Avcc avcc;
    avcc.SetSps(kSps.data(), kSps.size());
    avcc.SetPps(kPps.data(), kPps.size());
    const std::vector<uint8_t> shortPps = {0x68, 0xCE};
    avcc.SetPps(shortPps.data(), shortPps.size());
    // Replacing the PPS rebuilds the record at the new size, 8 + 2 + 11 = 21 bytes, with the new
    // PPS at the end.
    EXPECT_EQ(avcc.GetRecordSize(), kSps.size() + shortPps.size() + 11);
    EXPECT_EQ(avcc.GetRecord()[avcc.GetRecordSize() - 1], 0xCE);
}

} // namespace
