#pragma once

#include "GuardedBuffer.h"
#include "kernels/CpuFeaturesTesting.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace picture_test {

using kernels_test::CGuardedBuffer;

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

inline void FillRandom(CGuardedBuffer& buffer, uint32_t seed) { buffer.assign(RandomBytes(buffer.size(), seed)); }

// The bytes a picture of `rows` rows at `stride` needs when the last row holds `rowBytes`.
inline size_t PictureBytes(int64_t rows, int64_t stride, int64_t rowBytes)
{
    return rows < 1 ? 1 : static_cast<size_t>((rows - 1) * stride + rowBytes);
}

// The kernel paths a test runs, each reached by switching the wider extensions off.
struct SPath {
    const char* name;
    unsigned disabled;
};

using namespace cpu_features_testing;
constexpr SPath kPathPlain = {"plain", kAllFeatures};
constexpr SPath kPathSse2 = {"sse2", kAllFeatures & ~(kMmx | kSse | kSse2)};
constexpr SPath kPathSsse3 = {"ssse3", kSse41 | kAvx};
constexpr SPath kPathAll = {"all", 0};

} // namespace picture_test
