/*
 * Checks that JpegBitWriter writes bits downward from the end of its buffer, most significant
 * first, pads with ones, clears on Reset and copies out with 0xFF bytes stuffed.
 */
#include "jpeg/JpegBitWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CWriter {
    explicit CWriter(size_t length) : buffer(length, 0) { bits.Attach(buffer.data(), buffer.size()); }
    // Reverses the written tail of the buffer so the bytes appear in stream order.
    std::vector<uint8_t> Stream() const
    {
        return std::vector<uint8_t>(buffer.rbegin(), buffer.rbegin() + static_cast<long>(bits.GetSize()));
    }
    std::vector<uint8_t> buffer;
    JpegBitWriter bits;
};

TEST(JpegBitWriter, WritesBitsMostSignificantFirstFromTheBufferEnd)
{
    CWriter w(16);
    w.bits.PutBits(3, 0b101);
    w.bits.PutBits(9, 0b110011001);
    EXPECT_EQ(w.bits.GetSize(), 2u); // 12 bits, a partial second byte counted
    w.bits.PutBits(4, 0b0111);
    // 101, then 110011001, then 0111 give 1011 1001 1001 0111.
    EXPECT_EQ(w.Stream(), (std::vector<uint8_t>{0b10111001, 0b10010111}));
    w.bits.PutBits(2, 0b10);
    w.bits.FlushOnes();
    // FlushOnes pads the two bits 10 with six ones.
    EXPECT_EQ(w.Stream(), (std::vector<uint8_t>{0b10111001, 0b10010111, 0b10111111}));
    EXPECT_EQ(w.buffer.back(), 0b10111001);
}

TEST(JpegBitWriter, ResetClearsWhatWasWritten)
{
    CWriter w(16);
    for (int i = 0; i < 5; ++i)
        w.bits.PutBits(16, 0xFFFF);
    w.bits.Reset();
    EXPECT_EQ(w.bits.GetSize(), 0u);
    // Reset zeroes the bytes already written, not just the count.
    EXPECT_EQ(w.buffer, std::vector<uint8_t>(16, 0));
}

TEST(JpegBitWriter, CopyStuffedFollowsEveryFfWithZero)
{
    CWriter w(64);
    const uint8_t bytes[] = {0x12, 0xFF, 0x00, 0xFF, 0xFF, 0x7F};
    for (uint8_t b : bytes)
        w.bits.PutBits(8, b);
    std::vector<uint8_t> out(512);
    ASSERT_EQ(w.bits.CopyStuffed(out.data(), out.size()), 9u);
    out.resize(9);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x12, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x7F}));
}

// A scan of 0xFF bytes doubles when stuffed: a room of 1.25 times the scan is refused, a room of
// twice the scan plus the 256 held back holds it.
TEST(JpegBitWriter, CopyStuffedNeedsTwiceTheScanForAllOnes)
{
    const size_t n = 1000;
    CWriter w(n + 8);
    for (size_t i = 0; i < n; ++i)
        w.bits.PutBits(8, 0xFF);
    std::vector<uint8_t> out(2 * n + 257);
    EXPECT_EQ(w.bits.CopyStuffed(out.data(), n + n / 4 + 256), 0u);
    EXPECT_EQ(w.bits.CopyStuffed(out.data(), out.size()), 2 * n);
}

} // namespace
