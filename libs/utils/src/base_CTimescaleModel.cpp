/*
 * Maps source time x to measured time y through a piecewise-linear chain of control points kept in
 * increasing x. Between points y is interpolated; before the first point the head slope applies,
 * and past the last the tail slope taken from the sliding fit. AddEventData feeds each observation
 * to CSlidingLinearModel and appends a point on the newly fitted line. Before that, it freezes the
 * stretch already handed out on the old tail line, so the mapping up to m_X1 keeps following that
 * line. DiscardBeforeSourceTime drops points no longer needed and makes earlier x expire.
 */
#include "base/CTimescaleModel.h"

#include "base/Assert.h"
#include <algorithm>
#include <cmath>

namespace base {

namespace {

long double Ext(int64_t v) { return static_cast<long double>(v); }

int64_t Floor(long double v) { return static_cast<int64_t>(std::floor(v)); }
int64_t Ceil(long double v) { return static_cast<int64_t>(std::ceil(v)); }

// Moves the whole part of dy into y, leaving dy in (-1, 0].
void Normalise(CTimescaleModel::SControlPoint& c)
{
    // Example: dy = 1.3 gives k = 2, so y rises by 2 and dy becomes −0.7.
    const int64_t k = Ceil(c.dy);
    c.y += k;
    c.dy -= k;
}

} // namespace

// Nothing is expired yet (m_X0 = INT64_MIN), and m_X1 tracks the largest x mapped past the last
// point.
void CTimescaleModel::Reset(long long x, long long y, unsigned long long sourceRate, unsigned long long measuredRate)
{
    if (sourceRate == 0 || measuredRate == 0)
        throw std::invalid_argument("timescale rates must not be zero");
    m_Model.Reset(x, y, sourceRate, measuredRate);
    m_ControlPoints.assign(1, SControlPoint{x, y, 0});
    m_HeadK = m_TailK = static_cast<long double>(measuredRate) / static_cast<long double>(sourceRate);
    m_X0 = INT64_MIN;
    m_X1 = x;
}

// Rounds to nearest: it takes p.dy + 0.5, adds the share of the p-to-q rise that falls at x, and
// floors the sum.
long long CTimescaleModel::MidY(const SControlPoint& p, const SControlPoint& q, long long x) const
{
    return p.y + Floor(p.dy + 0.5L + Ext(x - p.x) * ((Ext(q.y - p.y) + q.dy) - p.dy) / Ext(q.x - p.x));
}

long long CTimescaleModel::EstimateTailY(const SControlPoint& c, long long x) const
{
    return c.y + Floor(c.dy + 0.5L + Ext(x - c.x) * m_TailK);
}

long long CTimescaleModel::EstimateHeadY(const SControlPoint& c, long long x) const
{
    return c.y + Floor(c.dy + 0.5L + Ext(x - c.x) * m_HeadK);
}

long long CTimescaleModel::HeadY(const SControlPoint& c, long long x)
{
    if (x < m_X0)
        throw CTimestampExpired();
    return EstimateHeadY(c, x);
}

// Mapping past the last point records x in m_X1, so AddEventData can freeze that stretch.
long long CTimescaleModel::TailY(const SControlPoint& c, long long x)
{
    if (x > m_X1)
        m_X1 = x;
    return EstimateTailY(c, x);
}

// Binary search for the pair of control points around x. Example with points at x = 10, 20, 30: x
// = 25 first tests p = 10 and q = 20, moves lo to 1, then tests p = 20 and q = 30 and interpolates
// between them.
long long CTimescaleModel::ToMeasuredTime(long long x)
{
    if (x < m_X0)
        throw CTimestampExpired();
    const size_t n = m_ControlPoints.size();
    if (n == 1) {
        const SControlPoint& point = m_ControlPoints.front();
        return x < point.x ? HeadY(point, x) : TailY(point, x);
    }
    size_t lo = 0, hi = n;
    for (;;) {
        const size_t mid = (lo + hi) / 2;
        const SControlPoint& p = m_ControlPoints[mid - 1];
        if (x < p.x) {
            hi = mid;
            if (lo + 1 < mid)
                continue;
            return HeadY(p, x);
        }
        const SControlPoint& q = m_ControlPoints[mid];
        if (q.x >= x)
            return MidY(p, q, x);
        lo = mid;
        if (mid + 1 < hi)
            continue;
        return TailY(q, x);
    }
}

// The same search, for an x known to lie between the first and last points; MagicTrash marks that
// no pair was found.
long long CTimescaleModel::InteriorY(long long x) const
{
    long long result = static_cast<long long>(MagicTrash);
    size_t lo = 0, hi = m_ControlPoints.size();
    for (size_t mid = (lo + hi) / 2; mid > lo; mid = (lo + hi) / 2) {
        const SControlPoint& p = m_ControlPoints[mid - 1];
        if (x < p.x) {
            hi = mid;
            continue;
        }
        const SControlPoint& q = m_ControlPoints[mid];
        if (q.x >= x) {
            result = MidY(p, q, x);
            break;
        }
        lo = mid;
    }
    VL_ASSERT(result != static_cast<long long>(MagicTrash), "AddEventData", "base_CTimescaleModel");
    return result;
}

// Rejects any x at or before the expiry mark or the first control point.
long long CTimescaleModel::AddEventData(long long x, long long y)
{
    if (x <= m_X0 || x <= m_ControlPoints.front().x)
        throw CTimestampExpired();
    const long double K0 = m_TailK;
    m_Model.AddDataPoint(x, y);
    const long double K = m_Model.K();
    if (!(K > 0) || !std::isfinite(K)) // a line that does not rise cannot map time
        throw CSlidingLinearModel::CReset();
    m_TailK = K;
    const int64_t X0 = m_Model.X0(), Y0 = m_Model.Y0();
    const long double D = m_Model.DY0();

    // Freeze the stretch handed out past the last point on the old tail line.
    SControlPoint c = m_ControlPoints.back();
    // Example: K0 = 0.25 with m_X1 two ticks past the last point gives l = 0.5, below 1, so the
    // frozen point moves 4 ticks on and dy rises by exactly 1.
    if (c.x < m_X1) {
        const long double l = Ext(m_X1 - c.x) * K0;
        if (l >= 1) {
            c.x = m_X1;
            c.dy += l;
        } else {
            const int64_t s = Ceil(1 / K0);
            c.x += s;
            c.dy += Ext(s) * K0;
            m_X1 = c.x;
        }
        Normalise(c);
        m_ControlPoints.push_back(c);
    }
    const SControlPoint P = m_ControlPoints.back();

    // The new point lies on the fitted line, at least 1 above P.
    int64_t X1 = x > P.x ? x : P.x + 1;
    long double m = Ext(X1 - X0) * K + D;
    // t is how far the fitted line at X1 falls short of P's value plus 1; X1 moves on by ceil(t/K)
    // ticks to close the gap.
    const long double t = (Ext(P.y + 1 - Y0) + P.dy) - m;
    if (t > 0) {
        const int64_t s = Ceil(t / K);
        X1 += s;
        m += Ext(s) * K;
    }
    // Splits m into a whole part, taken into y1, and a fraction in (−1, 0], as Normalise does.
    const int64_t k = Ceil(m);
    m -= k;
    const int64_t y1 = Y0 + k;

    // Computed before the new point is pushed. For x past P, the value is interpolated back from
    // the new point along the P-to-new segment; otherwise x lies among the existing points.
    const long long result =
        x > P.x ? y1 + Floor(m + 0.5L - Ext(X1 - x) * ((m + Ext(y1 - P.y)) - P.dy) / Ext(X1 - P.x)) : InteriorY(x);
    m_X1 = X1;
    m_ControlPoints.push_back(SControlPoint{X1, y1, m});
    return result;
}

// Expires every x below the given one, keeping the last point at or before x as the anchor for
// mapping x itself. Example: points at 10, 20, 30 with x = 25 erase only the point at 10.
void CTimescaleModel::DiscardBeforeSourceTime(long long x)
{
    if (x < m_X0)
        return;
    m_X0 = x;
    const auto firstAfter =
        std::upper_bound(m_ControlPoints.begin(), m_ControlPoints.end(), x,
                         [](long long value, const SControlPoint& point) { return value < point.x; });
    if (firstAfter == m_ControlPoints.begin())
        return;
    // With every point at or before x, m_X1 is raised to x, so the next AddEventData freezes the
    // tail up to x.
    if (firstAfter == m_ControlPoints.end())
        m_X1 = std::max<int64_t>(m_X1, x);
    m_ControlPoints.erase(m_ControlPoints.begin(), std::prev(firstAfter));
}

} // namespace base
