/*
 * Turns a UYVY picture into a baseline JPEG in two calls. Compress codes every 16x8 group of
 * pixels into the bit writer, and Encode writes the header segments, the byte-stuffed scan and the
 * end marker. Init must come first: it checks the size, sizes the bit buffer for the longest
 * possible scan, fills the value tables, selects the kernels and applies SetQuality(0). SetQuality
 * rebuilds the quantisation tables and the four-lane reciprocals the DCT kernel reads, so calling
 * it after Init changes the next scan and header. Each group holds two luma blocks, one Cb block
 * and one Cr block, interleaved as four lanes of one array.
 */
#include "jpeg/JpegEncoder.h"

#include "jpeg/JpegByteWriter.h"
#include "jpeg/JpegTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

constexpr int kTableMiddle = 32767; // index of value 0 in the value tables
// Longest coded block: a 22-bit DC and 63 AC values of a 16-bit code and 10 value bits each.
constexpr size_t kMaxBlockBytes = (22 + 63 * 26 + 7) / 8;

// Extra bits that follow a Huffman code: count bits, taken from the low end of bits.
struct SValueBits {
    uint8_t count;
    uint16_t bits;
};

// The AAN pass leaves each output scaled by its row and column factors and by 8, so dividing by q
// times those factors quantises and descales in one step.
double Divisor(int q, int row, int column) { return 1.0 / (q * kJpegAan[row] * kJpegAan[column] * 8.0); }

// The same factor in 16.16 fixed point, truncated; the kernels multiply by it and shift right by
// 16.
int Reciprocal(int q, int row, int column) { return static_cast<int>(65536.0 * Divisor(q, row, column)); }

} // namespace

// Per-encoder scratch and tables, allocated by Init. The 16-byte alignment serves the aligned SSE2
// loads and stores. Each 256-entry int16 array holds four interleaved 8x8 blocks at index 4 *
// element + lane.
struct JpegEncoder::SWork {
    alignas(16) int16_t blocks[256];
    alignas(16) int16_t coefficients[256];
    alignas(16) int16_t reciprocals[256];
    alignas(16) uint8_t padded[8 * 32];
    uint8_t lumaQuant[64];
    uint8_t chromaQuant[64];
    float lumaDivisors[64];
    float chromaDivisors[64];
    // Both tables are indexed by value + kTableMiddle, so every value from -32767 to 32767 has an
    // entry; entry 0 stays zero because new SWork() value-initialises.
    uint8_t categories[65536];
    SValueBits valueBits[65536];
};

JpegEncoder::JpegEncoder() = default;

JpegEncoder::~JpegEncoder() = default;

void JpegEncoder::Init(int32_t polarity, bool avi1, int32_t width, int32_t height)
{
    // These checks run before Release, so a rejected Init leaves the previous state in place.
    if (width < 1 || width > 65535 || height < 1 || height > 65535)
        throw std::invalid_argument("JpegEncoder: picture size out of range");
    if (polarity < 0 || polarity > 2)
        throw std::invalid_argument("JpegEncoder: polarity out of range");
    Release();
    m_Polarity = polarity;
    m_Avi1 = avi1;
    m_Width = width;
    m_Height = height;
    // Groups are 16 pixels wide and 8 rows high, rounded up. For 720x480 that is 45 * 60 = 2700
    // groups and a buffer of 2700 * 4 * 208 + 8 bytes.
    const size_t mcus = static_cast<size_t>((width + 15) / 16) * static_cast<size_t>((height + 7) / 8);
    const size_t length = mcus * 4 * kMaxBlockBytes + 8;
    m_BitBuffer.reset(new uint8_t[length]());
    m_Bits.Attach(m_BitBuffer.get(), length);
    m_Work.reset(new SWork());
    m_AcCutoff = 63;
    // Category n covers magnitudes 2^(n-1) to 2^n - 1. A negative value is sent as the low n bits
    // of value - 1, so in category 2, 3 is sent as 11 and -3 as 00.
    for (int n = 1; n <= 15; ++n) {
        for (int v = 1 << (n - 1); v < (1 << n); ++v) {
            m_Work->categories[kTableMiddle + v] = m_Work->categories[kTableMiddle - v] = static_cast<uint8_t>(n);
            m_Work->valueBits[kTableMiddle + v] = {static_cast<uint8_t>(n), static_cast<uint16_t>(v)};
            m_Work->valueBits[kTableMiddle - v] = {static_cast<uint8_t>(n), static_cast<uint16_t>((1 << n) - 1 - v)};
        }
    }
    m_Kernels = JpegSelectKernels();
    // Scale 0 turns every entry into 1, which the loop in SetQuality then raises to the smallest
    // entry whose reciprocal fits an int16.
    SetQuality(0);
}

