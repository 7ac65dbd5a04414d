#include "base/CTimescaleModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

using base::CSlidingLinearModel;
using base::CTimescaleModel;

namespace {

constexpr uint64_t kHostRate = 10000000; // 100-ns units
constexpr uint64_t kTicks = 240000;

// Each control point lies after the previous one and at least 1 above it.
void ExpectRisingPoints(const CTimescaleModel& model)
{
    const auto& points = model.ControlPoints();
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_GT(points[i].dy, -1.0L);
        EXPECT_LE(points[i].dy, 0.0L);
        if (i == 0)
            continue;
        EXPECT_GT(points[i].x, points[i - 1].x);
        EXPECT_GE((points[i].y - points[i - 1].y) + points[i].dy - points[i - 1].dy, 1.0L);
    }
    EXPECT_GE(model.CommittedX(), points.back().x);
}

} // namespace

TEST(TimescaleModel, ResetMapsWithNominalSlope)
{
    const int64_t x0 = 123456789, y0 = 987654321000;
    CTimescaleModel model;
    model.Reset(x0, y0, kTicks, kHostRate);
    EXPECT_EQ(model.ToMeasuredTime(x0), y0);
    EXPECT_EQ(model.CommittedX(), x0);
    EXPECT_EQ(model.ToMeasuredTime(x0 + 240000), y0 + 10000000);
    EXPECT_EQ(model.CommittedX(), x0 + 240000);
    EXPECT_EQ(model.ToMeasuredTime(x0 + 6), y0 + 250);
    EXPECT_EQ(model.ToMeasuredTime(x0 + 1), y0 + 42); // 41.67 rounds half up
}

TEST(TimescaleModel, HeadSlopeAndExpiry)
{
    const int64_t x0 = 1000000, y0 = 5000000;
    CTimescaleModel model;
    model.Reset(x0, y0, kTicks, kHostRate);
    model.DiscardBeforeSourceTime(x0 - 2400);
    EXPECT_EQ(model.LowestX(), x0 - 2400);
    EXPECT_EQ(model.ToMeasuredTime(x0 - 2400), y0 - 100000);
    EXPECT_EQ(model.CommittedX(), x0);
    try {
        model.ToMeasuredTime(x0 - 2401);
        ADD_FAILURE();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "source time is expired");
    }
    // A discard below the kept range changes nothing.
    model.DiscardBeforeSourceTime(x0 - 5000);
    EXPECT_EQ(model.LowestX(), x0 - 2400);
}

TEST(TimescaleModel, EventsKeepHandedOutValues)
{
    CTimescaleModel model;
    model.Reset(0, 0, kTicks, kHostRate);
    int64_t x = 0, y = 0;
    for (int i = 0; i < 200; ++i) {
        x += 5120;
        y += 213333 + (i % 3) * 700;
        const int64_t probe = x + 2000;
        const int64_t before = model.ToMeasuredTime(probe);
        model.AddEventData(x, y);
        EXPECT_EQ(model.ToMeasuredTime(probe), before) << i;
        ExpectRisingPoints(model);
    }
}

TEST(TimescaleModel, InteriorControlPointValue)
{
    CTimescaleModel model;
    model.Reset(0, 0, kTicks, kHostRate);
    model.AddEventData(24000, 1000300);
    model.AddEventData(48000, 2000100);
    const auto points = model.ControlPoints();
    ASSERT_GE(points.size(), 3u);
    const auto& interior = points[1];
    EXPECT_EQ(model.ToMeasuredTime(interior.x), interior.y + static_cast<int64_t>(std::floor(interior.dy + 0.5L)));
}

TEST(TimescaleModel, LowFittedValueMovesPointLater)
{
    // Slope 1: a committed tail up to 3000, then an event 500 early at 2000.
    CTimescaleModel model;
    model.Reset(0, 0, kHostRate, kHostRate);
    EXPECT_EQ(model.ToMeasuredTime(3000), 3000);
    EXPECT_EQ(model.AddEventData(2000, 1500), 2000); // within the committed range
    const auto& points = model.ControlPoints();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].x, 3000); // the frozen tail
    EXPECT_EQ(points[1].y, 3000);
    // The fitted line lies 250 below the tail: the new point moves 250 ticks later.
    EXPECT_EQ(points[2].x, 3001 + 250);
    EXPECT_EQ(points[2].y, 3001);
    ExpectRisingPoints(model);
    EXPECT_EQ(model.ToMeasuredTime(3001 + 250), 3001);
    EXPECT_LE(model.ToMeasuredTime(3100), 3001);
    EXPECT_GE(model.ToMeasuredTime(3100), 3000);
}

TEST(TimescaleModel, OldEventInterpolatesItsOwnValue)
{
    CTimescaleModel model;
    model.Reset(0, 0, kHostRate, kHostRate);
    model.AddEventData(1000, 1000);
    model.AddEventData(2000, 2000);
    const int64_t last = model.ControlPoints().back().x;
    EXPECT_EQ(model.AddEventData(1500, 1500), 1500);
    EXPECT_GE(model.ControlPoints().back().x, last + 1);
    ExpectRisingPoints(model);
}

