/*
 * Tests start-up from outside: the "--updated" check directly, and the single-instance guard, the
 * update popup order, the error boxes and the exit codes by running a probe program in child
 * processes and matching the lines it prints. Each case gets a folder whose System V keys are
 * free, and the objects left on those keys are removed afterwards. A last group checks
 * RemoveFolderTree on hidden entries, links and entries it may not delete.
 */
#include "shell/StartUp.h"
#include "update/CleanUpAfterUpdate.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The upper bound on every wait for a child process; it is longer than the guard's 5000 ms
// semaphore wait, which the never-released-semaphore case sits through.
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

// Only position 1 counts and the match is case-sensitive; an empty list or one with only the
// program path is not an updated launch.
INSTANTIATE_TEST_SUITE_P(Cases, UpdatedLaunch,
                         testing::Values(UpdatedCase{{"VLFieldcast", "--updated"}, true},
                                         UpdatedCase{{"VLFieldcast", "--updated", "x"}, true},
                                         UpdatedCase{{"VLFieldcast", "x", "--updated"}, false},
                                         UpdatedCase{{"VLFieldcast", "--Updated"}, false},
                                         UpdatedCase{{"VLFieldcast"}, false}, UpdatedCase{{}, false}));

// A user id other than the test's, for processes that stand in for another user.
const uid_t kOtherUser = 65534;
// How many temporary folders CGuardFolder tries before giving up on free keys.
const int kFolderAttempts = 64;

// The guard's keys as every instance of this user makes them.
const QString kSemaphoreKey = QStringLiteral("C6009068-1855-44DD-91CA-9CBB3CDF5824-") + QString::number(getuid());
const QString kSegmentKey = QStringLiteral("88C6C8E1-478F-4D3B-B126-01571359C901-") + QString::number(getuid());

// errno is read right after each get fails, so ENOENT means no object exists on the key; an object
// that exists but cannot be opened counts as used.
bool IsUnusedKey(key_t key)
{
    return key != -1 && semget(key, 0, 0) < 0 && errno == ENOENT && shmget(key, 0, 0) < 0 && errno == ENOENT;
}

// Removes the semaphore and segment on the key, if there are any; a failed removal is ignored.
void RemoveObjectsOn(key_t key)
{
    const int semaphore = semget(key, 0, 0);
    if (semaphore >= 0)
        semctl(semaphore, 0, IPC_RMID);
    const int segment = shmget(key, 0, 0);
    if (segment >= 0)
        shmctl(segment, IPC_RMID, nullptr);
}

// A folder of the test's own for the probes' runtime and cache folders, the user's alone, with the
// guard's key files made beforehand in the one the guard should use: the runtime folder, or, with
// `OpenRuntime`, the cache folder, the runtime folder's product folder being open to all. Keys
// come from the files' inodes, which a new folder may share with files long gone, so folders are
// tried until both keys are free; the keys are written out for the check that nothing is left on
// them once the cases ran. The System V objects that the probes leave on the keys (a killed
// instance's semaphore) are removed with the folder.
class CGuardFolder {
public:
    enum ERuntime { PrivateRuntime, OpenRuntime };

    explicit CGuardFolder(ERuntime runtime = PrivateRuntime) : m_Runtime(runtime)
    {
        // Held until a folder fits, so that no tried file's inode comes back.
        std::vector<std::unique_ptr<QTemporaryDir>> tried;
        // The loop stops at the first folder whose two keys are both free; otherwise the folder
        // moves to tried and m_Folder is empty again, so after kFolderAttempts failures IsValid is
        // false.
        for (int attempt = 0; attempt < kFolderAttempts && !m_Folder; ++attempt) {
            m_Folder = std::make_unique<QTemporaryDir>();
            // With OpenRuntime the key files go in the cache folder, and the runtime product
            // folder is made 0777 to check that the program does not use it.
            const QString keys = MakeProductFolder(m_Runtime == OpenRuntime ? CacheBase() : RuntimeBase(), 0700);
            if (m_Runtime == OpenRuntime)
                MakeProductFolder(RuntimeBase(), 0777);
            m_SemaphoreKey = KeyOfNewFile(keys + kSemaphoreKey);
            m_SegmentKey = KeyOfNewFile(keys + kSegmentKey);
            if (!IsUnusedKey(m_SemaphoreKey) || !IsUnusedKey(m_SegmentKey))
                tried.push_back(std::move(m_Folder));
        }
        if (m_Folder)
            std::printf("guard keys: %d %d\n", m_SemaphoreKey, m_SegmentKey);
    }
    ~CGuardFolder()
    {
        // Nothing is removed when no folder fitted, since the keys then belong to a folder that
        // was given up.
        if (!m_Folder)
            return;
        RemoveObjectsOn(m_SemaphoreKey);
        RemoveObjectsOn(m_SegmentKey);
    }
    CGuardFolder(const CGuardFolder&) = delete;
    CGuardFolder& operator=(const CGuardFolder&) = delete;

