/*
 * Looks up standard frame rates in a table of fractions. Exact matches are found by
 * cross-multiplying, near matches by comparing rates as doubles, and a numerator or denominator is
 * read by index.
 */
#include "media/StandardFrameRate.h"

#include <cmath>

namespace {

struct SRate {
    uint64_t numerator;
    uint64_t denominator;
};

// The eight standard rates and the closing 0/0 entry.
const SRate kRates[] = {{24000, 1001}, {24, 1},       {25, 1}, {30000, 1001}, {30, 1},
                        {50, 1},       {60000, 1001}, {60, 1}, {0, 0}};

const SRate& Rate(int index)
{
    // An index out of range reads the closing 0/0 entry.
    return (index >= 0 && index < STANDARD_FRAME_RATE_NONE) ? kRates[index] : kRates[STANDARD_FRAME_RATE_NONE];
}

} // namespace

int FindStandardFrameRate(uint64_t numerator, uint64_t denominator)
{
    for (int i = 0; i <= STANDARD_FRAME_RATE_NONE; ++i) {
        // Cross-multiplying matches equal fractions in any terms: 48000/2002 finds 24000/1001 at
        // index 0.
        if (numerator * kRates[i].denominator == denominator * kRates[i].numerator)
            return i;
    }
    return STANDARD_FRAME_RATE_NONE;
}

int FindNearestStandardFrameRate(uint64_t numerator, uint64_t denominator, double tolerance)
{
    if (denominator == 0)
        return STANDARD_FRAME_RATE_NONE;
    const double rate = double(numerator) / double(denominator);
    for (int i = 0; i < STANDARD_FRAME_RATE_NONE; ++i) {
        // The first rate within tolerance wins: 29.97 with tolerance 0.01 finds 30000/1001.
        if (std::fabs(rate - double(kRates[i].numerator) / double(kRates[i].denominator)) < tolerance)
            return i;
    }
    return STANDARD_FRAME_RATE_NONE;
}

uint64_t GetStandardFrameRateNumerator(int index) { return Rate(index).numerator; }

uint64_t GetStandardFrameRateDenominator(int index) { return Rate(index).denominator; }
