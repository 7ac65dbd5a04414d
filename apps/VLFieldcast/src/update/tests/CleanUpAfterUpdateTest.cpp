/*
 * Tests CleanUpAfterUpdate and RemoveFolderTree against a temporary folder. The cleanup removes
 * the staged bundle, the updater program, the archive and its signature, and leaves other entries
 * and missing folders alone. Symbolic links are removed as links and their targets are kept. A
 * tree removal reports failure when one entry cannot go, and a later call finishes the job. Each
 * test builds its files under the fixture's stage/ folder and then lists what is left.
 */
#include "update/CleanUpAfterUpdate.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

namespace {
class CleanUp : public testing::Test {
protected:
    QString Path(const QString& name) const { return m_Dir.filePath(name); }
    // Hidden and system entries are listed too and sorted by name, so a leftover dot file fails
    // the empty check and comparisons have a fixed order.
    QStringList Staged() const
    {
        return QDir(m_Staging).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System,
                                         QDir::Name);
    }

    QTemporaryDir m_Dir;
    // Declared after m_Dir so the temporary folder exists before this path is built; the trailing
    // slash lets tests append entry names directly, as in stage/ + VLUpdater.
    QString m_Staging = m_Dir.filePath(QStringLiteral("stage/"));
};

TEST_F(CleanUp, RemovesTheUpdateLeftovers)
{
    ASSERT_TRUE(QDir().mkpath(m_Staging + QStringLiteral("Update.app/Contents/.hidden/deep")));
    ASSERT_TRUE(WriteFile(m_Staging + QStringLiteral("Update.app/Contents/.hidden/deep/f"), "x"));
    ASSERT_TRUE(WriteFile(m_Staging + QStringLiteral("Update.app/.dot"), "x"));
    ASSERT_TRUE(WriteFile(m_Staging + QStringLiteral("VLUpdater"), "x"));
    ASSERT_TRUE(WriteFile(m_Staging + QStringLiteral("Update.tar.gz"), "x"));
    ASSERT_TRUE(WriteFile(m_Staging + QStringLiteral("Update.tar.gz.sig"), "x"));
    CleanUpAfterUpdate(m_Staging);
    EXPECT_TRUE(Staged().isEmpty()) << Staged().join(' ').toStdString();
}

TEST_F(CleanUp, NothingToRemoveAndAnUpdaterFolderStay)
{
    ASSERT_TRUE(QDir().mkpath(m_Staging + QStringLiteral("VLUpdater")));
    ASSERT_TRUE(WriteFile(m_Staging + QStringLiteral("other"), "x"));
    CleanUpAfterUpdate(m_Staging);
    // Only the known names count as leftovers: a VLUpdater that is a folder and an unknown file
    // both survive.
    EXPECT_EQ(Staged(), (QStringList{QStringLiteral("VLUpdater"), QStringLiteral("other")}));
    // A staging folder that does not exist must be accepted without any error.
    CleanUpAfterUpdate(Path(QStringLiteral("no-such-folder/")));
}

TEST_F(CleanUp, NeverFollowsSymbolicLinks)
{
    const QString outside = Path(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/keep")));
    ASSERT_TRUE(WriteFile(outside + QStringLiteral("/keep/file"), "x"));
    ASSERT_TRUE(WriteFile(outside + QStringLiteral("/VLUpdater"), "x"));
    ASSERT_TRUE(QDir().mkpath(m_Staging + QStringLiteral("Update.app")));
    // The link inside the bundle points at a folder holding keep/file, so removing the bundle must
    // unlink it without descending into it.
    ASSERT_TRUE(QFile::link(outside, m_Staging + QStringLiteral("Update.app/link")));
    CleanUpAfterUpdate(m_Staging);
    EXPECT_TRUE(Staged().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep/file")));

    // Links in place of the bundle and the program go themselves; what they point at stays.
    ASSERT_TRUE(QFile::link(outside, m_Staging + QStringLiteral("Update.app")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/VLUpdater"), m_Staging + QStringLiteral("VLUpdater")));
    CleanUpAfterUpdate(m_Staging);
    EXPECT_TRUE(Staged().isEmpty()) << Staged().join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep/file")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/VLUpdater")));
}

TEST_F(CleanUp, RemoveFolderTreeStopsAtTheFirstFailure)
{
    const QString tree = Path(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/locked")));
    ASSERT_TRUE(WriteFile(tree + QStringLiteral("/locked/f"), "x"));
    // With read and execute only, the file inside cannot be unlinked, so the removal fails partway
    // through the tree.
    ASSERT_TRUE(QFile::setPermissions(tree + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner));
    const bool removed = RemoveFolderTree(tree);
    // Write permission is restored before any skip or assertion, so the next removal and the
    // temporary folder's own deletion can succeed.
    QFile::setPermissions(tree + QStringLiteral("/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Root ignores the missing write bit, so the failure cannot be produced under root.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may remove anything";
    EXPECT_FALSE(removed);
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/locked/f")));
    EXPECT_TRUE(RemoveFolderTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(RemoveFolderTree(tree)) << "a folder that is gone counts as removed";
}
} // namespace
