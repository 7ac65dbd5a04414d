/*
 * Exercises QFileDownloader against a Python HTTP server on loopback, started once for the suite
 * and reached through paths whose query strings shape each response. Each test drives a download
 * through Run, which spins a nested event loop until the finished or error spy records something
 * and returns the error text. Checks cover the written file, any file left in the fixture's
 * directory, the error text and, through CCloseReports, when the server saw a connection closed.
 * The spies keep their records across Run calls, so tests with several downloads clear them in
 * between.
 */
#include "QtUtils/QFileDownloader.h"

#include <gtest/gtest.h>
#include <utils_test/CloseReports.h>
#include <utils_test/NestedLoop.h>
#include <utils_test/PeakMemory.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

namespace {
// A body of hundreds of MiB takes half a minute on a loaded two-core machine under the sanitizers;
// the wait for a download's outcome ends as soon as it arrives.
constexpr int kOutcomeWaitMs = 60000;

QByteArray Body(int size)
{
    // Byte i is i % 251, so the content at any offset is known, and a block landing at an offset
    // off by a power of two would not match.
    QByteArray data(size, 0);
    for (int i = 0; i < size; ++i)
        data[i] = char(i % 251);
    return data;
}

// Starts tests/http_test_server.py on 127.0.0.1 for the whole suite.
class FileDownloader : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // An ASSERT here ends only this function; s_Port then stays 0 and SetUp fails every test.
        ASSERT_FALSE(python.isEmpty()) << "python3 is needed for the loopback HTTP server";
        s_Server = std::make_unique<QProcess>();
        s_Server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        s_Server->start(python, {QStringLiteral(QTUTILS_TEST_DIR "/http_test_server.py")});
        ASSERT_TRUE(s_Server->waitForStarted(5000));
        QElapsedTimer clock;
        clock.start();
        // Waits up to 10 s in 500 ms slices for the server's first line.
        while (!s_Server->canReadLine() && clock.elapsed() < 10000)
            s_Server->waitForReadyRead(500);
        const QByteArray line = s_Server->readLine().trimmed();
        ASSERT_TRUE(line.startsWith("PORT ")) << "server said: " << line.constData();
        // The port is the number after "PORT ", so "PORT 8123" gives 8123.
        s_Port = line.mid(5).toInt();
    }

    static void TearDownTestSuite()
    {
        if (s_Server) {
            s_Server->kill();
            // Waiting reaps the killed process before the QProcess is destroyed.
            s_Server->waitForFinished(5000);
            s_Server.reset();
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        // Reports a failed suite setup in every test instead of a confusing connection error.
        ASSERT_GT(s_Port, 0);
        m_Target = m_Dir.filePath(QStringLiteral("update.tar.gz"));
    }

    static QUrl Url(const QString& path) { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(s_Port).arg(path)); }

    // The body bytes the server had sent on each connection for the path (with its query) that the
    // client closed while the server held it open. Reports arrive through the event loop.
    static QList<qint64> ClosedConnections(const QString& path) { return s_Closes.For(*s_Server, path); }

    // Runs one download to its end; returns the error text, or an empty text on finished().
    QString Run(const QString& path, int timeoutMs, bool abortAtFirstProgress = false)
    {
        // The abort slot is disconnected after the run, so later runs in the same test are not
        // aborted; a default Connection makes that disconnect do nothing.
        const QMetaObject::Connection abort = abortAtFirstProgress
                                                  ? QObject::connect(&m_Downloader, &QFileDownloader::downloadProgress,
                                                                     &m_Downloader, [this] { m_Downloader.Abort(); })
                                                  : QMetaObject::Connection();
        m_Downloader.Download(Url(path), m_Target, timeoutMs);
        // Returns as soon as either spy has a record, or after kOutcomeWaitMs.
        utils_test::RunNestedLoop([this] { return !m_Finished.isEmpty() || !m_Error.isEmpty(); }, kOutcomeWaitMs);
        QObject::disconnect(abort);
        // Records left from an earlier run count here too, so callers clear both spies between
        // downloads.
        EXPECT_EQ(m_Finished.count() + m_Error.count(), 1) << "exactly one outcome per download";
        // The message is the first argument of the first error signal.
        return m_Error.isEmpty() ? QString() : m_Error.at(0).at(0).toString();
    }

    // Hidden is included so dot-named temporary files are seen as well.
    QStringList FilesInDir() const { return QDir(m_Dir.path()).entryList(QDir::Files | QDir::Hidden); }

    static std::unique_ptr<QProcess> s_Server;
    static int s_Port;
    static utils_test::CCloseReports s_Closes;
    QTemporaryDir m_Dir;
    QString m_Target;
    QFileDownloader m_Downloader;
    // Declared after m_Downloader, so it exists when these spies connect to it.
    QSignalSpy m_Finished{&m_Downloader, &QFileDownloader::finished};
    QSignalSpy m_Error{&m_Downloader, &QFileDownloader::error};
    QSignalSpy m_Progress{&m_Downloader, &QFileDownloader::downloadProgress};
};

