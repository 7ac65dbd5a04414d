/*
 * Tests the folder functions against a temporary HOME and XDG folders: paths, owner-only
 * permissions, fallbacks for missing or relative variables, and how the encoder file is first
 * written and then left alone.
 */
#include "shell/ShellFolders.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <stdexcept>

namespace {

// HOME and the XDG folders of the test's own.
class ShellFoldersTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Home.isValid());
        // Each test gets a fresh temporary folder; the variables are process-wide, so every SetUp
        // sets them again.
        qputenv("HOME", QFile::encodeName(m_Home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Home.filePath(QStringLiteral("cfg"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_Home.filePath(QStringLiteral("state"))));
    }
    QTemporaryDir m_Home;
};

TEST_F(ShellFoldersTest, FoldersFollowXdgAndAreTheUsersAlone)
{
    const QString prefs = PreferencesFolder();
    EXPECT_EQ(prefs, m_Home.filePath(QStringLiteral("cfg/Velmora Mixdesk Fieldcast/")));
    EXPECT_EQ(LogsFolder(), m_Home.filePath(QStringLiteral("state/Velmora Mixdesk Fieldcast/")));
    // Group and other read and other execute must all be clear, as the 0700 mode makes them.
    EXPECT_EQ(QFileInfo(prefs).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_EQ(ConfigFolder(prefs), prefs + QStringLiteral("Config/"));
    EXPECT_TRUE(QFileInfo(prefs + QStringLiteral("Config")).isDir());
}

TEST_F(ShellFoldersTest, WithoutXdgVariablesUsesTheHomeFolders)
{
    qunsetenv("XDG_CONFIG_HOME");
    // A relative XDG_STATE_HOME is ignored the same as an unset one.
    qputenv("XDG_STATE_HOME", "relative/is/ignored");
    EXPECT_EQ(PreferencesFolder(), m_Home.filePath(QStringLiteral(".config/Velmora Mixdesk Fieldcast/")));
    EXPECT_EQ(LogsFolder(), m_Home.filePath(QStringLiteral(".local/state/Velmora Mixdesk Fieldcast/")));
}

TEST_F(ShellFoldersTest, RuntimeFolderIsUnderXdgRuntimeDirElseTheCacheAndTheUsersAlone)
{
    const auto permissions = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_Home.filePath(QStringLiteral("run"))));
    const QString runtime = RuntimeFolder();
    EXPECT_EQ(runtime, m_Home.filePath(QStringLiteral("run/Velmora Mixdesk Fieldcast/")));
    EXPECT_EQ(QFileInfo(runtime).permissions() & permissions, 0);
    // A relative XDG_RUNTIME_DIR is ignored, so the cache folder is used instead; with both unset,
    // ~/.cache is used.
    qputenv("XDG_RUNTIME_DIR", "relative/is/ignored");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_Home.filePath(QStringLiteral("cache"))));
    EXPECT_EQ(RuntimeFolder(), m_Home.filePath(QStringLiteral("cache/Velmora Mixdesk Fieldcast/")));
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_CACHE_HOME");
    const QString cache = RuntimeFolder();
    EXPECT_EQ(cache, m_Home.filePath(QStringLiteral(".cache/Velmora Mixdesk Fieldcast/")));
    EXPECT_EQ(QFileInfo(cache).permissions() & permissions, 0);
}

TEST_F(ShellFoldersTest, EncoderParametersGetTheDefaultLinesOnceAndAreNeverRewritten)
{
    const QString config = ConfigFolder(PreferencesFolder());
    const QString text = LoadEncoderParameters(config);
    EXPECT_EQ(text, QStringLiteral("profile_idc = 100\nlevel_idc = 42\ngop.keyframes = 120\nrc.type = 1\n"
                                   "rc.kbps = 10000\nme.subdiv = 0x07\nspeed = 12\nfrext.transform_8x8 = 0\n"
                                   "scaling_matrix = 0\nweighted_pred_flag = 0\n"));
    // The file is overwritten behind the function's back; the second load returns it unchanged, so
    // the defaults are written only when the file is missing.
    QFile edited(config + QStringLiteral("v4enc.cfg"));
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write("rc.kbps = 4000\n");
    edited.close();
    EXPECT_EQ(LoadEncoderParameters(config), QStringLiteral("rc.kbps = 4000\n"));
}

TEST_F(ShellFoldersTest, ConfigFolderThatCannotBeMadeThrows)
{
    // A regular file named "file" sits where the path expects a folder, so no folder can be made
    // beneath it.
    const QString blocker = m_Home.filePath(QStringLiteral("file/"));
    QFile file(m_Home.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        ConfigFolder(blocker);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Can't create local resources config dir");
    }
    // With no folder to write into, the encoder file cannot be saved and the load returns an empty
    // string.
    EXPECT_EQ(LoadEncoderParameters(blocker + QStringLiteral("Config/")), QString());
}

} // namespace
