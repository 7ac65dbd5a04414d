/*
 * Tests CPlist::Parse on small hand-built documents: number text edge cases, getter kind checks,
 * entities, unknown elements, the pairing of dict keys and values, and whole-document errors. Doc
 * wraps a dict body in a plist envelope, ParseDict parses it with a fresh CPlist, and ParseError
 * returns the exception text or "no error". The cases pin the observed behaviour: a bad number
 * drops only its member, while envelope errors throw and leave the previous root in place.
 */
#include "plist/CPlist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using vl_plist::CPlist;
using Item = CPlist::CPlistItem;

namespace {

std::string Doc(const std::string& dictBody)
{
    // The declaration and version attribute are not required by the parser, as
    // DeclarationDoctypeVersionAndTrailingElementsNotChecked shows.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dictBody + "</dict></plist>";
}

Item ParseDict(const std::string& dictBody)
{
    CPlist plist;
    // The result is copied into the returned Item, so the CPlist can go out of scope here.
    return plist.Parse(Doc(dictBody).c_str());
}

std::string ParseError(const std::string& text)
{
    CPlist plist;
    try {
        // Any exception other than plist_exception propagates and fails the test.
        plist.Parse(text.c_str());
    } catch (const CPlist::plist_exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(PlistRead, IntegerTexts)
{
    // kept tells whether the member survives. Each text is tried as both integer and integer64,
    // and the two must agree.
    struct Case {
        const char* text;
        bool kept;
        int64_t value;
    };
    // The texts follow strtoull: leading blanks and a sign are accepted and trailing text is
    // ignored ("12abc" is 12). Values up to 2^64 - 1 wrap into int64 ("18446744073709551615" is
    // -1), and anything larger is an out-of-range error that drops the member.
    const Case cases[] = {
        {"12abc", true, 12},
        {" 7", true, 7},
        {"-1", true, -1},
        {"+5", true, 5},
        {"18446744073709551615", true, -1},
        {"9223372036854775808", true, INT64_MIN},
        {"abc", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"18446744073709551616", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        const Item root = ParseDict(std::string("<key>n</key><integer>") + c.text +
                                    "</integer><key>m</key><integer64>" + c.text + "</integer64>");
        // ASSERT stops at the first failing text, so the at() calls below never throw for a
        // missing member.
        ASSERT_EQ(root.members.count("n"), c.kept ? 1u : 0u) << c.text;
        ASSERT_EQ(root.members.count("m"), c.kept ? 1u : 0u) << c.text;
        if (c.kept) {
            EXPECT_EQ(root.members.at("n").GetInteger(), c.value) << c.text;
            EXPECT_EQ(root.members.at("m").GetInteger64(), c.value) << c.text;
        }
    }
}

TEST(PlistRead, EmptyIntegerElementDropsMember)
{
    // An empty element has no digits and drops only that member; the string that follows still
    // parses.
    EXPECT_TRUE(ParseDict("<key>n</key><integer/><key>s</key><string>x</string>").members.count("n") == 0);
}

TEST(PlistRead, MaxUnsignedIntegerIsWrittenBackAsMinusOne)
{
    CPlist plist;
    plist.Parse(Doc("<key>n</key><integer>18446744073709551615</integer>").c_str());
    // m_Integer is written back as a signed value, so the unsigned maximum does not round-trip to
    // its original text.
    EXPECT_NE(plist.Serialize().find("<integer>-1</integer>"), std::string::npos);
}

TEST(PlistRead, RealTexts)
{
    struct Case {
        const char* text;
        bool kept;
        double value;
    };
    // The texts follow strtod: hexadecimal and infinity are accepted, while overflow ("1e999") and
    // underflow ("1e-400") give the range error that drops the member.
    const Case cases[] = {
        {"29.97", true, 29.97}, {"1e3x", true, 1000.0},  {" -2.5", true, -2.5},
        {"0x1p-2", true, 0.25}, {"inf", true, INFINITY}, {"1e999", false, 0},
        {"1e-400", false, 0},   {"x1", false, 0},        {"", false, 0},
    };
    for (const Case& c : cases) {
        const Item root = ParseDict(std::string("<key>r</key><real>") + c.text + "</real>");
        ASSERT_EQ(root.members.count("r"), c.kept ? 1u : 0u) << c.text;
        if (c.kept) {
            EXPECT_EQ(root.members.at("r").GetReal(), c.value) << c.text;
        }
    }
    // NaN is checked apart because it never compares equal to itself.
    EXPECT_TRUE(std::isnan(ParseDict("<key>r</key><real>nan</real>").members.at("r").GetReal()));
}

TEST(PlistRead, NumberConversionMessages)
{
    struct Case {
        void (Item::*setter)(const char*);
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {&Item::SetIntegerFromText, "x", "No conversion could be performed (integer) "},
        {&Item::SetInteger64FromText, "", "No conversion could be performed (integer64) "},
        {&Item::SetRealFromText, "z", "No conversion could be performed (real) "},
        {&Item::SetIntegerFromText, "18446744073709551616",
         "The value read is out of the range of representable values (integer) "},
        {&Item::SetInteger64FromText, "-18446744073709551616",
         "The value read is out of the range of representable values (integer64) "},
        {&Item::SetRealFromText, "1e400", "The value read is out of the range of representable values (real) "},
    };
    for (const Case& c : cases) {
        Item item;
        // A prior string value shows that a failed conversion leaves the item unchanged.
        item.SetString("kept");
        try {
            (item.*c.setter)(c.text);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << c.text;
        } catch (const CPlist::plist_exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(item.GetString(), "kept");
    }
}

TEST(PlistRead, GettersRequireExactKind)
{
    // Values that look like integers (an integer64, a real and a string holding 1) must still
    // refuse GetInteger.
    const Item root = ParseDict("<key>i64</key><integer64>1</integer64><key>r</key><real>1</real>"
                                "<key>s</key><string>1</string><key>i</key><integer>1</integer><key>b</key><true/>");
    for (const char* key : {"i64", "r", "s"})
        EXPECT_THROW(
            {
                try {
                    root.members.at(key).GetInteger();
                } catch (const std::exception& e) {
                    EXPECT_STREQ(e.what(), "Not INTEGER");
                    throw;
                }
            },
            CPlist::plist_exception)
            << key;
    const Item& i = root.members.at("i");
    struct Case {
        // std::function lets each case hold a lambda that captures i by reference.
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {[&] { i.GetInteger64(); }, "Not INTEGER64"},
        {[&] { i.GetReal(); }, "Not REAL"},
        {[&] { i.GetBool(); }, "Not BOOL"},
        {[&] { i.GetString(); }, "Not STRING"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const CPlist::plist_exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_TRUE(root.members.at("b").GetBool());
}

TEST(PlistRead, StringsAndEntities)
{
    // Whitespace-only text reads as empty, entities and character references decode to UTF-8, and
    // CDATA is taken literally.
    const Item root = ParseDict("<key>blank</key><string>   </string><key>amp</key><string>a &amp; b&#x263a;</string>"
                                "<key>empty</key><string/><key>cdata</key><string><![CDATA[<x>]]></string>");
    EXPECT_EQ(root.members.at("blank").GetString(), "");
    EXPECT_EQ(root.members.at("amp").GetString(), "a & b\xe2\x98\xba");
    EXPECT_EQ(root.members.at("empty").GetString(), "");
    EXPECT_EQ(root.members.at("cdata").GetString(), "<x>");
    CPlist plist;
    plist.root = root;
    // On output & is escaped again, while the non-ASCII character is written as raw UTF-8 bytes
    // rather than a reference.
    EXPECT_NE(plist.Serialize().find("<string>a &amp; b\xe2\x98\xba</string>"), std::string::npos);
}

TEST(PlistRead, UnknownElementsBecomeNoneAndVanish)
{
    CPlist plist;
    // data and date elements are kept as None items in dicts and in arrays, and Serialize then
    // leaves them out.
    const Item root =
        plist.Parse(Doc("<key>d</key><data>AAEC</data><key>t</key><date>2020-01-02T03:04:05Z</date>"
                        "<key>a</key><array><date>2020-01-02T03:04:05Z</date><integer>3</integer></array>")
                        .c_str());
    EXPECT_EQ(root.members.at("d").GetType(), CPlist::None);
    EXPECT_EQ(root.members.at("t").GetType(), CPlist::None);
    ASSERT_EQ(root.members.at("a").elements.size(), 2u);
    EXPECT_EQ(root.members.at("a").elements[0].GetType(), CPlist::None);
    const std::string text = plist.Serialize();
    EXPECT_EQ(text.find("<key>d</key>"), std::string::npos);
    EXPECT_EQ(text.find("<key>t</key>"), std::string::npos);
    // The exact tabs and newlines pin the writer's indentation: the array line starts with two
    // tabs and its element with three.
    EXPECT_NE(text.find("<array>\n\t\t\t<integer>3</integer>\n\t\t</array>"), std::string::npos);
}

TEST(PlistRead, DictWalk)
{
    // Duplicate keys keep the last value; key, key, string gives one none member; a value
    // without a key and a dangling last key end the walk cleanly.
    Item root = ParseDict("<key>k</key><integer>1</integer><key>k</key><integer>2</integer>");
    EXPECT_EQ(root.members.at("k").GetInteger(), 2);
    root = ParseDict("<key>a</key><key>b</key><string>x</string>");
    ASSERT_EQ(root.members.size(), 1u);
    EXPECT_EQ(root.members.at("a").GetType(), CPlist::None);
    // The text inside <true> is ignored; the element name alone gives the value.
    root = ParseDict("<string>orphan</string><key>a</key><true>yes</true><key>tail</key>");
    EXPECT_TRUE(root.members.at("a").GetBool());
    EXPECT_EQ(root.members.size(), 2u);
    EXPECT_EQ(root.members.at("tail").GetType(), CPlist::None);
    // An empty key element gives the empty string as key.
    root = ParseDict("<key/><false/>");
    EXPECT_FALSE(root.members.at("").GetBool());
}

TEST(PlistRead, BadNumberInsideArrayDropsWholeArrayMember)
{
    // A bad number nested at any depth inside the array, whether in a dict or a sub-array, drops
    // the whole top-level member a, while sibling b survives.
    const Item root = ParseDict("<key>a</key><array><integer>1</integer><dict><key>x</key><integer>z</integer></dict>"
                                "<array><real>q</real></array></array><key>b</key><integer>2</integer>");
    EXPECT_EQ(root.members.count("a"), 0u);
    EXPECT_EQ(root.members.at("b").GetInteger(), 2);
}

TEST(PlistRead, DocumentErrors)
{
    struct Case {
        std::string text;
        const char* message;
    };
    // XML syntax errors carry the "XML parse error" prefix. A well-formed document gets "dict not
    // found" when the plist's first child is not a dict or the root is not plist. Element names
    // are case sensitive, so Dict does not count.
    const Case cases[] = {
        {"", "XML parse error: No document element found"},
        {"<plist><dict></plist>", "XML parse error: Start-end tags mismatch"},
        {"<plist><array/><dict/></plist>", "Plist parse error : dict not found"},
        {"<plist>text<dict/></plist>", "Plist parse error : dict not found"},
        {"<plist><Dict/></plist>", "Plist parse error : dict not found"},
        {"<other><dict/></other>", "Plist parse error : dict not found"},
        {"<plist/>", "Plist parse error : dict not found"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseError(c.text), c.message) << c.text;
}

TEST(PlistRead, NullTextIsAnEmptyDocument)
{
    CPlist plist;
    try {
        // A null pointer is handled as empty text.
        plist.Parse(nullptr);
        ADD_FAILURE();
    } catch (const CPlist::plist_exception& e) {
        EXPECT_STREQ(e.what(), "XML parse error: No document element found");
    }
}

TEST(PlistRead, FailedParseKeepsRoot)
{
    CPlist plist;
    plist.Parse(Doc("<key>k</key><string>v</string>").c_str());
    // Both a plist-level error and an XML syntax error leave the root from the earlier successful
    // parse.
    EXPECT_THROW(plist.Parse("<plist><array/></plist>"), CPlist::plist_exception);
    EXPECT_THROW(plist.Parse("<plist"), CPlist::plist_exception);
    EXPECT_EQ(plist.GetRoot().members.at("k").GetString(), "v");
}

TEST(PlistRead, DeclarationDoctypeVersionAndTrailingElementsNotChecked)
{
    CPlist plist;
    // The leading comment, an unknown version and a second dict are all accepted; only the first
    // dict is read.
    const Item root = plist.Parse("<!-- c --><plist version=\"9\"><dict><key>a</key><integer>1</integer></dict>"
                                  "<dict><key>b</key><integer>2</integer></dict></plist>");
    EXPECT_EQ(root.members.size(), 1u);
    EXPECT_EQ(root.members.at("a").GetInteger(), 1);
    EXPECT_EQ(plist.GetRoot().GetType(), CPlist::Dict);
}

TEST(PlistRead, ParseStopsAtFirstNul)
{
    // Parse takes a C string, so nothing after the embedded NUL is seen.
    const std::string text = Doc("<key>a</key><integer>1</integer>") + std::string(1, '\0') + "junk";
    CPlist plist;
    EXPECT_EQ(plist.Parse(text.c_str()).members.at("a").GetInteger(), 1);
}

TEST(PlistItem, CopiesAreDeep)
{
    // Adding and appending store copies: later changes to inner, or to a copy of outer, leave the
    // stored children as they were.
    Item inner(CPlist::Dict);
    inner.AddInteger("n", 1);
    Item outer(CPlist::Dict);
    outer.AddItem("inner", inner);
    Item list(CPlist::Array);
    list.AppendItem(inner);
    inner.AddInteger("n", 2);
    EXPECT_EQ(outer.members.at("inner").members.at("n").GetInteger(), 1);
    EXPECT_EQ(list.elements[0].members.at("n").GetInteger(), 1);
    Item copy = outer;
    copy.members.at("inner").AddInteger("n", 3);
    EXPECT_EQ(outer.members.at("inner").members.at("n").GetInteger(), 1);
}