std::unique_ptr<QProcess> FileDownloader::s_Server;
int FileDownloader::s_Port = 0;
utils_test::CCloseReports FileDownloader::s_Closes;

TEST_F(FileDownloader, SuccessWritesTheWholeBodyAndReportsProgress)
{
    const int size = 300000;
    // 300000 bytes in 65536-byte chunks are four full chunks and one of 37856, so at least two
    // progress reports are expected.
    EXPECT_EQ(Run(QStringLiteral("/data/%1?chunk=65536&delay=150").arg(size), 5000), QString());
    QFile file(m_Target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == Body(size));
    EXPECT_EQ(FilesInDir(), QStringList{QStringLiteral("update.tar.gz")}) << "no temporary file left";
    ASSERT_GE(m_Progress.count(), 2);
    const QList<QVariant> last = m_Progress.last();
    // The last report holds received and total, both the full size.
    EXPECT_EQ(last.at(0).toLongLong(), size);
    EXPECT_EQ(last.at(1).toLongLong(), size);
    for (const auto& report : m_Progress)
        EXPECT_LE(report.at(0).toLongLong(), size);
}

TEST_F(FileDownloader, BodiesOverTheLimitAreRefusedWithNothingKept)
{
    struct SCase {
        const char* path;
        qint64 limit;
        bool refused;
    };
    // A limit equal to the body size is accepted, so only larger bodies are refused, whether the
    // size is announced or found as data arrives.
    const SCase cases[] = {
        {"/data/300000?chunk=65536", 100000, true},    // announced
        {"/unsized/300000?chunk=65536", 100000, true}, // found while it arrives
        {"/unsized/300000?chunk=65536", 300000, false},
        {"/data/300000?chunk=65536", 300000, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        // One fixture serves every case, so the target and both spies are reset each time.
        QFile::remove(m_Target);
        m_Finished.clear();
        m_Error.clear();
        m_Downloader.SetMaxBytes(c.limit);
        const QString result = Run(QLatin1String(c.path), 5000);
        if (c.refused) {
            EXPECT_EQ(result, QStringLiteral("Download larger than %1 bytes").arg(c.limit));
            EXPECT_TRUE(FilesInDir().isEmpty()) << FilesInDir().join(QLatin1Char(' ')).toStdString();
        } else {
            EXPECT_EQ(result, QString());
            EXPECT_EQ(QFileInfo(m_Target).size(), 300000);
        }
    }
}

TEST_F(FileDownloader, ReplacesAnExistingTargetOnlyOnSuccess)
{
    QFile old(m_Target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    // A failed download must leave an existing target untouched.
    EXPECT_FALSE(Run(QStringLiteral("/missing"), 5000).isEmpty());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents"));
}

TEST_F(FileDownloader, PausesShorterThanTheTimeOutComplete)
{
    // 6 chunks 150 ms apart: 750 ms in all against a 400 ms inactivity limit.
    EXPECT_EQ(Run(QStringLiteral("/data/6000?chunk=1000&delay=150"), 400), QString());
    EXPECT_EQ(QFileInfo(m_Target).size(), 6000);
}

TEST_F(FileDownloader, EmptyBodyMakesAnEmptyFile)
{
    EXPECT_EQ(Run(QStringLiteral("/empty"), 5000), QString());
    EXPECT_TRUE(QFileInfo::exists(m_Target));
    EXPECT_EQ(QFileInfo(m_Target).size(), 0);
}

TEST_F(FileDownloader, StalledServerHitsTheTimeOut)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Run(QStringLiteral("/stall"), 300), QStringLiteral("Invalid http response)"));
    // Shows the 300 ms inactivity timeout ended the run, not kOutcomeWaitMs.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(QFileInfo::exists(m_Target));
    EXPECT_TRUE(FilesInDir().isEmpty()) << FilesInDir().join(' ').toStdString();
}