    bool IsValid() const { return m_Folder != nullptr; }
    QString RuntimeBase() const
    {
        // In PrivateRuntime the temporary folder itself is XDG_RUNTIME_DIR; in OpenRuntime its
        // "open" subfolder is.
        return m_Runtime == OpenRuntime ? m_Folder->filePath(QStringLiteral("open")) : m_Folder->path();
    }
    QString CacheBase() const { return m_Folder->filePath(QStringLiteral("cache")); }
    key_t SemaphoreKey() const { return m_SemaphoreKey; }
    key_t SegmentKey() const { return m_SegmentKey; }

private:
    // The product folder under `base` with `mode`; its path with a trailing "/".
    static QString MakeProductFolder(const QString& base, mode_t mode)
    {
        const QString product = base + QStringLiteral("/Velmora Mixdesk Fieldcast");
        QDir().mkpath(product);
        // chmod sets the exact mode, which creation under the umask would not give for 0777.
        chmod(QFile::encodeName(product).constData(), mode);
        return product + QLatin1Char('/');
    }
    // Made as UserIpcKey makes its keys, from the same file name and project id 'Q', so the test
    // knows the keys each probe will use.
    static key_t KeyOfNewFile(const QString& name)
    {
        const QByteArray path = QFile::encodeName(name);
        const int fd = open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        close(fd);
        return ftok(path.constData(), 'Q');
    }

    const ERuntime m_Runtime;
    std::unique_ptr<QTemporaryDir> m_Folder;
    key_t m_SemaphoreKey = -1;
    key_t m_SegmentKey = -1;
};

// The probe's command line run as another user.
QStringList AsOtherUser(const QStringList& arguments)
{
    // setpriv switches the real and effective user and group ids to kOtherUser and drops
    // supplementary groups before starting the probe.
    const QString id = QString::number(kOtherUser);
    return QStringList({QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                        QStringLiteral("--clear-groups"), QStringLiteral(SHELL_PROBE)}) +
           arguments;
}

// One run of the probe program standing in for the program, with `folder` as its runtime folder.
class CProbe {
public:
    CProbe(const CGuardFolder& folder, const QString& mode, const QStringList& arguments = {},
           const QString& text = QString(), bool asOtherUser = false)
    {
        // The mode and text reach the probe through the environment; the XDG variables point its
        // folders into the test's folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PROBE_MODE"), mode);
        env.insert(QStringLiteral("PROBE_TEXT"), text);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.RuntimeBase());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), folder.CacheBase());
        m_Process.setProcessEnvironment(env);
        // Standard error goes to the test's output; only standard output is collected as the
        // probe's lines.
        m_Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (asOtherUser)
            m_Process.start(QStringLiteral("setpriv"), AsOtherUser(arguments));
        else
            m_Process.start(QStringLiteral(SHELL_PROBE), arguments);
    }
    ~CProbe()
    {
        // A probe still running at the end of a case is killed, so no instance outlives its
        // folder's keys.
        if (m_Process.state() != QProcess::NotRunning) {
            m_Process.kill();
            m_Process.waitForFinished(kWaitMs);
        }
    }
    bool WaitForLine(const QString& line)
    {
        QElapsedTimer timer;
        timer.start();
        // Polls in 100 ms steps until the line appears, the process ends or kWaitMs passes; the
        // final read catches a line printed just before the end.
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
        // readAllStandardOutput empties Qt's buffer, so the output is kept here and each call sees
        // all of it; empty lines are dropped.
        m_Output += QString::fromLocal8Bit(m_Process.readAllStandardOutput());
        return m_Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QProcess& Process() { return m_Process; }

private:
    QProcess m_Process;
    QString m_Output;
};

