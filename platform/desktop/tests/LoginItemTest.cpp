/*
 * Tests the login-item functions against a temporary home folder, checking entry counts, entry
 * contents and which files survive adding and removing, and checks the Exec parser on quoted,
 * escaped and unterminated values.
 */
#include "desktop/LoginItem.h"
#include "desktop/LoginItemTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// A home folder of the test's own, with XDG_CONFIG_HOME inside it or unset.
class LoginItemTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent runs apart, and the removal first clears anything a
        // crashed run left behind.
        m_Home = fs::path(testing::TempDir()) / ("login-item-home-" + std::to_string(::getpid()));
        fs::remove_all(m_Home);
        fs::create_directories(m_Home);
        // Both variables point into the test home, so the user's real autostart folder is not
        // touched.
        setenv("HOME", m_Home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_Home / "config").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_Home); }

    fs::path Autostart() const { return m_Home / "config" / "autostart"; }
    size_t EntryCount() const
    {
        size_t count = 0;
        // Only .desktop files count, matching what the scan considers.
        if (fs::is_directory(Autostart()))
            for (const auto& entry : fs::directory_iterator(Autostart()))
                count += entry.path().extension() == ".desktop";
        return count;
    }
    void WriteEntry(const std::string& name, const std::string& exec)
    {
        fs::create_directories(Autostart());
        // Writes a minimal entry with the Exec value as given, so the caller supplies any quoting.
        std::ofstream(Autostart() / name) << "[Desktop Entry]\nType=Application\nExec=" << exec << "\n";
    }

    std::string ReadEntry(const std::string& name) const
    {
        std::ifstream in(Autostart() / name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path m_Home;
};

TEST_F(LoginItemTest, AddQueryRemoveForThisProgram)
{
    // These calls use this test binary's own path, and the fresh home holds no entry for it yet.
    EXPECT_FALSE(IsLoginItem());
    SetLoginItem(true);
    EXPECT_TRUE(IsLoginItem());
    EXPECT_EQ(EntryCount(), 1u);
    SetLoginItem(true); // a start with new settings while the entry is there
    EXPECT_EQ(EntryCount(), 1u);
    SetLoginItem(false);
    EXPECT_FALSE(IsLoginItem());
    EXPECT_EQ(EntryCount(), 0u);
}

TEST_F(LoginItemTest, PathsWithReservedCharactersRoundTrip)
{
    // The second path holds every character that ExecValue escapes: double quote, backquote,
    // dollar, backslash and percent.
    for (const std::string path : {"/opt/Velmora Fieldcast/VLFieldcast", "/opt/a\"b`c$d\\e%f/VLFieldcast"}) {
        SetLoginItemFor(path, true);
        EXPECT_TRUE(IsLoginItemFor(path)) << path;
        // The path with 2 appended must not match, which shows that the comparison is exact and
        // not a prefix test.
        EXPECT_FALSE(IsLoginItemFor(path + "2")) << path;
        SetLoginItemFor(path, false);
        EXPECT_FALSE(IsLoginItemFor(path)) << path;
    }
}

TEST_F(LoginItemTest, AddingReplacesTheEntriesOfTheProgram)
{
    const std::string program = "/usr/local/bin/VLFieldcast";
    SetLoginItemFor(program, true);
    const std::string first = ReadEntry("vlfieldcast.desktop");
    ASSERT_FALSE(first.empty());
    SetLoginItemFor(program, true);
    EXPECT_EQ(EntryCount(), 1u) << "adding again keeps one entry";
    // A repeated add writes identical content.
    EXPECT_EQ(ReadEntry("vlfieldcast.desktop"), first);

    // Left by an earlier version, or by a hand: every entry that starts the program gives way.
    WriteEntry("vlfieldcast-1.desktop", "\"" + program + "\"");
    WriteEntry("hand-made.desktop", program + " --minimized");
    WriteEntry("other.desktop", "/usr/bin/other-tool");
    SetLoginItemFor(program, true);
    // The quoted entry and the entry with an argument both start the program and are removed; the
    // two that remain are the program's own entry and other.desktop.
    EXPECT_EQ(EntryCount(), 2u);
    EXPECT_EQ(ReadEntry("vlfieldcast.desktop"), first);
    EXPECT_TRUE(fs::exists(Autostart() / "other.desktop"));
}

TEST_F(LoginItemTest, AnEntryOfAnotherProgramUnderOurNameIsReplaced)
{
    // The program's own file name holds another program's path here, and the rename overwrites it.
    WriteEntry("vlfieldcast.desktop", "/opt/old/VLFieldcast");
    SetLoginItemFor("/usr/local/bin/VLFieldcast", true);
    EXPECT_EQ(EntryCount(), 1u);
    EXPECT_TRUE(IsLoginItemFor("/usr/local/bin/VLFieldcast"));
    EXPECT_FALSE(IsLoginItemFor("/opt/old/VLFieldcast"));
}

TEST_F(LoginItemTest, RemovingDropsEveryEntryOfTheProgramAndKeepsOthers)
{
    const std::string program = "/usr/local/bin/VLFieldcast";
    SetLoginItemFor(program, true);
    WriteEntry("vlfieldcast-1.desktop", program);
    WriteEntry("hand-made.desktop", program + " --minimized");
    WriteEntry("other.desktop", "/usr/bin/other-tool");
    WriteEntry("notes.txt.desktop.bak", program);
    // The .bak file is not counted because its extension is not .desktop.
    EXPECT_EQ(EntryCount(), 4u);

    SetLoginItemFor(program, false);
    EXPECT_FALSE(IsLoginItemFor(program));
    // Only other.desktop remains among the .desktop files, and the .bak file survives because the
    // scan skips it.
    EXPECT_EQ(EntryCount(), 1u);
    EXPECT_TRUE(fs::exists(Autostart() / "other.desktop"));
    EXPECT_TRUE(fs::exists(Autostart() / "notes.txt.desktop.bak"));
}

TEST_F(LoginItemTest, WithoutXdgConfigHomeUsesHomeConfig)
{
    // HOME still points at the test home, so the entry goes to its .config/autostart.
    unsetenv("XDG_CONFIG_HOME");
    SetLoginItemFor("/usr/bin/VLFieldcast", true);
    EXPECT_TRUE(fs::is_directory(m_Home / ".config" / "autostart"));
    EXPECT_TRUE(IsLoginItemFor("/usr/bin/VLFieldcast"));
}

struct ExecCase {
    std::string exec;
    std::string program;
};

class ExecParsing : public testing::TestWithParam<ExecCase> {};

TEST_P(ExecParsing, FindsTheProgram) { EXPECT_EQ(ProgramOfExec(GetParam().exec), GetParam().program); }

// The cases cover an argument after a bare path, a quoted path with a field code, an escaped
// quote, a missing closing quote, a doubled percent and an empty value.
INSTANTIATE_TEST_SUITE_P(Cases, ExecParsing,
                         testing::Values(ExecCase{"/usr/bin/a --x", "/usr/bin/a"}, ExecCase{"\"/a b/c\" %U", "/a b/c"},
                                         ExecCase{"\"/a\\\"b\"", "/a\"b"}, ExecCase{"\"/unterminated", ""},
                                         ExecCase{"/p%%q", "/p%q"}, ExecCase{"", ""}));

} // namespace
