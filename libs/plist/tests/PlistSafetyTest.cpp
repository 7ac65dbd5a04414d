/*
 * Tests the parser's nesting limit and its independence from the process locale. Nested wraps one
 * integer in a chain of dicts or arrays. The depth tests walk that chain back down to check that
 * exactly kMaxNesting levels are read, while one level more fails the whole parse and keeps the
 * earlier root. The comma-locale fixture compiles a de_DE locale into a temporary directory and
 * switches the process to it. Its test then checks that numbers still use a decimal point both
 * ways.
 */
#include "plist/CPlist.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

using vl_plist::CPlist;
using Item = CPlist::CPlistItem;

namespace {

// A document whose root dict holds `levels` - 1 nested containers in total.
std::string Nested(unsigned levels, const char* open, const char* close)
{
    // With levels 3 and arrays this yields
    // <dict><key>k</key><array><array><integer>1</integer></array></array></dict>.
    std::string text = "<plist><dict><key>k</key>";
    for (unsigned i = 1; i < levels; ++i)
        text += open;
    text += "<integer>1</integer>";
    for (unsigned i = 1; i < levels; ++i)
        text += close;
    return text + "</dict></plist>";
}

std::string NestedDicts(unsigned levels) { return Nested(levels, "<dict><key>k</key>", "</dict>"); }

std::string NestedArrays(unsigned levels) { return Nested(levels, "<array>", "</array>"); }

} // namespace

TEST(PlistSafety, NestingUpToLimitIsRead)
{
    for (const std::string& text : {NestedDicts(CPlist::kMaxNesting), NestedArrays(CPlist::kMaxNesting)}) {
        CPlist plist;
        const Item root = plist.Parse(text.c_str());
        const Item* item = &root.members.at("k");
        // The walk starts at 1 on the root's k and adds one per container it enters. With levels 3
        // it enters two arrays and ends at 3, so depth always ends equal to levels.
        unsigned depth = 1;
        while (item->GetType() == CPlist::Dict || item->GetType() == CPlist::Array) {
            item = item->GetType() == CPlist::Dict ? &item->members.at("k") : &item->elements.at(0);
            ++depth;
        }
        EXPECT_EQ(depth, CPlist::kMaxNesting);
        EXPECT_EQ(item->GetInteger(), 1);
    }
}

TEST(PlistSafety, NestingBeyondLimitFailsWholeParse)
{
    for (const std::string& text : {NestedDicts(CPlist::kMaxNesting + 1), NestedArrays(CPlist::kMaxNesting + 1)}) {
        CPlist plist;
        // A prior string root shows that the failed parse leaves root untouched.
        plist.root.SetString("before");
        try {
            plist.Parse(text.c_str());
            ADD_FAILURE() << "nesting accepted";
        } catch (const CPlist::plist_exception& e) {
            EXPECT_STREQ(e.what(), "Plist parse error : nesting too deep");
        }
        EXPECT_EQ(plist.GetRoot().GetString(), "before");
    }
}

TEST(PlistSafety, HugeNestingInRequestBodyIsRefused)
{
    // About 400 kB of nested arrays: must fail cleanly on a small stack.
    const std::string text = NestedArrays(50000);
    CPlist plist;
    // Any plist_exception passes; the message is not checked here.
    EXPECT_THROW(plist.Parse(text.c_str()), CPlist::plist_exception);
}

// Numbers must read and write the same under a locale with a decimal comma.
class PlistCommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // localedef builds the locale inside the test's temporary directory, so no system-wide
        // install is needed. The test is skipped when this fails.
        const std::string command = "localedef -i de_DE -f UTF-8 " + m_Dir.File("de_DE.UTF-8") + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            GTEST_SKIP() << "localedef or the de_DE locale source is not available";
        // LOCPATH makes setlocale look in that directory for the compiled locale.
        setenv("LOCPATH", m_Dir.Path().c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
        char probe[16];
        // The probe proves the locale really formats with a decimal comma, so the test cannot pass
        // by accident under a locale that uses a point.
        std::snprintf(probe, sizeof probe, "%g", 29.97);
        ASSERT_STREQ(probe, "29,97");
    }
    void TearDown() override
    {
        // Restores the C locale so later tests in the same process are not affected.
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }

    CTempDir m_Dir;
};

TEST_F(PlistCommaLocale, NumbersUseDecimalPoint)
{
    Item root(CPlist::Dict);
    root.AddReal("rate", 29.97);
    root.AddReal("big", 1234567.0);
    root.AddInteger("n", -1234567);
    CPlist plist;
    plist.root = root;
    const std::string text = plist.Serialize();
    // Written numbers use a point regardless of the process locale.
    EXPECT_NE(text.find("<real>29.97</real>"), std::string::npos);
    EXPECT_NE(text.find("<real>1.23457e+06</real>"), std::string::npos);
    EXPECT_NE(text.find("<integer>-1234567</integer>"), std::string::npos);
    const Item back = CPlist().Parse(text.c_str());
    EXPECT_EQ(back.members.at("rate").GetReal(), 29.97);
    // A comma is not a decimal separator here: the read stops at it and ignores ",5", giving 2.0.
    EXPECT_EQ(CPlist().Parse("<plist><dict><key>r</key><real>2,5</real></dict></plist>").members.at("r").GetReal(),
              2.0);
}
