/*
 * Checks the decode-side tables and converters. Huffman decode tables are built from count and
 * symbol lists, and tables are compared. Also covered: dequantisation multipliers, per-lane table
 * interleaving, the constant tables, and the conversions from four-lane 8-bit blocks back to UYVY
 * in 4:2:2 and 4:2:0, in plain, SSE2 and float forms. One round-trip test runs the coder's
 * JpegUyvyToBlocksPlain before the output conversion, and the last test uses guarded buffers to
 * catch reads and writes past the blocks.
 */
#include "jpeg/JpegDecodeTable.h"
#include "jpeg/JpegBlocksToUyvy.h"
#include "jpeg/JpegKernels.h"
#include "jpeg/JpegTables.h"

#include "GuardedBuffer.h"
#include "kernels/CpuFeaturesTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <vector>

namespace {

// Counts are shifted to start at index 1, so counts[L] is the number of codes of length L: the
// 17-entry form the builder accepts.
std::unique_ptr<JpegDecodeTable> Build(const SJpegHuffSpec& spec)
{
    uint8_t counts[17] = {0};
    std::copy(spec.counts, spec.counts + 16, counts + 1);
    auto table = std::make_unique<JpegDecodeTable>();
    JpegBuildDecodeTable(counts, 17, spec.symbols, spec.symbolCount, table.get());
    return table;
}

TEST(JpegDecodeTable, LumaDcCodeRanges)
{
    const auto table = Build(kJpegLumaDcSpec);
    // Canonical codes: one 2-bit code, 0, then (0 + 1) << 1 = 2 starts the five 3-bit codes 2 to
    // 6.
    EXPECT_EQ(table->firstCode[2], 0);
    EXPECT_EQ(table->lastCode[2], 0);
    EXPECT_EQ(table->firstCode[3], 2);
    EXPECT_EQ(table->lastCode[3], 6);
    // A length with no codes keeps firstCode 0xFFFF and lastCode 0, so no code falls in its range.
    EXPECT_EQ(table->firstCode[1], 0xFFFF); // no 1-bit codes
    EXPECT_EQ(table->lastCode[1], 0);
    EXPECT_EQ(table->firstCode[16], 0xFFFF);
}

// Every code the coder writes decodes to its symbol.
TEST(JpegDecodeTable, DecodesEveryCodeOfTheCoder)
{
    const struct {
        const SJpegHuffSpec* spec;
        const SJpegHuffCode* codes;
        int count;
    } tables[] = {{&kJpegLumaDcSpec, kJpegLumaDcCodes.data(), 12},
                  {&kJpegChromaDcSpec, kJpegChromaDcCodes.data(), 12},
                  {&kJpegLumaAcSpec, kJpegLumaAcCodes.data(), 256},
                  {&kJpegChromaAcSpec, kJpegChromaAcCodes.data(), 256}};
    for (const auto& t : tables) {
        const auto table = Build(*t.spec);
        int found = 0;
        for (int symbol = 0; symbol < t.count; ++symbol) {
            const SJpegHuffCode code = t.codes[symbol];
            // Length 0 marks a symbol the table does not hold.
            if (code.length == 0)
                continue;
            ++found;
            ASSERT_GE(code.code, table->firstCode[code.length]);
            ASSERT_LE(code.code, table->lastCode[code.length]);
            // Symbols are stored 256 per length, at the code's offset from that length's first
            // code.
            ASSERT_EQ(table->symbols[code.length * 256 + code.code - table->firstCode[code.length]], symbol);
        }
        EXPECT_EQ(static_cast<size_t>(found), t.spec->symbolCount);
    }
}

TEST(JpegDecodeTable, TooFewSymbolsLeaveTheRangesUnset)
{
    auto table = std::make_unique<JpegDecodeTable>();
    std::fill(std::begin(table->firstCode), std::end(table->firstCode), -7);
    // These counts give 12 codes, one more than the 11 symbols passed.
    uint8_t counts[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1};
    JpegBuildDecodeTable(counts, 17, kJpegLumaDcSpec.symbols, 11, table.get());
    // The counts are copied before the symbol check fails, but no code range is set.
    EXPECT_EQ(table->counts[3], 5);
    EXPECT_EQ(table->firstCode[2], -7);
    counts[3] = 9;
    // A count length other than 17 is rejected before anything is copied.
    JpegBuildDecodeTable(counts, 16, kJpegLumaDcSpec.symbols, 12, table.get());
    EXPECT_EQ(table->counts[3], 5); // wrong count length: nothing done
}

TEST(JpegDecodeTable, SameHuffTableComparesLengthsAndBytes)
{
    const SJpegHuffSpec& a = kJpegLumaAcSpec;
    EXPECT_TRUE(JpegSameHuffTable(a.counts, 16, a.symbols, 162, a.counts, 16, a.symbols, 162));
    // One symbol byte fewer makes the tables differ.
    EXPECT_FALSE(JpegSameHuffTable(a.counts, 16, a.symbols, 162, a.counts, 16, a.symbols, 161));
    EXPECT_FALSE(
        JpegSameHuffTable(a.counts, 16, a.symbols, 162, kJpegChromaAcSpec.counts, 16, kJpegChromaAcSpec.symbols, 162));
}

TEST(JpegDecodeTable, DequantMultipliersAndInterleave)
{
    uint8_t quant[64];
    // quant is in zig-zag order with entry p equal to p + 1, so each output shows which zig-zag
    // entry lands at its natural index.
    for (int p = 0; p < 64; ++p)
        quant[p] = static_cast<uint8_t>(p + 1);
    float out[64];
    JpegBuildDequantMultipliers(quant, out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], static_cast<float>(2 * 1.387039845)); // natural 1 is zig-zag 1
    EXPECT_FLOAT_EQ(out[8], static_cast<float>(3 * 1.387039845)); // natural 8 is zig-zag 2
    // Natural index 63 is zig-zag 63, whose value is 64.
    EXPECT_FLOAT_EQ(out[63], static_cast<float>(64 * 0.275899379 * 0.275899379));

