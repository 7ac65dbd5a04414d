/*
 * Tests JpegEncoder end to end: its quantisation tables against cjpeg's, the header layout byte by
 * byte, argument checks, worst-case scan size, padding of edge blocks, and agreement between the
 * plain and SSE2 paths. EncodeWith shows the call order the coder needs: Init, optional
 * SetQuality, then Compress, which returns a size estimate. OutputCapacity turns that estimate
 * into a buffer size, and Encode returns the bytes written. QuantTablesOf parses the DQT segments
 * so the coder's tables can be compared with cjpeg's. Some tests run external decoders, and some
 * mask CPU features through scoped objects.
 */
#include "jpeg/JpegEncoder.h"
#include "jpeg/JpegEncoderTesting.h"

#include "GuardedBuffer.h"
#include "JpegTestSupport.h"
#include "kernels/CpuFeaturesTesting.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace jpeg_test;

std::vector<uint8_t> EncodeWith(JpegEncoder& coder, const uint8_t* source, size_t stride)
{
    const size_t estimate = coder.Compress(source, stride);
    std::vector<uint8_t> jpeg(JpegEncoder::OutputCapacity(estimate));
    // Encode returns the number of bytes written, and the vector shrinks to it.
    jpeg.resize(coder.Encode(jpeg.data(), jpeg.size()));
    return jpeg;
}

// The DQT tables (id -> 64 bytes in zig-zag order) of a JPEG.
std::map<int, std::vector<uint8_t>> QuantTablesOf(const std::vector<uint8_t>& jpeg)
{
    std::map<int, std::vector<uint8_t>> tables;
    // Walks the marker segments from just after SOI at offset 2. It stops at SOS (0xDA), at any
    // byte that is not 0xFF, or when fewer than four bytes remain for a marker and a length.
    for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA;) {
        // The big-endian length counts its own two bytes but not the marker, so the next segment
        // starts at at + 2 + length.
        const size_t length = jpeg[at + 2] << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDB) {
            // Each table is 65 bytes, an id byte (low four bits) and 64 entries, and a segment may
            // hold several. Length 0x84 = 132 = 2 + 2 × 65 holds two tables.
            for (size_t p = at + 4; p + 65 <= at + 2 + length; p += 65)
                tables[jpeg[p] & 15] = std::vector<uint8_t>(jpeg.begin() + p + 1, jpeg.begin() + p + 65);
        }
        at += 2 + length;
    }
    return tables;
}

// libjpeg-turbo's cjpeg at a quality whose scale is the same percentage of the standard tables.
std::map<int, std::vector<uint8_t>> CjpegTables(int quality)
{
    CTempDir dir;
    // An 8×8 mid-grey PPM: 192 = 8 × 8 × 3 bytes of 0x80.
    const std::string ppm = "P6\n8 8\n255\n" + std::string(192, '\x80');
    WriteFile(dir.File("in.ppm"), reinterpret_cast<const uint8_t*>(ppm.data()), ppm.size());
    const int status = Run("cjpeg -baseline -quality " + std::to_string(quality) + " -outfile '" + dir.File("out.jpg") +
                           "' '" + dir.File("in.ppm") + "' 2>&1");
    // The status check is non-fatal, so a missing cjpeg also shows up as an empty table map in the
    // caller's size assertion.
    EXPECT_EQ(status, 0) << "cjpeg (libjpeg-turbo-progs) is needed";
    return QuantTablesOf(ReadFile(dir.File("out.jpg")));
}

struct SQuantCase {
    int quality; // cjpeg's quality
    int scale;   // the same tables as a percentage
};

class JpegQuantTables : public ::testing::TestWithParam<SQuantCase> {};

