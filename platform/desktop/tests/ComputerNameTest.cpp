/*
 * Tests the machine-info parser on quoting, escapes, CRLF line ends, non-ASCII text and missing
 * keys, and checks the fallback order of the computer name.
 */
#include "desktop/ComputerName.h"
#include "desktop/ComputerNameTesting.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct MachineInfoCase {
    std::string content;
    std::string expected;
};

class PrettyHostName : public testing::TestWithParam<MachineInfoCase> {};

TEST_P(PrettyHostName, ReadsTheAssignment)
{
    // The process id keeps parallel test processes from sharing a file.
    const std::string path = testing::TempDir() + "machine-info-" + std::to_string(getpid());
    {
        std::ofstream out(path);
        out << GetParam().content;
    }
    EXPECT_EQ(ReadPrettyHostName(path), GetParam().expected);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, PrettyHostName,
                         testing::Values(MachineInfoCase{"PRETTY_HOSTNAME=\"Studio Mac\"\n", "Studio Mac"},
                                         MachineInfoCase{"CHASSIS=desktop\nPRETTY_HOSTNAME='Cam $1'\nDEPLOYMENT=x\n",
                                                         "Cam $1"},
                                         MachineInfoCase{"PRETTY_HOSTNAME=Plain\n", "Plain"},
                                         MachineInfoCase{"PRETTY_HOSTNAME=\"Régie \\\"2\\\"\"\n", "Régie \"2\""},
                                         MachineInfoCase{"PRETTY_HOSTNAME=\"スタジオ\"\r\n", "スタジオ"},
                                         MachineInfoCase{"CHASSIS=laptop\n", ""}, MachineInfoCase{"", ""}));

TEST(ComputerName, MissingFileFallsBackToHostName)
{
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // Passing false keeps the system bus out, so a missing file falls straight through to
    // gethostname.
    EXPECT_EQ(GetComputerNameFrom("/nonexistent/machine-info", false), host);
}

TEST(ComputerName, PrettyNameWinsOverHostName)
{
    const std::string path = testing::TempDir() + "machine-info-pretty-" + std::to_string(getpid());
    {
        std::ofstream out(path);
        out << "PRETTY_HOSTNAME=\"Kamera Süd\"\n";
    }
    // The literal is split after \xbc because a hex escape would otherwise take the following d as
    // another hex digit.
    EXPECT_EQ(GetComputerNameFrom(path, true), "Kamera S\xc3\xbc"
                                               "d");
    std::remove(path.c_str());
}

TEST(ComputerName, SystemAnswerIsNeverEmptyWhenHostNameIsSet)
{
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // The test asserts only when a host name exists, since gethostname is the last fallback.
    if (host[0] != '\0') {
        EXPECT_FALSE(GetComputerName().empty());
    }
}

} // namespace