    uint32_t a[64], b[64], c[64], destination[256];
    for (uint32_t k = 0; k < 64; ++k)
        a[k] = k, b[k] = 100 + k, c[k] = 200 + k;
    const uint32_t* sources[] = {a, b, c};
    // Lane l takes its values from sources[selectors[l]], so for k = 5, lanes 0, 1 and 2 read c, a
    // and b.
    const uint8_t selectors[4] = {2, 0, 1, 0};
    JpegInterleaveTables(sources, 3, selectors, destination);
    EXPECT_EQ(destination[4 * 5 + 0], 205u);
    EXPECT_EQ(destination[4 * 5 + 1], 5u);
    EXPECT_EQ(destination[4 * 5 + 2], 105u);
    // With two sources, selector 2 is out of range and the call throws.
    EXPECT_THROW(JpegInterleaveTables(sources, 2, selectors, destination), std::out_of_range);
}

TEST(JpegDecodeTable, ConstantTables)
{
    for (int k = 1; k < 16; ++k) {
        // Adding the extend entry turns a k-bit code with top bit 0 into its negative value: for k
        // = 2 and v = 1, 1 - 4 + 1 = -2.
        for (int v : {0, (1 << (k - 1)) - 1}) { // k-bit values whose top bit is 0
            const int extended = static_cast<int16_t>(v + kJpegExtendTable[k]);
            EXPECT_EQ(extended, v - (1 << k) + 1) << k;
        }
    }
    for (int p = 0; p < 64; ++p)
        EXPECT_EQ(kJpegZigzag4x[p], 4 * kJpegNaturalOrder[p]);
    EXPECT_EQ(JpegIntToText(-42), "-42");
}

// Four-lane 8-bit blocks with luma y, chroma cb and cr everywhere.
std::vector<uint8_t> FlatBlocks(uint8_t y, uint8_t cb, uint8_t cr)
{
    std::vector<uint8_t> blocks(256);
    // Bytes per element are Cb, luma, Cr, luma: the four lanes.
    for (int i = 0; i < 256; i += 4)
        blocks[i] = cb, blocks[i + 1] = y, blocks[i + 2] = cr, blocks[i + 3] = y;
    return blocks;
}

