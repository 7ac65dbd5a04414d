/*
 * Measures process CPU use over a sliding window. A timer task samples clock ticks plus system and
 * user times every period and stores cumulative totals in a ring. GetCpuUsage subtracts the oldest
 * usable entry from a fresh sample. Elapsed ticks are multiplied by the processor count, so
 * elapsed stands for total CPU capacity. m_Mutex guards the ring, index, count and last sample,
 * which the timer task and readers share.
 */
#include "posix/CCpuUsageTracker.h"

#include "base/Assert.h"
#include "base/CErrnoException.h"
#include "posix/Clock.h"
#include "posix/ThreadUtils.h"
#include "posix/Times.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace posix {

namespace {

constexpr uint64_t kNanoPerSec = 1000000000;

// Gives the number of entries needed so that each period is at most the latency. Example: a 1 s
// window with 300 ms latency gives ceil(1000/300) = 4 entries and a 250 ms period.
uint64_t RingSizeFor(uint64_t window, uint64_t latency_nsec)
{
    if (latency_nsec == 0 || window <= latency_nsec)
        throw std::invalid_argument("CPU usage window must be longer than its sampling latency");
    return (window + latency_nsec - 1) / latency_nsec;
}

} // namespace

CCpuUsageTracker::SClockCpuTimes CCpuUsageTracker::SystemSample()
{
    tms record;
    const uint64_t clock = Times(record);
    return SClockCpuTimes{clock, static_cast<uint64_t>(record.tms_stime), static_cast<uint64_t>(record.tms_utime),
                          static_cast<uint64_t>(ProcessorCount())};
}

CCpuUsageTracker::CCpuUsageTracker(uint64_t windowSec, uint64_t windowNsec, uint64_t latency_nsec)
    : CCpuUsageTracker(windowSec, windowNsec, latency_nsec, &CCpuUsageTracker::SystemSample)
{
}

CCpuUsageTracker::CCpuUsageTracker(uint64_t windowSec, uint64_t windowNsec, uint64_t latency_nsec, Sampler sampler)
    : m_Sampler(std::move(sampler)), m_Mutex(nullptr)
{
    const uint64_t W = windowSec * kNanoPerSec + windowNsec;
    m_RingSize = RingSizeFor(W, latency_nsec);
    const uint64_t P = W / m_RingSize;
    m_MeasurePeriodSec = P / kNanoPerSec;
    m_MeasurePeriodNanoSec = P % kNanoPerSec;
    // The ring lives in raw storage and is value-initialised, so every entry starts at zero.
    SCpuTimes* ring = static_cast<SCpuTimes*>(m_Ring.AllocOrDestroyed(m_RingSize * sizeof(SCpuTimes)));
    std::uninitialized_value_construct_n(ring, m_RingSize);
    VL_ASSERT_TEXT(((m_MeasurePeriodSec | m_MeasurePeriodNanoSec) > 0) &&
                       m_MeasurePeriodSec * 1000000000 + m_MeasurePeriodNanoSec <= latency_nsec,
                   "( ( m_MeasurePeriodSec | m_MeasurePeriodNanoSec ) > 0 ) && "
                   "m_MeasurePeriodSec*1000000000 + m_MeasurePeriodNanoSec <= latency_nsec",
                   "CCpuUsageTracker", "posix_CCpuUsageTracker");
    const SClockCpuTimes first = m_Sampler();
    // processors is left at 0 so that the first AddItem uses the processor count of its own
    // sample.
    m_Last = SClockCpuTimes{first.clock, first.system, first.user, 0};
    ScheduleMeasure();
}

void CCpuUsageTracker::ScheduleMeasure()
{
    const CTimespec now = GetWallClock();
    VL_ASSERT_TEXT(now.tv_nsec >= 0 && now.tv_nsec < 1000000000, "tms.tv_nsec >= 0 && tms.tv_nsec < 1000000000",
                   "MeasureTask", "posix_CCpuUsageTracker");
    // Carries whole seconds out of the nanosecond sum: 900 ms now plus a 250 ms period gives one
    // extra second and 150 ms.
    const uint64_t nsec = static_cast<uint64_t>(now.tv_nsec) + m_MeasurePeriodNanoSec;
    const CTimespec due(now.tv_sec + static_cast<int64_t>(m_MeasurePeriodSec + nsec / kNanoPerSec),
                        static_cast<int64_t>(nsec % kNanoPerSec));
    m_TimerPool.AddTask(due, &CCpuUsageTracker::MeasureTask, this);
}

// Reschedules itself after each sample, whether or not the sample succeeded.
void CCpuUsageTracker::MeasureTask(void* argument)
{
    auto* tracker = static_cast<CCpuUsageTracker*>(argument);
    try {
        tracker->AddItem(tracker->m_Sampler());
    } catch (const base::CErrnoException&) {
        // A sample that cannot be taken is skipped.
    }
    try {
        tracker->ScheduleMeasure();
    } catch (const std::runtime_error&) {
        // The tracker is being destroyed: its pool refuses new tasks.
    }
}

void CCpuUsageTracker::AddItem(const SClockCpuTimes& s)
{
    CAutoLockMutex lock(m_Mutex);
    const uint64_t N = m_RingSize;
    const SCpuTimes& prev = Ring()[(m_Index + N - 1) % N];
    SCpuTimes& cur = Ring()[m_Index];
    // Each entry is a running total: the previous entry plus the change since the last sample,
    // with elapsed scaled by the larger processor count of the two samples.
    cur.elapsed = prev.elapsed + (s.clock - m_Last.clock) * std::max(s.processors, m_Last.processors);
    cur.system = prev.system + (s.system - m_Last.system);
    cur.user = prev.user + (s.user - m_Last.user);
    m_Index = (m_Index + 1) % N;
    // Counts up to N − 1 and stays there: with N = 4 it goes 1, 2, 3, 3.
    m_Count = (m_Count + 1) - (m_Count + 1) / N;
    m_Last = s;
}

void CCpuUsageTracker::GetItems(SCpuTimes& oldest, SCpuTimes& newest, SClockCpuTimes& last)
{
    CAutoLockMutex lock(m_Mutex);
    const uint64_t N = m_RingSize;
    // The oldest usable entry lies m_Count slots behind the next write position.
    oldest = Ring()[(m_Index + N - m_Count) % N];
    newest = Ring()[(m_Index + N - 1) % N];
    last = m_Last;
}

uint64_t CCpuUsageTracker::UsableRecords()
{
    CAutoLockMutex lock(m_Mutex);
    return m_Count;
}

CCpuUsageTracker::SCpuTimes CCpuUsageTracker::GetCpuUsage()
{
    SCpuTimes oldest, newest;
    SClockCpuTimes last;
    GetItems(oldest, newest, last);
    // Sampled outside the lock. The time since the last recorded sample is added to the newest
    // totals, so the result reaches the present.
    const SClockCpuTimes now = m_Sampler();
    newest.elapsed += (now.clock - last.clock) * std::max(now.processors, last.processors);
    newest.system += now.system - last.system;
    newest.user += now.user - last.user;
    return SCpuTimes{newest.elapsed - oldest.elapsed, newest.system - oldest.system, newest.user - oldest.user};
}

} // namespace posix
