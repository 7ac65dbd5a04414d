#pragma once

#include <string>

// Base64 of RFC 4648 with the standard alphabet.
extern const std::string base64_chars;

// Decodes up to the end, a "=" or the first character outside the alphabet; a final group of two
// or three characters gives one or two bytes, a lone final character nothing.
std::string base64_decode(const std::string& text);

// Encodes with "=" padding to a multiple of four characters.
std::string base64_encode(const unsigned char* bytes, unsigned int length);
