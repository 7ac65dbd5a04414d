#pragma once

#include "base/CInt128.h"

#include <cstdint>

namespace base {

// Exact least-squares sums of integer points (x, y) about an integer origin that follows the mean.
struct CGrowingLinearModel {
    int64_t X0 = 0;
    int64_t Y0 = 0;
    uint32_t Sum1 = 0;
    int32_t SumX = 0; // sum of (x - X0), a small residual
    int32_t SumY = 0;
    CInt128 SumXX = 0;
    CInt128 SumXY = 0;
    CInt128 SumYY = 0;

    // Makes this the model of the one point (x, y).
    void Start(int64_t x, int64_t y);
    void Clear() { *this = CGrowingLinearModel(); }

    void AddDataPoint(long long x, long long y);
    // Removes the points of `start`, which holds exactly this model's oldest points.
    void SubStartData(const CGrowingLinearModel& start);

private:
    // Moves the origin to the rounded mean of the deviation sums sx, sy; returns the shifts.
    void Recentre(int64_t sx, int64_t sy, int64_t& L, int64_t& M);
};

} // namespace base
