#include "posix/Clock.h"

#include <sys/time.h>

#include <cerrno>
#include <ctime>
#include <limits>

#include "base/CErrnoException.h"

posix::CTimespec GetWallClock()
{
    timeval tv;
    if (gettimeofday(&tv, nullptr) != 0)
        throw base::CErrnoException("clock_gettime failed", errno);
    return posix::CTimespec(tv.tv_sec, static_cast<std::int64_t>(tv.tv_usec) * 1000);
}

namespace posix {
namespace {

constexpr std::int64_t kNsPerSec = 1000000000;
constexpr std::int64_t kMaxSec = std::numeric_limits<std::int64_t>::max() / 4;

// Seconds clamped far inside the 64-bit range, so that sums of two never overflow.
std::int64_t ClampSeconds(std::int64_t sec)
{
    return sec > kMaxSec ? kMaxSec : (sec < -kMaxSec ? -kMaxSec : sec);
}

CTimespec Normalised(std::int64_t sec, std::int64_t nsec)
{
    sec += nsec / kNsPerSec;
    nsec %= kNsPerSec;
    if (nsec < 0) {
        nsec += kNsPerSec;
        sec -= 1;
    }
    return CTimespec(ClampSeconds(sec), nsec);
}

} // namespace

CTimespec MonotonicClock()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return CTimespec(ts);
}

CTimespec AddMilliseconds(const CTimespec& t, std::uint32_t ms)
{
    const std::int64_t nsec = t.tv_nsec + static_cast<std::int64_t>(ms % 1000) * 1000000;
    return CTimespec(t.tv_sec + ms / 1000 + nsec / kNsPerSec, nsec % kNsPerSec);
}

CTimespec WallToMonotonic(const CTimespec& wallInstant, const CTimespec& wallNow, const CTimespec& monoNow)
{
    const std::int64_t sec = ClampSeconds(wallInstant.tv_sec) - ClampSeconds(wallNow.tv_sec) +
                             ClampSeconds(monoNow.tv_sec);
    return Normalised(sec, wallInstant.tv_nsec % kNsPerSec - wallNow.tv_nsec + monoNow.tv_nsec);
}

CTimespec WallToMonotonic(const CTimespec& wallInstant)
{
    const CTimespec monoNow = MonotonicClock();
    return WallToMonotonic(wallInstant, GetWallClock(), monoNow);
}

} // namespace posix
