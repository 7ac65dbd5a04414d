#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "base/Assert.h"

namespace base {

class CParseError : public std::runtime_error {
public:
    explicit CParseError(const std::string& message) : std::runtime_error(message) {}
};

class CUnexpectedEndOfBuffer : public CParseError {
public:
    explicit CUnexpectedEndOfBuffer(const std::string& message) : CParseError(message) {}
};

namespace num_coding_detail {

// The digit value of `c`, or a value above 9; narrow characters count as signed. Unsigned
// arithmetic: the most negative code units would overflow an int.
template <class CharT>
unsigned DigitValue(CharT c)
{
    return static_cast<unsigned>(static_cast<int>(c)) - static_cast<unsigned>('0');
}

// value * 10 + digit, or CParseError when that exceeds the result type.
template <class T>
T AppendDigit(T value, unsigned digit)
{
    constexpr T kMax = std::numeric_limits<T>::max();
    if (value > kMax / 10 || static_cast<T>(value * 10) > kMax - digit)
        throw CParseError("number represented by a string is greater than maximum value");
    return static_cast<T>(value * 10 + digit);
}

} // namespace num_coding_detail

// Reads the whole of [first, last) as an unsigned decimal number.
template <class T, class It>
void ReadAsciiDecimalNumber(It first, It last, T& result)
{
    static_assert(std::is_unsigned<T>::value, "unsigned results only");
    if (first == last)
        throw CUnexpectedEndOfBuffer("number string is empty");
    T value = 0;
    for (; first != last && num_coding_detail::DigitValue(*first) <= 9; ++first)
        value = num_coding_detail::AppendDigit(value, num_coding_detail::DigitValue(*first));
    if (first != last)
        throw CParseError("decimal character expected");
    result = value;
}

// Reads the leading digits of a non-empty range (0 when there are none); returns the position after them.
template <class It>
It ParseAsciiDecimalNumber(It first, It last, std::uint32_t& result)
{
    VL_ASSERT_TEXT(first != last, "it != end", "ParseAsciiDecimalNumber", "../include/base/NumCoding");
    std::uint32_t value = 0;
    for (; first != last && num_coding_detail::DigitValue(*first) <= 9; ++first)
        value = num_coding_detail::AppendDigit(value, num_coding_detail::DigitValue(*first));
    result = value;
    return first;
}

} // namespace base
