#pragma once

#include <string>

namespace vl_plist {
namespace utf8_text {

// `text` with every ill-formed UTF-8 sequence (each maximal invalid prefix, as decoders count
// them) replaced by U+FFFD; well-formed text comes back unchanged.
std::string WellFormed(const std::string& text);

} // namespace utf8_text
} // namespace vl_plist
