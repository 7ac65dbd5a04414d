#pragma once

// Edge arithmetic shared by the wipes and the soft-edged copies, in 64 bits so that edges near
// the 32-bit limits do not overflow.
#include <algorithm>
#include <cstdint>

namespace kernels_detail {

// lo when v < lo, otherwise min(v, hi).
inline int32_t Clamp(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(v < lo ? lo : std::min(hi, v)); }

// 0 when p + q < -1, otherwise min((p + q) / 2, n).
inline int32_t Midpoint(int64_t p, int64_t q, int32_t n)
{
    return p + q < -1 ? 0 : static_cast<int32_t>(std::min<int64_t>((p + q) / 2, n));
}

} // namespace kernels_detail
