/*
 * Copies at most `limit` bytes of peer text into a new string, escaping byte by byte.
 */
#include "LogEscape.h"

namespace vl_fieldcast {

std::string EscapeForLog(const std::string& text, std::size_t limit)
{
    static const char kHex[] = "0123456789abcdef";
    std::string escaped;
    const std::size_t shown = text.size() < limit ? text.size() : limit;
    // Reserves room for the shown bytes plus "..."; each escape adds three bytes beyond this.
    escaped.reserve(shown + 3);
    for (std::size_t i = 0; i < shown; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        // Bytes 0x80 and up pass unchanged, so UTF-8 text stays readable; a tab (0x09) becomes
        // \x09 and a backslash becomes \x5c.
        if (byte < 0x20 || byte == 0x7f || byte == '\\') {
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xf];
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    if (shown < text.size())
        escaped += "...";
    return escaped;
}

} // namespace vl_fieldcast
