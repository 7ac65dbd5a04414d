/*
 * Holds an instant as 64-bit seconds and nanoseconds, converts it to a timespec, and orders
 * instants by seconds first and nanoseconds second, which lets it key ordered maps.
 */
#pragma once

#include <cstdint>
#include <ctime>

namespace posix {

// An instant {seconds, nanoseconds}; compared lexicographically.
struct CTimespec {
    std::int64_t tv_sec = 0;
    std::int64_t tv_nsec = 0;

    CTimespec() = default;
    CTimespec(std::int64_t sec, std::int64_t nsec) : tv_sec(sec), tv_nsec(nsec) {}
    CTimespec(const timespec& ts) : tv_sec(ts.tv_sec), tv_nsec(ts.tv_nsec) {}

    timespec ToTimespec() const { return timespec{static_cast<time_t>(tv_sec), static_cast<long>(tv_nsec)}; }

    // The instant in 100-ns units.
    std::int64_t To100ns() const { return tv_sec * 10000000 + tv_nsec / 100; }
};

inline bool operator<(const CTimespec& a, const CTimespec& b)
{
    // Fields are compared as stored, without normalising: {1, 999999999} < {2, 0} because the
    // seconds decide, and {1, 1000000000} also counts as less than {2, 0} rather than equal.
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

inline bool operator<=(const CTimespec& a, const CTimespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

inline bool operator==(const CTimespec& a, const CTimespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace posix
