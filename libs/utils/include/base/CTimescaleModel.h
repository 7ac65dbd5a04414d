#pragma once

#include "base/CSlidingLinearModel.h"

#include <cstdint>
#include <deque>
#include <stdexcept>

namespace base {

// Maps a device clock (source time, in device ticks) to host time (measured time) through a
// line fitted to clock pairs, as a piecewise-linear mapping that never runs backwards or jumps.
class CTimescaleModel {
public:
    class CTimestampExpired : public std::logic_error {
    public:
        CTimestampExpired() : std::logic_error("source time is expired") {}
    };

    // A corner of the mapping; its exact measured time is y + dy, dy in (-1, 0].
    struct SControlPoint {
        int64_t x;
        int64_t y;
        long double dy;
    };

    static constexpr uint64_t MagicTrash = 0xDEADDEADDEADDEADull;

    void Reset(long long x, long long y, unsigned long long sourceRate, unsigned long long measuredRate);
    // Adds a clock pair; returns the measured time the mapping gives x afterwards. Throws
    // CTimestampExpired for x at or before the kept range, and passes CSlidingLinearModel::CReset.
    long long AddEventData(long long x, long long y);
    long long ToMeasuredTime(long long x);
    // Drops the control points that no source time from x on needs. An x below the kept range
    // changes nothing.
    void DiscardBeforeSourceTime(long long x);

    const std::deque<SControlPoint>& ControlPoints() const { return m_ControlPoints; }
    long long CommittedX() const { return m_X1; }
    long long LowestX() const { return m_X0; }
    long double TailK() const { return m_TailK; }

private:
    long long MidY(const SControlPoint& p, const SControlPoint& q, long long x) const;
    long long HeadY(const SControlPoint& c, long long x);
    long long TailY(const SControlPoint& c, long long x);
    long long EstimateHeadY(const SControlPoint& c, long long x) const;
    long long EstimateTailY(const SControlPoint& c, long long x) const;
    // The value of x between the first and the last control point.
    long long InteriorY(long long x) const;

    CSlidingLinearModel m_Model;
    std::deque<SControlPoint> m_ControlPoints;
    long double m_HeadK = 0;
    long double m_TailK = 0;
    int64_t m_X0 = INT64_MIN;
    int64_t m_X1 = 0;
};

} // namespace base
