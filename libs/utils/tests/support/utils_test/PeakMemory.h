#pragma once

#include <fstream>
#include <string>

namespace utils_test {

// This process's resident memory at its peak since the object was made, over what it held then.
// The kernel's high-water mark is reset on making (clear_refs 5).
class CPeakMemory {
public:
    // False under the sanitizers, whose allocators hold freed memory back for a while.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr bool kMeasurable = false;
#else
    static constexpr bool kMeasurable = true;
#endif

    CPeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_Start = StatusBytes("VmRSS:");
    }

    long long GrowthBytes() const { return StatusBytes("VmHWM:") - m_Start; }

private:
    // A "<field> <n> kB" line of /proc/self/status, in bytes; 0 when missing.
    static long long StatusBytes(const std::string& field)
    {
        std::ifstream status("/proc/self/status");
        std::string name;
        long long kilobytes = 0;
        while (status >> name) {
            if (name == field && status >> kilobytes)
                return kilobytes * 1024;
            status.ignore(4096, '\n');
        }
        return 0;
    }

    long long m_Start = 0;
};

} // namespace utils_test
