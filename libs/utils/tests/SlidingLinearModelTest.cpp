/*
 * Tests for CSlidingLinearModel, which fits a line to (x, y) points through a main model and a
 * candidate model. Reset sets the start point and a slope taken from two rates. Points within a
 * threshold of the line join the main model, and late points go to a candidate model. In the start
 * phase the candidate can replace the main model, and in the nominal phase a candidate that keeps
 * growing throws CReset. From 4096 points on, the sliding phase fits exactly and keeps its data in
 * a ring of chunks. It cuts the oldest chunk, logging once, when the ring is full or the sums near
 * overflow.
 */
#include "base/CSlidingLinearModel.h"

#include <utils_test/CLogCapture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using base::CGrowingLinearModel;
using base::CSlidingLinearModel;

namespace {

constexpr uint64_t kRate = 10000000; // slope 1 when both rates are equal

// Compares every accumulated field; the 128-bit sums are compared through their signed values.
bool SameModel(const CGrowingLinearModel& a, const CGrowingLinearModel& b)
{
    return a.X0 == b.X0 && a.Y0 == b.Y0 && a.Sum1 == b.Sum1 && a.SumX == b.SumX && a.SumY == b.SumY &&
           a.SumXX.Signed() == b.SumXX.Signed() && a.SumXY.Signed() == b.SumXY.Signed() &&
           a.SumYY.Signed() == b.SumYY.Signed();
}

// A model on the line y = x, reset at (0, 0), with `points` points on that line.
CSlidingLinearModel OnLine(int points, int64_t step = 1000)
{
    CSlidingLinearModel model;
    model.Reset(0, 0, kRate, kRate);
    for (int i = 1; i < points; ++i)
        model.AddDataPoint(i * step, i * step);
    return model;
}

} // namespace

TEST(SlidingLinearModel, ResetState)
{
    CSlidingLinearModel model;
    model.Reset(100, 200, 240000, 10000000);
    // The slope is the second rate over the first: 10000000 / 240000, about 41.67.
    EXPECT_EQ(model.K(), 10000000.0L / 240000.0L);
    EXPECT_EQ(model.X0(), 100);
    EXPECT_EQ(model.Y0(), 200);
    EXPECT_EQ(model.DY0(), 0);
    EXPECT_NEAR(static_cast<double>(model.Variance()), 1.0e10, 1e-3);
    // 200000 units is the 0.02 s noted in the cases below, with kRate units per second.
    EXPECT_NEAR(static_cast<double>(model.Threshold()), 200000, 1e-6);
    EXPECT_TRUE(model.InStartPhase());
    // Right after Reset, chunk 0 holds the same sums as the main model.
    EXPECT_TRUE(SameModel(model.Chunk(0), model.MainModel()));
}

TEST(SlidingLinearModel, ThresholdIsOneSided)
{
    struct Case {
        int64_t offset; // measured time against the line
        uint32_t mainPoints, candidatePoints;
    };
    const Case cases[] = {
        {200000, 2, 0},  // exactly 0.02 s late: accepted
        {200001, 1, 1},  // one unit later: only the candidate takes it
        {-200001, 2, 0}, // early by more than the threshold: accepted
        {-500000, 2, 1}, // far early: accepted and also offered to the candidate
        {500000, 1, 1},
    };
    for (const Case& c : cases) {
        CSlidingLinearModel model;
        model.Reset(0, 0, kRate, kRate);
        model.AddDataPoint(1000, 1000 + c.offset);
        // The reset point counts too, so a main count of 2 means the point was accepted.
        EXPECT_EQ(model.MainModel().Sum1, c.mainPoints) << c.offset;
        EXPECT_EQ(model.CandidateModel().Sum1, c.candidatePoints) << c.offset;
    }
}

