/*
 * Checks base64_decode against hand-written cases, then checks both directions against Python's
 * base64 module on random inputs of lengths 0 to 69. All inputs go to a single Python run through
 * jira_test::RunPython, and its output lines are matched in order with the inputs.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <random>
#include <string>

#include "JiraReport/base64.h"
#include "JiraTestSupport.h"

namespace {

struct SDecodeCase {
    const char* text;
    std::string bytes;
};

// The cases show that padding is optional, that a lone final character is dropped, and that any
// character outside the alphabet ends decoding.
TEST(Base64, DecodesUpToTheFirstCharacterOutsideTheAlphabet)
{
    const SDecodeCase cases[] = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TWE", "Ma"}, // no padding needed
        {"TQ==", "M"},
        {"TQ", "M"},
        {"T", ""}, // a lone final character gives nothing
        {"TWFuTWFu", "ManMan"},
        {"TWFu=TWFu", "Man"},  // "=" in the middle ends the text
        {"TWFu TWFu", "Man"},  // so does a blank
        {"TWFu\nTWFu", "Man"}, // and a line break
        {"AAAA", std::string(3, '\0')},
        {"//8=", "\xff\xff"},
    };
    for (const SDecodeCase& c : cases)
        EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
}

TEST(Base64, MatchesPythonBothWays)
{
    // A fixed seed gives the same inputs on every run.
    std::mt19937 random(7);
    QStringList samples;
    std::vector<std::string> inputs;
    for (int length = 0; length < 70; ++length) {
        std::string bytes(length, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        inputs.push_back(bytes);
        // The bytes travel as hex so that any byte value survives the command line.
        samples << QString::fromLatin1(QByteArray::fromStdString(bytes).toHex());
    }
    const QString script = "import base64,sys\n"
                           "for h in sys.argv[1:]: print(base64.b64encode(bytes.fromhex(h)).decode())";
    const QList<QByteArray> encoded = jira_test::RunPython(QStringList{"-c", script} + samples).split('\n');
    // Output that ends in a newline splits into one more element than there are inputs, which GE
    // allows.
    ASSERT_GE(encoded.size(), static_cast<int>(inputs.size()));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string& bytes = inputs[i];
        const std::string ours = base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                               static_cast<unsigned int>(bytes.size()));
        // The index equals the input's length, since one input was made per length.
        EXPECT_EQ(ours, encoded[static_cast<int>(i)].toStdString()) << "length " << i;
        EXPECT_EQ(base64_decode(encoded[static_cast<int>(i)].toStdString()), bytes) << "length " << i;
    }
}

} // namespace
