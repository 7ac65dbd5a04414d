/*
 * End-to-end tests of the crash handler: forked children crash in chosen ways with a
 * CExceptionHandler installed, and their dumps are read back with obj2yaml and lldb, whose output
 * is searched with regular expressions. Further tests write dumps on demand with and without
 * stopping other threads, check that the saved main stack leaves out the start-up block, and check
 * that uninstalling restores earlier signal handlers.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/auxv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "crash/CExceptionHandler.h"
#include "crash/CExceptionHandlerTesting.h"
#include "utils/CThread.h"

namespace {

std::atomic<int> g_Callbacks{0};

bool RecordDump(const char*, const char*, void*, bool succeeded)
{
    if (succeeded)
        ++g_Callbacks;
    return true;
}

struct SNode {
    char pad[16];
    int value;
};

// volatile keeps the compiler from treating the pointer as known null and dropping the faulting
// write.
SNode* volatile g_pNullNode = nullptr;

// noinline keeps a frame by this name for the backtrace check.
__attribute__((noinline)) void CrashByNullWrite()
{
    g_pNullNode->value = 1; // writes address 0x10
}

__attribute__((noinline)) void CrashByAbort() { abort(); }

} // namespace

// Goes deeper as long as the stack lasts; the bound is never reached.
__attribute__((noinline)) int RecurseWithoutEnd(int depth)
{
    // The volatile frame, read again after the recursive call, gives every level a real 512-byte
    // frame so the stack does run out.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return depth < 1 << 30 ? RecurseWithoutEnd(depth + 1) + frame[0] : 0;
}

namespace {

// Runs on a worker so the overflow hits a thread stack; the case expects at least 2 threads.
void OverflowStack(void*) { RecurseWithoutEnd(0); }

void CrashOnWorker(void*) { CrashByNullWrite(); }

enum class ECrash { NullWrite, Abort, StackOverflow, NullWriteOnWorker };

// Runs `crash` in a forked child with a handler writing into `folder`; the child's wait status.
int CrashChild(const QString& folder, ECrash crash)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The handler is installed only in the child; reaching _exit(0) means no crash, which the
        // test's WIFSIGNALED check fails.
        crash::CExceptionHandler handler(QFile::encodeName(folder).toStdString(), &RecordDump, nullptr);
        switch (crash) {
        case ECrash::NullWrite:
            CrashByNullWrite();
            break;
        case ECrash::Abort:
            CrashByAbort();
            break;
        case ECrash::StackOverflow: {
            utils::CThread worker(&OverflowStack, nullptr);
            break;
        }
        case ECrash::NullWriteOnWorker: {
            utils::CThread worker(&CrashOnWorker, nullptr);
            break;
        }
        }
        _exit(0);
    }
    int status = 0;
    // Polls for up to 60 s, then kills the child, so a hung handler fails the test instead of
    // blocking it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

QString OnlyDump(const QString& folder)
{
    const QStringList dumps = QDir(folder).entryList({"*.dmp"}, QDir::Files);
    // Exactly one .dmp must exist; none or several give an empty path.
    return dumps.size() == 1 ? folder + '/' + dumps.front() : QString();
}

QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return "did not finish: " + program;
    return QString::fromUtf8(process.readAll());
}

QString Yaml(const QString& dump) { return RunTool("obj2yaml", {dump}); }

QString Backtrace(const QString& dump) { return RunTool("lldb-14", {"--batch", "-c", dump, "-o", "thread backtrace"}); }

// The values of every "<key>: <value>" line of the YAML text.
QStringList Values(const QString& yaml, const QString& key)
{
    QStringList values;
    // Whole lines, allowing obj2yaml's indentation and list dash; e.g. "  - Thread Id:
    // 0x1A2B" gives "0x1A2B".
    const QRegularExpression line("^ *-? *" + QRegularExpression::escape(key) + ": +(\\S+)$",
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(yaml); it.hasNext();)
        values << it.next().captured(1);
    return values;
}

// [start, end) of every range of the YAML text's memory list.
std::vector<std::pair<quint64, quint64>> MemoryRanges(const QString& yaml)
{
    std::vector<std::pair<quint64, quint64>> ranges;
    const QRegularExpression range("Start of Memory Range: 0x([0-9A-Fa-f]+)\\n *Content: *([0-9A-Fa-f]*)\\n");
    for (auto it = range.globalMatch(yaml); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const quint64 start = match.captured(1).toULongLong(nullptr, 16);
        // Content is hex text, two characters per byte, so the range ends at start plus half its
        // length.
        ranges.emplace_back(start, start + static_cast<quint64>(match.captured(2).size() / 2));
    }
    return ranges;
}

struct SCrashCase {
    const char* name;
    ECrash crash;
    int signal;
    const char* function; // in the crashed thread's backtrace
    int minThreads;
};

class CrashDumpTest : public testing::TestWithParam<SCrashCase> {};

} // namespace

TEST_P(CrashDumpTest, DumpReadBackByIndependentReaders)
{
    const SCrashCase& c = GetParam();
    QTemporaryDir dir;
    const int status = CrashChild(dir.path(), c.crash);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    const QString dump = OnlyDump(dir.path());
    ASSERT_FALSE(dump.isEmpty());
    // The file name must look like a version-4 UUID.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.dmp$")
                    .match(QFileInfo(dump).fileName())
                    .hasMatch());

    const QString yaml = Yaml(dump);
    EXPECT_EQ(Values(yaml, "Processor Arch"), QStringList{"AMD64"});
    EXPECT_EQ(Values(yaml, "Platform ID"), QStringList{"Linux"});
    // The signal number in upper-case hex; e.g. SIGSEGV, 11, gives "0xB".
    EXPECT_EQ(Values(yaml, "Exception Code"), QStringList{"0x" + QString::number(c.signal, 16).toUpper()});
    if (c.crash == ECrash::NullWrite || c.crash == ECrash::NullWriteOnWorker) {
        EXPECT_EQ(Values(yaml, "Exception Address"), QStringList{"0x10"});
    }
    // obj2yaml writes "Thread ID" in the exception stream and "Thread Id" in the thread list; the
    // crashed thread must be among the listed ones.
    const QStringList crashedThread = Values(yaml, "Thread ID");
    const QStringList threads = Values(yaml, "Thread Id");
    ASSERT_EQ(crashedThread.size(), 1);
    EXPECT_TRUE(threads.contains(crashedThread.front())) << qPrintable(threads.join(' '));
    EXPECT_GE(threads.size(), c.minThreads);
    EXPECT_TRUE(Values(yaml, "Module Name").contains("'" + QFileInfo("/proc/self/exe").canonicalFilePath() + "'"));
    EXPECT_TRUE(yaml.contains("Type:            LinuxProcStatus"));
    EXPECT_TRUE(yaml.contains("Type:            LinuxMaps"));
    EXPECT_TRUE(yaml.contains("Type:            LinuxCMDLine"));

    const QString backtrace = Backtrace(dump);
    EXPECT_TRUE(backtrace.contains("stop reason = signal SIG")) << qPrintable(backtrace);
    EXPECT_TRUE(backtrace.contains(c.function)) << qPrintable(backtrace);
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashDumpTest,
    testing::Values(SCrashCase{"NullWrite", ECrash::NullWrite, SIGSEGV, "CrashByNullWrite", 1},
                    SCrashCase{"Abort", ECrash::Abort, SIGABRT, "CrashByAbort", 1},
                    SCrashCase{"StackOverflowOnWorker", ECrash::StackOverflow, SIGSEGV, "RecurseWithoutEnd", 2},
                    SCrashCase{"NullWriteOnWorker", ECrash::NullWriteOnWorker, SIGSEGV, "CrashByNullWrite", 2}),
    [](const testing::TestParamInfo<SCrashCase>& info) { return std::string(info.param.name); });

// A forked child has this process's start-up block at the same addresses.
TEST(CrashHandler, MainThreadStackStopsBelowArgumentsEnvironmentAndAuxiliaryVector)
{
    QTemporaryDir dir;
    const int status = CrashChild(dir.path(), ECrash::NullWrite);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const QString dump = OnlyDump(dir.path());
    ASSERT_FALSE(dump.isEmpty());
    const auto ranges = MemoryRanges(Yaml(dump));
    ASSERT_FALSE(ranges.empty());
    const char* path = std::getenv("PATH");
    ASSERT_NE(path, nullptr);
    // The auxiliary vector's random bytes and the environment strings both sit in the start-up
    // block, so neither address may fall in any saved memory range.
    const quint64 secrets[] = {getauxval(AT_RANDOM), reinterpret_cast<quint64>(path)};
    for (const quint64 address : secrets)
        for (const auto& range : ranges)
            EXPECT_FALSE(address >= range.first && address < range.second)
                << std::hex << address << " in " << range.first << "-" << range.second;
    EXPECT_TRUE(Backtrace(dump).contains("CrashByNullWrite"));
}

namespace {

struct SSeen {
    std::atomic<int> calls{0};
    std::string folder;
    std::string id;
};

bool Remember(const char* folder, const char* id, void* context, bool succeeded)
{
    auto* seen = static_cast<SSeen*>(context);
    seen->folder = folder;
    seen->id = id;
    if (succeeded)
        ++seen->calls;
    return true;
}

void Idle(void* stop)
{
    while (!static_cast<std::atomic<bool>*>(stop)->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST(CrashHandler, WriteDumpNowDumpsEveryThreadWithoutException)
{
    QTemporaryDir dir;
    SSeen seen;
    std::atomic<bool> stop{false};
    utils::CThread worker(&Idle, &stop);
    {
        crash::CExceptionHandler handler(QFile::encodeName(dir.path()).toStdString(), &Remember, &seen);
        ASSERT_TRUE(handler.WriteDumpNow());
        const std::string first = seen.id;
        ASSERT_TRUE(handler.WriteDumpNow());
        // Each dump gets a new id.
        EXPECT_NE(seen.id, first);
    }
    stop = true;
    // Checked after the handler is gone, so both callbacks have run.
    EXPECT_EQ(seen.calls, 2);
    // The folder handed to the callback ends with '/'.
    EXPECT_EQ(seen.folder, QFile::encodeName(dir.path()).toStdString() + "/");
    const QString dump = dir.path() + "/" + QString::fromStdString(seen.id) + ".dmp";
    ASSERT_TRUE(QFileInfo(dump).isFile());
    const QString yaml = Yaml(dump);
    EXPECT_TRUE(Values(yaml, "Exception Code").isEmpty());
    EXPECT_GE(Values(yaml, "Thread Id").size(), 2) << "the worker is stopped with ptrace and dumped";
    EXPECT_TRUE(Backtrace(dump).contains("WriteDumpNow"));
}

TEST(CrashHandler, WithoutPtraceTheRequestingThreadIsDumpedAlone)
{
    QTemporaryDir dir;
    SSeen seen;
    std::atomic<bool> stop{false};
    utils::CThread worker(&Idle, &stop);
    // The flag is global, so it is set back to true right after the dump.
    crash::SetThreadStopForTesting(false);
    {
        crash::CExceptionHandler handler(QFile::encodeName(dir.path()).toStdString(), &Remember, &seen);
        EXPECT_TRUE(handler.WriteDumpNow());
    }
    crash::SetThreadStopForTesting(true);
    stop = true;
    const QString dump = dir.path() + "/" + QString::fromStdString(seen.id) + ".dmp";
    EXPECT_EQ(Values(Yaml(dump), "Thread Id").size(), 1);
    EXPECT_TRUE(Backtrace(dump).contains("WriteDumpNow"));
}

TEST(CrashHandler, UninstallPutsPreviousHandlersBack)
{
    struct sigaction mine {};
    mine.sa_handler = [](int) {};
    struct sigaction saved {};
    // A handler of its own first, with the previous one kept to restore at the end.
    ASSERT_EQ(sigaction(SIGBUS, &mine, &saved), 0);
    {
        QTemporaryDir dir;
        crash::CExceptionHandler handler(QFile::encodeName(dir.path()).toStdString(), &RecordDump, nullptr);
        struct sigaction now {};
        sigaction(SIGBUS, nullptr, &now);
        EXPECT_NE(now.sa_handler, mine.sa_handler);
        // A second handler while one is installed must throw std::logic_error.
        EXPECT_THROW(crash::CExceptionHandler(QFile::encodeName(dir.path()).toStdString(), &RecordDump, nullptr),
                     std::logic_error);
    }
    struct sigaction after {};
    sigaction(SIGBUS, nullptr, &after);
    EXPECT_EQ(after.sa_handler, mine.sa_handler);
    sigaction(SIGBUS, &saved, nullptr);
}