TEST(SlidingLinearModel, LateRunTakesOverInStartPhase)
{
    CSlidingLinearModel model;
    model.Reset(0, 0, kRate, kRate);
    model.AddDataPoint(1000, 1000);
    for (int i = 2; i <= 4; ++i)
        model.AddDataPoint(i * 1000, i * 1000 + 5000000);
    // Two main points against three late ones: the late line is the main model now.
    EXPECT_EQ(model.MainModel().Sum1, 3u);
    EXPECT_EQ(model.CandidateModel().Sum1, 2u);
    // Y0 + DY0 - X0 is the offset of the adopted line from y = x, about the 5000000 added to the
    // late points.
    EXPECT_NEAR(static_cast<double>(model.DY0() + model.Y0() - model.X0()), 5000000.0, 1.0);
    EXPECT_TRUE(model.InStartPhase());
}

TEST(SlidingLinearModel, NominalPhaseResetsOnSixtyFifthCandidate)
{
    CSlidingLinearModel model = OnLine(64);
    ASSERT_TRUE(model.InNominalPhase());
    const CGrowingLinearModel main = model.MainModel();
    for (int i = 0; i < 64; ++i)
        model.AddDataPoint(100000 + i * 1000, 100000 + i * 1000 + 5000000);
    EXPECT_EQ(model.CandidateModel().Sum1, 64u);
    // The 65th late point throws, and the main model must be left as it was before any of them.
    EXPECT_THROW(model.AddDataPoint(200000, 200000 + 5000000), CSlidingLinearModel::CReset);
    EXPECT_TRUE(SameModel(model.MainModel(), main));
    try {
        throw CSlidingLinearModel::CReset();
    } catch (const std::runtime_error& e) {
        // CReset is a std::runtime_error with this message.
        EXPECT_STREQ(e.what(), "linear model reset");
    }
}

TEST(SlidingLinearModel, OnTimePointEmptiesCandidate)
{
    CSlidingLinearModel model;
    model.Reset(0, 0, kRate, kRate);
    for (int i = 1; i < 10; ++i)
        model.AddDataPoint(i * 1000, i * 1000 + (i % 2 ? 100 : -100));
    model.AddDataPoint(20000, 20000 + 5000000);
    EXPECT_EQ(model.CandidateModel().Sum1, 1u);
    model.AddDataPoint(21000, 21000);
    // One on-time point is enough to clear a pending candidate.
    EXPECT_EQ(model.CandidateModel().Sum1, 0u);
}

TEST(SlidingLinearModel, SwitchesToExactFitAtWindowStart)
{
    CSlidingLinearModel model = OnLine(4095);
    EXPECT_TRUE(model.InNominalPhase());
    // 4095 points still leave the model nominal; this 4096th point switches it to sliding.
    model.AddDataPoint(4095 * 1000, 4095 * 1000);
    ASSERT_TRUE(model.InSlidingPhase());
    EXPECT_EQ(model.MainModel().Sum1, 4096u);
    // At the switch chunk 0 starts as a copy of the main model.
    EXPECT_TRUE(SameModel(model.Chunk(0), model.MainModel()));
    EXPECT_GT(model.ChunkCapacity(), 0u);
}

TEST(SlidingLinearModel, ExactFitFollowsADriftingLine)
{
    // Slope 1.00005 with a small alternating error: the exact fit finds the slope.
    CSlidingLinearModel model;
    model.Reset(0, 0, kRate, kRate);
    for (int i = 1; i < 6000; ++i) {
        const int64_t x = i * 10000LL;
        // y = x + x / 20000 gives slope 1.00005; the alternating plus or minus 3 is the error the
        // fit must see through.
        model.AddDataPoint(x, x + x / 20000 + (i % 2 ? 3 : -3));
    }
    ASSERT_TRUE(model.InSlidingPhase());
    EXPECT_NEAR(static_cast<double>(model.K()), 1.00005, 1e-8);
    const long double at = model.Y0() + model.DY0() + model.K() * (50000000 - model.X0());
    // At x = 50000000 the drift x / 20000 adds 2500, and the fit must predict that within 3.
    EXPECT_NEAR(static_cast<double>(at), 50000000 + 2500, 3);
}

