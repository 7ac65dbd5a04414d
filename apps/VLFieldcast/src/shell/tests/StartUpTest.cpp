#include "shell/StartUp.h"
#include "update/CleanUpAfterUpdate.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kWaitMs = 20000;

struct UpdatedCase {
    QStringList arguments;
    bool updated;
};

class UpdatedLaunch : public testing::TestWithParam<UpdatedCase> {};

TEST_P(UpdatedLaunch, OnlyTheExactFirstArgumentCounts)
{
    EXPECT_EQ(IsUpdatedLaunch(GetParam().arguments), GetParam().updated);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdatedLaunch,
                         testing::Values(UpdatedCase{{"VLFieldcast", "--updated"}, true},
                                         UpdatedCase{{"VLFieldcast", "--updated", "x"}, true},
                                         UpdatedCase{{"VLFieldcast", "x", "--updated"}, false},
                                         UpdatedCase{{"VLFieldcast", "--Updated"}, false},
                                         UpdatedCase{{"VLFieldcast"}, false}, UpdatedCase{{}, false}));

// One run of the probe program standing in for the program.
class CProbe {
public:
    explicit CProbe(const QString& mode, const QStringList& arguments = {}, const QString& text = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PROBE_MODE"), mode);
        env.insert(QStringLiteral("PROBE_TEXT"), text);
        m_Process.setProcessEnvironment(env);
        m_Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_Process.start(QStringLiteral(SHELL_PROBE), arguments);
    }
    ~CProbe()
    {
        if (m_Process.state() != QProcess::NotRunning) {
            m_Process.kill();
            m_Process.waitForFinished(kWaitMs);
        }
    }
    bool WaitForLine(const QString& line)
    {
        QElapsedTimer timer;
        timer.start();
        while (!Lines().contains(line) && m_Process.state() != QProcess::NotRunning && timer.elapsed() < kWaitMs)
            m_Process.waitForReadyRead(100);
        return Lines().contains(line);
    }
    // Waits for the end; the exit code, or -1 when it did not end in time or crashed.
    int Finish()
    {
        if (!m_Process.waitForFinished(kWaitMs) || m_Process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_Process.exitCode();
    }
    QStringList Lines()
    {
        m_Output += QString::fromLocal8Bit(m_Process.readAllStandardOutput());
        return m_Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QProcess& Process() { return m_Process; }

private:
    QProcess m_Process;
    QString m_Output;
};

const QString kAnotherBox =
    QStringLiteral("BOX:Velmora Mixdesk Fieldcast|Another instance of Velmora Mixdesk Fieldcast is already running");

// Every start of the program shares the per-user keys, so the process cases run in one test.
TEST(StartUpInProcesses, SingleInstanceUpdatedLaunchAndErrorBoxes)
{
    {
        SCOPED_TRACE("a second instance reports the first and ends with 0");
        CProbe first(QStringLiteral("run"));
        ASSERT_TRUE(first.WaitForLine(QStringLiteral("RUNNING")));
        CProbe second(QStringLiteral("run"));
        EXPECT_EQ(second.Finish(), 0);
        EXPECT_EQ(second.Lines(), QStringList({kAnotherBox, QStringLiteral("EXIT:0")}));

        SCOPED_TRACE("with --updated the clean-up and popup come before the check");
        CProbe updated(QStringLiteral("run"), {QStringLiteral("--updated")});
        EXPECT_EQ(updated.Finish(), 0);
        EXPECT_EQ(updated.Lines(), QStringList({QStringLiteral("CLEANUP"), QStringLiteral("POPUP"), kAnotherBox,
                                                QStringLiteral("EXIT:0")}));

        SCOPED_TRACE("the exit code is the event loop's");
        first.Process().closeWriteChannel();
        EXPECT_EQ(first.Finish(), 7);
    }
    {
        SCOPED_TRACE("after a clean end and after a killed instance a new one runs");
        CProbe again(QStringLiteral("run"), {QStringLiteral("x"), QStringLiteral("--updated")});
        ASSERT_TRUE(again.WaitForLine(QStringLiteral("RUNNING")));
        EXPECT_FALSE(again.Lines().contains(QStringLiteral("CLEANUP")));
        kill(pid_t(again.Process().processId()), SIGKILL);
        again.Finish();
        CProbe afterCrash(QStringLiteral("run"));
        EXPECT_TRUE(afterCrash.WaitForLine(QStringLiteral("RUNNING")));
        afterCrash.Process().closeWriteChannel();
        EXPECT_EQ(afterCrash.Finish(), 7);
    }
    struct {
        const char* mode;
        const char* text;
        const char* box;
    } const errors[] = {{"throw", "Can't create local resources config dir",
                         "BOX:Velmora Mixdesk Fieldcast|Application error: Can't create local resources config dir"},
                        {"throw", "", "BOX:Velmora Mixdesk Fieldcast|Application error: "},
                        {"throw-unknown", "", "BOX:Velmora Mixdesk Fieldcast|Unknown error"}};
    for (const auto& error : errors) {
        SCOPED_TRACE(error.box);
        CProbe probe(QString::fromLatin1(error.mode), {}, QString::fromLatin1(error.text));
        EXPECT_EQ(probe.Finish(), 0);
        EXPECT_EQ(probe.Lines(), QStringList({QString::fromLatin1(error.box), QStringLiteral("EXIT:0")}));
    }
}

void WriteFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

TEST(RemoveFolderTree, RemovesHiddenAndNestedEntries)
{
    QTemporaryDir base;
    const QString tree = base.filePath(QStringLiteral("Update.app"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/Contents/.hidden/deep")));
    WriteFile(tree + QStringLiteral("/.DS_Store"));
    WriteFile(tree + QStringLiteral("/Contents/.hidden/deep/.file"));
    WriteFile(tree + QStringLiteral("/Contents/binary"));
    EXPECT_TRUE(RemoveFolderTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(RemoveFolderTree(tree));
}

TEST(RemoveFolderTree, RemovesLinksWithoutFollowingThem)
{
    QTemporaryDir base;
    const QString outside = base.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/inner")));
    WriteFile(outside + QStringLiteral("/inner/keep.txt"));
    const QString tree = base.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree));
    ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/inner/keep.txt"), tree + QStringLiteral("/file-link")));
    ASSERT_TRUE(QFile::link(base.filePath(QStringLiteral("gone")), tree + QStringLiteral("/dangling")));
    EXPECT_TRUE(RemoveFolderTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/inner/keep.txt")));

    ASSERT_TRUE(QFile::link(outside, base.filePath(QStringLiteral("top-link"))));
    EXPECT_TRUE(RemoveFolderTree(base.filePath(QStringLiteral("top-link"))));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/inner/keep.txt")));
}

// Run as an unprivileged user: a file in a folder that user may not write stops the walk.
TEST(RemoveFolderTree, StopsAtAnEntryItMayNotDelete)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v setpriv")}), 0)
        << "setpriv is needed";
    QTemporaryDir base(QStringLiteral("/tmp/fieldcast-remove-XXXXXX"));
    chmod(base.path().toLocal8Bit().constData(), 0755);
    const QString tree = base.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/locked")));
    WriteFile(tree + QStringLiteral("/locked/file"));
    WriteFile(tree + QStringLiteral("/.other"));
    const QByteArray nobody = "65534";
    for (const QString& path : {tree, tree + QStringLiteral("/.other")})
        ASSERT_EQ(chown(path.toLocal8Bit().constData(), 65534, 65534), 0);
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PROBE_MODE"), QStringLiteral("remove"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=") + QString::fromLatin1(nobody),
                                            QStringLiteral("--regid=") + QString::fromLatin1(nobody),
                                            QStringLiteral("--clear-groups"), QStringLiteral(SHELL_PROBE), tree});
    ASSERT_TRUE(probe.waitForFinished(kWaitMs));
    EXPECT_EQ(QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed(), QStringLiteral("KEPT"));
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/locked/file")));
    EXPECT_TRUE(QFileInfo::exists(tree));
}

} // namespace
