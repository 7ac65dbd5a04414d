/*
 * Fits a line y ≈ K·x + c to a stream of integer points in three phases, chosen through the member
 * pointer m_AddPoint. Reset fixes the slope at the nominal rate ratio, and AddPointStart fits only
 * the offset; after m_StartPoints points AddPointNominal keeps screening against that slope, and
 * at m_WindowStart points StartSliding switches to a full least-squares fit. In the sliding phase
 * points are also grouped into a ring of chunks whose sums can be subtracted again, so old data is
 * dropped before the 128-bit sums overflow. Points far off the line go to a candidate model, which
 * either replaces the main one or forces CReset when it grows large.
 */
#include "base/CSlidingLinearModel.h"

#include "base/FmtTxt.h"
#include "utils/CWLogManager.h"

#include <cmath>
#include <string>
#include <utility>

namespace base {

namespace {

long double Ext(int64_t v) { return static_cast<long double>(v); }

// A signed 128-bit value in extended precision, by magnitude and sign.
long double SignedExt(__int128 v) { return v < 0 ? -CInt128(-v).ToExtended() : CInt128(v).ToExtended(); }

// Multiplies as unsigned 128-bit values, so the result is the two's-complement product modulo
// 2^128, read back as signed.
CInt128 SignedProduct(const CInt128& a, int64_t b)
{
    return CInt128(static_cast<__int128>(a.Unsigned() * static_cast<unsigned __int128>(static_cast<__int128>(b))));
}

// True when any value has its top bit set, that is, it has reached 2^127 and would read as
// negative.
bool SumsOverflow(const CInt128& Q, const CInt128& P, const CGrowingLinearModel& m)
{
    return Q.TopBitSet() || P.TopBitSet() || m.SumYY.TopBitSet();
}

} // namespace

// Starts all phases afresh at (x, y). Example: measuredRate 48000 with sourceRate 44100 gives K ≈
// 1.0884, an initial standard deviation of 480 and a late threshold of 960.
void CSlidingLinearModel::Reset(long long x, long long y, unsigned long long sourceRate,
                                unsigned long long measuredRate)
{
    m_MainModel.Start(x, y);
    m_Chunks[0].Start(x, y);
    m_CandidateModel.Clear();
    m_ChunkCapacity = 0;
    m_CurrentChunk = 0;
    m_OlderChunks = 0;
    m_StartPoints = 64;
    m_WindowStart = 4096;
    m_OutlierLimit = 8;
    m_SourceRate = sourceRate;
    m_MeasuredRate = measuredRate;
    m_NominalK = static_cast<long double>(measuredRate) / static_cast<long double>(sourceRate);
    m_K = m_NominalK;
    m_DY0 = 0;
    const long double deviation = 0.01L * static_cast<long double>(measuredRate);
    m_Variance = deviation * deviation;
    m_Threshold = 0.02L * static_cast<long double>(measuredRate);
    m_AddPoint = &CSlidingLinearModel::AddPointStart;
}

// The check runs for every phase before the point is dispatched; Q and P here are the same scaled
// sums that FitLine later uses.
void CSlidingLinearModel::AddDataPoint(long long x, long long y)
{
    const CGrowingLinearModel& m = m_MainModel;
    // Holds while the slope is positive; a stream running backwards breaks it.
    if (SumsOverflow(CInt128::Product(m.SumXX, m.Sum1), CInt128::Product(m.SumXY, m.Sum1), m))
        throw CReset();
    (this->*m_AddPoint)(x, y);
}

// Offset of the point from the current line, measured from the main model's origin (X0, Y0) and
// less m_DY0; a positive value means y lies above the line.
long double CSlidingLinearModel::Residual(long long x, long long y, long double slope) const
{
    return (Ext(y - m_MainModel.Y0) - m_DY0) - slope * Ext(x - m_MainModel.X0);
}

// Keeps a second fit for points the main model turns away, judged against the nominal slope only.
// A residual above m_Threshold is never added. One beyond four standard deviations (f² > 16h) is
// still added but counted, and more than m_OutlierLimit such points with no point inside one
// deviation between them clear the model.
void CSlidingLinearModel::AddCandidatePoint(long long x, long long y)
{
    CGrowingLinearModel& m = m_CandidateModel;
    if (m.Sum1 == 0) {
        m.Start(x, y);
        m_OutlierCount = 0;
        return;
    }
    const long double K = m_NominalK, N = m.Sum1;
    // e is the candidate's mean offset from a line of slope K; h below is the variance of its
    // points about that line.
    const long double e = (Ext(m.SumY) - K * Ext(m.SumX)) / N;
    const long double f = (Ext(y - m.Y0) - e) - K * Ext(x - m.X0);
    if (f > m_Threshold) {
        if (++m_OutlierCount > m_OutlierLimit)
            m.Clear();
        return;
    }
    const long double h =
        (m.SumYY.ToExtended() + K * K * m.SumXX.ToExtended() - 2 * K * m.SumXY.ToExtended()) / N - e * e;
    if (f * f > 16 * h) {
        if (++m_OutlierCount > m_OutlierLimit) {
            m.Clear();
            return;
        }
    } else if (f * f < h) {
        m_OutlierCount = 0;
    }
    m.AddDataPoint(x, y);
}

// Same as AddCandidatePoint but returns the candidate's point count, and throws CReset once that
// count exceeds m_StartPoints.
uint32_t CSlidingLinearModel::AddCandidatePointChecked(long long x, long long y)
{
    AddCandidatePoint(x, y);
    if (m_CandidateModel.Sum1 > m_StartPoints)
        throw CReset();
    return m_CandidateModel.Sum1;
}

// Offset and variance of the main model's points about a line of fixed slope m_NominalK: the mean
// of y − K·x, and the mean of its square less the squared mean.
void CSlidingLinearModel::FitNominal()
{
    const CGrowingLinearModel& m = m_MainModel;
    const long double K = m_NominalK, N = m.Sum1;
    m_DY0 = (Ext(m.SumY) - K * Ext(m.SumX)) / N;
    m_Variance =
        (m.SumYY.ToExtended() + K * K * m.SumXX.ToExtended() - 2 * K * m.SumXY.ToExtended()) / N - m_DY0 * m_DY0;
}

// Least-squares fit from Q = N·ΣXX and P = N·ΣXY. Sxx and Sxy become N times the centred sums,
// slope = Sxy/Sxx, offset = (ΣXX·ΣY − ΣXY·ΣX)/Sxx, and variance = (ΣYY − offset·ΣY − slope·ΣXY)/N.
void CSlidingLinearModel::FitLine(const CInt128& Q, const CInt128& P)
{
    const CGrowingLinearModel& m = m_MainModel;
    CInt128 Sxx = Q, Sxy = P;
    Sxx -= static_cast<__int128>(m.SumX) * m.SumX;
    Sxy -= static_cast<__int128>(m.SumX) * m.SumY;
    if (Sxx.Signed() <= 0) // all points at one x: no line through them
        throw CReset();
    const __int128 V = SignedProduct(m.SumXX, m.SumY).Signed() - SignedProduct(m.SumXY, m.SumX).Signed();
    m_K = Sxy.ToExtended() / Sxx.ToExtended();
    m_DY0 = SignedExt(V) / Sxx.ToExtended();
    m_Variance =
        (m.SumYY.ToExtended() - m_DY0 * Ext(m.SumY) - m_K * m.SumXY.ToExtended()) / static_cast<long double>(m.Sum1);
}

// Start phase: the offset is refitted with the nominal slope after every point. A point above the
// threshold or beyond four deviations goes to the candidate model. If the candidate then holds
// more points than the main model, the two swap, so a wrong start is replaced by the larger
// consistent group. A far but not late point is still added to the main model.
void CSlidingLinearModel::AddPointStart(long long x, long long y)
{
    const long double c = Residual(x, y, m_NominalK);
    const bool late = c > m_Threshold;
    if (late || c * c > 16 * m_Variance) {
        AddCandidatePoint(x, y);
        if (m_CandidateModel.Sum1 > m_MainModel.Sum1) {
            std::swap(m_MainModel, m_CandidateModel);
            FitNominal();
            return;
        }
        if (late)
            return;
    } else if (m_Variance > c * c) {
        m_CandidateModel.Clear();
    }
    m_MainModel.AddDataPoint(x, y);
    FitNominal();
    if (m_MainModel.Sum1 >= m_StartPoints)
        m_AddPoint = &CSlidingLinearModel::AddPointNominal;
}

// Shared screening for the later phases: a late point is rejected, while a far but not late one is
// accepted and also fed to the candidate, which throws CReset once it outgrows m_StartPoints.
CSlidingLinearModel::EVerdict CSlidingLinearModel::ScreenPoint(long long x, long long y, long double slope)
{
    const long double c = Residual(x, y, slope);
    const bool late = c > m_Threshold;
    if (late || c * c > 16 * m_Variance) {
        AddCandidatePoint(x, y);
        if (m_CandidateModel.Sum1 > m_StartPoints)
            throw CReset();
        return late ? EVerdict::Rejected : EVerdict::Accept;
    }
    if (m_Variance > c * c)
        m_CandidateModel.Clear();
    return EVerdict::Accept;
}

void CSlidingLinearModel::AddPointNominal(long long x, long long y)
{
    if (ScreenPoint(x, y, m_NominalK) == EVerdict::Rejected)
        return;
    m_MainModel.AddDataPoint(x, y);
    if (m_MainModel.Sum1 < m_WindowStart)
        FitNominal();
    else
        StartSliding();
}

// Chunk capacity is a sixteenth of the point count at which the larger of Q and P would reach
// 2^127 if it grows as the fourth power of the count. Example: N = 4096 and largest = 2^111 give a
// fourth root of 2^16 = 16, so capacity = 4096·16/16 + 1 = 4097.
void CSlidingLinearModel::StartSliding()
{
    const CGrowingLinearModel& m = m_MainModel;
    const CInt128 Q = CInt128::Product(m.SumXX, m.Sum1), P = CInt128::Product(m.SumXY, m.Sum1);
    const long double largest = Q.Unsigned() > P.Unsigned() ? Q.ToExtended() : P.ToExtended();
    const long double capacity =
        std::floor(static_cast<long double>(m.Sum1) * std::sqrt(std::sqrt(0x1p127L / largest)) * 0.0625L) + 1;
    m_ChunkCapacity = capacity < 4294967295.0L ? static_cast<uint32_t>(capacity) : UINT32_MAX;
    // The whole window so far becomes the first chunk, so cutting it later removes exactly these
    // sums.
    m_Chunks[0] = m;
    FitLine(Q, P);
    m_AddPoint = &CSlidingLinearModel::AddPointSliding;
}

void CSlidingLinearModel::AddPointSliding(long long x, long long y)
{
    if (ScreenPoint(x, y, m_K) == EVerdict::Rejected)
        return;
    m_MainModel.AddDataPoint(x, y);
    AddToChunks(x, y);
    // Drops oldest chunks until the sums fit, so FitLine only ever runs on sums without the top
    // bit set.
    for (;;) {
        const CGrowingLinearModel& m = m_MainModel;
        const CInt128 Q = CInt128::Product(m.SumXX, m.Sum1), P = CInt128::Product(m.SumXY, m.Sum1);
        if (!SumsOverflow(Q, P, m)) {
            FitLine(Q, P);
            return;
        }
        if (m_OlderChunks == 0) // the current chunk alone is too large: start over
            throw CReset();
        CutOldestChunk("arithmetic overflow");
    }
}

// Starts a new chunk when the current one is full, or when K·(x − X0) passes another 2^58.
// Example: with two older chunks, a new one starts once K·(x − X0) exceeds 3·2^58.
void CSlidingLinearModel::AddToChunks(long long x, long long y)
{
    const long double reach = 16 * m_K * Ext(x - m_MainModel.X0) * 0x1p-63L;
    const bool newChunk = reach > (m_OlderChunks + 1) * 0.5L || m_Chunks[m_CurrentChunk].Sum1 >= m_ChunkCapacity;
    if (!newChunk) {
        m_Chunks[m_CurrentChunk].AddDataPoint(x, y);
        return;
    }
    // Chunks form a ring of kChunks slots, and the oldest live chunk sits m_OlderChunks slots
    // behind the current one.
    m_CurrentChunk = (m_CurrentChunk + 1) % kChunks;
    if (++m_OlderChunks == kChunks) // the slot now current holds the oldest chunk
        CutOldestChunk("no more storage");
    m_Chunks[m_CurrentChunk].Start(x, y);
}

void CSlidingLinearModel::CutOldestChunk(const char* reason)
{
    // Example: current slot 5 with 2 older chunks puts the oldest in slot 3, whose sums are taken
    // out of the main model.
    m_MainModel.SubStartData(m_Chunks[(m_CurrentChunk + kChunks - m_OlderChunks) % kChunks]);
    --m_OlderChunks;
    LogCut(reason);
}

// Logs the cut at level 0, with this object's address in decimal filling the %0% placeholder.
void CSlidingLinearModel::LogCut(const char* reason) const
{
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(this));
    const std::string format = std::string("CSlidingLinearModel (%0%): cutting out older data (") + reason + ")";
    CFmtTxt<char> text(format.c_str());
    text.Arg(address);
    utils::LogWrite(0, text.Str().data(), text.Str().size());
}

} // namespace base