void JpegEncoder::Release()
{
    m_Work.reset();
    m_BitBuffer.reset();
    m_Bits = JpegBitWriter();
}

void JpegEncoder::SetQuality(int32_t scale)
{
    // Each entry is scale percent of the base table, rounded and clamped to 1..255; scale 50 and
    // base 16 give (800 + 50) / 100 = 8. Tables are stored in zig-zag order for the DQT segment,
    // while divisors stay in natural order.
    auto build = [scale](const uint8_t* base, uint8_t* table, float* divisors) {
        for (int i = 0; i < 64; ++i) {
            const int row = i / 8, column = i % 8;
            int q = static_cast<int>(std::clamp<int64_t>((static_cast<int64_t>(scale) * base[i] + 50) / 100, 1, 255));
            // The kernels multiply by int16 reciprocals: take the smallest entry whose reciprocal fits.
            while (Reciprocal(q, row, column) > 32767)
                ++q;
            table[kJpegZigzag[i]] = static_cast<uint8_t>(q);
            divisors[i] = static_cast<float>(Divisor(q, row, column));
        }
    };
    build(kJpegLumaQuantBase, m_Work->lumaQuant, m_Work->lumaDivisors);
    build(kJpegChromaQuantBase, m_Work->chromaQuant, m_Work->chromaDivisors);
    // Reads each quant table back through kJpegZigzag to get natural order, then fills the lane
    // layout: lanes 0 and 2 get chroma and lanes 1 and 3 get luma, matching the block layout.
    for (int k = 0; k < 64; ++k) {
        const int row = k / 8, column = k % 8;
        const auto chroma = static_cast<int16_t>(Reciprocal(m_Work->chromaQuant[kJpegZigzag[k]], row, column));
        const auto luma = static_cast<int16_t>(Reciprocal(m_Work->lumaQuant[kJpegZigzag[k]], row, column));
        int16_t* lanes = m_Work->reciprocals + 4 * k;
        lanes[0] = lanes[2] = chroma;
        lanes[1] = lanes[3] = luma;
    }
}

// Zig-zag positions past n are never coded, and the range always keeps at least one AC position.
void JpegEncoder::SetAcCutoff(int32_t n) { m_AcCutoff = std::clamp(n, 1, 63); }

// Both need Init first, since the tables live in the work area.
const uint8_t* JpegEncoder::LumaQuantTable() const { return m_Work->lumaQuant; }
const uint8_t* JpegEncoder::ChromaQuantTable() const { return m_Work->chromaQuant; }

// Builds the last, partial group in padded: copies the pairs that hold picture pixels, then
// repeats the last pixel's luma and the last pair's chroma to the right edge. For pixels = 5,
// three pairs are copied, the second luma of pair 2 is replaced by its first, and pairs 3 to 7
// repeat pair 2.
void JpegEncoder::PadLastColumn(const uint8_t* source, size_t stride, int rows, int pixels)
{
    const int pairs = (pixels + 1) / 2;
    for (int r = 0; r < rows; ++r) {
        const uint8_t* in = source + r * stride;
        uint8_t* out = m_Work->padded + 32 * r;
        std::memcpy(out, in, static_cast<size_t>(4 * pairs));
        uint8_t* lastPair = out + 4 * (pairs - 1);
        const uint8_t lastLuma = (pixels & 1) ? lastPair[1] : lastPair[3];
        lastPair[3] = lastLuma;
        for (int k = pairs; k < 8; ++k) {
            uint8_t* pair = out + 4 * k;
            pair[0] = lastPair[0];
            pair[1] = lastLuma;
            pair[2] = lastPair[2];
            pair[3] = lastLuma;
        }
    }
}

