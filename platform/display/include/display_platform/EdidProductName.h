#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace display_platform {

// The monitor name descriptor (tag 0xFC) of a 128-byte EDID base block, without its line end
// and trailing blanks; empty when the block is too short, its header is wrong or it names none.
std::string EdidProductName(const std::uint8_t* edid, std::size_t length);

} // namespace display_platform
