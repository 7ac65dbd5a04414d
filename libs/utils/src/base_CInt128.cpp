/*
 * FullProduct64 forms the 128-bit product from three 32-bit products: the outer a0·b0 and a1·b1,
 * and the middle term taken as (a0 + a1)(b0 + b1) less the outer two. CInt128::Mul multiplies the
 * stored two-word value in place by a two-word factor.
 */
#include "base/CInt128.h"

#include "bit_utils.h"

namespace base {

void FullProduct64(uint64_t a, uint64_t b, uint64_t& low, uint64_t& high)
{
    const uint64_t a0 = static_cast<uint32_t>(a), a1 = a >> 32;
    const uint64_t b0 = static_cast<uint32_t>(b), b1 = b >> 32;
    const uint64_t ll = a0 * b0;
    const uint64_t hh = a1 * b1;
    // 33-bit half sums: carry bit and low 32 bits.
    const uint64_t sa = a0 + a1, sb = b0 + b1;
    const unsigned ca = static_cast<unsigned>(sa >> 32), cb = static_cast<unsigned>(sb >> 32);
    const uint32_t la = static_cast<uint32_t>(sa), lb = static_cast<uint32_t>(sb);
    // (sa * sb) = ca*cb * 2^64 + (ca*lb + cb*la) * 2^32 + la*lb, as a 128-bit number.
    const uint64_t cross = static_cast<uint64_t>(uint32_mul_by_bit(lb, ca)) + uint32_mul_by_bit(la, cb);
    unsigned __int128 mid = (static_cast<unsigned __int128>(ca & cb) << 64) +
                            (static_cast<unsigned __int128>(cross) << 32) + static_cast<uint64_t>(la) * lb;
    mid -= ll;
    mid -= hh; // a0*b1 + a1*b0, at most 65 bits
    // mid is at most 65 bits, so shifting it 32 up stays inside 128.
    const unsigned __int128 product = (static_cast<unsigned __int128>(hh) << 64) + (mid << 32) + ll;
    low = static_cast<uint64_t>(product);
    high = static_cast<uint64_t>(product >> 64);
}

void CInt128::Mul(unsigned long long low, unsigned long long high)
{
    uint64_t productLow, productHigh;
    FullProduct64(X[0], low, productLow, productHigh);
    // The cross products reach only the high word, and high × high falls past 128 bits, so the
    // result wraps modulo 2^128.
    productHigh += X[0] * high + X[1] * low;
    X[0] = productLow;
    X[1] = productHigh;
}

} // namespace base
