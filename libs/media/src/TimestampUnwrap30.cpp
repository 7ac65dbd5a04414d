/*
 * Turns a 30-bit wrapping timestamp counter into a running 64-bit timestamp. The caller's state
 * carries the last raw value and an accumulated offset between calls.
 */
#include "media/TimestampUnwrap30.h"

#include <cstdlib>

namespace {
constexpr int64_t kCounterMask = 0x3fffffff;
constexpr int64_t kWrapStep = 0x40000000;
constexpr int64_t kWrapThreshold = -1072841825;
constexpr int64_t kJumpThreshold = 900001;
constexpr int64_t kJumpStep = 3600;

// Offsets grow by at most 2^30 per call: add with wrap-around so no input sequence overflows.
int64_t WrappingAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
} // namespace

bool UnwrapTimestamp30(TimestampUnwrap30& state, int64_t& timestamp)
{
    timestamp &= kCounterMask;
    // The first call only records the value and returns false, with no offset applied.
    if (!state.started) {
        state.last = timestamp;
        state.started = 1;
        return false;
    }
    const int64_t d = timestamp - state.last;
    state.last = timestamp;
    // A large backward step counts as a wrap: last 0x3FFFFFF0 followed by 16 gives 16 + 2^30, just
    // 32 past the previous output.
    if (d <= kWrapThreshold)
        state.offset = WrappingAdd(state.offset, kWrapStep);
    else if (std::llabs(d) >= kJumpThreshold)
        state.offset = WrappingAdd(state.offset, kJumpStep - d);
    timestamp = WrappingAdd(timestamp, state.offset);
    return true;
}
