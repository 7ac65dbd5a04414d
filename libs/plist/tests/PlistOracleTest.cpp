// Python's plistlib as an independent reader and writer of our documents.
#include "plist/CPlist.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

using vl_plist::CPlist;
using Item = CPlist::CPlistItem;

namespace {

// Writes documents and helper scripts into a per-test temporary directory and runs the interpreter
// named by VL_PYTHON3 on them. Each helper reuses the same file names, so its calls within one
// test must run one after another.
class PlistOracle : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return m_Dir.File(name); }

    // Runs a Python script and returns what it prints.
    std::string RunPython(const std::string& script) const
    {
        const std::string scriptPath = Path("oracle.py");
        // The temporary ofstream is flushed and closed at the end of this statement, before the
        // interpreter opens the script.
        std::ofstream(scriptPath) << script;
        // Standard error is merged into the pipe, so a Python traceback becomes the returned text
        // and shows in the failed assertion's message.
        const std::string command = std::string(VL_PYTHON3) + " " + scriptPath + " 2>&1";
        // With pclose as deleter, the pipe is closed on every return path.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        if (!pipe)
            return "popen failed";
        std::string output;
        char buffer[256];
        size_t n;
        // Reads until end of file. The interpreter's exit status is not checked; callers compare
        // the printed text alone.
        while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
            output.append(buffer, n);
        return output;
    }

    // Has plistlib read `document` and compare what it got with the Python expression `want`;
    // "OK\n" when they are equal.
    std::string PlistlibCheck(const std::string& document, const std::string& want) const
    {
        // Binary mode writes the serialized bytes unchanged, so plistlib sees the document exactly
        // as produced.
        std::ofstream(Path("ours.plist"), std::ios::binary) << document;
        return RunPython("import plistlib\n"
                         "with open('" +
                         Path("ours.plist") +
                         "', 'rb') as f:\n"
                         "    got = plistlib.load(f)\n"
                         "want = " +
                         want +
                         "\n"
                         "print('OK' if got == want else repr(got) + ' != ' + repr(want))\n");
    }

    CTempDir m_Dir;
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The next search starts after the inserted text, so a to that contains from is not replaced
    // again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST_F(PlistOracle, PlistlibReadsOurDocuments)
{
    Item device(CPlist::Dict);
    device.AddString("name", "Caméra <1> & \"2\" \xe2\x98\xba");
    device.AddBool("audio", false);
    device.AddItem("formats", Item(CPlist::Array));
    Item devices(CPlist::Array);
    devices.AppendItem(device);
    devices.AppendItem(Item(CPlist::Dict));
    Item root(CPlist::Dict);
    root.AddItem("devices", devices);
    root.AddString("empty", "");
    root.AddInteger("port", 14000);
    root.AddInteger("negative", -9223372036854775807LL - 1);
    root.AddInteger64("time", 131234567890123456LL);
    root.AddReal("rate", 29.97);
    root.AddReal("ratio", 0.00001);
    root.AddReal("big", 1234567.0);
    root.AddBool("on", true);
    root.AddItem("nothing", Item(CPlist::None));
    CPlist plist;
    plist.root = root;
    // plistlib has no integer64 element, so those tags are renamed to integer before it reads the
    // document. Both the opening and the closing tag end with "integer64>", so one pattern covers
    // both.
    const std::string text = Replace(plist.Serialize(), "integer64>", "integer>");
    // 'nothing' is absent because a None item is not written. 'big' reads back as 1234570.0
    // because reals are written with six significant digits.
    const std::string want = "{'devices': [{'name': 'Cam\\u00e9ra <1> & \"2\" \\u263a', 'audio': False,\n"
                             "              'formats': []}, {}],\n"
                             " 'empty': '', 'port': 14000, 'negative': -2**63, 'time': 131234567890123456,\n"
                             " 'rate': 29.97, 'ratio': 1e-05, 'big': 1234570.0, 'on': True}";
    EXPECT_EQ(PlistlibCheck(text, want), "OK\n");
}

// Control characters that XML 1.0 cannot carry, even as references, must not make the whole
// document unreadable; tab and line feed are kept.
TEST_F(PlistOracle, PlistlibReadsTextWithControlCharacters)
{
    Item root(CPlist::Dict);
    // \x01, \x1f and \x02 are expected to vanish, while tab, line feed and \x7f survive, as the
    // expected literal below shows.
    root.AddString("name", "USB\x01 cam\x1f\tA\nB\x7f");
    // The literal is split so that the e of "ey" is not read as another hex digit of \x02.
    root.AddInteger("k\x02"
                    "ey",
                    5);
    CPlist plist;
    plist.root = root;
    EXPECT_EQ(PlistlibCheck(plist.Serialize(), "{'name': 'USB cam\\tA\\nB\\x7f', 'key': 5}"), "OK\n");
}