TEST(SlidingLinearModel, FullRingCutsOldestChunkAndLogsOnce)
{
    utils_test::CLogCapture log;
    // A wide start makes the chunks small; later points packed close keep the sums small.
    const int64_t step = 1LL << 30;
    // Steps of 2^30 make the first 4096 points span a wide range, which keeps ChunkCapacity small.
    CSlidingLinearModel model = OnLine(4096, step);
    ASSERT_TRUE(model.InSlidingPhase());
    const uint32_t capacity = model.ChunkCapacity();
    ASSERT_LT(capacity, 30000u);
    int64_t x = 4096 * step;
    auto add = [&] {
        model.AddDataPoint(x, x);
        ++x;
    };
    while (model.OlderChunks() < 15) {
        add();
        // Guards against a loop that would never reach 15 older chunks.
        ASSERT_LT(x, 4096 * step + 20 * int64_t(capacity));
    }
    // Fill the current chunk; the next point starts a new chunk and cuts the oldest.
    while (model.Chunk(model.CurrentChunk()).Sum1 < capacity)
        add();
    EXPECT_TRUE(log.Entries().empty());
    const uint32_t before = model.MainModel().Sum1;
    // The slot after the current chunk in the ring holds the oldest chunk, the one the next point
    // cuts.
    const uint32_t oldest = model.Chunk(model.CurrentChunk() + 1).Sum1;
    add();
    // The main model gains the new point and loses every point of the cut chunk.
    EXPECT_EQ(model.MainModel().Sum1, before + 1 - oldest);
    EXPECT_EQ(model.OlderChunks(), 15u);
    EXPECT_EQ(model.Chunk(model.CurrentChunk()).Sum1, 1u);
    const auto records = log.Entries();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 0);
    const std::wstring address = std::to_wstring(reinterpret_cast<uintptr_t>(&model));
    // The record names the model by its address in decimal.
    EXPECT_EQ(records[0].text, L"CSlidingLinearModel (" + address + L"): cutting out older data (no more storage)");
    EXPECT_NEAR(static_cast<double>(model.K()), 1.0, 1e-12);
}

TEST(SlidingLinearModel, SumsNearOverflowCutOldestChunks)
{
    utils_test::CLogCapture log;
    // Steps of 2^41 make the squared sums grow toward the 128-bit limit long before the ring
    // fills.
    const int64_t step = 1LL << 41;
    CSlidingLinearModel model = OnLine(4096, step);
    ASSERT_TRUE(model.InSlidingPhase());
    const int64_t end = 4096 + 20 * int64_t(model.ChunkCapacity());
    for (int64_t i = 4096; i < end; ++i)
        model.AddDataPoint(i * step, i * step);
    const auto records = log.Entries();
    ASSERT_FALSE(records.empty());
    const std::wstring address = std::to_wstring(reinterpret_cast<uintptr_t>(&model));
    EXPECT_EQ(records[0].text, L"CSlidingLinearModel (" + address + L"): cutting out older data (arithmetic overflow)");
    const CGrowingLinearModel& m = model.MainModel();
    // After the cuts, multiplying either sum by the point count must not reach the top bit.
    EXPECT_FALSE(base::CInt128::Product(m.SumXX, m.Sum1).TopBitSet());
    EXPECT_FALSE(base::CInt128::Product(m.SumXY, m.Sum1).TopBitSet());
    EXPECT_NEAR(static_cast<double>(model.K()), 1.0, 1e-12);
    EXPECT_NO_THROW(model.AddDataPoint(end * step, end * step));
}

TEST(SlidingLinearModel, StreamRunningBackwardsResets)
{
    CSlidingLinearModel model;
    model.Reset(0, 0, kRate, kRate);
    model.AddDataPoint(1000000, -1000000); // far early: still enters the main model
    // x rises while y falls again, which the model cannot fit, so it resets.
    EXPECT_THROW(model.AddDataPoint(2000000, -2000000), CSlidingLinearModel::CReset);
}
