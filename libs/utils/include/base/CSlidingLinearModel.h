#pragma once

#include "base/CGrowingLinearModel.h"

#include <cstdint>
#include <stdexcept>

namespace base {

// Robust exact line fit y = K x + b over a stream of integer points: starts on a nominal slope,
// rejects late outliers, switches to the least-squares slope once it has enough points and then
// keeps a sliding window of up to 16 chunks of data.
class CSlidingLinearModel {
public:
    // The points have moved to another line: the owner must Reset.
    class CReset : public std::runtime_error {
    public:
        CReset() : std::runtime_error("linear model reset") {}
    };

    static constexpr unsigned kChunks = 16;

    void Reset(long long x, long long y, unsigned long long sourceRate, unsigned long long measuredRate);
    void AddDataPoint(long long x, long long y);

    // The line is y = Y0() + DY0() + K() * (x - X0()).
    long double K() const { return m_K; }
    long long X0() const { return m_MainModel.X0; }
    long long Y0() const { return m_MainModel.Y0; }
    long double DY0() const { return m_DY0; }

    // AddCandidatePoint, then CReset when the candidate model holds more than the start points.
    uint32_t AddCandidatePointChecked(long long x, long long y);

    // Read access for diagnostics and tests.
    const CGrowingLinearModel& MainModel() const { return m_MainModel; }
    const CGrowingLinearModel& CandidateModel() const { return m_CandidateModel; }
    const CGrowingLinearModel& Chunk(unsigned index) const { return m_Chunks[index % kChunks]; }
    uint32_t ChunkCapacity() const { return m_ChunkCapacity; }
    uint32_t CurrentChunk() const { return m_CurrentChunk; }
    uint32_t OlderChunks() const { return m_OlderChunks; }
    long double Variance() const { return m_Variance; }
    long double Threshold() const { return m_Threshold; }
    bool InStartPhase() const { return m_AddPoint == &CSlidingLinearModel::AddPointStart; }
    bool InNominalPhase() const { return m_AddPoint == &CSlidingLinearModel::AddPointNominal; }
    bool InSlidingPhase() const { return m_AddPoint == &CSlidingLinearModel::AddPointSliding; }

private:
    enum class EVerdict { Rejected, Accept };

    void AddPointStart(long long x, long long y);
    void AddPointNominal(long long x, long long y);
    void AddPointSliding(long long x, long long y);
    // The outlier tests shared by the nominal and sliding phases.
    EVerdict ScreenPoint(long long x, long long y, long double slope);
    void AddCandidatePoint(long long x, long long y);
    void FitNominal();
    void FitLine(const CInt128& Q, const CInt128& P);
    void StartSliding();
    void AddToChunks(long long x, long long y);
    void CutOldestChunk(const char* reason);
    long double Residual(long long x, long long y, long double slope) const;
    void LogCut(const char* reason) const;

    CGrowingLinearModel m_MainModel;
    CGrowingLinearModel m_CandidateModel;
    CGrowingLinearModel m_Chunks[kChunks];
    uint32_t m_ChunkCapacity = 0;
    uint32_t m_CurrentChunk = 0;
    uint32_t m_OlderChunks = 0;
    uint32_t m_StartPoints = 64;
    uint32_t m_WindowStart = 4096;
    uint32_t m_OutlierLimit = 8;
    uint32_t m_OutlierCount = 0;
    uint64_t m_SourceRate = 0;
    uint64_t m_MeasuredRate = 0;
    long double m_NominalK = 0;
    long double m_K = 0;
    long double m_DY0 = 0;
    long double m_Variance = 0;
    long double m_Threshold = 0;
    void (CSlidingLinearModel::*m_AddPoint)(long long, long long) = &CSlidingLinearModel::AddPointStart;
};

} // namespace base
