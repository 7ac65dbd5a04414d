/*
 * Tests a tool that writes x86 and x64 assembly decoding routines for JPEG blocks. Some tests read
 * the text the tool writes, and others run the generated x64 routines on real encoder output.
 * GeneratedText runs the tool into a temporary directory. TableLines and Entries pull jump-table
 * rows out of that text, so the tests can count entries and see where long AC codes are routed.
 * The parameterised test encodes a picture and records each MCU's coefficients through the coder's
 * hook. It then walks the bit stream with the luma and chroma routines lane by lane, rebuilds
 * absolute DC values from per-component predictors, and compares every coefficient.
 */
#include "jpeg/JpegDecoderAsmGenerator.h"
#include "jpeg/JpegEncoder.h"
#include "jpeg/JpegEncoderTesting.h"

#include "JpegTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

// The generated x86-64 routines, assembled by nasm and linked into this test.
extern "C" int DecodeJpegAsmLuma(void**, unsigned char*, short*) __attribute__((ms_abi));
extern "C" int DecodeJpegAsmChroma(void**, unsigned char*, short*) __attribute__((ms_abi));

namespace {

using namespace jpeg_test;
// The ms_abi attribute has to be part of the pointer type, so calls through it pass arguments the
// way the extern declarations above say.
typedef int(__attribute__((ms_abi)) * DecodeFn)(void**, unsigned char*, short*);

// Runs the tool for the named target and returns its output file as a string. The path is quoted
// for the shell. A nonzero exit is only recorded as a non-fatal failure, and reading goes on.
std::string GeneratedText(const std::string& target)
{
    CTempDir dir;
    EXPECT_EQ(jpeg_test::Run(std::string(JPEG_DECODER_ASM_TOOL) + " " + target + " '" + dir.File("out.asm") + "'"), 0);
    const std::vector<uint8_t> bytes = ReadFile(dir.File("out.asm"));
    return std::string(bytes.begin(), bytes.end());
}

// The jump-table line(s) that follow a label.
std::vector<std::string> TableLines(const std::string& text, const std::string& label)
{
    std::vector<std::string> lines;
    // Matching a leading newline and a trailing ":\n" finds only the whole label line, so a label
    // that merely contains this one as a prefix is not taken. A missing label returns an empty
    // list, which the callers' size assertions then report.
    size_t at = text.find("\n" + label + ":\n");
    if (at == std::string::npos)
        return lines;
    // Steps past the newline, the label and ":\n" (1 + size + 2 characters) to the first line
    // after the label.
    at += label.size() + 3;
    // Collects consecutive "  dq " or "  dd " data lines and stops at the first line of any other
    // kind.
    while (text.compare(at, 5, "  dq ") == 0 || text.compare(at, 5, "  dd ") == 0) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at + 5, end - at - 5));
        at = end + 1;
    }
    return lines;
}

// Splits a directive's operand list at commas and keeps the text after each entry's first '$'.
// With no '$', find gives npos and npos + 1 wraps to 0, so the whole entry is kept: "a$B,c" gives
// {"B", "c"}.
std::vector<std::string> Entries(const std::string& line)
{
    std::vector<std::string> entries;
    std::istringstream in(line);
    for (std::string entry; std::getline(in, entry, ',');)
        entries.push_back(entry.substr(entry.find('$') + 1));
    return entries;
}

// The luma DC table must be one line of 512 entries, and the chroma DC table four such lines.
TEST(JpegDecoderAsmGenerator, DcTablesFillTheirLines)
{
    const std::string text = GeneratedText("x64");
    const auto luma = TableLines(text, "LumaDcCodeJmpTbl");
    ASSERT_EQ(luma.size(), 1u);
    EXPECT_EQ(Entries(luma[0]).size(), 512u);
    const auto chroma = TableLines(text, "ChromaDcCodeJmpTbl");
    ASSERT_EQ(chroma.size(), 4u);
    for (const auto& line : chroma)
        EXPECT_EQ(Entries(line).size(), 512u);
    // The 2-bit code of category 0 only skips its two bits.
    EXPECT_NE(text.find("LumaDc_2_0:\n  add    cl, 2\n"), std::string::npos);
    EXPECT_NE(text.find("mov    r10d, 64;just finish"), std::string::npos);
}

