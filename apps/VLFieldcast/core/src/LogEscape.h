#pragma once

#include <cstddef>
#include <string>

namespace vl_fieldcast {

// Text from a peer made safe for one log line: at most `limit` bytes of it, control bytes and
// backslashes written as \xNN escapes, and "..." when it was cut.
std::string EscapeForLog(const std::string& text, std::size_t limit = 256);

} // namespace vl_fieldcast
