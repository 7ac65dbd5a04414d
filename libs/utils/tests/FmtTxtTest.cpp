/*
 * Tests CFmtTxt, which fills %n% placeholders with arguments supplied in order by Arg. It also
 * tests the decimal readers of NumCoding and ToString. Format builds one CFmtTxt and appends each
 * argument in turn, so an argument's index is its position in the list. The cases check that
 * malformed placeholders, out-of-range indices, empty input and wide code units near the digits
 * are copied through or rejected rather than misread.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/FmtTxt.h"
#include "base/NumCoding.h"
#include "base/ToString.h"

namespace {

struct SFmtCase {
    const char* format;
    std::vector<const char*> args;
    const char* expected;
};

std::string Format(const char* format, const std::vector<const char*>& args)
{
    base::CFmtTxt<char> fmt(format);
    for (const char* arg : args)
        fmt.Arg(arg);
    return fmt.Str();
}

TEST(FmtTxt, SubstitutesPlaceholders)
{
    // Placeholders may repeat or come out of order, %% is a literal percent and unused arguments
    // are ignored. Argument text is not rescanned, so "%1%" given as argument 0 stays literal.
    // Leading zeros name the same index: %00% is argument 0.
    const SFmtCase cases[] = {
        {"[NETWORK] target %0%:%1%", {"10.0.0.2", "9000"}, "[NETWORK] target 10.0.0.2:9000"},
        {"%0%-%0%", {"x"}, "x-x"},
        {"%1%%0%", {"a", "b"}, "ba"},
        {"%0% %2%", {"a", "b", "c"}, "a c"},
        {"no placeholders", {"a", "b"}, "no placeholders"},
        {"100%%", {}, "100%"},
        {"", {"a"}, ""},
        {"%0%", {"a", "b"}, "a"},
        {"%0%/%1%", {"%1%", "z"}, "%1%/z"},
        {"%0%%%", {"a"}, "a%"},
        {"%%%0%%%", {"b"}, "%b%"},
        {"%00%|%1%", {"x", "y"}, "x|y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(FmtTxt, MalformedFormatIsKeptVerbatim)
{
    // The cases are a lone %, a missing closing %, non-digits, a space, an index one past the
    // 32-bit range, a minus sign, an index with no argument and a mix. One bad placeholder keeps
    // the whole format verbatim, valid %0% included, with or without arguments.
    const char* formats[] = {"50%", "%1", "%a%", "% 1%", "%4294967296%", "a %0% b %x%", "%-1%", "%99999%"};
    for (const char* format : formats) {
        EXPECT_EQ(Format(format, {"A", "B"}), format);
        EXPECT_EQ(Format(format, {}), format);
    }
}

TEST(FmtTxt, WideFormatBehavesAlike)
{
    base::CFmtTxt<wchar_t> fmt(L"%1% \u00e9 %0%%%");
    // The explicit length of 1 takes just "b", which becomes argument 1.
    fmt.Arg(L"a").Arg(L"b", 1);
    EXPECT_EQ(fmt.Str(), L"b \u00e9 a%");
    EXPECT_EQ(base::CFmtTxt<wchar_t>(L"%1").Arg(L"x").Str(), L"%1");
}

TEST(FmtTxt, ArgumentTakesExplicitLength)
{
    base::CFmtTxt<char> fmt("<%0%>");
    // Only the first 3 characters of the argument are used.
    fmt.Arg("abcdef", 3);
    EXPECT_EQ(fmt.Str(), "<abc>");
    // Init replaces the format, here with an explicit length, and the earlier argument is gone, so
    // "k" becomes argument 0 again.
    fmt.Init("%0%=%1%", 7);
    fmt.Arg(std::string("k")).Arg("v");
    EXPECT_EQ(fmt.Str(), "k=v");
}

TEST(NumCoding, ReadAsciiDecimalNumber)
{
    auto read = [](const std::string& s) {
        unsigned value = 7;
        base::ReadAsciiDecimalNumber(s.data(), s.data() + s.size(), value);
        return value;
    };
    EXPECT_EQ(read("4294967295"), 4294967295u);
    EXPECT_EQ(read("0"), 0u);
    EXPECT_EQ(read("00012"), 12u);
    // The empty case also appears below, caught as CParseError, so CUnexpectedEndOfBuffer must be
    // a CParseError too.
    EXPECT_THROW(read(""), base::CUnexpectedEndOfBuffer);

    struct SError {
        const char* text;
        const char* message;
    } errors[] = {
        {"", "number string is empty"},
        {"12a", "decimal character expected"},
        {"a", "decimal character expected"},
        {"\xb1", "decimal character expected"},
        {"4294967296", "number represented by a string is greater than maximum value"},
        {"99999999999", "number represented by a string is greater than maximum value"},
    };
    for (const auto& e : errors) {
        try {
            read(e.text);
            ADD_FAILURE() << e.text;
        } catch (const base::CParseError& error) {
            EXPECT_STREQ(error.what(), e.message) << e.text;
        }
    }
}

TEST(NumCoding, ReadKeepsResultOnError)
{
    unsigned value = 42;
    // On failure the output keeps its old value; the parsed digits 12 are not stored.
    const char text[] = "12a";
    EXPECT_THROW(base::ReadAsciiDecimalNumber(text, text + 3, value), base::CParseError);
    EXPECT_EQ(value, 42u);
}

TEST(NumCoding, ParseAsciiDecimalNumberStopsAtFirstNonDigit)
{
    const wchar_t text[] = L"12a";
    std::uint32_t value = 0;
    // Parse returns the position of the first non-digit and stores the digits before it. Starting
    // on a non-digit returns that start and yields 0.
    EXPECT_EQ(base::ParseAsciiDecimalNumber(text, text + 3, value), text + 2);
    EXPECT_EQ(value, 12u);
    EXPECT_EQ(base::ParseAsciiDecimalNumber(text + 2, text + 3, value), text + 2);
    EXPECT_EQ(value, 0u);
}

// An empty range breaks the caller's promise: the assertion names it as documented.
TEST(NumCodingDeathTest, ParseAsciiDecimalNumberOfAnEmptyRangeStops)
{
    const char text[] = "1";
    std::uint32_t value = 0;
    // Parse requires a non-empty range and asserts instead of throwing.
    EXPECT_DEATH(base::ParseAsciiDecimalNumber(text, text, value),
                 "Assertion failed: \\(it != end\\), function ParseAsciiDecimalNumber");
}

// Wide code units far from the digits, the most negative ones included, are not digits.
TEST(NumCoding, WideCodeUnitsOutsideTheDigitsStopTheNumber)
{
    // Each unit must stop parsing after the 7, make the whole-range read throw and leave a %c%
    // placeholder verbatim. '/' and ':' are the ASCII characters just before and after the digits.
    const wchar_t others[] = {static_cast<wchar_t>(INT32_MIN),
                              static_cast<wchar_t>(INT32_MIN + 47),
                              static_cast<wchar_t>(0x80000030),
                              static_cast<wchar_t>(0x10030),
                              L'\u0660',
                              L'/',
                              L':'};
    for (const wchar_t c : others) {
        const wchar_t text[] = {L'7', c};
        std::uint32_t value = 0;
        EXPECT_EQ(base::ParseAsciiDecimalNumber(text, text + 2, value), text + 1) << static_cast<long>(c);
        EXPECT_EQ(value, 7u);
        EXPECT_THROW(base::ReadAsciiDecimalNumber(text, text + 2, value), base::CParseError);
        const std::wstring format = std::wstring(L"%") + c + L"%";
        EXPECT_EQ(base::CFmtTxt<wchar_t>(format.c_str(), format.size()).Arg(L"a").Str(), format);
    }
}

TEST(ToString, DefaultStreamForm)
{
    // Default stream formatting is used, which keeps six significant digits for doubles and
    // switches to exponent form when needed; the wide form widens a narrow string.
    EXPECT_EQ(base::ToString(-5), "-5");
    EXPECT_EQ(base::ToString(0.1), "0.1");
    EXPECT_EQ(base::ToString(1234567.0), "1.23457e+06");
    EXPECT_EQ(base::ToString(16.0 / 9.0), "1.77778");
    EXPECT_EQ(base::ToString(static_cast<unsigned short>(65535)), "65535");
    EXPECT_EQ(base::ToString(-9000000000LL), "-9000000000");
    EXPECT_EQ(base::ToString<wchar_t>(42L), L"42");
    EXPECT_EQ(base::ToString<wchar_t>("abc"), L"abc");
}

} // namespace
