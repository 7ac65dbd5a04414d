#pragma once

#include <cstdint>

#include "posix/CTimespec.h"

// The wall clock since the Unix epoch, in microsecond steps. Throws base::CErrnoException
// "clock_gettime failed".
posix::CTimespec GetWallClock();

namespace posix {

// The monotonic clock on which every timed wait of the library runs.
CTimespec MonotonicClock();

// Host time in 100-ns units on the monotonic clock: the one clock that device and session times
// are stamped with.
std::int64_t HostTime100ns();

// Host time units in a second.
constexpr std::int64_t kHostTimeUnitsPerSecond = 10000000;

// `t` moved by `ms` milliseconds, nanoseconds kept below one second.
CTimespec AddMilliseconds(const CTimespec& t, std::uint32_t ms);

// The monotonic instant at which the wall clock is expected to read `wallInstant`, given that
// it reads `wallNow` at the monotonic instant `monoNow`; saturates instead of overflowing.
CTimespec WallToMonotonic(const CTimespec& wallInstant, const CTimespec& wallNow, const CTimespec& monoNow);

// The same against the clocks as they read now.
CTimespec WallToMonotonic(const CTimespec& wallInstant);

} // namespace posix
