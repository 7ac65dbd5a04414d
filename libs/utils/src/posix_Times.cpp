/*
 * Reads the process CPU times through times(), returning its elapsed clock ticks and throwing when
 * it returns -1.
 */
#include "posix/Times.h"

#include "base/CErrnoException.h"

#include <cerrno>

namespace posix {

std::uint64_t Times(tms& record)
{
    const clock_t ticks = times(&record);
    if (ticks == static_cast<clock_t>(-1))
        throw base::CErrnoException("times failed", errno);
    return static_cast<std::uint64_t>(ticks);
}

} // namespace posix
