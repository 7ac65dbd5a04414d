#pragma once

#include <cstdint>

// State of UnwrapTimestamp30.
struct TimestampUnwrap30 {
    uint8_t started = 0;
    int64_t last = 0;
    int64_t offset = 0;
};

// Turns a 30-bit wrapping counter into a continuous time; false on the first call.
bool UnwrapTimestamp30(TimestampUnwrap30& state, int64_t& timestamp);