// For each component, no entry of the 256-entry main AC table may go straight to the fail label.
// Entries from firstExtended upward (251 for luma, 250 for chroma) must name their own extension
// label.
TEST(JpegDecoderAsmGenerator, LongCodesGoThroughExtensionTables)
{
    const std::string text = GeneratedText("x64");
    for (const auto& [component, firstExtended] : {std::pair<std::string, int>{"Luma", 251}, {"Chroma", 250}}) {
        const auto main = TableLines(text, component + "AcCodeJmpTbl");
        ASSERT_EQ(main.size(), 1u);
        const auto entries = Entries(main[0]);
        ASSERT_EQ(entries.size(), 256u);
        for (int j = 0; j < 256; ++j) {
            EXPECT_NE(entries[j], component + "AcFail") << j;
            // Comparing two booleans checks both directions: for luma, entry 250 must not be
            // LumaAcExt_250, and entry 251 must be LumaAcExt_251.
            EXPECT_EQ(entries[j] == component + "AcExt_" + std::to_string(j), j >= firstExtended)
                << component << " " << j;
        }
        // at(0) throws if the table is missing, which fails the test instead of indexing an empty
        // vector.
        const auto extension = Entries(TableLines(text, component + "AcExtTbl255").at(0));
        ASSERT_EQ(extension.size(), 256u);
        EXPECT_EQ(extension[255], component + "AcFail");
    }
}

// Both targets must assemble with nasm, as ELF32 and ELF64 objects. The 2>&1 sends the assembler's
// messages into report, so they appear in the failure output.
TEST(JpegDecoderAsmGenerator, BothFormsAssembleAndAFolderlessPathFails)
{
    CTempDir dir;
    for (const auto& [target, format] : {std::pair<std::string, std::string>{"x86", "elf32"}, {"x64", "elf64"}}) {
        const std::string source = dir.File(target + ".asm");
        ASSERT_EQ(jpeg_test::Run(std::string(JPEG_DECODER_ASM_TOOL) + " " + target + " '" + source + "'"), 0);
        std::string report;
        EXPECT_EQ(jpeg_test::Run(std::string(NASM_PROGRAM) + " -f " + format + " -o '" + dir.File(target + ".o") +
                                     "' '" + source + "' 2>&1",
                                 &report),
                  0)
            << report;
    }
    // Writing into a folder that does not exist must make the generator return false.
    EXPECT_FALSE(JpegGenerateDecoderAsmX64(dir.File("missing/folder/out.asm")));
}

// The picture size, the value given to SetQuality, the value given to SetAcCutoff, and whether the
// picture is random noise rather than colour patches.
struct SDecodeCase {
    int width, height, scale, cutoff;
    bool noise;
};

// Decodes every block of the coder's bit buffer with the generated routines and compares the
// coefficients with those the coder quantised and clamped.
class JpegDecoderAsm : public ::testing::TestWithParam<SDecodeCase> {};

