#pragma once

#include <cstdint>

// Index of the "none" entry of the standard frame-rate table.
constexpr int STANDARD_FRAME_RATE_NONE = 8;

int FindStandardFrameRate(uint64_t numerator, uint64_t denominator);
int FindNearestStandardFrameRate(uint64_t numerator, uint64_t denominator, double tolerance);
// Entries 0..7 are the standard rates, 8 is 0/0; any other index reads as 8.
uint64_t GetStandardFrameRateNumerator(int index);
uint64_t GetStandardFrameRateDenominator(int index);