size_t JpegEncoder::Compress(const uint8_t* source, size_t stride)
{
    // Each call starts a fresh scan, with the bit writer and all three DC predictors at zero.
    m_Bits.Reset();
    int predictorY = 0, predictorCb = 0, predictorCr = 0;
    const int mcuRows = (m_Height + 7) / 8, mcuColumns = (m_Width + 15) / 16;
    // Pixels in the last group, from 1 to 16; width 20 gives 2 groups and 4 pixels in the last.
    const int lastPixels = m_Width - 16 * (mcuColumns - 1);
    int16_t* blocks = m_Work->blocks;
    for (int r = 0; r < mcuRows; ++r) {
        // Rows present in this group row; only the bottom row of a height that is not a multiple
        // of 8 has fewer than 8.
        const int rows = std::min(8, m_Height - 8 * r);
        const uint8_t* rowStart = source + static_cast<size_t>(8 * r) * stride;
        for (int c = 0; c < mcuColumns; ++c) {
            if (c == mcuColumns - 1 && lastPixels < 16) {
                PadLastColumn(rowStart + 32 * static_cast<size_t>(c), stride, rows, lastPixels);
                m_Kernels.uyvyToBlocks(m_Work->padded, blocks, 32, rows);
            } else {
                m_Kernels.uyvyToBlocks(rowStart + 32 * static_cast<size_t>(c), blocks, stride, rows);
            }
            // Repeats the last picture row down to row 8 so the transform sees no jump at the
            // bottom edge.
            for (int row = rows; row < 8; ++row)
                std::memcpy(blocks + 32 * row, blocks + 32 * (rows - 1), 32 * sizeof(int16_t));
            m_Kernels.fdctQuantize(blocks, m_Work->coefficients, m_Work->reciprocals, kJpegZigzag.data());
            m_Kernels.clampAc(m_Work->coefficients);
            // The hook gets the clamped coefficients in the same array the coder reads next.
            if (m_CoefficientHook)
                m_CoefficientHook(m_Work->coefficients);
            // The order matches the scan: the two luma blocks (lane 1, then lane 3) share one
            // predictor, then come Cb in lane 0 and Cr in lane 2.
            EncodeBlock(1, predictorY, kJpegLumaDcCodes.data(), kJpegLumaAcCodes.data());
            EncodeBlock(3, predictorY, kJpegLumaDcCodes.data(), kJpegLumaAcCodes.data());
            EncodeBlock(0, predictorCb, kJpegChromaDcCodes.data(), kJpegChromaAcCodes.data());
            EncodeBlock(2, predictorCr, kJpegChromaDcCodes.data(), kJpegChromaAcCodes.data());
        }
    }
    // Fills the last partial byte with one bits.
    m_Bits.FlushOnes();
    // Adds a fixed amount to the scan size; the amount depends on the header form.
    return m_Bits.GetSize() + (m_Avi1 ? 256 : 601);
}

// Huffman-codes one lane of the coefficient array, whose entries are in zig-zag order at stride 4.
void JpegEncoder::EncodeBlock(int lane, int& predictor, const SJpegHuffCode* dc, const SJpegHuffCode* ac)
{
    const int16_t* coefficient = m_Work->coefficients + lane;
    const uint8_t* categories = m_Work->categories + kTableMiddle;
    const SValueBits* valueBits = m_Work->valueBits + kTableMiddle;
    // The clamped difference is added to the predictor so the predictor follows what a decoder
    // rebuilds. With predictor 0 and DC 3000 the block sends 2047, and a next block with DC 3000
    // sends 953.
    const int diff = std::clamp(coefficient[0] - predictor, -2047, 2047);
    predictor += diff;
    const int dcCategory = diff != 0 ? categories[diff] : 0;
    m_Bits.PutBits(dc[dcCategory].length, dc[dcCategory].code);
    if (diff != 0)
        m_Bits.PutBits(valueBits[diff].count, valueBits[diff].bits);
    // Trailing zeros are trimmed from the cutoff down, so positions past m_AcCutoff are never
    // sent; an all-zero block leaves last at 0.
    int last = m_AcCutoff;
    while (last > 0 && coefficient[4 * last] == 0)
        --last;
    int run = 0;
    for (int k = 1; k <= last; ++k) {
        const int value = coefficient[4 * k];
        if (value == 0) {
            ++run;
            continue;
        }
        // Runs of 16 or more zeros first go out as 0xF0 symbols. For example, 20 zeros before the
        // value 5 give one 0xF0, then symbol 0x43 (run 4, category 3) and the bits 101.
        for (; run >= 16; run -= 16)
            m_Bits.PutBits(ac[0xf0].length, ac[0xf0].code);
        const SJpegHuffCode& code = ac[run * 16 + categories[value]];
        m_Bits.PutBits(code.length, code.code);
        m_Bits.PutBits(valueBits[value].count, valueBits[value].bits);
        run = 0;
    }
    // End of block is sent only when the block stops before position 63.
    if (last != 63)
        m_Bits.PutBits(ac[0].length, ac[0].code);
}

