/*
 * Turns Huffman specifications and quantisers into the forms the coder and decoders use.
 * JpegBuildDecodeTable stores the symbols grouped by code length together with the canonical first
 * and last code of each length, which code matchers compare against leading stream bits. The other
 * helpers compare two specs byte for byte, scale a quantiser by the AAN factors, and spread
 * per-component tables over the four lanes.
 */
#include "jpeg/JpegDecodeTable.h"

#include "jpeg/JpegTables.h"

#include <cstring>
#include <numeric>
#include <stdexcept>

const uint32_t kJpegExtendTable[16] = {0x0000, 0xFFFF, 0xFFFD, 0xFFF9, 0xFFF1, 0xFFE1, 0xFFC1, 0xFF81,
                                       0xFF01, 0xFE01, 0xFC01, 0xF801, 0xF001, 0xE001, 0xC001, 0x8001};

const uint8_t kJpegZigzag4x[64] = {0,   4,   32,  64,  36,  8,   12,  40,  68,  96,  128, 100, 72,  44,  16,  20,
                                   48,  76,  104, 132, 160, 192, 164, 136, 108, 80,  52,  24,  28,  56,  84,  112,
                                   140, 168, 196, 224, 228, 200, 172, 144, 116, 88,  60,  92,  120, 148, 176, 204,
                                   232, 236, 208, 180, 152, 124, 156, 184, 212, 240, 244, 216, 188, 220, 248, 252};

void JpegBuildDecodeTable(const uint8_t* counts, size_t countLength, const uint8_t* symbols, size_t symbolLength,
                          JpegDecodeTable* table)
{
    // counts has one entry per code length 0..16; any other length returns with the table
    // untouched.
    if (countLength != 17)
        return;
    std::memcpy(table->counts, counts, 17);
    const size_t total = std::accumulate(counts, counts + 17, size_t{0});
    // With too few symbols, only counts has been copied at this point.
    if (total > symbolLength)
        return;
    std::memset(table->symbols, 0, sizeof(table->symbols));
    size_t next = 0;
    for (int length = 0; length <= 16; ++length) {
        for (int rank = 0; rank < counts[length]; ++rank)
            table->symbols[length * 256 + rank] = symbols[next++];
    }
    int32_t code = 0;
    // Canonical codes: with 0 codes of length 1, 1 of length 2 and 5 of length 3, length 2 spans
    // 0..0 and length 3 spans 2..6, because code doubles after each length.
    for (int length = 0; length <= 16; ++length) {
        table->firstCode[length] = code;
        if (counts[length] > 0) {
            code += counts[length];
            table->lastCode[length] = code - 1;
        } else {
            // An empty length gets firstCode 0xFFFF and lastCode 0, so no code falls in its range.
            table->firstCode[length] = 0xFFFF;
            table->lastCode[length] = 0;
        }
        code *= 2;
    }
}

bool JpegSameHuffTable(const uint8_t* countsA, size_t countLengthA, const uint8_t* symbolsA, size_t symbolLengthA,
                       const uint8_t* countsB, size_t countLengthB, const uint8_t* symbolsB, size_t symbolLengthB)
{
    return countLengthA == countLengthB && symbolLengthA == symbolLengthB &&
           std::memcmp(countsA, countsB, countLengthA) == 0 && std::memcmp(symbolsA, symbolsB, symbolLengthA) == 0;
}

void JpegBuildDequantMultipliers(const uint8_t* quantZigzag, float out[64])
{
    for (int i = 0; i < 64; ++i) {
        const int row = i / 8, column = i % 8;
        // Each quantiser step, looked up through kJpegZigzag, is scaled by the AAN factors of its
        // row and its column.
        out[i] = static_cast<float>(quantZigzag[kJpegZigzag[i]] * kJpegAan[row] * kJpegAan[column]);
    }
}

void JpegInterleaveTables(const uint32_t* const* sources, size_t sourceCount, const uint8_t selectors[4],
                          uint32_t* destination)
{
    // Every selector is checked before any write, so a throw leaves destination unchanged.
    // Selectors {1, 0, 1, 0} put source 1 in lanes 0 and 2.
    for (int l = 0; l < 4; ++l) {
        if (selectors[l] >= sourceCount)
            throw std::out_of_range("JpegInterleaveTables: selector past the sources");
    }
    for (int k = 0; k < 64; ++k) {
        for (int l = 0; l < 4; ++l)
            destination[4 * k + l] = sources[selectors[l]][k];
    }
}

std::string JpegIntToText(int value) { return std::to_string(value); }
