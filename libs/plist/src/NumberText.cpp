/*
 * Converts plist number text to and from binary values regardless of the process locale. Reads go
 * through strtoull_l and strtod_l with a lazily created C locale. Writes go through std::to_chars,
 * which never consults a locale. Read wraps both conversions with the same end-pointer and errno
 * checks, so callers get one of three outcomes.
 */
#include "NumberText.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace vl_plist {
namespace number_text {

namespace {

class CCLocale {
public:
    CCLocale() : m_Locale(newlocale(LC_ALL_MASK, "C", locale_t(0))) {}
    ~CCLocale()
    {
        // Only a locale that newlocale actually created is freed.
        if (m_Locale != locale_t(0))
            freelocale(m_Locale);
    }
    CCLocale(const CCLocale&) = delete;
    CCLocale& operator=(const CCLocale&) = delete;

    locale_t Get() const { return m_Locale; }

private:
    locale_t m_Locale;
};

locale_t CLocale()
{
    // A function-local static is created on first use and then shared by every read.
    static const CCLocale locale;
    return locale.Get();
}

} // namespace

// Runs one strto* conversion and classifies its outcome.
template <class T, class Convert>
EReadResult Read(const char* text, T& value, Convert convert)
{
    char* end = nullptr;
    // The strto* functions set errno only on error and never reset it, so it is cleared first.
    errno = 0;
    const T v = convert(text, &end);
    // When no digits are consumed, as with "abc" or "-", end stays at text. This check comes
    // before errno so such text reports NoNumber.
    if (end == text)
        return EReadResult::NoNumber;
    if (errno == ERANGE)
        return EReadResult::OutOfRange;
    // On either failure value is left as it was.
    value = v;
    return EReadResult::Ok;
}

EReadResult ReadUnsigned(const char* text, uint64_t& value)
{
    return Read(text, value, [](const char* t, char** end) -> uint64_t { return strtoull_l(t, end, 10, CLocale()); });
}

EReadResult ReadReal(const char* text, double& value)
{
    return Read(text, value, [](const char* t, char** end) { return strtod_l(t, end, CLocale()); });
}

std::string WriteInteger(int64_t value)
{
    // 24 chars hold the longest int64 text, "-9223372036854775808", which is 20 chars.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string WriteReal(double value)
{
    char buffer[64];
    // General format with precision 6 matches %g: 1234567.0 gives "1.23457e+06" and 29.97 gives
    // "29.97".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

} // namespace number_text
} // namespace vl_plist
