/*
 * Encodes bytes as standard padded base64 and decodes base64 back into bytes, both using one
 * 64-character alphabet. Decoding gathers 6 bits per character and stops at the first byte outside
 * the alphabet, so padding, blanks and line breaks end the text rather than being skipped.
 */
#include "JiraReport/base64.h"

#include <array>

const std::string base64_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// The value of each alphabet character, -1 for every other byte.
std::array<int, 256> DecodeTable()
{
    std::array<int, 256> table;
    table.fill(-1);
    for (std::size_t i = 0; i < base64_chars.size(); ++i)
        table[static_cast<unsigned char>(base64_chars[i])] = static_cast<int>(i);
    return table;
}

} // namespace

std::string base64_decode(const std::string& text)
{
    // The table is built on the first call only.
    static const std::array<int, 256> table = DecodeTable();
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    unsigned int bits = 0;
    int count = 0;
    for (const char c : text) {
        const int value = table[static_cast<unsigned char>(c)];
        if (value < 0)
            break;
        // bits never holds more than 24 bits, since it is cleared after every fourth character.
        bits = (bits << 6) | static_cast<unsigned int>(value);
        if (++count == 4) {
            bytes.push_back(static_cast<char>(bits >> 16));
            bytes.push_back(static_cast<char>(bits >> 8));
            bytes.push_back(static_cast<char>(bits));
            bits = 0;
            count = 0;
        }
    }
    // Two leftover characters (12 bits) give one byte by shifting 4. Three leftover characters (18
    // bits) give two bytes, shifted 10 and 2. A single leftover character gives nothing.
    if (count >= 2)
        bytes.push_back(static_cast<char>(bits >> (6 * count - 8)));
    if (count == 3)
        bytes.push_back(static_cast<char>(bits >> 2));
    return bytes;
}

std::string base64_encode(const unsigned char* bytes, unsigned int length)
{
    std::string text;
    // Output is always a multiple of four, for example 5 bytes give 8 characters.
    text.reserve((length + 2) / 3 * 4);
    for (unsigned int i = 0; i < length; i += 3) {
        const unsigned int left = length - i;
        unsigned int group = static_cast<unsigned int>(bytes[i]) << 16;
        if (left > 1)
            group |= static_cast<unsigned int>(bytes[i + 1]) << 8;
        if (left > 2)
            group |= bytes[i + 2];
        text.push_back(base64_chars[(group >> 18) & 63]);
        text.push_back(base64_chars[(group >> 12) & 63]);
        // With one byte left the group ends in "==", with two bytes left it ends in one "=".
        text.push_back(left > 1 ? base64_chars[(group >> 6) & 63] : '=');
        text.push_back(left > 2 ? base64_chars[group & 63] : '=');
    }
    return text;
}
