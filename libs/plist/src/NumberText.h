#pragma once

#include <cstdint>
#include <string>

namespace vl_plist {
namespace number_text {

// Conversions of the property-list number elements. All of them use the C locale, whatever
// locale the process has set.
enum class EReadResult { Ok, NoNumber, OutOfRange };

// As strtoull with base 10: blanks, an optional sign, digits; trailing text ignored.
EReadResult ReadUnsigned(const char* text, uint64_t& value);
// As strtod: decimal and hexadecimal forms, infinity and NaN; trailing text ignored.
EReadResult ReadReal(const char* text, double& value);

std::string WriteInteger(int64_t value);
// As printf's %g with the default precision.
std::string WriteReal(double value);

} // namespace number_text
} // namespace vl_plist