TEST(TimescaleModel, PreconditionsThrowAndChangeNothing)
{
    CTimescaleModel model;
    model.Reset(1000, 0, kHostRate, kHostRate);
    EXPECT_THROW(model.AddEventData(1000, 10), CTimescaleModel::CTimestampExpired);
    EXPECT_THROW(model.AddEventData(999, 10), CTimescaleModel::CTimestampExpired);
    EXPECT_EQ(model.ControlPoints().size(), 1u);
    EXPECT_THROW(model.Reset(0, 0, 0, kHostRate), std::invalid_argument);
}

TEST(TimescaleModel, LinearResetPassesThroughUnchanged)
{
    CTimescaleModel model;
    model.Reset(0, 0, kHostRate, kHostRate);
    for (int i = 1; i <= 64; ++i)
        model.AddEventData(i * 1000, i * 1000);
    const auto points = model.ControlPoints();
    const long double tail = model.TailK();
    for (int i = 0; i < 64; ++i)
        model.AddEventData(100000 + i * 1000, 100000 + i * 1000 + 5000000);
    EXPECT_THROW(model.AddEventData(200000, 5200000), CSlidingLinearModel::CReset);
    EXPECT_EQ(model.TailK(), tail);
    EXPECT_EQ(model.ControlPoints().size(), points.size() + 64);
}

TEST(TimescaleModel, DiscardKeepsNeededPoints)
{
    CTimescaleModel model;
    model.Reset(0, 0, kHostRate, kHostRate);
    for (int i = 1; i <= 4; ++i)
        model.AddEventData(i * 1000, i * 1000);
    ASSERT_EQ(model.ControlPoints().size(), 5u);
    model.DiscardBeforeSourceTime(2000); // exactly at a point: it stays first
    EXPECT_EQ(model.ControlPoints().front().x, 2000);
    EXPECT_EQ(model.ControlPoints().size(), 3u);
    model.DiscardBeforeSourceTime(2500);
    EXPECT_EQ(model.ControlPoints().front().x, 2000);
    EXPECT_EQ(model.LowestX(), 2500);
    model.DiscardBeforeSourceTime(9000); // beyond the last: only the last stays
    ASSERT_EQ(model.ControlPoints().size(), 1u);
    EXPECT_EQ(model.ControlPoints().front().x, 4000);
    EXPECT_EQ(model.CommittedX(), 9000);
    EXPECT_THROW(model.ToMeasuredTime(8999), CTimescaleModel::CTimestampExpired);
}

// A 48 kHz device clock running 50 ppm fast, its clock pairs arriving up to 3 ms late, mapped
// the way the capture wrapper does it (factor 5 to 240000 ticks per second).
TEST(TimescaleModel, DriftingClockWithJitter)
{
    constexpr int64_t kFactor = 5;
    constexpr long double kDeviceRate = 48000.0L * (1 + 50e-6L); // device ticks per true second
    constexpr int64_t kStartHost = 17000000000000000LL;
    constexpr int64_t kBlock = 1024; // device ticks between clock pairs
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<int64_t> jitter(0, 30000); // 0 to 3 ms late

    // The true host time of device tick t, in 100-ns units.
    auto trueHost = [&](int64_t ticks) { return kStartHost + static_cast<long double>(ticks) / kDeviceRate * 1e7L; };
    CTimescaleModel model;
    model.Reset(0, kStartHost, kTicks, kHostRate);
    int64_t lastMapped = kStartHost;
    long double worst = 0, worstSettled = 0;
    const int events = 20000; // about 7 minutes of audio
    for (int i = 1; i <= events; ++i) {
        const int64_t ticks = i * kBlock;
        const int64_t arrival = static_cast<int64_t>(trueHost(ticks)) + jitter(rng);
        model.AddEventData(ticks * kFactor, arrival);
        model.DiscardBeforeSourceTime((ticks - 2 * kBlock) * kFactor);
        // Media stamped between the events, in order.
        for (int64_t t = ticks - kBlock; t < ticks; t += 256) {
            const int64_t mapped = model.ToMeasuredTime(t * kFactor);
            ASSERT_GE(mapped, lastMapped) << "event " << i;
            lastMapped = mapped;
            const long double error = std::fabs(mapped - trueHost(t) - 15000.0L);
            worst = std::max(worst, error);
            if (i > 5000) // the exact fit has taken over
                worstSettled = std::max(worstSettled, error);
        }
        ASSERT_LT(model.ControlPoints().size(), 8u);
    }
    // Against the true line shifted by the mean arrival delay (1.5 ms): within 3 ms from the
    // start, within 0.1 ms once the slope is fitted.
    EXPECT_LT(static_cast<double>(worst), 30000.0);
    EXPECT_LT(static_cast<double>(worstSettled), 1000.0);
    EXPECT_NEAR(static_cast<double>(model.TailK()), 1e7 / (240000 * (1 + 50e-6)), 1e-6);
}
