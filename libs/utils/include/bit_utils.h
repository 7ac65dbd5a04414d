#pragma once

#include "base/Assert.h"

// a when b is 1, 0 when b is 0, without a branch.
inline unsigned uint32_mul_by_bit(unsigned a, unsigned b)
{
    VL_ASSERT(b <= 1, "uint32_mul_by_bit", "libs/utils/include/bit_utils");
    return a & (0u - b);
}
