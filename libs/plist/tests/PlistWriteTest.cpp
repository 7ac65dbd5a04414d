/*
 * Checks the exact XML text that CPlist writes for trees of CPlistItem values. Each test builds a
 * tree, sets it as the root of a fresh document and compares the serialized text. Serialize
 * returns the whole document. Body keeps only what lies inside the plist element, with tabs and
 * newlines removed, so most tests compare the nesting and not the layout. The tests cover the
 * empty and non-dict roots, indentation, byte-wise key order, how None items, empty keys and
 * repeated keys are handled, and the formatting of each scalar type.
 */
#include "plist/CPlist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using vl_plist::CPlist;
using Item = CPlist::CPlistItem;

namespace {

// The XML declaration and DOCTYPE that start every serialized document; the tests put it before
// the expected text when they compare whole outputs.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

std::string Serialize(const Item& root)
{
    CPlist plist;
    plist.root = root;
    return plist.Serialize();
}

// The text between <plist version="1.0"> and </plist>, with the indentation removed.
std::string Body(const Item& root)
{
    const std::string text = Serialize(root);
    const std::string open = "<plist version=\"1.0\">\n";
    // Both markers exist only when the root is a dict, whose output has an opening plist line and
    // a closing tag, so Body is used only with dict roots.
    const size_t begin = text.find(open);
    const size_t end = text.rfind("</plist>");
    std::string body;
    // Dropping every tab and newline also strips any inside a value, so the tests that call Body
    // use values without them.
    for (char c : text.substr(begin + open.size(), end - begin - open.size()))
        if (c != '\t' && c != '\n')
            body += c;
    return body;
}

} // namespace

TEST(PlistWrite, FreshDocumentHasEmptyPlistElement)
{
    EXPECT_EQ(CPlist().Serialize(), kHead + "<plist version=\"1.0\" />\n");
}

// An array root with content gives the same output as a document that was never given a root.
TEST(PlistWrite, NonDictRootLeavesPlistEmpty)
{
    Item array(CPlist::Array);
    array.AppendItem(Item(CPlist::Dict));
    EXPECT_EQ(Serialize(array), kHead + "<plist version=\"1.0\" />\n");
}

TEST(PlistWrite, EmptyDictRoot)
{
    EXPECT_EQ(Serialize(Item(CPlist::Dict)), kHead + "<plist version=\"1.0\">\n\t<dict />\n</plist>\n");
}

// The keys come out as devices, name, port even though they were added as name, port, devices.
// Each nesting level adds one tab, and the empty dict inside the array is written as <dict />.
TEST(PlistWrite, WholeDocumentLayout)
{
    Item root(CPlist::Dict);
    root.AddString("name", "cam");
    root.AddInteger("port", 14000);
    Item devices(CPlist::Array);
    Item device(CPlist::Dict);
    device.AddBool("on", true);
    devices.AppendItem(device);
    devices.AppendItem(Item(CPlist::Dict));
    root.AddItem("devices", devices);
    EXPECT_EQ(Serialize(root), kHead + "<plist version=\"1.0\">\n"
                                       "\t<dict>\n"
                                       "\t\t<key>devices</key>\n"
                                       "\t\t<array>\n"
                                       "\t\t\t<dict>\n"
                                       "\t\t\t\t<key>on</key>\n"
                                       "\t\t\t\t<true />\n"
                                       "\t\t\t</dict>\n"
                                       "\t\t\t<dict />\n"
                                       "\t\t</array>\n"
                                       "\t\t<key>name</key>\n"
                                       "\t\t<string>cam</string>\n"
                                       "\t\t<key>port</key>\n"
                                       "\t\t<integer>14000</integer>\n"
                                       "\t</dict>\n"
                                       "</plist>\n");
}

// The order is by raw bytes: "B" (0x42) comes before "a" (0x61), "a" comes before "ab" as its
// prefix, and the key whose first byte is 0xC3, above every ASCII byte, comes last.
TEST(PlistWrite, MembersSortedByKeyBytes)
{
    Item root(CPlist::Dict);
    root.AddInteger("b", 1);
    root.AddInteger("a", 2);
    root.AddInteger("B", 3);
    root.AddInteger("ab", 4);
    root.AddInteger("\xc3\xa9", 5);
    EXPECT_EQ(Body(root), "<dict><key>B</key><integer>3</integer><key>a</key><integer>2</integer>"
                          "<key>ab</key><integer>4</integer><key>b</key><integer>1</integer>"
                          "<key>\xc3\xa9</key><integer>5</integer></dict>");
}