TEST_P(JpegQuantTables, MatchTheStandardTablesScaled)
{
    const auto [quality, scale] = GetParam();
    const std::vector<uint8_t> picture(16 * 2 * 8, 128);
    JpegEncoder coder;
    coder.Init(0, true, 16, 8);
    coder.SetQuality(scale);
    auto ours = QuantTablesOf(EncodeWith(coder, picture.data(), 32));
    auto expected = CjpegTables(quality);
    // cjpeg writes two tables, ids 0 and 1, for luma and chroma.
    ASSERT_EQ(expected.size(), 2u);
    // Entries whose int16 reciprocal would overflow are raised: natural (7,7) to 4 and (5,7),
    // (6,7), (7,5), (7,6) to 2, at the finest scales.
    const std::map<int, int> raised = {{63, 4}, {47, 2}, {55, 2}, {61, 2}, {62, 2}};
    for (int id = 0; id < 2; ++id) {
        for (const auto& [natural, minimum] : raised) {
            uint8_t& entry = expected[id][kJpegZigzag[natural]];
            // std::max leaves entries that already reach the minimum alone, so only the finest
            // scales are affected.
            entry = static_cast<uint8_t>(std::max<int>(entry, minimum));
        }
        EXPECT_EQ(ours[id], expected[id]) << "table " << id;
    }
    // The coder's luma table is held in the same order the DQT carries it.
    EXPECT_EQ(std::vector<uint8_t>(coder.LumaQuantTable(), coder.LumaQuantTable() + 64), ours[0]);
}

// Each pair follows libjpeg's quality scaling: 5000 / q below 50 and 200 - 2q from 50 up, so 90
// gives 20 and 10 gives 500.
INSTANTIATE_TEST_SUITE_P(Scales, JpegQuantTables,
                         ::testing::Values(SQuantCase{100, 0}, SQuantCase{99, 2}, SQuantCase{90, 20},
                                           SQuantCase{75, 50}, SQuantCase{50, 100}, SQuantCase{25, 200},
                                           SQuantCase{10, 500}, SQuantCase{1, 5000}));

TEST(JpegEncoder, ScaleOneEqualsScaleZeroAndLargeScalesSaturate)
{
    JpegEncoder coder;
    coder.Init(0, true, 16, 8);
    // At scale 1 the table matches scale 0's: 1 at DC and the raised minimum of 4 at natural
    // (7,7).
    coder.SetQuality(1);
    const std::vector<uint8_t> one(coder.LumaQuantTable(), coder.LumaQuantTable() + 64);
    EXPECT_EQ(one[0], 1);
    EXPECT_EQ(one[kJpegZigzag[63]], 4);
    // A large enough scale saturates every entry of both tables at 255.
    coder.SetQuality(2545);
    EXPECT_EQ(std::vector<uint8_t>(coder.LumaQuantTable(), coder.LumaQuantTable() + 64), std::vector<uint8_t>(64, 255));
    EXPECT_EQ(std::vector<uint8_t>(coder.ChromaQuantTable(), coder.ChromaQuantTable() + 64),
              std::vector<uint8_t>(64, 255));
}

// avi1 selects the APP0 identifier, and polarity is written into the byte after it.
struct SHeaderCase {
    bool avi1;
    int polarity;
};

class JpegHeader : public ::testing::TestWithParam<SHeaderCase> {};