// Ill-formed UTF-8 in a string or key must not make the whole document unreadable: each bad
// sequence reads as U+FFFD, as Python's own decoder replaces it.
TEST_F(PlistOracle, PlistlibReadsTextWithIllFormedUtf8)
{
    // Each case is compared with Python's own 'utf-8' decode with 'replace' applied to the same
    // bytes, so the expectation follows that decoder's count of replacement characters. "a\xff"
    // "b" is split because b would otherwise extend the hex escape.
    const std::string texts[] = {
        "a\xff"
        "b",
        "\xed\xa0\x80",
        "\xc0\xaf",
        "\xf4\x90\x80\x80",
        "end \xe2\x82",
        "\xf8\x88\x80\x80\x80",
        "caf\xc3\xa9 \xe2\x98\xba",
        "\xe2\x82"
        "x\xf0\x9f\x98\x80\x80",
    };
    Item root(CPlist::Dict);
    std::string want = "{";
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        root.AddString("s" + std::to_string(i), texts[i]);
        std::string hex;
        // Each byte becomes a \xNN escape in a Python bytes literal; iterating as unsigned char
        // keeps bytes above 0x7f from printing as negative values.
        for (const unsigned char c : texts[i]) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "\\x%02x", c);
            hex += digits;
        }
        want += "'s" + std::to_string(i) + "': b'" + hex + "'.decode('utf-8', 'replace'), ";
    }
    // A lone lead byte in a key is expected to read back as one U+FFFD, so keys get the same
    // repair as string values.
    root.AddInteger("k\xc3", 1);
    want += "'k\\ufffd': 1}";
    CPlist plist;
    plist.root = root;
    EXPECT_EQ(PlistlibCheck(plist.Serialize(), want), "OK\n");
}

// Here plistlib writes a document holding kinds this reader does not model, and the checks below
// record how each one is mapped.
TEST_F(PlistOracle, WeReadPlistlibDocuments)
{
    const std::string script = "import plistlib, datetime\n"
                               "doc = {'s': 'a & <b> \\u00e9\\u263a', 'blank': '', 'i': -42, 'u': 2**64 - 1,\n"
                               "       'r': 29.97, 'tiny': 5e-324, 't': True, 'f': False,\n"
                               "       'bytes': b'\\x00\\x01\\x02',\n"
                               "       'when': datetime.datetime(2020, 1, 2, 3, 4, 5),\n"
                               "       'list': [1, 'two', {'x': 3.5}, [], b'zz'], 'd': {}}\n"
                               "with open('" +
                               Path("theirs.plist") +
                               "', 'wb') as f:\n"
                               "    plistlib.dump(doc, f)\n"
                               "print('OK')\n";
    // ASSERT stops the test if Python or the write failed, since the file would then be missing.
    ASSERT_EQ(RunPython(script), "OK\n");
    std::ifstream in(Path("theirs.plist"), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    CPlist plist;
    const Item root = plist.Parse(text.c_str());
    EXPECT_EQ(root.members.at("s").GetString(), "a & <b> \xc3\xa9\xe2\x98\xba");
    EXPECT_EQ(root.members.at("blank").GetString(), "");
    EXPECT_EQ(root.members.at("i").GetInteger(), -42);
    // 2**64 - 1 fits strtoull and is stored as -1 through the unsigned-to-signed cast.
    EXPECT_EQ(root.members.at("u").GetInteger(), -1);
    EXPECT_EQ(root.members.at("r").GetReal(), 29.97);
    EXPECT_TRUE(root.members.at("t").GetBool());
    EXPECT_FALSE(root.members.at("f").GetBool());
    // data and date elements stay in the dict, but as None items.
    EXPECT_EQ(root.members.at("bytes").GetType(), CPlist::None);
    EXPECT_EQ(root.members.at("when").GetType(), CPlist::None);
    EXPECT_EQ(root.members.at("d").GetType(), CPlist::Dict);
    EXPECT_EQ(root.members.count("tiny"), 0u); // a subnormal is strtod's range error
    const Item& list = root.members.at("list");
    ASSERT_EQ(list.elements.size(), 5u);
    EXPECT_EQ(list.elements[0].GetInteger(), 1);
    EXPECT_EQ(list.elements[1].GetString(), "two");
    EXPECT_EQ(list.elements[2].members.at("x").GetReal(), 3.5);
    EXPECT_EQ(list.elements[3].GetType(), CPlist::Array);
    EXPECT_EQ(list.elements[4].GetType(), CPlist::None);
}