// A None member is dropped together with its key. A member with an empty key keeps its value but
// writes no <key> element.
TEST(PlistWrite, NoneMemberAndEmptyKey)
{
    Item root(CPlist::Dict);
    root.AddItem("gone", Item(CPlist::None));
    root.AddString("", "x");
    EXPECT_EQ(Body(root), "<dict><string>x</string></dict>");
}

// Only the second value added under a key remains, even when its type differs from the first.
TEST(PlistWrite, LaterMemberReplacesEarlierOfSameKey)
{
    Item root(CPlist::Dict);
    root.AddString("k", "text");
    root.AddBool("k", false);
    EXPECT_EQ(Body(root), "<dict><key>k</key><false /></dict>");
}

TEST(PlistWrite, ScalarForms)
{
    struct Case {
        Item item;
        const char* body;
    };
    // Builds a default item and calls the given setter through a member pointer, so each case is
    // just a setter, an argument and the expected element.
    auto make = [](auto setter, auto value) {
        Item item;
        (item.*setter)(value);
        return item;
    };
    // Strings escape < and & but keep quotes. SetInteger64 writes its own <integer64> element. The
    // reals show six significant digits and switch to exponent form for large or small magnitudes:
    // 1234567.0 becomes 1.23457e+06, 999999.5 rounds to 1e+06, and 0.00001 becomes 1e-05 while
    // 0.0001 stays fixed.
    const Case cases[] = {
        {make(&Item::SetString, std::string()), "<string></string>"},
        {make(&Item::SetString, std::string("a<b & \"c\"")), "<string>a&lt;b &amp; \"c\"</string>"},
        {make(&Item::SetInteger, int64_t(-1)), "<integer>-1</integer>"},
        {make(&Item::SetInteger, std::numeric_limits<int64_t>::min()), "<integer>-9223372036854775808</integer>"},
        {make(&Item::SetInteger64, int64_t(1) << 40), "<integer64>1099511627776</integer64>"},
        {make(&Item::SetReal, 29.97), "<real>29.97</real>"},
        {make(&Item::SetReal, 1234567.0), "<real>1.23457e+06</real>"},
        {make(&Item::SetReal, 2.0), "<real>2</real>"},
        {make(&Item::SetReal, 0.0001), "<real>0.0001</real>"},
        {make(&Item::SetReal, 0.00001), "<real>1e-05</real>"},
        {make(&Item::SetReal, -0.0), "<real>-0</real>"},
        {make(&Item::SetReal, 100000.0), "<real>100000</real>"},
        {make(&Item::SetReal, 999999.5), "<real>1e+06</real>"},
        {make(&Item::SetReal, std::numeric_limits<double>::infinity()), "<real>inf</real>"},
        {make(&Item::SetBool, false), "<false />"},
    };
    for (const Case& c : cases) {
        Item root(CPlist::Dict);
        root.AddItem("v", c.item);
        // Streaming the expected body names the failing case in the test output.
        EXPECT_EQ(Body(root), std::string("<dict><key>v</key>") + c.body + "</dict>") << c.body;
    }
}

TEST(PlistWrite, ArraysHoldNoKeysAndSkipNoneElements)
{
    Item array(CPlist::Array);
    array.AppendItem(Item(CPlist::None));
    Item n;
    n.SetInteger(5);
    array.AppendItem(n);
    Item root(CPlist::Dict);
    root.AddItem("list", array);
    EXPECT_EQ(Body(root), "<dict><key>list</key><array><integer>5</integer></array></dict>");
}

// A member added to an array item is not written, so the array serializes as empty.
TEST(PlistWrite, MembersOfNonDictAreNotWritten)
{
    Item array(CPlist::Array);
    array.AddInteger("hidden", 1);
    Item root(CPlist::Dict);
    root.AddItem("a", array);
    EXPECT_EQ(Body(root), "<dict><key>a</key><array /></dict>");
}