// Each case starts its probes in a runtime folder of its own.
class GuardFolderTest : public testing::Test {
protected:
    // An invalid folder fails every case of these fixtures up front.
    void SetUp() override { ASSERT_TRUE(m_Folder.IsValid()) << "no folder with free keys"; }
    CGuardFolder m_Folder;
};
class StartUpInProcesses : public GuardFolderTest {};
class SingleInstanceGuard : public GuardFolderTest {};

// The line expected for the second-instance error box, in the form "BOX:title|message".
const QString kAnotherBox =
    QStringLiteral("BOX:Velmora Mixdesk Fieldcast|Another instance of Velmora Mixdesk Fieldcast is already running");

// Every start of the program shares the per-user keys, so the process cases run in one test.
TEST_F(StartUpInProcesses, SingleInstanceUpdatedLaunchAndErrorBoxes)
{
    {
        SCOPED_TRACE("a second instance reports the first and ends with 0");
        CProbe first(m_Folder, QStringLiteral("run"));
        ASSERT_TRUE(first.WaitForLine(QStringLiteral("RUNNING")));
        CProbe second(m_Folder, QStringLiteral("run"));
        // With first holding the segment, second must stop at the instance check and end with 0.
        EXPECT_EQ(second.Finish(), 0);
        EXPECT_EQ(second.Lines(), QStringList({kAnotherBox, QStringLiteral("EXIT:0")}));

        SCOPED_TRACE("with --updated the clean-up and popup come before the check");
        // first is still running, so the updated launch ends at the same box, after the clean-up
        // and popup lines.
        CProbe updated(m_Folder, QStringLiteral("run"), {QStringLiteral("--updated")});
        EXPECT_EQ(updated.Finish(), 0);
        EXPECT_EQ(updated.Lines(), QStringList({QStringLiteral("CLEANUP"), QStringLiteral("POPUP"), kAnotherBox,
                                                QStringLiteral("EXIT:0")}));

        SCOPED_TRACE("the exit code is the event loop's");
        // Closing the probe's input ends its run; 7 is the code these tests expect back through
        // RunFieldcast.
        first.Process().closeWriteChannel();
        EXPECT_EQ(first.Finish(), 7);
    }
    {
        SCOPED_TRACE("after a clean end and after a killed instance a new one runs");
        // "--updated" in position 2 is not an updated launch, so no CLEANUP line may appear.
        CProbe again(m_Folder, QStringLiteral("run"), {QStringLiteral("x"), QStringLiteral("--updated")});
        ASSERT_TRUE(again.WaitForLine(QStringLiteral("RUNNING")));
        EXPECT_FALSE(again.Lines().contains(QStringLiteral("CLEANUP")));
        // SIGKILL runs no destructor, so the segment is left behind; the next start's probe attach
        // and detach must release it.
        kill(pid_t(again.Process().processId()), SIGKILL);
        again.Finish();
        CProbe afterCrash(m_Folder, QStringLiteral("run"));
        EXPECT_TRUE(afterCrash.WaitForLine(QStringLiteral("RUNNING")));
        afterCrash.Process().closeWriteChannel();
        EXPECT_EQ(afterCrash.Finish(), 7);
    }
    // Each error case: the probe mode, the text it throws, and the expected box line; an empty
    // message still gives the "Application error: " prefix.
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
        CProbe probe(m_Folder, QString::fromLatin1(error.mode), {}, QString::fromLatin1(error.text));
        // Errors end with exit code 0, as RunGuarded returns 0 after the box.
        EXPECT_EQ(probe.Finish(), 0);
        EXPECT_EQ(probe.Lines(), QStringList({QString::fromLatin1(error.box), QStringLiteral("EXIT:0")}));
    }
}

bool HasSetpriv()
{
    // command -v exits 0 only when setpriv is found.
    return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v setpriv")}) == 0;
}

