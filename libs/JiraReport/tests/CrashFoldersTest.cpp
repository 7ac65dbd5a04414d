/*
 * Checks which private folder CrashFolders picks: the product folder under XDG_RUNTIME_DIR when it
 * can be kept owner-only, otherwise the one under XDG_CACHE_HOME, otherwise none. Each test points
 * both variables into its own temporary directory, prepares product folders with chosen modes,
 * owners or a symlink, and checks the returned paths, the resulting modes and the log captured by
 * CLogCapture. A refusal is logged as the folder's path followed by kRefusal. Two tests also check
 * that QVLJiraReport makes or lists no report files when there is no scratch folder.
 */
#include "JiraReport/CrashFolders.h"
#include "JiraReport/QVLJiraReport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "utils_test/CLogCapture.h"

namespace {

// Owner given to folders in the chown cases; it must differ from the user running the tests.
const uid_t kOtherUser = 65534;
const std::wstring kRefusal = L" is not used: it is not a folder of this user that no one else may write";

// Runtime and cache folders of the test's own, neither made yet.
class CrashFoldersTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Home.isValid());
        // Set for each test so that CrashFolders reads the temporary folders instead of the user's
        // real ones.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Cache()));
    }
    void TearDown() override
    {
        // Unset so that no test's folders leak into code that runs later.
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_CACHE_HOME");
    }
    QString Runtime() const { return m_Home.filePath(QStringLiteral("run")); }
    QString Cache() const { return m_Home.filePath(QStringLiteral("cache")); }
    static QString Product(const QString& base) { return base + QStringLiteral("/Velmora Mixdesk Fieldcast"); }
    // The product folder under the runtime folder, made beforehand with the mode and owner given.
    bool MakeRuntimeProduct(mode_t mode, uid_t owner) const
    {
        const QByteArray path = QFile::encodeName(Product(Runtime()));
        // chown to one's own id works unprivileged; chown to kOtherUser needs root.
        return QDir().mkpath(Product(Runtime())) && chmod(path.constData(), mode) == 0 &&
               chown(path.constData(), owner, owner) == 0;
    }

    QTemporaryDir m_Home;
};

mode_t ModeOf(const QString& path)
{
    struct stat status {};
    // lstat reports a symlink's own mode rather than its target's; 07777 keeps the permission and
    // special bits, and a missing path gives 0.
    return lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(CrashFoldersTest, MissingFolderIsMadeForTheUserAlone)
{
    utils_test::CLogCapture log;
    EXPECT_EQ(CrashFolders::RuntimeFolder(), Product(Runtime()));
    // A folder that CrashFolders makes itself gets mode 0700.
    EXPECT_EQ(ModeOf(Product(Runtime())), 0700u);
    EXPECT_EQ(CrashFolders::ScratchFolder(), Product(Runtime()) + QStringLiteral("/temp"));
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(CrashFoldersTest, OwnFolderThatOnlyTheUserWritesIsKeptAndClosed)
{
    // An own folder at 0755 is accepted and narrowed to 0700.
    ASSERT_TRUE(MakeRuntimeProduct(0755, getuid()));
    EXPECT_EQ(CrashFolders::RuntimeFolder(), Product(Runtime()));
    EXPECT_EQ(ModeOf(Product(Runtime())), 0700u);
}

struct SRefusedCase {
    const char* name;
    mode_t mode;
    uid_t owner;
};

class RefusedRuntimeFolder : public CrashFoldersTest, public testing::WithParamInterface<SRefusedCase> {};

// Run as root, so that chown can give the folder away.
TEST_P(RefusedRuntimeFolder, IsLoggedAndTheCacheFolderUsed)
{
    ASSERT_TRUE(MakeRuntimeProduct(GetParam().mode, GetParam().owner));
    utils_test::CLogCapture log;
    EXPECT_EQ(CrashFolders::RuntimeFolder(), Product(Cache()));
    EXPECT_EQ(ModeOf(Product(Cache())), 0700u);
    EXPECT_EQ(CrashFolders::ScratchFolder(), Product(Cache()) + QStringLiteral("/temp"));
    EXPECT_TRUE(log.Contains(Product(Runtime()).toStdWString() + kRefusal));
    // The refused runtime folder keeps its mode; only the cache folder is used.
    EXPECT_EQ(ModeOf(Product(Runtime())), GetParam().mode) << "the refused folder is left as it is";
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedRuntimeFolder,
                         testing::Values(SRefusedCase{"OtherOwner", 0700, kOtherUser},
                                         SRefusedCase{"OpenToAll", 0777, getuid()},
                                         SRefusedCase{"GroupWritable", 0770, getuid()}),
                         [](const testing::TestParamInfo<SRefusedCase>& info) { return info.param.name; });

TEST_F(CrashFoldersTest, LinkInPlaceOfTheFolderIsRefused)
{
    const QString target = m_Home.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(target) && QDir().mkpath(Runtime()));
    // A symlink stands where the runtime product folder would be, and it is refused.
    ASSERT_TRUE(QFile::link(target, Product(Runtime())));
    EXPECT_EQ(CrashFolders::RuntimeFolder(), Product(Cache()));
}

TEST_F(CrashFoldersTest, NoFolderWhenTheFallbackIsRefusedToo)
{
    // The runtime folder open to all is refused, and so is the cache folder once it belongs to
    // another user; the report inside it then counts as outside any scratch folder.
    ASSERT_TRUE(MakeRuntimeProduct(0777, getuid()));
    const QString report = Product(Cache()) + QStringLiteral("/temp/report.zip");
    ASSERT_TRUE(QDir().mkpath(Product(Cache()) + QStringLiteral("/temp")));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(chown(QFile::encodeName(Product(Cache())).constData(), kOtherUser, kOtherUser), 0);
    utils_test::CLogCapture log;
    EXPECT_EQ(CrashFolders::RuntimeFolder(), QString());
    EXPECT_EQ(CrashFolders::ScratchFolder(), QString());
    EXPECT_FALSE(CrashFolders::IsInsideScratchFolder(report));
    EXPECT_TRUE(log.Contains(Product(Runtime()).toStdWString() + kRefusal));
    EXPECT_TRUE(log.Contains(Product(Cache()).toStdWString() + kRefusal));
}

// Without a scratch folder the report's files are not looked for, nor made, at the file system's root.
TEST_F(CrashFoldersTest, WithoutAFolderNoReportFileIsMadeOrLookedFor)
{
    ASSERT_TRUE(MakeRuntimeProduct(0777, getuid()));
    ASSERT_TRUE(QDir().mkpath(Product(Cache())));
    ASSERT_EQ(chmod(QFile::encodeName(Product(Cache())).constData(), 0777), 0);
    // "/forzip" is removed afterwards only if it did not exist before, so a folder that was
    // already there is left alone.
    const bool rootHadForzip = QFileInfo::exists(QStringLiteral("/forzip"));
    const QString info = QVLJiraReport::GenerateSystemInfoFile({});
    if (!rootHadForzip)
        QDir(QStringLiteral("/forzip")).removeRecursively();
    EXPECT_TRUE(info.isEmpty()) << info.toStdString();
    EXPECT_TRUE(QVLJiraReport::makeSavedDumpsList().isEmpty());
}

TEST_F(CrashFoldersTest, WithoutARuntimeFolderTheCacheFolderIsUsed)
{
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(CrashFolders::RuntimeFolder(), Product(Cache()));
    // A relative runtime path is treated as unset.
    qputenv("XDG_RUNTIME_DIR", "relative/is/ignored");
    EXPECT_EQ(CrashFolders::RuntimeFolder(), Product(Cache()));
}

} // namespace
