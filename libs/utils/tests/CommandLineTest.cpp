/*
 * Checks that TakeCommandLineFlag removes every exact copy of a flag after argv[0], keeps the
 * other arguments in order, lowers argc and leaves argv[argc] null.
 */
#include "utils/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SArgs {
    // Builds a mutable argv of pointers into texts plus a trailing null. texts must not be resized
    // afterwards, or the pointers dangle.
    explicit SArgs(std::vector<std::string> args) : texts(std::move(args))
    {
        for (auto& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        argc = static_cast<int>(texts.size());
    }
    // Reads pointers rather than texts, so it sees the order the function left.
    std::vector<std::string> Left() const { return {pointers.begin(), pointers.begin() + argc}; }

    std::vector<std::string> texts;
    std::vector<char*> pointers;
    int argc = 0;
};

} // namespace

TEST(CommandLine, TakeFlagRemovesEveryCopyAndKeepsTheRestInOrder)
{
    struct SCase {
        std::vector<std::string> args;
        bool taken;
        std::vector<std::string> left;
    };
    const SCase cases[] = {
        {{"prog", "--sim", "a"}, true, {"prog", "a"}},
        {{"prog", "a", "--sim"}, true, {"prog", "a"}},
        {{"prog", "--sim", "b", "--sim"}, true, {"prog", "b"}},
        {{"prog", "a", "--simx"}, false, {"prog", "a", "--simx"}},
        {{"--sim"}, false, {"--sim"}}, // the program name is never an option
        {{"prog"}, false, {"prog"}},
    };
    for (const auto& c : cases) {
        SArgs args(c.args);
        EXPECT_EQ(c.taken, TakeCommandLineFlag(args.argc, args.pointers.data(), "--sim"));
        EXPECT_EQ(c.left, args.Left());
        EXPECT_EQ(nullptr, args.pointers[args.argc]);
    }
}
