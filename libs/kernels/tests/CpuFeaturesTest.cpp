/*
 * Tests the cached CPU feature queries against a fake processor installed through SetCpuidSource,
 * whose CPUID leaf and XCR0 register the tests choose and whose calls they count. Use sets the
 * fake values, zeroes the counters and installs the source, and TearDown restores the default
 * source and clears disabled features so later tests see the real processor. The cases check bit
 * decoding, caching of CPUID and XGETBV, the AVX conditions, scoped disabling and concurrent first
 * calls. A final test compares the queries with the compiler's own CPUID.
 */
#include "kernels/CpuFeatures.h"
#include "kernels/CpuFeaturesTesting.h"

#include <gtest/gtest.h>

#include <cpuid.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace cpu_features_testing;

// A simulated processor whose registers and CPUID count the tests control.
struct FakeProcessor {
    // Static so the plain function pointers in kFake can reach them; the counters are atomic
    // because the concurrency test calls Cpuid from several threads.
    static inline uint32_t ecx = 0;
    static inline uint32_t edx = 0;
    static inline uint64_t xcr0 = 0;
    static inline std::atomic<int> cpuidCalls{0};
    static inline std::atomic<int> xgetbvCalls{0};

    static void Cpuid(uint32_t& outEcx, uint32_t& outEdx)
    {
        ++cpuidCalls;
        outEcx = ecx;
        outEdx = edx;
    }
    static uint64_t Xgetbv()
    {
        ++xgetbvCalls;
        return xcr0;
    }
};

const SCpuidSource kFake = {FakeProcessor::Cpuid, FakeProcessor::Xgetbv};

class CpuFeaturesFake : public ::testing::Test {
protected:
    void Use(uint32_t ecx, uint32_t edx, uint64_t xcr0)
    {
        FakeProcessor::ecx = ecx;
        FakeProcessor::edx = edx;
        FakeProcessor::xcr0 = xcr0;
        // Counters are zeroed on every Use, so counts checked in a test cover only queries made
        // after it.
        FakeProcessor::cpuidCalls = 0;
        FakeProcessor::xgetbvCalls = 0;
        SetCpuidSource(&kFake);
    }
    void TearDown() override
    {
        SetCpuidSource(nullptr);
        SetDisabledFeatures(0);
    }
};

// Standard CPUID leaf 1 bits: EDX 23, 25 and 26 for MMX, SSE and SSE2; ECX 0, 9 and 19 for SSE3,
// SSSE3 and SSE4.1; ECX 27 and 28 for OSXSAVE and AVX.
constexpr uint32_t kEdxMmxSseSse2 = (1u << 23) | (1u << 25) | (1u << 26);
constexpr uint32_t kEcxSse3Ssse3Sse41 = (1u << 0) | (1u << 9) | (1u << 19);
constexpr uint32_t kEcxOsxsaveAvx = (1u << 27) | (1u << 28);

// The cases expect that calling Use again makes the next queries read the new fake values. The
// mixed cases show that each query depends on its own bit only, for instance SSE3 set while SSSE3
// is clear.
TEST_F(CpuFeaturesFake, EachTestReadsItsOwnBitAsZeroOrOne)
{
    struct Case {
        uint32_t ecx, edx;
        int mmx, sse, sse2, sse3, ssse3, sse41;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0xffffffffu, 0xffffffffu, 1, 1, 1, 1, 1, 1},
        {kEcxSse3Ssse3Sse41, kEdxMmxSseSse2, 1, 1, 1, 1, 1, 1},
        {1u << 0, kEdxMmxSseSse2, 1, 1, 1, 1, 0, 0}, // SSE3 without SSSE3
        {1u << 9, 1u << 26, 0, 0, 1, 0, 1, 0},
        {1u << 19, 1u << 23, 1, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        Use(c.ecx, c.edx, 0);
        EXPECT_EQ(CpuHasMmx(), c.mmx);
        EXPECT_EQ(CpuHasSse(), c.sse);
        EXPECT_EQ(CpuHasSse2(), c.sse2);
        EXPECT_EQ(CpuHasSse3(), c.sse3);
        EXPECT_EQ(CpuHasSsse3(), c.ssse3);
        EXPECT_EQ(CpuHasSse41(), c.sse41);
    }
}

// Eighteen queries across six features must share a single CPUID call.
TEST_F(CpuFeaturesFake, CpuidRunsOnceForAllSixTests)
{
    Use(kEcxSse3Ssse3Sse41, kEdxMmxSseSse2, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CpuHasSse2(), 1);
        EXPECT_EQ(CpuHasSsse3(), 1);
        EXPECT_EQ(CpuHasSse41(), 1);
        CpuHasMmx();
        CpuHasSse();
        CpuHasSse3();
    }
    EXPECT_EQ(FakeProcessor::cpuidCalls, 1);
}

