#pragma once

#include <cstdint>

// Test-only hook of the wall clock: simulate steps of the system time.
namespace clock_testing {

// GetWallClock reads the system time moved by this many seconds.
void SetWallClockStep(std::int64_t seconds);
std::int64_t WallClockStep();

// Keeps a wall-clock step for one scope.
class CScopedWallClockStep {
public:
    explicit CScopedWallClockStep(std::int64_t seconds) : m_Previous(WallClockStep()) { SetWallClockStep(seconds); }
    ~CScopedWallClockStep() { SetWallClockStep(m_Previous); }
    CScopedWallClockStep(const CScopedWallClockStep&) = delete;
    CScopedWallClockStep& operator=(const CScopedWallClockStep&) = delete;

private:
    std::int64_t m_Previous;
};

} // namespace clock_testing