TEST_P(JpegDecoderAsm, DecodesTheCodersBlocks)
{
    const SDecodeCase c = GetParam();
    // UYVY takes two bytes a pixel, and the rows here have no padding.
    const size_t stride = static_cast<size_t>(c.width) * 2;
    // Seeding from scale + cutoff makes each case's noise reproducible.
    std::mt19937 random(c.scale + c.cutoff);
    std::vector<uint8_t> picture = MakeUyvy(c.width, c.height, stride, [&](int x, int y) {
        return c.noise ? SRgb{static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                              static_cast<int>(random() % 256)}
                       : PatchColour(x, y, c.width, c.height);
    });
    if (c.noise) { // full-swing MCU pairs in the first MCU row: DC differences beyond 2047
        for (int y = 0; y < 8; ++y) {
            for (size_t b = 0; b < stride; ++b)
                picture[y * stride + b] = (b / 64) % 2 ? 255 : 0;
        }
    }
    JpegEncoder coder;
    coder.Init(0, true, c.width, c.height);
    coder.SetQuality(c.scale);
    coder.SetAcCutoff(c.cutoff);
    std::vector<std::vector<int16_t>> quantised;
    // Records each MCU's 256 interleaved coefficients in coding order, so quantised[mcu] lines up
    // with the decode loop below.
    JpegEncoderTesting::SetCoefficientHook(
        coder, [&](int16_t* coefficients) { quantised.emplace_back(coefficients, coefficients + 256); });
    coder.Compress(picture.data(), stride);
    const JpegBitWriter& bits = JpegEncoderTesting::Bits(coder);

    // The routines take a mutable pointer to the stream position, so the const start is cast.
    // source and bitPos advance across calls and carry the position from one block to the next.
    void* source = const_cast<uint8_t*>(bits.StreamStart());
    unsigned char bitPos = 0;
    const DecodeFn luma = &DecodeJpegAsmLuma, chroma = &DecodeJpegAsmChroma;
    int predictors[4] = {0, 0, 0, 0}; // by lane; lanes 1 and 3 share the luma predictor
    int clampedDc = 0;
    for (size_t mcu = 0; mcu < quantised.size(); ++mcu) {
        alignas(16) short decoded[256] = {};
        // The lanes must be decoded in the order the blocks sit in the scan: luma lanes 1 and 3,
        // then chroma lanes 0 and 2. A different order would desynchronise the stream.
        const int lanes[4] = {1, 3, 0, 2};
        for (int lane : lanes) {
            const DecodeFn decode = lane % 2 ? luma : chroma;
            // Each call must return 1. It leaves the DC difference at decoded[lane] and the AC
            // values in natural order at decoded[4 * k + lane].
            ASSERT_EQ(decode(&source, &bitPos, decoded + lane), 1) << "mcu " << mcu << " lane " << lane;
            int& predictor = predictors[lane % 2 ? 1 : lane];
            // Adding the difference to the predictor turns it into the absolute DC: a predictor of
            // 10 and a difference of -3 give 7, and 7 becomes the next predictor.
            predictor += decoded[lane];
            decoded[lane] = static_cast<short>(predictor);
        }
        const std::vector<int16_t>& expected = quantised[mcu];
        for (int lane = 0; lane < 4; ++lane) {
            const int dc = expected[lane];
            if (decoded[lane] != dc)
                ++clampedDc; // a difference beyond 2047 is coded as 2047 and the predictor follows it
            // A clamped DC may drift, but the drift stays within the size of the DC plus 2048.
            ASSERT_LE(std::abs(decoded[lane] - dc), std::abs(dc) + 2048);
            for (int k = 1; k < 64; ++k) {
                const int zz = kJpegZigzag[k];
                // decoded is in natural order and expected in zig-zag order, so natural k is
                // looked up at zig-zag position kJpegZigzag[k]. Positions past the cutoff, clamped
                // to 1..63, must decode as zero. A cutoff of 0 keeps only position 1, and 64 keeps
                // all 63.
                const int want = zz <= std::clamp(c.cutoff, 1, 63) ? expected[4 * zz + lane] : 0;
                ASSERT_EQ(decoded[4 * k + lane], want) << "mcu " << mcu << " lane " << lane << " natural " << k;
            }
        }
    }
    // Clamping must happen exactly for the noise cases at scale 1 or below, where the full-swing
    // bands give DC differences past 2047. It must not happen at any other scale.
    EXPECT_EQ(clampedDc > 0, c.noise && c.scale <= 1);
    const size_t consumed = 8 * static_cast<size_t>(bits.StreamStart() - static_cast<uint8_t*>(source)) + bitPos;
    EXPECT_LE(8 * bits.GetSize() - consumed, 7u); // only the 1-bit padding is left
}

// Scale 1 with noise exercises DC clamping, and cutoffs 5, 0 and 64 exercise the 1..63 clamp.
INSTANTIATE_TEST_SUITE_P(Pictures, JpegDecoderAsm,
                         ::testing::Values(SDecodeCase{128, 64, 100, 63, false}, SDecodeCase{96, 40, 1, 63, true},
                                           SDecodeCase{96, 40, 50, 63, true}, SDecodeCase{64, 32, 400, 63, true},
                                           SDecodeCase{64, 32, 50, 5, true}, SDecodeCase{64, 32, 50, 0, true},
                                           SDecodeCase{64, 32, 50, 64, true}));

} // namespace