TEST(JpegBlocksToUyvy, NeutralChromaAndLumaEnds)
{
    // Full-range luma 0 and 255 map to 16 and 235, and 128 maps to 126.
    const struct {
        uint8_t y, u, yOut;
    } cases[] = {{0, 128, 16}, {255, 128, 235}, {128, 128, 126}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> blocks = FlatBlocks(c.y, 128, 128);
        for (auto convert : {&JpegBlocksToUyvy422Plain, &JpegBlocksToUyvy422Sse2, &JpegBlocksToUyvy422Float}) {
            std::vector<uint8_t> out(8 * 32);
            convert(out.data(), blocks.data(), 32, 8);
            for (size_t i = 0; i < out.size(); i += 2) {
                // Even output bytes are chroma and odd bytes are luma.
                ASSERT_EQ(out[i], 128);
                ASSERT_NEAR(out[i + 1], c.yOut, 1);
            }
        }
    }
}

// The coder's input conversion (of levels it keeps within 0..255) followed by the output conversion gives the UYVY back.
TEST(JpegBlocksToUyvy, InvertsTheCoderConversion)
{
    std::mt19937 random(5);
    std::vector<uint8_t> source(8 * 32);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>((i & 1) ? 40 + random() % 160 : 64 + random() % 128);
    alignas(16) int16_t blocks[256];
    JpegUyvyToBlocksPlain(source.data(), blocks, 32, 8);
    std::vector<uint8_t> samples(256);
    for (int i = 0; i < 256; ++i)
        samples[i] = static_cast<uint8_t>(std::clamp(blocks[i] + 128, 0, 255));
    std::vector<uint8_t> plain(256), sse2(256), flt(256);
    JpegBlocksToUyvy422Plain(plain.data(), samples.data(), 32, 8);
    JpegBlocksToUyvy422Sse2(sse2.data(), samples.data(), 32, 8);
    JpegBlocksToUyvy422Float(flt.data(), samples.data(), 32, 8);
    // SSE2 must match plain exactly; the round trip may differ from the source by 2, and float may
    // differ from plain by 1.
    EXPECT_EQ(sse2, plain);
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_NEAR(plain[i], source[i], 2) << i;
        ASSERT_NEAR(flt[i], plain[i], 1) << i;
    }
}

