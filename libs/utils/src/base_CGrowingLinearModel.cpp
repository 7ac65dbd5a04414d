/*
 * Keeps a point count and first and second moment sums of the points about an origin (X0, Y0).
 * After each added point Recentre moves the origin by the rounded mean, so SumX and SumY stay
 * small enough for 32 bits, and the 128-bit second moments are shifted to match. SubStartData
 * subtracts the sums of another model, start, translated to this origin.
 */
#include "base/CGrowingLinearModel.h"

namespace base {

namespace {

using I128 = __int128;

I128 Mul(int64_t a, int64_t b) { return static_cast<I128>(a) * b; }

// (s + floor(n / 2)) / n, truncating toward zero.
int64_t RoundedMean(int64_t s, int64_t n) { return (s + n / 2) / n; }

} // namespace

void CGrowingLinearModel::Start(int64_t x, int64_t y)
{
    Clear();
    X0 = x;
    Y0 = y;
    Sum1 = 1;
}

void CGrowingLinearModel::Recentre(int64_t sx, int64_t sy, int64_t& L, int64_t& M)
{
    const int64_t n = Sum1;
    L = RoundedMean(sx, n);
    M = RoundedMean(sy, n);
    X0 += L;
    Y0 += M;
    SumX = static_cast<int32_t>(sx - n * L);
    SumY = static_cast<int32_t>(sy - n * M);
}

void CGrowingLinearModel::AddDataPoint(long long x, long long y)
{
    const int64_t dx = x - X0, dy = y - Y0;
    ++Sum1;
    SumXX += Mul(dx, dx);
    SumXY += Mul(dx, dy);
    SumYY += Mul(dy, dy);
    const int64_t sx = SumX + dx, sy = SumY + dy;
    int64_t L, M;
    Recentre(sx, sy, L, M);
    // Σ(dx − L)² = Σdx² − L·(sx + (sx − n·L)), and sx − n·L is the new SumX.
    SumXX -= Mul(L, sx + SumX);
    SumXY -= Mul(L, sy) + Mul(M, SumX);
    SumYY -= Mul(M, sy + SumY);
}

void CGrowingLinearModel::SubStartData(const CGrowingLinearModel& start)
{
    const int64_t n = start.Sum1;
    if (start.Sum1 >= Sum1) {
        Clear();
        return;
    }
    Sum1 -= start.Sum1;
    const int64_t bx = X0 - start.X0, by = Y0 - start.Y0;
    const int64_t ex = n * bx - start.SumX, ey = n * by - start.SumY;
    const int64_t sx = SumX + ex, sy = SumY + ey;
    int64_t L, M;
    Recentre(sx, sy, L, M);
    // Each sum loses the removed points' part about this origin, then moves to the new origin.
    SumXX -= start.SumXX;
    SumXX -= Mul(bx, n * bx - 2 * int64_t(start.SumX)) + Mul(L, sx + SumX);
    SumXY -= start.SumXY;
    SumXY -= Mul(ex, by) - Mul(bx, start.SumY) + Mul(M, sx) + Mul(L, SumY);
    SumYY -= start.SumYY;
    SumYY -= Mul(by, n * by - 2 * int64_t(start.SumY)) + Mul(M, sy + SumY);
}

} // namespace base
