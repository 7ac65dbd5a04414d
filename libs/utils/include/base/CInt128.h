#pragma once

#include <cstdint>

namespace base {

// 128-bit two's-complement integer; arithmetic wraps modulo 2^128.
struct CInt128 {
    uint64_t X[2]; // X[0] low word, X[1] high word

    CInt128() {} // leaves the words unset
    CInt128(__int128 value)
        : X{static_cast<uint64_t>(value), static_cast<uint64_t>(static_cast<unsigned __int128>(value) >> 64)}
    {
    }

    __int128 Signed() const { return static_cast<__int128>(Unsigned()); }
    unsigned __int128 Unsigned() const { return (static_cast<unsigned __int128>(X[1]) << 64) | X[0]; }
    // The value taken as unsigned, in extended precision.
    long double ToExtended() const
    {
        return static_cast<long double>(X[1]) * 18446744073709551616.0L + static_cast<long double>(X[0]);
    }
    bool TopBitSet() const { return (X[1] >> 63) != 0; }

    // *this = *this * (high * 2^64 + low)
    void Mul(unsigned long long low, unsigned long long high);
    void Mul(unsigned int k) { Mul(k, 0); }
    void AssignProduct(CInt128 v, unsigned int k)
    {
        *this = v;
        Mul(k);
    }
    static CInt128 Product(CInt128 v, unsigned int k)
    {
        v.Mul(k);
        return v;
    }

    CInt128& operator+=(const CInt128& other)
    {
        *this = CInt128(static_cast<__int128>(Unsigned() + other.Unsigned()));
        return *this;
    }
    CInt128& operator-=(const CInt128& other)
    {
        *this = CInt128(static_cast<__int128>(Unsigned() - other.Unsigned()));
        return *this;
    }
};

inline CInt128 operator*(CInt128 v, unsigned int k) { return CInt128::Product(v, k); }

// The full 128-bit product of two unsigned 64-bit numbers, from three 32 x 32 multiplications.
void FullProduct64(uint64_t a, uint64_t b, uint64_t& low, uint64_t& high);

} // namespace base