TEST(JpegBlocksToUyvy, FourTwoZeroLinePairsShareChroma)
{
    // Luma in lane l of row r holds 20 l + r, so each output byte shows its lane and row; only
    // pair 0's Cb varies by row.
    std::vector<uint8_t> luma(256), chroma(256, 128);
    for (int row = 0; row < 8; ++row)
        for (int i = 0; i < 32; ++i)
            luma[32 * row + i] = static_cast<uint8_t>(20 * (i % 4) + row); // lane l, row r: 20 l + r
    for (int row = 0; row < 8; ++row)
        chroma[32 * row] = static_cast<uint8_t>(100 + 10 * row); // Cb of pair 0
    // Line counts are rounded down to even and capped at 16, so 9 writes 8, 3 writes 2 and 1
    // writes nothing.
    const struct {
        int lines, written;
    } cases[] = {{16, 16}, {12, 12}, {9, 8}, {8, 8}, {3, 2}, {1, 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> out(16 * 32, 0);
        JpegBlocksToUyvy420(out.data(), luma.data(), chroma.data(), 32, c.lines);
        for (int line = 0; line < 16; ++line) {
            const bool written = line < c.written;
            // Unwritten lines stay zero, and each written line starts with a nonzero Cb.
            ASSERT_EQ(out[32 * line] != 0, written) << c.lines << " line " << line;
            if (!written)
                continue;
            std::vector<uint8_t> one(32), expected(32);
            const int chromaRow = line / 2, lumaRow = line % 8, half = line < 8 ? 0 : 2;
            std::vector<uint8_t> lane(256);
            for (int k = 0; k < 8; ++k) {
                // Chroma rows hold Cb and Cr of pair k at 4k and 4k + 1; the expected line moves
                // them to lanes 0 and 2.
                lane[4 * k] = chroma[32 * chromaRow + 4 * k];
                lane[4 * k + 2] = chroma[32 * chromaRow + 4 * k + 1];
            }
            for (int p = 0; p < 16; ++p) {
                const int target = p < 8 ? 1 : 3, source = half + (p < 8 ? 0 : 1);
                lane[4 * (p % 8) + target] = luma[32 * lumaRow + 4 * (p % 8) + source];
            }
            // The expected line is one 4:2:2 row built from the same samples.
            JpegBlocksToUyvy422Plain(expected.data(), lane.data(), 32, 1);
            ASSERT_EQ(std::vector<uint8_t>(out.begin() + 32 * line, out.begin() + 32 * line + 32), expected)
                << c.lines << " line " << line;
        }
    }
    std::vector<uint8_t> fixed(16 * 32), flt(16 * 32);
    JpegBlocksToUyvy420(fixed.data(), luma.data(), chroma.data(), 32, 16);
    // The float 4:2:0 conversion stays within 1 of the fixed-point one.
    JpegBlocksToUyvy420Float(flt.data(), luma.data(), chroma.data(), 32, 16);
    for (size_t i = 0; i < fixed.size(); ++i)
        ASSERT_NEAR(flt[i], fixed[i], 1) << i;
}

// Counts beyond what the blocks hold write what they hold and nothing more: every buffer ends at
// a guard page, so a read or write past its end faults.
TEST(JpegBlocksToUyvy, CountsAreClampedToTheBlocks)
{
    std::mt19937 random(11);
    std::vector<uint8_t> samples(256);
    for (uint8_t& sample : samples)
        sample = static_cast<uint8_t>(random());
    // Luma and chroma take the same random bytes, with chroma in reverse order.
    kernels_test::CGuardedBuffer blocks(256), luma(256), chroma(256);
    blocks.assign(samples);
    luma.assign(samples);
    std::reverse(samples.begin(), samples.end());
    chroma.assign(samples);

    using Convert422 = void (*)(uint8_t*, const uint8_t*, size_t, int);
    for (Convert422 convert :
         {&JpegBlocksToUyvy422, &JpegBlocksToUyvy422Plain, &JpegBlocksToUyvy422Sse2, &JpegBlocksToUyvy422Float}) {
        for (bool sse2 : {false, true}) {
            // Each 4:2:2 converter runs once with SSE2 masked off and once with it left on, so any
            // converter that checks the CPU takes both paths.
            cpu_features_testing::CScopedDisabledFeatures mask(sse2 ? 0u : unsigned{cpu_features_testing::kSse2});
            kernels_test::CGuardedBuffer whole(8 * 32);
            convert(whole.data(), blocks.data(), 32, 8);
            // Every row count above 8, up to INT_MAX, must give exactly the 8-row result.
            for (int rows : {9, 16, 1000, INT_MAX}) {
                kernels_test::CGuardedBuffer out(8 * 32);
                convert(out.data(), blocks.data(), 32, rows);
                ASSERT_EQ(out.bytes(), whole.bytes()) << rows << " rows";
            }
        }
    }

    using Convert420 = void (*)(uint8_t*, const uint8_t*, const uint8_t*, size_t, int);
    for (Convert420 convert : {&JpegBlocksToUyvy420, &JpegBlocksToUyvy420Float}) {
        kernels_test::CGuardedBuffer whole(16 * 32);
        convert(whole.data(), luma.data(), chroma.data(), 32, 16);
        // Every line count above 16 must give exactly the 16-line result.
        for (int lines : {17, 18, 32, 1000, INT_MAX}) {
            kernels_test::CGuardedBuffer out(16 * 32);
            convert(out.data(), luma.data(), chroma.data(), 32, lines);
            ASSERT_EQ(out.bytes(), whole.bytes()) << lines << " lines";
        }
    }
}

} // namespace
