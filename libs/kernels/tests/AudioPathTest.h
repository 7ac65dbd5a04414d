/*
 * Parameterized fixture that runs each test once per EAudioPath. For kPlain, SetUp disables SSE2
 * through a CScopedDisabledFeatures held until TearDown; for kSse2 it disables nothing. Either
 * way, SetUp asserts that CpuHasSse2 now agrees with the path. VL_INSTANTIATE_AUDIO_PATHS
 * instantiates a suite for both values, named Sse2 and Plain.
 */
#pragma once

#include "kernels/CpuFeatures.h"
#include "kernels/CpuFeaturesTesting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Runs a test once on the SSE2 path and once with SSE2 switched off (the plain path).
enum class EAudioPath { kSse2, kPlain };

class AudioPathTest : public ::testing::TestWithParam<EAudioPath> {
protected:
    void SetUp() override
    {
        m_disabled.emplace(Sse2() ? 0u : unsigned{cpu_features_testing::kSse2});
        ASSERT_EQ(CpuHasSse2(), Sse2() ? 1 : 0);
    }
    void TearDown() override { m_disabled.reset(); }
    bool Sse2() const { return GetParam() == EAudioPath::kSse2; }

private:
    // This is an optional so the scope begins in SetUp and ends in TearDown.
    std::optional<cpu_features_testing::CScopedDisabledFeatures> m_disabled;
};

inline std::string AudioPathName(const ::testing::TestParamInfo<EAudioPath>& info)
{
    return info.param == EAudioPath::kSse2 ? "Sse2" : "Plain";
}

#define VL_INSTANTIATE_AUDIO_PATHS(Suite)                                                                              \
    INSTANTIATE_TEST_SUITE_P(Paths, Suite, ::testing::Values(EAudioPath::kSse2, EAudioPath::kPlain), AudioPathName)