size_t JpegEncoder::Encode(uint8_t* destination, size_t capacity)
{
    // Compress must have run first; Encode only copies its scan.
    const size_t header = m_Avi1 ? kAvi1HeaderSize : kJfifHeaderSize;
    if (capacity < header + 2)
        throw std::length_error("JpegEncoder: output buffer smaller than the header");
    JpegByteWriter writer(destination, capacity);
    WriteHeader(writer);
    // The scan gets all the room after the header, with a 0x00 written after each 0xFF. When the
    // room is short, CopyStuffed returns 0 and only the header and end marker remain.
    writer.Advance(m_Bits.CopyStuffed(writer.GetCurrent(), capacity - writer.GetPosition()));
    writer.Put16(0xFFD9);
    return writer.GetPosition();
}

// Writes SOI, APP0, DRI, DQT, SOF0, the Huffman tables in the JFIF form only, and SOS.
void JpegEncoder::WriteHeader(JpegByteWriter& writer)
{
    writer.Put16(0xFFD8);
    writer.Put16(0xFFE0);
    // Length 16 covers the length field, four identifier bytes, polarity, a zero byte and two
    // 32-bit fields.
    writer.Put16(16);
    writer.PutBytes(m_Avi1 ? "AVI1" : "JFIF", 4);
    writer.Put8(static_cast<uint32_t>(m_Polarity));
    writer.Put8(0);
    // The offsets of the two zeroed 32-bit fields are kept in members.
    m_SizeFieldPos1 = writer.GetPosition();
    writer.Put32(0);
    m_SizeFieldPos2 = writer.GetPosition();
    writer.Put32(0);
    // A restart interval of 0 means the scan has no restart markers.
    writer.Put16(0xFFDD);
    writer.Put16(4);
    writer.Put16(0);
    writer.Put16(0xFFDB);
    // 132 = 2 + 2 * (1 + 64): two 8-bit tables, id 0 for luma and id 1 for chroma.
    writer.Put16(132);
    writer.Put8(0);
    writer.PutBytes(m_Work->lumaQuant, 64);
    writer.Put8(1);
    writer.PutBytes(m_Work->chromaQuant, 64);
    writer.Put16(0xFFC0);
    // 17 = 8 + 3 * 3. Component 1 is sampled 2x1 with table 0, and components 2 and 3 are 1x1 with
    // table 1, which gives the 16x8 groups.
    writer.Put16(17);
    writer.Put8(8);
    writer.Put16(static_cast<uint32_t>(m_Height));
    writer.Put16(static_cast<uint32_t>(m_Width));
    static const uint8_t kComponents[] = {3, 1, 0x21, 0, 2, 0x11, 1, 3, 0x11, 1};
    writer.PutBytes(kComponents, sizeof(kComponents));
    // 418 = 2 + 4 * 17 + 12 + 162 + 12 + 162, which holds only when the four specs carry those
    // symbol counts.
    if (!m_Avi1) {
        writer.Put16(0xFFC4);
        writer.Put16(418);
        const std::pair<uint8_t, const SJpegHuffSpec*> tables[] = {
            {0x00, &kJpegLumaDcSpec}, {0x10, &kJpegLumaAcSpec}, {0x01, &kJpegChromaDcSpec}, {0x11, &kJpegChromaAcSpec}};
        for (const auto& [id, spec] : tables) {
            writer.Put8(id);
            writer.PutBytes(spec->counts, 16);
            writer.PutBytes(spec->symbols, spec->symbolCount);
        }
    }
    // Start of scan: three components with DC/AC tables 0/0, 1/1 and 1/1, spectral range 0 to 63,
    // and no successive approximation.
    static const uint8_t kScan[] = {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    writer.PutBytes(kScan, sizeof(kScan));
}
