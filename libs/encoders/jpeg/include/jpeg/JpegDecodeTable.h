#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Canonical Huffman decoding table of one DHT table. A code c of length l belongs to it when
// firstCode[l] <= c <= lastCode[l]; its symbol is symbols[l * 256 + c - firstCode[l]]. A length
// without codes has first code 0xFFFF and last code 0.
struct JpegDecodeTable {
    uint8_t counts[17]; // counts[0] then the 16 code-length counts
    int32_t firstCode[17];
    int32_t lastCode[17];
    uint8_t symbols[65536];
};

// Builds the table from 17 counts and the symbols; does nothing when countLength is not 17 and
// stops after copying the counts when they add up to more symbols than given.
void JpegBuildDecodeTable(const uint8_t* counts, size_t countLength, const uint8_t* symbols, size_t symbolLength,
                          JpegDecodeTable* table);

// True when both count lists and both symbol lists have equal lengths and equal bytes.
bool JpegSameHuffTable(const uint8_t* countsA, size_t countLengthA, const uint8_t* symbolsA, size_t symbolLengthA,
                       const uint8_t* countsB, size_t countLengthB, const uint8_t* symbolsB, size_t symbolLengthB);

// Multipliers of a floating-point AAN inverse DCT: q(r, c) * aan[r] * aan[c], natural order, from
// a quantisation table in zig-zag order.
void JpegBuildDequantMultipliers(const uint8_t* quantZigzag, float out[64]);

// destination[4k + l] = sources[selectors[l]][k] for 64 entries per source; selectors index the
// sourceCount sources (2 or 3). Throws std::out_of_range for a selector past them.
void JpegInterleaveTables(const uint32_t* const* sources, size_t sourceCount, const uint8_t selectors[4],
                          uint32_t* destination);

// For k = 0..15 the int16 value 1 - 2^k in the low half of a 32-bit slot: added to a k-bit value
// whose top bit is 0 it gives the EXTEND result.
extern const uint32_t kJpegExtendTable[16];

// For zig-zag position p, 4 * (natural index of p): lane 0's offset in the four-lane layout.
extern const uint8_t kJpegZigzag4x[64];

// Decimal text of a number.
std::string JpegIntToText(int value);
