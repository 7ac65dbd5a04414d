/*
 * These tests check the text converters against Python's codecs, used as a reference run as a
 * child process. RunOracle writes the embedded script to the test temp directory and runs it with
 * python3. It reads one "kind input expected" line per case, and Bytes and Wide turn the hex
 * fields back into narrow and wide strings. A refusal by the codec, marked ERR, is expected to
 * show up as an empty result from the converter. The remaining tests pin behaviour that the codecs
 * do not cover: stopping at an embedded zero, the long UTF-8 forms, and conversion that depends on
 * the current locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/TextConv.h"

namespace {

// Python's codecs give the expected results: one line per case, "kind input expected", with
// texts in hex (bytes for narrow text, 8 hex digits per code point for wide text) and "ERR"
// where the codec refuses.
const char kOracle[] = R"PY(
import codecs
def wide(s): return ''.join('%08x' % ord(c) for c in s) or '-'
def narrow(b): return b.hex() or '-'
for b in range(1, 256):
    try: print('cp1251dec', narrow(bytes([b])), wide(bytes([b]).decode('cp1251')))
    except UnicodeDecodeError: print('cp1251dec', narrow(bytes([b])), 'ERR')
for c in list(range(1, 0x500)) + [0x2116, 0x20ac, 0x2122, 0x4e2d, 0x1f600]:
    try: print('cp1251enc', wide(chr(c)), narrow(chr(c).encode('cp1251')))
    except UnicodeEncodeError: print('cp1251enc', wide(chr(c)), 'ERR')
samples = [b'abc', 'caf\u00e9'.encode(), '\u4e2d\u6587'.encode(), '\U0001f600x'.encode(),
           b'\xc0\xaf', b'\xe0\x80\xaf', b'\xed\xa0\x80', b'\xf4\x90\x80\x80', b'\xf8\x88\x80\x80\x80',
           b'\xff', b'\x80', b'a\xe4\xb8', b'\xe4\xb8a', b'\xf0\x9f\x98', b'\xc2', b'\xc3\xa9\xe9\xff\xc3',
           b'\xef\xbb\xbfBOM', b'\xf4\x8f\xbf\xbf', b'\xee\x80\x80', b'\xe0\xa0\x80', b'\xf0\x90\x80\x80']
for s in samples:
    try: print('utf8dec', narrow(s), wide(s.decode('utf-8')))
    except UnicodeDecodeError: print('utf8dec', narrow(s), 'ERR')
    print('utf8lossy', narrow(s), wide(s.decode('utf-8', 'replace')))
for c in [1, 0x7f, 0x80, 0x7ff, 0x800, 0xd7ff, 0xd800, 0xdfff, 0xe000, 0xfffd, 0xffff, 0x10000, 0x10ffff]:
    try: print('utf8enc', wide(chr(c)), narrow(chr(c).encode('utf-8')))
    except UnicodeEncodeError: print('utf8enc', wide(chr(c)), 'ERR')
)PY";

// One line of reference output, with its three whitespace-separated fields.
struct SOracleCase {
    std::string kind, input, expected;
};

// Returns no cases when python3 cannot be started, and the caller's size check turns that into a
// failure.
std::vector<SOracleCase> RunOracle()
{
    const std::string script = testing::TempDir() + "text_conv_oracle.py";
    std::ofstream(script) << kOracle;
    std::vector<SOracleCase> cases;
    // popen runs the command through the shell, and the pipe must be closed with pclose rather
    // than fclose.
    FILE* pipe = popen(("python3 " + script).c_str(), "r");
    if (!pipe)
        return cases;
    char line[512];
    // Each output line is far shorter than 512 bytes, so each fgets call reads exactly one case.
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        SOracleCase c;
        fields >> c.kind >> c.input >> c.expected;
        cases.push_back(c);
    }
    pclose(pipe);
    return cases;
}

// A lone "-" stands for the empty text. Digits are read two at a time, and an odd last digit is
// dropped.
std::string Bytes(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Each code point takes eight hex digits, so "000000410000e9" yields only 0x41, and the six digits
// that follow are dropped.
std::wstring Wide(const std::string& hex)
{
    std::wstring out;
    for (std::size_t i = 0; hex != "-" && i + 7 < hex.size(); i += 8)
        out.push_back(static_cast<wchar_t>(std::stoul(hex.substr(i, 8), nullptr, 16)));
    return out;
}

TEST(TextConv, AgreesWithPythonCodecs)
{
    const auto cases = RunOracle();
    // The script prints 255 + 1284 + 2×21 + 13 = 1594 lines, so fewer than 1500 means the
    // reference run failed or stopped early.
    ASSERT_GT(cases.size(), 1500u) << "python3 oracle did not run";
    for (const auto& c : cases) {
        // The checks below expect an ERR case to come back empty from the converter rather than
        // throw.
        const bool err = c.expected == "ERR";
        if (c.kind == "cp1251dec")
            EXPECT_EQ(base::AnsiToWide(Bytes(c.input)), err ? L"" : Wide(c.expected)) << c.input;
        else if (c.kind == "cp1251enc")
            EXPECT_EQ(base::WideToAnsi(Wide(c.input)), err ? "" : Bytes(c.expected)) << c.input;
        else if (c.kind == "utf8dec")
            EXPECT_EQ(base::Utf8ToWide(Bytes(c.input)), err ? L"" : Wide(c.expected)) << c.input;
        else if (c.kind == "utf8enc")
            EXPECT_EQ(base::WideToUtf8(Wide(c.input)), err ? "" : Bytes(c.expected)) << c.input;
        else if (c.kind == "utf8lossy") {
            const std::string in = Bytes(c.input);
            std::wstring out;
            base::Utf8ToWideLossy(out, in.data(), in.size());
            EXPECT_EQ(out, Wide(c.expected)) << c.input;
        } else {
            ADD_FAILURE() << "unknown case " << c.kind;
        }
    }
}

// The length covers an embedded zero, yet every converter stops there, so the bytes after it never
// reach the output.
TEST(TextConv, StopsAtFirstZero)
{
    EXPECT_EQ(base::AnsiToWide(std::string("a\0\xff", 3)), L"a");
    EXPECT_EQ(base::Utf8ToWide(std::string("a\0\xff", 3)), L"a");
    EXPECT_EQ(base::WideToUtf8(std::wstring(L"a\0b", 3)), "a");
    // U+0416 becomes one cp1251 byte, and the text stops before U+4E2D.
    EXPECT_EQ(base::WideToAnsi(std::wstring(L"\u0416\0\u4e2d", 3)), "\xc6");
}

// Utf32ToUtf8 appends to out, so the starting "x" is counted as 1 in each check. Code points
// beyond 0x10FFFF still get the old 5- and 6-byte forms.
TEST(TextConv, Utf32ToUtf8SequenceLengths)
{
    const struct {
        std::uint32_t cp;
        std::size_t bytes;
    } cases[] = {{0x7F, 1},     {0x80, 2},     {0x7FF, 2},          {0x800, 3},    {0xFFFF, 3},    {0x10000, 4},
                 {0x10FFFF, 4}, {1u << 21, 5}, {(1u << 26) - 1, 5}, {1u << 26, 6}, {0x7FFFFFFF, 6}};
    for (const auto& c : cases) {
        std::string out = "x";
        const auto wc = static_cast<wchar_t>(c.cp);
        base::Utf32ToUtf8(out, &wc, 1);
        EXPECT_EQ(out.size(), 1 + c.bytes) << std::hex << c.cp;
    }
    std::string out;
    const wchar_t big[] = {static_cast<wchar_t>(0x7FFFFFFF), static_cast<wchar_t>(0xD800)};
    base::Utf32ToUtf8(out, big, 2);
    // A surrogate such as 0xD800 is encoded as three bytes like any other code point; it is not
    // refused.
    EXPECT_EQ(out, "\xfd\xbf\xbf\xbf\xbf\xbf\xed\xa0\x80");
    base::Utf32ToUtf8(out, big, 0);
    // Zero and negative counts append nothing, so the length stays 6 + 3 = 9.
    base::Utf32ToUtf8(out, big, -3);
    EXPECT_EQ(out.size(), 9u);
}

// Unlike the other converters, MultiByteToWide keeps an embedded zero and appends its output to
// what is already in out.
TEST(TextConv, MultiByteToWideFollowsTheLocale)
{
    std::wstring out = L">";
    base::MultiByteToWide(out, "a\0b", 3);
    EXPECT_EQ(out, std::wstring(L">a\0b", 4));

    // The previous locale name is copied into a string, because the pointer from setlocale can be
    // overwritten by the next setlocale call.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    std::wstring partial;
    try {
        // In the "C" locale the byte 0xC3 cannot be converted, so the call throws.
        base::MultiByteToWide(partial, "ab\xc3\xa9", 4);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unconvertible multibyte sequence encountered");
    }
    // The characters converted before the failure stay in the output.
    EXPECT_EQ(partial, L"ab");
    // The UTF-8 check runs only on systems that provide the C.UTF-8 locale.
    if (std::setlocale(LC_CTYPE, "C.UTF-8")) {
        EXPECT_EQ(base::MultiByteToWide(std::string("caf\xc3\xa9")), L"caf\u00e9");
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

} // namespace
