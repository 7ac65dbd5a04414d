/*
 * These tests cover the case, path, HTML-entity and file-size helpers in TextUtils, plus two Qt
 * path helpers. Each test feeds fixed inputs and compares the output exactly, including empty,
 * unknown and boundary inputs. The file-size test is the only one that touches the file system: it
 * builds a temporary directory that it removes at the end.
 */
#include "utils/TextUtils.h"
#include "utils/QtPathUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// Case mapping of narrow text changes only ASCII letters; digits, punctuation and spaces pass
// through unchanged.
TEST(TextUtils, NarrowCase)
{
    EXPECT_EQ(StringToUpper("abc-XYZ 09"), "ABC-XYZ 09");
    EXPECT_EQ(StringToLower("abc-XYZ 09"), "abc-xyz 09");
    // Bytes above 0x7f pass unchanged in the C locale.
    EXPECT_EQ(StringToUpper("\xc3\xa9\xff"), "\xc3\xa9\xff");
}

// Wide case mapping keeps the length. Values at and above 0x10FFFF, including 0x7FFFFFFF and −1,
// are returned unchanged rather than rejected.
TEST(TextUtils, WideCaseTakesEveryCodePoint)
{
    const std::wstring text = {L'a', L'Z', wchar_t(0x101), wchar_t(0x10ffff), wchar_t(0x7fffffff), wchar_t(-1)};
    const std::wstring upper = WStringToUpper(text);
    const std::wstring lower = WStringToLower(text);
    ASSERT_EQ(upper.size(), text.size());
    EXPECT_EQ(upper[0], L'A');
    EXPECT_EQ(lower[1], L'z');
    for (size_t i = 3; i < text.size(); ++i) {
        EXPECT_EQ(upper[i], text[i]);
        EXPECT_EQ(lower[i], text[i]);
    }
}

TEST(TextUtils, BackslashToSlash) { EXPECT_EQ(WStringBackslashToSlash(L"a\\b\\\\c/d"), L"a/b//c/d"); }

// Each row must hold in both directions, escaping and unescaping, with the empty and entity-free
// texts unchanged.
TEST(TextUtils, HtmlEntities)
{
    struct Case {
        std::wstring plain, escaped;
    };
    const Case cases[] = {
        {L"a<b & c", L"a&lt;b &amp; c"},
        {std::wstring(1, wchar_t(8482)), L"&trade;"},
        {L"\"'\u00e9\u00c9", L"&quot;&#39;&eacute;&Eacute;"},
        {L"&&", L"&amp;&amp;"},
        {L"", L""},
        {L"plain", L"plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeHtmlEntities(c.plain), c.escaped);
        EXPECT_EQ(UnescapeHtmlEntities(c.escaped), c.plain);
    }
    // Unescaping also handles entities such as &gt; that escaping never produces.
    EXPECT_EQ(UnescapeHtmlEntities(L"&lt;x&gt;"), L"<x>");
    EXPECT_EQ(UnescapeHtmlEntities(L"&amp;lt;"), L"<"); // the ampersand row runs first
    EXPECT_EQ(UnescapeHtmlEntities(L"&amp;amp;amp;"), L"&");
    // An unknown entity name, or an entity with no closing semicolon, is left exactly as written.
    EXPECT_EQ(UnescapeHtmlEntities(L"&bogus; &lt"), L"&bogus; &lt");
}

// Only the exact codes listed map to a nonzero type; a single extra bit or an unlisted code gives
// 0.
TEST(TextUtils, SampleTypeFromExactDeviceCode)
{
    struct Case {
        uint32_t code;
        int type;
    };
    const Case cases[] = {{0x02000000, 16}, {0x03000000, 24}, {0x04000000, 32}, {0x44000000, 320}, {0x02000002, 0},
                          {0x42000000, 0},  {0x05000000, 0},  {0, 0},           {0x44000100, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SampleTypeFromExactDeviceCode(c.code), c.type) << std::hex << c.code;
}

// mkdtemp fills in the XXXXXX part of the pattern in place, so pattern then holds the real
// directory path.
TEST(TextUtils, FileSizeByPath)
{
    char pattern[] = "/tmp/text_utils_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string name = dir + "/\xc3\xa9t\xc3\xa9.bin"; // non-ASCII name reaches the file system as UTF-8
    std::ofstream(name, std::ios::binary) << std::string(12345, 'x');
    // The directory path is ASCII, so widening it byte by byte gives the same path in wide form.
    const std::wstring wide = std::wstring(dir.begin(), dir.end()) + L"/\u00e9t\u00e9.bin";
    EXPECT_EQ(FileSizeByPath(wide), 12345);
    // A path that does not exist reports a size of 0.
    EXPECT_EQ(FileSizeByPath(std::wstring(dir.begin(), dir.end()) + L"/missing"), 0);
    std::remove(name.c_str());
    std::remove(dir.c_str());
}

TEST(QtPathUtils, AppendAndTrailingSlash)
{
    EXPECT_EQ(QtPathWithTrailingSlash("a/b"), QString("a/b/"));
    EXPECT_EQ(QtPathWithTrailingSlash("a/b/"), QString("a/b/"));
    // A trailing slash is added only when missing, so an empty path becomes "/".
    EXPECT_EQ(QtPathWithTrailingSlash(""), QString("/"));
    EXPECT_EQ(QtDirAppendPath("a/", "b"), QString("a/b"));
    // The joined path is normalized: duplicate slashes, "." and "x/.." are removed, along with the
    // trailing slash.
    EXPECT_EQ(QtDirAppendPath("/home/u//Library/./Logs/", "x/../Fieldcast/"),
              QString("/home/u/Library/Logs/Fieldcast"));
}
