#pragma once

#include <cstdint>

// Test-only hooks of the CPU feature tests: switch extensions off to reach the plain paths, or
// feed simulated processor registers to the detection.
namespace cpu_features_testing {

enum ECpuFeature : unsigned {
    kMmx = 1u << 0,
    kSse = 1u << 1,
    kSse2 = 1u << 2,
    kSse3 = 1u << 3,
    kSsse3 = 1u << 4,
    kSse41 = 1u << 5,
    kAvx = 1u << 6,
    kAllFeatures = 0x7f,
};

// Tests whose bit is set in the mask answer 0 until the mask is changed again.
void SetDisabledFeatures(unsigned mask);
unsigned DisabledFeatures();

// Source of the processor registers the detections read. Both functions must be set.
struct SCpuidSource {
    void (*cpuidLeaf1)(uint32_t& ecx, uint32_t& edx);
    uint64_t (*xgetbv0)();
};

// Replaces the register source (nullptr: the processor itself) and clears both detection marks,
// so the next calls detect again.
void SetCpuidSource(const SCpuidSource* source);

// Keeps a mask of disabled features for one scope.
class CScopedDisabledFeatures {
public:
    explicit CScopedDisabledFeatures(unsigned mask) : m_Previous(DisabledFeatures()) { SetDisabledFeatures(mask); }
    ~CScopedDisabledFeatures() { SetDisabledFeatures(m_Previous); }
    CScopedDisabledFeatures(const CScopedDisabledFeatures&) = delete;
    CScopedDisabledFeatures& operator=(const CScopedDisabledFeatures&) = delete;

private:
    unsigned m_Previous;
};

} // namespace cpu_features_testing