TEST_P(JpegHeader, LaysOutSegments)
{
    const auto [avi1, polarity] = GetParam();
    const std::vector<uint8_t> picture(48 * 2 * 10, 100);
    JpegEncoder coder;
    coder.Init(polarity, avi1, 48, 10);
    coder.SetQuality(100);
    const std::vector<uint8_t> jpeg = EncodeWith(coder, picture.data(), 96);
    auto bytes = [&](size_t at, std::vector<uint8_t> expected) {
        EXPECT_EQ(std::vector<uint8_t>(jpeg.begin() + at, jpeg.begin() + at + expected.size()), expected) << at;
    };
    // SOI, then APP0 with length 16.
    bytes(0, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10});
    bytes(6, avi1 ? std::vector<uint8_t>{'A', 'V', 'I', '1'} : std::vector<uint8_t>{'J', 'F', 'I', 'F'});
    // Byte 10 holds the polarity, followed by nine zero bytes.
    bytes(10, {static_cast<uint8_t>(polarity), 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Both offsets the coder reports fall inside the zeroed APP0 body.
    EXPECT_EQ(coder.SizeFieldPos1(), 12u);
    EXPECT_EQ(coder.SizeFieldPos2(), 16u);
    // DRI (length 4, interval 0) at 20..25, then DQT at 26 with length 132 and table id 0 first.
    bytes(20, {0xFF, 0xDD, 0, 4, 0, 0, 0xFF, 0xDB, 0x00, 0x84, 0x00});
    // The second table's id byte sits at 26 + 4 + 65 = 95.
    bytes(95, {0x01});
    // SOF0 at 26 + 2 + 132 = 160: length 17, precision 8, height 10, width 48, three components.
    // Component 1 has sampling 0x21 and table 0, and components 2 and 3 have 0x11 and table 1.
    bytes(160, {0xFF, 0xC0, 0, 17, 8, 0, 10, 0, 48, 3, 1, 0x21, 0, 2, 0x11, 1, 3, 0x11, 1});
    // SOF0 ends at 160 + 2 + 17 = 179. AVI1 puts SOS there, and JFIF puts a DHT there of length
    // 0x1A2 = 418, ending at 179 + 2 + 418 = 599.
    const size_t sos = avi1 ? 179 : 599;
    if (!avi1)
        bytes(179, {0xFF, 0xC4, 0x01, 0xA2, 0x00});
    // SOS: three components with selectors 0x00, 0x11 and 0x11, spectral range 0..63,
    // approximation 0; the scan data starts 14 bytes later.
    bytes(sos, {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
    bytes(jpeg.size() - 2, {0xFF, 0xD9});
    // Every 0xFF of the scan is stuffed.
    for (size_t at = sos + 14; at + 2 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF) {
            // Stepping past the checked zero keeps it from being read again as a data byte. The
            // loop bound leaves out the final EOI marker.
            ASSERT_EQ(jpeg[++at], 0x00) << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, JpegHeader,
                         ::testing::Values(SHeaderCase{true, 0}, SHeaderCase{true, 2}, SHeaderCase{false, 1}));

TEST(JpegEncoder, RejectsSizesOutsideTheFrameHeader)
{
    JpegEncoder coder;
    // Zero width, a height past the 16-bit frame field, and polarity 3 are all rejected.
    EXPECT_THROW(coder.Init(0, true, 0, 8), std::invalid_argument);
    EXPECT_THROW(coder.Init(0, true, 16, 65536), std::invalid_argument);
    EXPECT_THROW(coder.Init(3, true, 16, 8), std::invalid_argument);
    coder.Init(0, true, 16, 8);
    const std::vector<uint8_t> picture(32 * 8, 128);
    coder.Compress(picture.data(), 32);
    std::vector<uint8_t> small(100);
    // The DQT segment alone is 134 bytes, so a 100-byte output buffer must be refused.
    EXPECT_THROW(coder.Encode(small.data(), small.size()), std::length_error);
}

// Blocks of the longest codes (every AC value at the clamp, every DC difference beyond it) code
// to about 6 bytes a pixel: the bit buffer holds them and the output sized from the estimate holds
// the stuffed scan.
TEST(JpegEncoder, WorstCaseScanFitsAndIsDelivered)
{
    const int width = 128, height = 64;
    const std::vector<uint8_t> picture(static_cast<size_t>(width) * 2 * height, 128);
    JpegEncoder coder;
    coder.Init(0, true, width, height);
    int mcu = 0;
    // Overwrites every MCU. The four DC values alternate between +2047 and -2047 from one MCU to
    // the next, so every DC difference is large, and each AC value is ±1023 as i % 3 picks.
    JpegEncoderTesting::SetCoefficientHook(coder, [&mcu](int16_t* coefficients) {
        for (int i = 0; i < 256; ++i)
            coefficients[i] = static_cast<int16_t>(i < 4 ? (mcu % 2 ? 2047 : -2047) : (i % 3 ? 1023 : -1023));
        ++mcu;
    });
    const size_t estimate = coder.Compress(picture.data(), width * 2);
    EXPECT_GT(estimate - 256, static_cast<size_t>(width) * height * 5); // beyond 4 bytes a pixel
    std::vector<uint8_t> jpeg(JpegEncoder::OutputCapacity(estimate));
    jpeg.resize(coder.Encode(jpeg.data(), jpeg.size()));
    EXPECT_GT(jpeg.size(), estimate - 256);
    // djpeg must read the stuffed worst-case file at its full width.
    const SDecoded decoded = DecodeWithDjpeg(jpeg.data(), jpeg.size());
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, width);
}

// Rows end exactly at the picture's width; the last block column is filled from the last real
// pixel column (a read past a row would fault on the guard page).
TEST(JpegEncoder, PartialBlockColumnsAndRowsRepeatTheLastRealPixels)
{
    const struct {
        int width, height;
    } cases[] = {{50, 21}, {17, 9}, {2, 1}, {30, 8}, {64, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Rounds the width up to whole pixel pairs of four bytes with no padding: width 17 gives 9
        // pairs, or 36 bytes, so the last row ends at the guard page.
        const size_t stride = static_cast<size_t>((c.width + 1) / 2) * 4;
        const std::vector<uint8_t> flat = MakeUyvy(c.width, c.height, stride, [](int, int) {
            return SRgb{40, 160, 220};
        });
        for (bool sse2 : {false, true}) {
            // A mask of 0 disables nothing, so each picture is coded once with SSE2 hidden and
            // once without.
            cpu_features_testing::CScopedDisabledFeatures mask(sse2 ? 0u : unsigned{cpu_features_testing::kSse2});
            kernels_test::CGuardedBuffer guarded(stride * c.height);
            guarded.assign(flat);
            JpegEncoder coder;
            coder.Init(0, true, c.width, c.height);
            coder.SetQuality(50);
            const std::vector<uint8_t> jpeg = EncodeWith(coder, guarded.data(), stride);
            const SDecoded decoded = DecodeWithDjpeg(jpeg.data(), jpeg.size());
            ASSERT_TRUE(decoded.ok);
            ASSERT_EQ(decoded.width, c.width);
            ASSERT_EQ(decoded.height, c.height);
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x)
                    ASSERT_LE(MaxDifference(decoded.At(x, y), {40, 160, 220}), 8) << x << "," << y;
            }
        }
    }
}

TEST(JpegEncoder, PlainAndSse2PathsCodeTheSamePicture)
{
    const int width = 200, height = 60;
    std::mt19937 random(9);
    std::vector<uint8_t> picture = MakeUyvy(width, height, width * 2, [&](int x, int y) {
        const SRgb patch = PatchColour(x, y, width, height);
        const int n = static_cast<int>(random() % 40);
        // Random offsets of 0..39 raise red and lower blue from the patch colour, clamped to
        // 0..255, so the picture has detail in every block.
        return SRgb{std::min(255, patch.r + n), patch.g, std::max(0, patch.b - n)};
    });
    std::vector<uint8_t> jpegs[2];
    for (int sse2 = 0; sse2 < 2; ++sse2) {
        cpu_features_testing::CScopedDisabledFeatures mask(sse2 ? 0u : unsigned{cpu_features_testing::kSse2});
        JpegEncoder coder;
        coder.Init(0, true, width, height);
        coder.SetQuality(30);
        jpegs[sse2] = EncodeWith(coder, picture.data(), width * 2);
    }
    // Both paths must produce byte-identical files.
    EXPECT_EQ(jpegs[0], jpegs[1]);
}

} // namespace
