#pragma once

#include <cstdint>

// Test-only hook: how long a session start waits for the time sender's first datagram.
namespace capture_frame_source_testing {

// Starts made while it lives wait at most `ms` milliseconds.
class CScopedFirstDatagramWait {
public:
    explicit CScopedFirstDatagramWait(uint32_t ms);
    ~CScopedFirstDatagramWait();
    CScopedFirstDatagramWait(const CScopedFirstDatagramWait&) = delete;
    CScopedFirstDatagramWait& operator=(const CScopedFirstDatagramWait&) = delete;

private:
    uint32_t m_Previous;
};

} // namespace capture_frame_source_testing