// A start that nothing stops runs; closing its input ends it with the event loop's code.
void ExpectStartRuns(const CGuardFolder& folder)
{
    CProbe start(folder, QStringLiteral("run"));
    EXPECT_TRUE(start.WaitForLine(QStringLiteral("RUNNING"))) << start.Lines().join('|').toStdString();
    start.Process().closeWriteChannel();
    EXPECT_EQ(start.Finish(), 7);
}

// Run as root, so that the objects' permission bits do not keep it out, as they would not keep a
// user out of objects that their maker opened to all.
TEST_F(SingleInstanceGuard, ObjectsOfAnotherUserUnderTheKeysInTheSharedTemporaryFolderDoNotStopAStart)
{
    ASSERT_TRUE(HasSetpriv()) << "setpriv is needed";
    // The occupier runs as kOtherUser with the guard's key file names, and the test waits for
    // OCCUPIED before starting.
    CProbe occupier(m_Folder, QStringLiteral("occupy"), {kSemaphoreKey, kSegmentKey}, QString(), true);
    ASSERT_TRUE(occupier.WaitForLine(QStringLiteral("OCCUPIED")));
    ExpectStartRuns(m_Folder);
    // Closing its input ends the occupier; its exit code is not checked.
    occupier.Process().closeWriteChannel();
    occupier.Finish();
}

// A process of `user` that makes a semaphore at count 0 on the folder's semaphore key, and with
// `segment` a one-byte segment on its segment key, both open to all, and stays attached to the
// segment while the object lives; the folder removes both.
class CGuessedObjects {
public:
    CGuessedObjects(const CGuardFolder& folder, uid_t user, bool segment)
    {
        const key_t semaphoreKey = folder.SemaphoreKey();
        const key_t segmentKey = folder.SegmentKey();
        // ready carries the child's one-byte answer; done is held open by the parent, and its
        // closing tells the child to end.
        int ready[2], done[2];
        if (pipe(ready) != 0 || pipe(done) != 0)
            return;
        m_Child = fork();
        if (m_Child == 0) {
            close(ready[0]);
            close(done[1]);
            const bool other = user != getuid();
            // Groups and group id are changed while still privileged; after setresuid to another
            // user they could no longer be.
            bool made = !other || (setgroups(0, nullptr) == 0 && setresgid(user, user, user) == 0 &&
                                   setresuid(user, user, user) == 0);
            // IPC_EXCL makes the child fail rather than reuse an object already on the key; 0666
            // opens the objects to every user.
            made = made && semget(semaphoreKey, 1, IPC_CREAT | IPC_EXCL | 0666) >= 0;
            if (segment) {
                const int id = shmget(segmentKey, 1, IPC_CREAT | IPC_EXCL | 0666);
                made = made && id >= 0 && shmat(id, nullptr, 0) != reinterpret_cast<void*>(-1);
            }
            const char answer = made ? 1 : 0;
            char byte = 0;
            // The child blocks reading done until the parent closes its end, so the segment stays
            // attached while the object lives.
            if (write(ready[1], &answer, 1) == 1)
                while (read(done[0], &byte, 1) > 0) {
                }
            // _exit skips the copied process's exit handlers and static destructors, which belong
            // to the test process.
            _exit(0);
        }
        close(ready[1]);
        close(done[0]);
        m_Done = done[1];
        char answer = 0;
        // made is true only when fork worked and the child reported every object made.
        made = m_Child > 0 && read(ready[0], &answer, 1) == 1 && answer == 1;
        close(ready[0]);
    }
    ~CGuessedObjects()
    {
        // Closing done lets the child's read return 0, so it exits and is reaped; the objects stay
        // until the folder removes them.
        if (m_Done >= 0)
            close(m_Done);
        if (m_Child > 0)
            waitpid(m_Child, nullptr, 0);
    }
    CGuessedObjects(const CGuessedObjects&) = delete;
    CGuessedObjects& operator=(const CGuessedObjects&) = delete;
    bool made = false;

private:
    pid_t m_Child = -1;
    int m_Done = -1;
};

