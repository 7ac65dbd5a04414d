#include "posix/Clock.h"

#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "base/CErrnoException.h"
#include "posix/ClockTesting.h"

namespace {

std::atomic<std::int64_t> s_WallClockStep{0};

} // namespace

void clock_testing::SetWallClockStep(std::int64_t seconds) { s_WallClockStep = seconds; }

std::int64_t clock_testing::WallClockStep() { return s_WallClockStep; }

posix::CTimespec GetWallClock()
{
    timeval tv;
    if (gettimeofday(&tv, nullptr) != 0)
        throw base::CErrnoException("clock_gettime failed", errno);
    return posix::CTimespec(tv.tv_sec + s_WallClockStep.load(std::memory_order_relaxed),
                            static_cast<std::int64_t>(tv.tv_usec) * 1000);
}

namespace posix {
namespace {

constexpr std::int64_t kNsPerSec = 1000000000;
constexpr std::int64_t kMaxSec = std::numeric_limits<std::int64_t>::max() / 4;

// Seconds clamped far inside the 64-bit range, so that sums of two never overflow.
std::int64_t ClampSeconds(std::int64_t sec) { return sec > kMaxSec ? kMaxSec : (sec < -kMaxSec ? -kMaxSec : sec); }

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

std::int64_t ToNs(const CTimespec& t) { return t.tv_sec * kNsPerSec + t.tv_nsec; }

// Wall clock minus monotonic clock in nanoseconds, from the reading least disturbed by
// preemption among a few.
std::int64_t MeasureOffsetNs()
{
    std::int64_t bestGap = std::numeric_limits<std::int64_t>::max();
    std::int64_t offset = 0;
    for (int attempt = 0; attempt < 5 && bestGap > 100000; ++attempt) {
        const std::int64_t before = ToNs(MonotonicClock());
        const std::int64_t wall = ToNs(GetWallClock());
        const std::int64_t after = ToNs(MonotonicClock());
        if (after - before < bestGap) {
            bestGap = after - before;
            offset = wall - before / 2 - after / 2;
        }
    }
    return offset;
}

} // namespace

CTimespec MonotonicClock()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return CTimespec(ts);
}

std::int64_t HostTime100ns()
{
    const CTimespec now = MonotonicClock();
    return now.tv_sec * 10000000 + now.tv_nsec / 100;
}

CTimespec AddMilliseconds(const CTimespec& t, std::uint32_t ms)
{
    const std::int64_t nsec = t.tv_nsec + static_cast<std::int64_t>(ms % 1000) * 1000000;
    return CTimespec(t.tv_sec + ms / 1000 + nsec / kNsPerSec, nsec % kNsPerSec);
}

CTimespec WallToMonotonic(const CTimespec& wallInstant, const CTimespec& wallNow, const CTimespec& monoNow)
{
    const std::int64_t sec =
        ClampSeconds(wallInstant.tv_sec) - ClampSeconds(wallNow.tv_sec) + ClampSeconds(monoNow.tv_sec);
    return Normalised(sec, wallInstant.tv_nsec % kNsPerSec - wallNow.tv_nsec + monoNow.tv_nsec);
}

CTimespec WallToMonotonic(const CTimespec& wallInstant)
{
    // The offset between the clocks, kept while it moves by less than a millisecond, so that
    // equal wall-clock instants map to equal monotonic ones despite the jitter of reading two
    // clocks; a step of the wall clock replaces it.
    static std::atomic<std::int64_t> s_OffsetNs{std::numeric_limits<std::int64_t>::min()};
    const std::int64_t offsetNs = MeasureOffsetNs();
    std::int64_t cached = s_OffsetNs.load(std::memory_order_relaxed);
    if (cached == std::numeric_limits<std::int64_t>::min() || std::llabs(offsetNs - cached) >= 1000000) {
        s_OffsetNs.store(offsetNs, std::memory_order_relaxed);
        cached = offsetNs;
    }
    return WallToMonotonic(wallInstant, Normalised(cached / kNsPerSec, cached % kNsPerSec), CTimespec());
}

} // namespace posix
