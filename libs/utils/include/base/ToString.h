#pragma once

#include <sstream>
#include <string>

namespace base {

// `value` written with the stream insertion operator in the stream's default form.
template <class CharT = char, class Traits = std::char_traits<CharT>, class Alloc = std::allocator<CharT>, class T>
std::basic_string<CharT, Traits, Alloc> ToString(const T& value)
{
    std::basic_ostringstream<CharT, Traits, Alloc> stream;
    stream << value;
    return stream.str();
}

} // namespace base
