#pragma once

#include "base/CRawBuffer.h"
#include "base/NoCopy.h"
#include "posix/CMutexGuard.h"
#include "posix/CTimerTaskPool.h"

#include <cstdint>
#include <functional>

namespace posix {

// The processor time the process uses, as a share of the whole machine, over a sliding window:
// a task on the tracker's own timer pool samples the process times into a ring of cumulative
// records every measurement period.
class CCpuUsageTracker : private base::CNoCopy {
public:
    // One raw sample.
    struct SClockCpuTimes {
        uint64_t clock;      // clock ticks as times() returns them
        uint64_t system;     // system time of the process, in clock ticks
        uint64_t user;       // user time of the process, in clock ticks
        uint64_t processors; // online processors, at least 1 (0 before the first sample)
    };

    // One cumulative record, and a query result.
    struct SCpuTimes {
        uint64_t elapsed; // clock ticks times the processor count
        uint64_t system;
        uint64_t user;
    };

    // Takes one sample; throws base::CErrnoException when the times cannot be read.
    using Sampler = std::function<SClockCpuTimes()>;

    // The window must be longer than the sampling latency, which must not be 0
    // (std::invalid_argument otherwise).
    CCpuUsageTracker(uint64_t windowSec, uint64_t windowNsec, uint64_t latency_nsec);
    // The same with another source of samples.
    CCpuUsageTracker(uint64_t windowSec, uint64_t windowNsec, uint64_t latency_nsec, Sampler sampler);

    // Elapsed (scaled), system and user ticks over the window up to now.
    SCpuTimes GetCpuUsage();
    void GetItems(SCpuTimes& oldest, SCpuTimes& newest, SClockCpuTimes& last);
    void AddItem(const SClockCpuTimes& sample);
    static void MeasureTask(void* tracker);

    // times() and the processor count.
    static SClockCpuTimes SystemSample();

    uint64_t RingSize() const { return m_RingSize; }
    uint64_t MeasurePeriodSec() const { return m_MeasurePeriodSec; }
    uint64_t MeasurePeriodNanoSec() const { return m_MeasurePeriodNanoSec; }
    uint64_t UsableRecords();

private:
    SCpuTimes* Ring() const { return static_cast<SCpuTimes*>(m_Ring.GetPtr()); }
    void ScheduleMeasure();

    const Sampler m_Sampler;
    uint64_t m_RingSize = 0;
    uint64_t m_MeasurePeriodSec = 0;
    uint64_t m_MeasurePeriodNanoSec = 0;
    CMutexGuard m_Mutex;
    base::CRawBuffer m_Ring;
    uint64_t m_Count = 1;
    uint64_t m_Index = 1;
    SClockCpuTimes m_Last{};
    CTimerTaskPool m_TimerPool; // last: destroyed first, stopping the sampling task
};

} // namespace posix