TEST_F(FileDownloader, AbortEndsAsAFailure)
{
    // Aborting at the first progress report ends with the same message as a timeout.
    EXPECT_EQ(Run(QStringLiteral("/stall"), 10000, true), QStringLiteral("Invalid http response)"));
    EXPECT_TRUE(FilesInDir().isEmpty());
}

TEST_F(FileDownloader, AbortedTransferIsClosedBeforeTheErrorIsReported)
{
    // Each case has its own query so ClosedConnections tells its connection apart from the others
    // on the shared server.
    const struct {
        const char* path;
        qint64 limit;
        int timeoutMs;
        bool abort;
        QString error;
    } cases[] = {
        {"/stall?refused", 500, 10000, false, QStringLiteral("Download larger than 500 bytes")},
        {"/stall?timed-out", 0, 300, false, QStringLiteral("Invalid http response)")},
        {"/stall?aborted", 0, 10000, true, QStringLiteral("Invalid http response)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QLatin1String(c.path);
        m_Finished.clear();
        m_Error.clear();
        m_Downloader.SetMaxBytes(c.limit);
        // A stand-in for an error box: an event loop of its own that turns until the server has seen
        // the connection closed, for 3 s at most.
        bool closeSeen = false;
        // The error slot blocks in a nested loop as a modal box would, so closeSeen is true only
        // if the server hears the close while the error is still being delivered.
        const QMetaObject::Connection box = QObject::connect(&m_Downloader, &QFileDownloader::error, [&] {
            closeSeen = utils_test::RunNestedLoop([&] { return !ClosedConnections(path).isEmpty(); }, 3000);
        });
        EXPECT_EQ(Run(path, c.timeoutMs, c.abort).toStdString(), c.error.toStdString());
        QObject::disconnect(box);
        EXPECT_TRUE(closeSeen) << "the connection was still open after 3 s in the box";
        EXPECT_TRUE(FilesInDir().isEmpty()) << FilesInDir().join(' ').toStdString();
    }
}

// A large body passes through a bounded window: the network is held back instead of memory growing,
// and a body over the limit is refused as it arrives, within a few MiB of the limit.
TEST_F(FileDownloader, LargeBodiesAreTakenInBoundedMemory)
{
    constexpr qint64 kMiB = qint64(1) << 20;
    // Taken whole, a body shows the memory bound where it is measured; the sanitizers do not measure
    // it, and there a quarter of it keeps the test's time down.
    constexpr qint64 kWhole = utils_test::CPeakMemory::kMeasurable ? 256 * kMiB : 64 * kMiB;
    const struct {
        QString path;
        qint64 limit;
        qint64 size; // of the file made, or 0 when the body is refused
    } cases[] = {
        {QStringLiteral("/stream/1073741824?length=no"), 64 * kMiB, 0},
        {QStringLiteral("/stream/1073741824?length=yes"), 64 * kMiB, 0},
        {QStringLiteral("/stream/%1?length=no").arg(kWhole), 512 * kMiB, kWhole},
        {QStringLiteral("/stream/%1?length=yes").arg(kWhole), 512 * kMiB, kWhole},
    };
    for (const auto& c : cases) {
        const QString& path = c.path;
        SCOPED_TRACE(path.toStdString());
        QFile::remove(m_Target);
        m_Finished.clear();
        m_Error.clear();
        m_Downloader.SetMaxBytes(c.limit);
        const utils_test::CPeakMemory peak;
        const QString result = Run(path, 10000);
        if (utils_test::CPeakMemory::kMeasurable) {
            EXPECT_LT(peak.GrowthBytes(), 48 * kMiB) << "peak memory over the start";
        }
        if (c.size == 0) {
            EXPECT_EQ(result.toStdString(), QStringLiteral("Download larger than %1 bytes").arg(c.limit).toStdString());
            ASSERT_TRUE(utils_test::RunNestedLoop([&] { return !ClosedConnections(path).isEmpty(); }, 10000));
            // The server may send up to 16 MiB past the limit before the close reaches it.
            EXPECT_LE(ClosedConnections(path).first(), c.limit + 16 * kMiB) << "bytes sent before the close";
            EXPECT_TRUE(FilesInDir().isEmpty()) << FilesInDir().join(' ').toStdString();
            continue;
        }
        EXPECT_EQ(result, QString());
        QFile file(m_Target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.size(), c.size);
        // Samples the start, a third in and the last 4096 bytes. With r = at % 251, Body(4096 +
        // r).mid(r) is the 4096 bytes starting at value r; for a 256 MiB body, at = 89478485 gives
        // r = 248.
        for (const qint64 at : {qint64(0), c.size / 3, c.size - 4096}) {
            ASSERT_TRUE(file.seek(at));
            EXPECT_TRUE(file.read(4096) == Body(4096 + int(at % 251)).mid(int(at % 251))) << at;
        }
    }
}

TEST_F(FileDownloader, NotFoundNamesTheReasonPhrase)
{
    EXPECT_EQ(Run(QStringLiteral("/missing"), 5000), QStringLiteral("Invalid http response (Not Found)"));
    EXPECT_FALSE(QFileInfo::exists(m_Target));
}

TEST_F(FileDownloader, DroppedConnectionLeavesNoFile)
{
    const QString message = Run(QStringLiteral("/drop"), 5000);
    // Only the prefix is fixed; the rest of the message comes from the network layer.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Network error "))) << message.toStdString();
    EXPECT_TRUE(FilesInDir().isEmpty()) << FilesInDir().join(' ').toStdString();
}

TEST_F(FileDownloader, UnreachableHostHasNoStatus)
{
    // Port 1 on loopback: nothing listens there.
    const QString message = [this] {
        // Calls Download directly and waits only on the error spy, since nothing can finish on a
        // refused connection.
        m_Downloader.Download(QUrl(QStringLiteral("http://127.0.0.1:1/")), m_Target, 5000);
        m_Error.wait(10000);
        return m_Error.isEmpty() ? QString() : m_Error.at(0).at(0).toString();
    }();
    EXPECT_EQ(message, QStringLiteral("Invalid http response)"));
}

TEST_F(FileDownloader, TargetThatCannotBeWrittenIsReported)
{
    // blocker is a plain file, so no directory can exist at blocker/sub and opening the target
    // fails.
    QFile blocker(m_Dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_Target = m_Dir.filePath(QStringLiteral("blocker/sub/update.tar.gz"));
    EXPECT_EQ(Run(QStringLiteral("/data/1000"), 5000),
              QStringLiteral("Failed to open file \"%1\" for writing").arg(m_Target));
    // Only blocker remains: no partial or temporary file is left.
    EXPECT_EQ(FilesInDir(), QStringList{QStringLiteral("blocker")});
}

TEST_F(FileDownloader, NextDownloadAfterAFailureWorks)
{
    EXPECT_FALSE(Run(QStringLiteral("/missing"), 5000).isEmpty());
    // Cleared so the next Run counts only its own outcome.
    m_Error.clear();
    EXPECT_EQ(Run(QStringLiteral("/data/10"), 5000), QString());
    EXPECT_EQ(QFileInfo(m_Target).size(), 10);
}
} // namespace

namespace {
TEST_F(FileDownloader, StartingAgainDropsTheRunningTransfer)
{
    // Run starts a second download on the same target, replacing this stalled one; the 100 ms wait
    // afterwards shows the dropped transfer reports nothing late.
    m_Downloader.Download(Url(QStringLiteral("/stall")), m_Target, 10000);
    EXPECT_EQ(Run(QStringLiteral("/data/10"), 5000), QString());
    EXPECT_EQ(QFileInfo(m_Target).size(), 10);
    QTest::qWait(100);
    EXPECT_EQ(m_Finished.count() + m_Error.count(), 1);
}

TEST_F(FileDownloader, DownloadRightAfterAbortDropsTheAbortedOutcome)
{
    const QString aborted = QStringLiteral("/stall?aborted-then-again");
    m_Downloader.Download(Url(aborted), m_Target, 10000);
    // Waiting for progress makes sure the transfer is under way before it is aborted.
    ASSERT_TRUE(m_Progress.wait(5000));
    m_Downloader.Abort();
    // The new download starts right after Abort, with no event processing between; the aborted
    // transfer's error must not then be reported.
    EXPECT_EQ(Run(QStringLiteral("/data/10"), 5000), QString());
    EXPECT_EQ(QFileInfo(m_Target).size(), 10);
    EXPECT_TRUE(utils_test::RunNestedLoop([&] { return !ClosedConnections(aborted).isEmpty(); }, 3000))
        << "the aborted transfer's connection was closed";
    EXPECT_EQ(m_Finished.count(), 1);
    EXPECT_EQ(m_Error.count(), 0) << "the aborted transfer's error is not reported for the new one";
}
} // namespace