// AVX requires both ECX bits and XCR0 bits 1 and 2 (mask 0x6): 0x3 lacks bit 2 and 0x5 lacks bit
// 1. XGETBV runs at most once even though AVX is asked twice, and never when either ECX bit is
// clear.
TEST_F(CpuFeaturesFake, AvxNeedsOsxsaveAvxAndEnabledYmmState)
{
    struct Case {
        uint32_t ecx;
        uint64_t xcr0;
        int avx;
        int xgetbvCalls;
    };
    const Case cases[] = {
        {kEcxOsxsaveAvx, 0x7, 1, 1}, {kEcxOsxsaveAvx, 0x6, 1, 1},
        {kEcxOsxsaveAvx, 0x3, 0, 1},                        // YMM state not enabled by the system
        {kEcxOsxsaveAvx, 0x5, 0, 1}, {1u << 28, 0x7, 0, 0}, // OSXSAVE clear: XGETBV is not executed
        {1u << 27, 0x7, 0, 0},
    };
    for (const Case& c : cases) {
        Use(c.ecx, 0, c.xcr0);
        EXPECT_EQ(CpuHasAvx(), c.avx);
        EXPECT_EQ(CpuHasAvx(), c.avx);
        EXPECT_EQ(FakeProcessor::xgetbvCalls, c.xgetbvCalls);
    }
}

// The AVX answer takes its own CPUID call, the first SSE2 query takes a second, and the repeated
// AVX query uses neither.
TEST_F(CpuFeaturesFake, AvxDetectionDoesNotFillTheCpuidWords)
{
    Use(kEcxOsxsaveAvx, kEdxMmxSseSse2, 0x7);
    EXPECT_EQ(CpuHasAvx(), 1);
    EXPECT_EQ(FakeProcessor::cpuidCalls, 1);
    EXPECT_EQ(CpuHasSse2(), 1);
    EXPECT_EQ(FakeProcessor::cpuidCalls, 2);
    EXPECT_EQ(CpuHasAvx(), 1);
    EXPECT_EQ(FakeProcessor::cpuidCalls, 2);
}

TEST_F(CpuFeaturesFake, DisabledFeaturesAnswerZeroUntilRestored)
{
    Use(kEcxSse3Ssse3Sse41 | kEcxOsxsaveAvx, kEdxMmxSseSse2, 0x7);
    {
        // Disabling hides only the named features while set; the answers return once the scope
        // ends.
        CScopedDisabledFeatures off(kSsse3 | kSse41 | kAvx);
        EXPECT_EQ(CpuHasSse2(), 1);
        EXPECT_EQ(CpuHasSsse3(), 0);
        EXPECT_EQ(CpuHasSse41(), 0);
        EXPECT_EQ(CpuHasAvx(), 0);
    }
    EXPECT_EQ(CpuHasSsse3(), 1);
    EXPECT_EQ(CpuHasSse41(), 1);
    EXPECT_EQ(CpuHasAvx(), 1);
}

// Eight threads each expect three features present, 3 * 8 = 24. The call count is only bounded
// below, since racing first calls may each run CPUID.
TEST_F(CpuFeaturesFake, ConcurrentFirstCallsAgree)
{
    Use(kEcxSse3Ssse3Sse41, kEdxMmxSseSse2, 0);
    std::vector<std::thread> threads;
    std::atomic<int> sum{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] { sum += CpuHasSse2() + CpuHasSsse3() + CpuHasSse41(); });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(sum, 24);
    EXPECT_GE(FakeProcessor::cpuidCalls, 1);
}

// Uses the real processor: SSE2 is part of the x86-64 baseline, and the others must match CPUID
// leaf 1 and the compiler's AVX check.
TEST(CpuFeaturesProcessor, MatchesTheCompilerCpuid)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_TRUE(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
    EXPECT_EQ(CpuHasSse2(), 1); // x86-64 baseline
    EXPECT_EQ(CpuHasSse3(), static_cast<int>(ecx & 1));
    EXPECT_EQ(CpuHasSsse3(), static_cast<int>((ecx >> 9) & 1));
    EXPECT_EQ(CpuHasSse41(), static_cast<int>((ecx >> 19) & 1));
    EXPECT_EQ(CpuHasAvx(), __builtin_cpu_supports("avx") ? 1 : 0);
}

} // namespace
