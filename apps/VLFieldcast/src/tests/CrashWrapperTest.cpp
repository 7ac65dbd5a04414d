/*
 * Runs the crash test program in its own home, runtime and program folders, then checks what it
 * left behind: dumps, the crash archive as listed by a Python helper, and the reporter's
 * arguments. The fixture copies the program and a reporter into the program folder, and RunProgram
 * points HOME and XDG_RUNTIME_DIR at the test folders. The reporter chosen with STAND_IN_REPORTER
 * writes its arguments to a file, which ReporterArguments waits for. CrashKindTest repeats one
 * check over four crash modes, each paired with the signal it must end in.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <functional>
#include <ostream>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Expected second reporter argument when no description is given. The comparison is exact, so the
// trailing space must match.
const QString kDefaultDescription = QStringLiteral("VLBreakpadQt generate crash report ");

// Polls every 10 ms. The condition is tested before the deadline, so a condition that already
// holds returns true even with 0 seconds. With 20 seconds it gives up after roughly 2000 polls.
bool WaitUntil(const std::function<bool()>& condition, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(10);
    }
    return true;
}

bool WriteFile(const QString& path, const QByteArray& content)
{
    // Parent folders are made first so tests can seed files deep inside the scratch folder. A
    // short write counts as failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A home, a runtime folder and a program folder of their own for each test; the program and a
// reporter are copied into the program folder, where the wrapper looks for the reporter.
class CrashWrapperTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Root.isValid());
        ASSERT_TRUE(QDir().mkpath(Bin()) && QDir().mkpath(Home()) && QDir().mkpath(Run()));
        // The runtime folder is made owner-only, the mode XDG_RUNTIME_DIR is expected to have,
        // before the program creates its scratch folders under it.
        QFile::setPermissions(Run(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(QFile::copy(CRASH_TEST_PROGRAM, Bin() + "/crash_test_program"));
        UseReporter(STAND_IN_REPORTER);
    }

    // A detached stand-in reporter ends before the folders go.
    void TearDown() override
    {
        // The list read here is thrown away; only the wait matters.
        if (m_StandInStarted)
            ReporterArguments();
    }

    QString Bin() const { return m_Root.path() + "/bin"; }
    QString Home() const { return m_Root.path() + "/home"; }
    QString Run() const { return m_Root.path() + "/run"; }
    QString Logs() const { return Home() + "/logs/"; }
    // Lies under the runtime folder, so it follows the XDG_RUNTIME_DIR that RunProgram passes in.
    QString Scratch() const { return Run() + "/Velmora Mixdesk Fieldcast/temp"; }
    QString Archive() const { return Scratch() + "/crashreport.zip"; }
    QString Dumps() const { return Scratch() + "/savedumps"; }

    void UseReporter(const QString& path)
    {
        // Any earlier reporter copy is removed first, so an empty path leaves the program folder
        // with no reporter at all.
        QFile::remove(Bin() + "/VLMixdeskCrashReporter");
        // Decides whether a finished run marks the reporter as started, which TearDown then waits
        // for.
        m_StandIn = path == STAND_IN_REPORTER;
        if (!path.isEmpty()) {
            ASSERT_TRUE(QFile::copy(path, Bin() + "/VLMixdeskCrashReporter"));
        }
    }

    // Runs the program to its end; the signal that ended it, 0 when it exited.
    int RunProgram(const QStringList& arguments, int* exitCode = nullptr)
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", Home());
        environment.insert("XDG_RUNTIME_DIR", Run());
        program.setProcessEnvironment(environment);
        // The program's stderr shows in the test output, while its stdout is discarded.
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(Bin() + "/crash_test_program", arguments);
        // A program that outlives 90 seconds is killed and reported. The -1 matches no signal, so
        // the caller's check fails as well.
        if (!program.waitForFinished(90000)) {
            program.kill();
            program.waitForFinished();
            ADD_FAILURE() << "the program did not end";
            return -1;
        }
        // Set only after the program has ended, so TearDown waits only for reporters a finished
        // run may have started.
        m_StandInStarted = m_StandIn;
        if (exitCode)
            *exitCode = program.exitCode();
        // On a crash exit QProcess keeps the ending signal in exitCode, so callers compare it with
        // SIGSEGV or SIGABRT. A normal exit yields 0, and its code is returned through exitCode.
        return program.exitStatus() == QProcess::CrashExit ? program.exitCode() : 0;
    }

    // Sorted by name, so tests can index the list in a fixed order.
    QStringList DumpNames() const { return QDir(Dumps()).entryList({"*.dmp"}, QDir::Files, QDir::Name); }

    // The stand-in reporter's arguments, once it has run.
    QStringList ReporterArguments() const
    {
        const QString path = Run() + "/reporter-arguments";
        // A reporter that never wrote the file gives a one-element list whose text names the
        // problem in the failure message.
        if (!WaitUntil([&] { return QFileInfo::exists(path); }, 20))
            return {"no reporter ran"};
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QStringList arguments = QString::fromUtf8(file.readAll()).split('\n');
        // The file ends with a newline, so splitting "a\nb\n" gives "a", "b" and an empty last
        // piece, which is dropped here.
        arguments.removeLast();
        return arguments;
    }

    // "name size holds-crash-record" per entry, as Python's zipfile reads the archive.
    QStringList ArchiveEntries() const
    {
        QProcess lister;
        lister.start("python3", {ZIP_LISTER, Archive()});
        // If python3 fails, a single entry carrying its stderr replaces the listing, so size
        // checks fail with the reason.
        if (!lister.waitForFinished(30000) || lister.exitCode() != 0)
            return {"unreadable: " + QString::fromUtf8(lister.readAllStandardError())};
        return QString::fromUtf8(lister.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    QStringList ArchiveNames() const
    {
        QStringList names;
        for (const QString& entry : ArchiveEntries())
            names << entry.section(' ', 0, 0);
        return names;
    }

    QTemporaryDir m_Root;
    bool m_StandIn = false;
    bool m_StandInStarted = false;
};

// A crash mode paired with the signal the program must end with.
struct SCrashCase {
    const char* mode;
    int signal;
};

class CrashKindTest : public CrashWrapperTest, public testing::WithParamInterface<SCrashCase> {};

} // namespace

TEST_P(CrashKindTest, CrashLeavesDumpArchiveAndReporterStart)
{
    // An archive from an earlier crash is seeded first, so two entries afterwards show that it was
    // replaced, not appended to.
    ASSERT_TRUE(WriteFile(Archive(), "an archive of an earlier crash"));
    EXPECT_EQ(RunProgram({GetParam().mode}), GetParam().signal);

    const QStringList dumps = DumpNames();
    ASSERT_EQ(dumps.size(), 1);
    const QStringList entries = ArchiveEntries();
    ASSERT_EQ(entries.size(), 2) << qPrintable(entries.join('\n'));
    EXPECT_EQ(entries[0].section(' ', 0, 0), dumps[0]);
    EXPECT_EQ(entries[0].section(' ', 1, 1).toLongLong(), QFileInfo(Dumps() + '/' + dumps[0]).size());
    EXPECT_EQ(entries[1].section(' ', 0, 0), "fieldcast.log");
    // The third listing field is "1" when the archived log holds the record of the crash.
    EXPECT_EQ(entries[1].section(' ', 2, 2), "1") << "the log record of the crash is in the archived log";
    // The last argument is "EMPTY" because the program passes an empty string as the fourth
    // wrapper parameter.
    EXPECT_EQ(ReporterArguments(), QStringList({"Fieldcast 1.0.15", kDefaultDescription, Archive(), "EMPTY"}));
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashKindTest,
                         testing::Values(SCrashCase{"null-write", SIGSEGV}, SCrashCase{"abort", SIGABRT},
                                         SCrashCase{"stack-overflow", SIGSEGV}, SCrashCase{"log-lock", SIGSEGV}),
                         [](const testing::TestParamInfo<SCrashCase>& info) {
                             // Test names may not contain dashes, so "null-write" becomes
                             // "nullwrite".
                             QString name = info.param.mode;
                             return name.remove('-').toStdString();
                         });

TEST_F(CrashWrapperTest, CrashBeforeObserverArchivesTheDumpAlone)
{
    // Without the observer no log joins the archive; it holds the dump alone.
    EXPECT_EQ(RunProgram({"before-observer"}), SIGSEGV);
    const QStringList dumps = DumpNames();
    ASSERT_EQ(dumps.size(), 1);
    EXPECT_EQ(ArchiveNames(), dumps);
    EXPECT_EQ(ReporterArguments().value(1), kDefaultDescription);
}

TEST_F(CrashWrapperTest, RotatedLogJoinsTheArchive)
{
    // A log that was moved aside earlier is seeded, so it must follow the current log in the
    // archive.
    ASSERT_TRUE(WriteFile(Logs() + "fieldcast_old.log", "an older log\r\n"));
    EXPECT_EQ(RunProgram({"null-write"}), SIGSEGV);
    const QStringList names = ArchiveNames();
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names.mid(1), QStringList({"fieldcast.log", "fieldcast_old.log"}));
}

TEST_F(CrashWrapperTest, FullLogIsArchivedAsItWasAtTheCrash)
{
    EXPECT_EQ(RunProgram({"full-log"}), SIGSEGV);
    const QStringList entries = ArchiveEntries();
    ASSERT_EQ(entries.size(), 2) << qPrintable(entries.join('\n'));
    EXPECT_EQ(entries[1].section(' ', 0, 0), "fieldcast.log");
    EXPECT_GE(entries[1].section(' ', 1, 1).toLongLong(), 6291456);
    EXPECT_EQ(entries[1].section(' ', 2, 2), "1");
    EXPECT_FALSE(QFileInfo::exists(Logs() + "fieldcast_old.log"));
}

TEST_F(CrashWrapperTest, EarlierDumpsStayAndOnlyTheNewOneIsArchived)
{
    // The earlier dump must survive. With two dumps sorted by name, the archive must start with
    // the other one.
    ASSERT_TRUE(WriteFile(Dumps() + "/00000000-0000-4000-8000-000000000000.dmp", "an earlier dump"));
    EXPECT_EQ(RunProgram({"null-write"}), SIGSEGV);
    const QStringList dumps = DumpNames();
    ASSERT_EQ(dumps.size(), 2);
    EXPECT_EQ(ArchiveNames().value(0), dumps[1]);
}

TEST_F(CrashWrapperTest, EmptyIdentificationIsSentAsEmptyWord)
{
    // An empty identification reaches the reporter as the word "EMPTY".
    EXPECT_EQ(RunProgram({"null-write", ""}), SIGSEGV);
    EXPECT_EQ(ReporterArguments(), QStringList({"EMPTY", kDefaultDescription, Archive(), "EMPTY"}));
}

TEST_F(CrashWrapperTest, ReporterScratchFilesGoSubFoldersStay)
{
    ASSERT_TRUE(WriteFile(Scratch() + "/forzip/file.txt", "scratch"));
    ASSERT_TRUE(WriteFile(Scratch() + "/forzip/.hidden", "scratch"));
    ASSERT_TRUE(WriteFile(Scratch() + "/forzip/sub/kept.txt", "kept"));
    EXPECT_EQ(RunProgram({"null-write"}), SIGSEGV);
    // Waiting for the reporter's arguments first makes the folder check come after the reporter
    // start.
    ASSERT_EQ(ReporterArguments().size(), 4);
    // Plain and hidden files in forzip are gone, while the subfolder stays with its contents.
    EXPECT_EQ(QDir(Scratch() + "/forzip").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"sub"});
    EXPECT_TRUE(QFileInfo::exists(Scratch() + "/forzip/sub/kept.txt"));
}

TEST_F(CrashWrapperTest, MissingReporterKeepsScratchFilesAndStillWritesArchive)
{
    // With no reporter copied, scratch files stay in place, yet the archive of dump plus log is
    // still written.
    UseReporter(QString());
    ASSERT_TRUE(WriteFile(Scratch() + "/forzip/file.txt", "scratch"));
    EXPECT_EQ(RunProgram({"null-write"}), SIGSEGV);
    EXPECT_EQ(ArchiveNames().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(Scratch() + "/forzip/file.txt"));
}

TEST_F(CrashWrapperTest, WriteDumpNowHandlesLikeACrashAndGoesOn)
{
    int exitCode = -1;
    // The program must exit normally with code 0 after writing the dump, i.e. it continues past
    // the handling.
    EXPECT_EQ(RunProgram({"write-now"}, &exitCode), 0);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(DumpNames().size(), 1);
    EXPECT_EQ(ArchiveNames().value(0), DumpNames()[0]);
    EXPECT_EQ(ReporterArguments().size(), 4);
}

TEST_F(CrashWrapperTest, CrashFilesArePrivate)
{
    EXPECT_EQ(RunProgram({"null-write"}), SIGSEGV);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const QString& folder : {Scratch(), Dumps()}) {
        // Folders may carry owner bits only. Qt's User flags name the current user and are allowed
        // as well.
        EXPECT_EQ(QFileInfo(folder).permissions() &
                      ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  QFileDevice::Permissions())
            << qPrintable(folder);
    }
    const QString dump = Dumps() + '/' + DumpNames().value(0);
    EXPECT_EQ(QFileInfo(dump).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

TEST_F(CrashWrapperTest, CrashReportModeTakesOnlyDumpsOfItsOwnFolder)
{
    ASSERT_TRUE(WriteFile(Home() + "/secret.dmp", "not a crash dump"));
    const QString dumps = Scratch() + "/savedumps/";
    const QString id = "0123abcd-0000-4000-8000-0123456789ab";
    // Refused calls: a dump folder outside the scratch folder, an id that climbs out of the dump
    // folder, and too few arguments.
    const QStringList refused[] = {
        {"--crash-report", "Fieldcast 1.0.15", Home() + "/", "secret", "observer"},
        {"--crash-report", "Fieldcast 1.0.15", dumps, "../../../../home/secret", "observer"},
        {"--crash-report", "Fieldcast 1.0.15", dumps},
    };
    for (const QStringList& arguments : refused) {
        int exitCode = 0;
        EXPECT_EQ(RunProgram(arguments, &exitCode), 0);
        // Each refusal ends normally with code 2 and writes no archive.
        EXPECT_EQ(exitCode, 2) << qPrintable(arguments.join(' '));
        EXPECT_FALSE(QFileInfo::exists(Archive()));
    }
    m_StandInStarted = false;
    int exitCode = -1;
    // A well-formed call inside the dump folder exits with 0 and starts the reporter.
    RunProgram({"--crash-report", "Fieldcast 1.0.15", dumps, id, "none"}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ReporterArguments().size(), 4);
}

// The real reporter opens its dialog with the archive; its own tests take it from there.
TEST_F(CrashWrapperTest, RealReporterStartsWithTheArchive)
{
    // The real reporter opens a window, so an X display is needed.
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "needs an X server: run through scripts/with-services.sh";
    UseReporter(REAL_REPORTER);
    EXPECT_EQ(RunProgram({"null-write"}), SIGSEGV);
    const QString reporter = Bin() + "/VLMixdeskCrashReporter";
    QString pid;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Finds the reporter by matching each process's exe link against the copied program.
            // If several match, the last one found wins.
            for (const QString& entry : QDir("/proc").entryList(QDir::Dirs))
                if (QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == reporter)
                    pid = entry;
            return !pid.isEmpty();
        },
        20));
    QFile cmdline("/proc/" + pid + "/cmdline");
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    // cmdline is NUL-separated: index 0 is the program, 1 the identification, 3 the archive path.
    const QList<QByteArray> arguments = cmdline.readAll().split('\0');
    EXPECT_EQ(arguments.value(1), "Fieldcast 1.0.15");
    EXPECT_EQ(arguments.value(3), QFile::encodeName(Archive()));
    // kill with signal 0 only tests whether the process exists.
    EXPECT_TRUE(WaitUntil([&] { return kill(pid.toInt(), 0) == 0; }, 1)) << "the reporter keeps running";
    // The real reporter keeps running, so it is ended here and waited for before the temporary
    // folders are removed.
    kill(pid.toInt(), SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return kill(pid.toInt(), 0) != 0; }, 20));
}
