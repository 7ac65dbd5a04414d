#pragma once

#include <sys/times.h>

#include <cstdint>

namespace posix {

// times(2): fills `record` and returns the clock ticks; throws base::CErrnoException
// "times failed".
std::uint64_t Times(tms& record);

} // namespace posix