TEST_F(SingleInstanceGuard, ObjectsOfAnotherUserUnderTheGuardsOwnKeysDoNotStopAStart)
{
    // The program's semget with IPC_EXCL fails, the existing set is not its own, so Acquire
    // returns false at once; Attach refuses the other user's segment and Create fails on the taken
    // key, so no instance is found and the start runs.
    CGuessedObjects guessed(m_Folder, kOtherUser, true);
    ASSERT_TRUE(guessed.made);
    ExpectStartRuns(m_Folder);
}

TEST_F(SingleInstanceGuard, AnOwnSemaphoreThatIsNeverReleasedDelaysAStartABoundedTime)
{
    // A semaphore of this user at count 0 stays on the key, so each start waits the full 5000 ms
    // in Acquire and then checks alone.
    CGuessedObjects stuck(m_Folder, getuid(), false);
    ASSERT_TRUE(stuck.made);
    CProbe first(m_Folder, QStringLiteral("run"));
    ASSERT_TRUE(first.WaitForLine(QStringLiteral("RUNNING")));
    // The check, made without the semaphore, still finds first's segment, so second reports
    // another instance.
    CProbe second(m_Folder, QStringLiteral("run"));
    EXPECT_EQ(second.Finish(), 0);
    EXPECT_EQ(second.Lines(), QStringList({kAnotherBox, QStringLiteral("EXIT:0")}));
    first.Process().closeWriteChannel();
    EXPECT_EQ(first.Finish(), 7);
}

TEST_F(SingleInstanceGuard, KeysAreNotMadeInARuntimeFolderThatOthersMayWrite)
{
    // A folder of its own, with the runtime product folder open to all.
    const CGuardFolder folder(CGuardFolder::OpenRuntime);
    ASSERT_TRUE(folder.IsValid());
    CProbe first(folder, QStringLiteral("run"));
    ASSERT_TRUE(first.WaitForLine(QStringLiteral("RUNNING")));
    const QDir open(folder.RuntimeBase() + QStringLiteral("/Velmora Mixdesk Fieldcast"));
    // Nothing, not even a hidden key file, may have been made in the open folder.
    const QStringList inOpen = open.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(inOpen.isEmpty()) << inOpen.join(QLatin1Char(' ')).toStdString();
    // Objects on the cache folder's keys show that the program fell back to the cache folder.
    EXPECT_GE(semget(folder.SemaphoreKey(), 0, 0), 0) << "no semaphore on the cache folder's key";
    EXPECT_GE(shmget(folder.SegmentKey(), 0, 0), 0) << "no segment on the cache folder's key";
    CProbe second(folder, QStringLiteral("run"));
    EXPECT_EQ(second.Finish(), 0);
    EXPECT_EQ(second.Lines(), QStringList({kAnotherBox, QStringLiteral("EXIT:0")}));
    first.Process().closeWriteChannel();
    EXPECT_EQ(first.Finish(), 7);
}

void WriteFile(const QString& path)
{
    QFile file(path);
    // ASSERT_TRUE in a void helper returns from the helper only; the calling test goes on.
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
    // Hidden names and nested folders go too; a second call on the removed path still returns
    // true.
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
    // Links to a folder, to a file and to a missing target: removing the tree removes the links
    // and leaves the outside folder untouched.
    ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/inner/keep.txt"), tree + QStringLiteral("/file-link")));
    ASSERT_TRUE(QFile::link(base.filePath(QStringLiteral("gone")), tree + QStringLiteral("/dangling")));
    EXPECT_TRUE(RemoveFolderTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/inner/keep.txt")));

    // A link passed as the tree itself leaves its target's contents in place.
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
    // QTemporaryDir makes its folder owner-only; 0755 lets the other user reach tree.
    chmod(base.path().toLocal8Bit().constData(), 0755);
    const QString tree = base.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/locked")));
    WriteFile(tree + QStringLiteral("/locked/file"));
    WriteFile(tree + QStringLiteral("/.other"));
    const QByteArray nobody = "65534";
    // tree and .other belong to the other user while locked stays the test's, so locked/file is
    // the one entry the probe may not delete.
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
    // The probe is expected to print KEPT, and tree and locked/file must remain.
    EXPECT_EQ(QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed(), QStringLiteral("KEPT"));
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/locked/file")));
    EXPECT_TRUE(QFileInfo::exists(tree));
}

} // namespace
