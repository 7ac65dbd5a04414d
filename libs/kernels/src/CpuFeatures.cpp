/*
 * Reports which x86 SIMD extensions (MMX through SSE4.1, and AVX) the processor has, as 0 or 1,
 * using CPUID leaf 1 and, for AVX, the XGETBV register-state word. Each query lazily detects and
 * caches its words in atomics on the first call, so no setup call is needed. The testing hooks can
 * swap the CPUID source, which clears the cache and forces fresh detection, and can set a mask
 * that makes chosen features read as absent whatever the hardware reports.
 */
#include "kernels/CpuFeatures.h"

#include "kernels/CpuFeaturesTesting.h"

#include <cpuid.h>

#include <atomic>

namespace {

using cpu_features_testing::ECpuFeature;
using cpu_features_testing::SCpuidSource;

void ProcessorCpuidLeaf1(uint32_t& ecx, uint32_t& edx)
{
    unsigned eax = 0, ebx = 0, c = 0, d = 0;
    // Leaf 1 returns the feature flag words in ECX and EDX; EAX and EBX are read but not kept.
    __cpuid(1, eax, ebx, c, d);
    ecx = c;
    edx = d;
}

uint64_t ProcessorXgetbv0()
{
    uint32_t lo = 0, hi = 0;
    // XGETBV with ECX = 0 reads XCR0, the OS-enabled register-state mask, split across EDX (high)
    // and EAX (low).
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

const SCpuidSource kProcessor = {ProcessorCpuidLeaf1, ProcessorXgetbv0};

// Words are stored before their mark is set (release), and read after the mark is seen (acquire),
// so concurrent first calls may both detect but always read filled words.
std::atomic<const SCpuidSource*> g_source{&kProcessor};
std::atomic<uint32_t> g_ecx{0};
std::atomic<uint32_t> g_edx{0};
std::atomic<uint32_t> g_avx{0};
std::atomic<bool> g_cpuidMark{false};
std::atomic<bool> g_avxMark{false};
// Bitmask of ECpuFeature values; any feature whose bit is set reports 0 regardless of the detected
// words.
std::atomic<unsigned> g_disabled{0};

void DetectCpuid()
{
    uint32_t ecx = 0, edx = 0;
    g_source.load(std::memory_order_acquire)->cpuidLeaf1(ecx, edx);
    g_ecx.store(ecx, std::memory_order_relaxed);
    g_edx.store(edx, std::memory_order_relaxed);
    g_cpuidMark.store(true, std::memory_order_release);
}

void DetectAvx()
{
    const SCpuidSource* source = g_source.load(std::memory_order_acquire);
    uint32_t ecx = 0, edx = 0;
    source->cpuidLeaf1(ecx, edx);
    // CPUID.1:ECX bit 27 is OSXSAVE and bit 28 is AVX; both must be set before XGETBV may be
    // executed, since the instruction is invalid when OSXSAVE is clear.
    constexpr uint32_t kOsxsaveAndAvx = (1u << 27) | (1u << 28);
    uint32_t avx = 0;
    if ((ecx & kOsxsaveAndAvx) == kOsxsaveAndAvx)
        avx = (source->xgetbv0() & 6) == 6 ? 1 : 0;
    g_avx.store(avx, std::memory_order_relaxed);
    g_avxMark.store(true, std::memory_order_release);
}

uint32_t EcxWord()
{
    if (!g_cpuidMark.load(std::memory_order_acquire))
        DetectCpuid();
    return g_ecx.load(std::memory_order_relaxed);
}

uint32_t EdxWord()
{
    if (!g_cpuidMark.load(std::memory_order_acquire))
        DetectCpuid();
    return g_edx.load(std::memory_order_relaxed);
}

int Answer(ECpuFeature feature, uint32_t word, unsigned bit)
{
    // The feature enum value is used directly as a mask bit, so the disable check costs one AND.
    if (g_disabled.load(std::memory_order_relaxed) & feature)
        return 0;
    return static_cast<int>((word >> bit) & 1u);
}

} // namespace

// Bit positions are the standard CPUID leaf 1 flags, e.g. SSE2 is EDX bit 26, so an EDX of
// 0x04000000 gives CpuHasSse2() == 1.
int CpuHasMmx() { return Answer(cpu_features_testing::kMmx, EdxWord(), 23); }
int CpuHasSse() { return Answer(cpu_features_testing::kSse, EdxWord(), 25); }
int CpuHasSse2() { return Answer(cpu_features_testing::kSse2, EdxWord(), 26); }
int CpuHasSse3() { return Answer(cpu_features_testing::kSse3, EcxWord(), 0); }
int CpuHasSsse3() { return Answer(cpu_features_testing::kSsse3, EcxWord(), 9); }
int CpuHasSse41() { return Answer(cpu_features_testing::kSse41, EcxWord(), 19); }

int CpuHasAvx()
{
    if (!g_avxMark.load(std::memory_order_acquire))
        DetectAvx();
    return Answer(cpu_features_testing::kAvx, g_avx.load(std::memory_order_relaxed), 0);
}

namespace cpu_features_testing {

void SetDisabledFeatures(unsigned mask) { g_disabled.store(mask, std::memory_order_relaxed); }

unsigned DisabledFeatures() { return g_disabled.load(std::memory_order_relaxed); }

void SetCpuidSource(const SCpuidSource* source)
{
    // A null source restores the real processor. The source is stored before the marks are
    // cleared, so a query that sees a cleared mark re-detects from the new source.
    g_source.store(source ? source : &kProcessor, std::memory_order_release);
    g_cpuidMark.store(false, std::memory_order_release);
    g_avxMark.store(false, std::memory_order_release);
}

} // namespace cpu_features_testing
