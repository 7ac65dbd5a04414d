#include "Utf8Text.h"

#include <cstddef>

namespace vl_plist {
namespace utf8_text {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// Bytes of the well-formed sequence that starts at `at`, or 0 when none starts there; `valid`
// receives how many of its leading bytes are a valid prefix (at least 1).
std::size_t SequenceAt(const std::string& text, std::size_t at, std::size_t& valid)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    valid = 1;
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        secondHigh = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const bool inRange =
            at + i < text.size() && byte(i) >= (i == 1 ? secondLow : 0x80) && byte(i) <= (i == 1 ? secondHigh : 0xBF);
        if (!inRange)
            return 0;
        valid = i + 1;
    }
    return length;
}

} // namespace

std::string WellFormed(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t valid = 0;
        const std::size_t length = SequenceAt(text, at, valid);
        if (length > 0) {
            result.append(text, at, length);
            at += length;
        } else {
            result += kReplacement;
            at += valid;
        }
    }
    return result;
}

} // namespace utf8_text
} // namespace vl_plist
