/*
 * Runs QUpdater end to end against a local test server: feed checks and their parse, size and
 * timeout failures, archive downloads with size limits and signature checks, and installation
 * through tar into the staging folder. One CUpdateTestBed serves the whole suite, and each test
 * builds a fresh updater with spies on its check, error and download signals. Downloads run on a
 * worker thread whose event loop the downloader lives on, while the test thread waits on the
 * spies. SUpdaterTestAccess shrinks timeouts, limits and the tar program where a test needs it,
 * and errors are compared by their exact text.
 */
#include "update/QUpdater.h"
#include "UpdateTestSupport.h"
#include "update/QUpdaterTesting.h"

#include <gtest/gtest.h>
#include <utils_test/NestedLoop.h>
#include <utils_test/PeakMemory.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

#include <memory>

#include <sys/stat.h>

namespace {
// An archive of hundreds of MiB takes half a minute on a loaded two-core machine under the
// sanitizers; a download's wait ends as soon as its outcome arrives.
constexpr int kDownloadWaitMs = 60000;

// Serves the tests' feeds, archives and signatures; the updater downloads on a worker thread.
class Updater : public testing::Test {
protected:
    // One server and signer for the whole suite keeps each test's setup short; tests tell their
    // requests apart by file name and path.
    static void SetUpTestSuite() { s_Bed = std::make_unique<CUpdateTestBed>(); }
    static void TearDownTestSuite() { s_Bed.reset(); }

    void SetUp() override
    {
        ASSERT_GT(s_Bed->Port(), 0);
        m_Staging = m_Home.filePath(QStringLiteral("cache/Update/"));
        // m_Worker only marks the thread: lambdas queued to it run DownloadInstaller and the
        // downloader's release there.
        m_Worker.moveToThread(&m_Thread);
        m_Thread.start();
    }

    void TearDown() override
    {
        // Runs before quit, because a blocking queued call into a thread whose loop has stopped
        // would wait forever.
        ReleaseDownloader();
        m_Thread.quit();
        m_Thread.wait();
    }

    // The updater's downloader belongs to the worker thread and is freed there, before the updater.
    void ReleaseDownloader()
    {
        // Blocks until the worker has run the release, so the caller may then replace or destroy
        // the updater.
        if (m_Updater)
            QMetaObject::invokeMethod(
                &m_Worker, [this] { m_Updater->ReleaseDownloader(); }, Qt::BlockingQueuedConnection);
    }

    static QString Served(const QString& name) { return s_Bed->Served(name); }

    // Publishes an archive of the kind under the name, with a signature by `signer`.
    static void Publish(const QString& kind, const QString& name, const CTestSigner& signer)
    {
        ASSERT_TRUE(MakeArchive(kind, Served(name)));
        ASSERT_TRUE(WriteFile(Served(name + QStringLiteral(".sig")), signer.Sign(ReadFile(Served(name)))));
    }

    QUpdater& Make(const QString& feedName)
    {
        // The previous updater's downloader goes first, on its own thread, before the assignment
        // below frees that updater.
        ReleaseDownloader();
        m_Updater = std::make_unique<QUpdater>(QStringLiteral("Velmora Mixdesk Fieldcast"), QStringLiteral("1.0.15"),
                                               s_Bed->Url(feedName), QStringLiteral("Update.tar.gz"));
        // The server address is the bed's root, so archive addresses on the bed pass the
        // same-server check that ArchiveBeyondTheUpdateServerIsRefused exercises.
        m_Updater->SetServerAddress(s_Bed->Url(QString()));
        s_Bed->Trust(*m_Updater);
        m_Updater->SetTargetDir(m_Staging);
        // The spies are rebuilt for each updater, so any count a test reads refers only to the
        // latest Make.
        m_Checked = std::make_unique<QSignalSpy>(m_Updater.get(), &QUpdater::checkUpdateFinished);
        m_Errors = std::make_unique<QSignalSpy>(m_Updater.get(), &QUpdater::error);
        m_Downloaded = std::make_unique<QSignalSpy>(m_Updater.get(), &QUpdater::downloadInstallerFinished);
        return *m_Updater;
    }

    QUpdater& Check(const QByteArray& feed)
    {
        // Each check writes its feed under a new name instead of overwriting one already served.
        const QString name = s_Bed->NextFeedName(QStringLiteral("feed"));
        EXPECT_TRUE(WriteFile(Served(name), feed));
        QUpdater& updater = Make(name);
        updater.CheckUpdate();
        // Waits for either outcome; the caller then looks at which spy filled to tell an answer
        // from an error.
        EXPECT_TRUE(WaitFor([this] { return !m_Checked->isEmpty() || !m_Errors->isEmpty(); }, 10000));
        return updater;
    }

    // Empty when no error was reported, otherwise the text argument of the most recent error
    // signal.
    QString LastError() const { return m_Errors->isEmpty() ? QString() : m_Errors->last().at(0).toString(); }

    // Runs DownloadInstaller on the worker thread; true when the archive and signature arrived.
    bool Download()
    {
        QMetaObject::invokeMethod(
            &m_Worker, [this] { m_Updater->DownloadInstaller(); }, Qt::QueuedConnection);
        // DownloadInstaller is queued rather than called, so it runs on the worker thread while
        // this thread only waits on the spies.
        EXPECT_TRUE(WaitFor([this] { return !m_Downloaded->isEmpty() || !m_Errors->isEmpty(); }, kDownloadWaitMs));
        // An error without a finished signal gives false, which is what the failure tests expect.
        return !m_Downloaded->isEmpty();
    }

    QStringList StagingEntries() const
    {
        return QDir(m_Staging).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System,
                                         QDir::Name);
    }

    static std::unique_ptr<CUpdateTestBed> s_Bed;
    QTemporaryDir m_Home;
    QString m_Staging;
    QThread m_Thread;
    QObject m_Worker;
    std::unique_ptr<QUpdater> m_Updater;
    std::unique_ptr<QSignalSpy> m_Checked;
    std::unique_ptr<QSignalSpy> m_Errors;
    std::unique_ptr<QSignalSpy> m_Downloaded;
};

std::unique_ptr<CUpdateTestBed> Updater::s_Bed;

// One feed case, judged against the current version 1.0.15: the forced and suggested versions
// offered, and the version, text and forced flag that checkUpdateFinished is expected to carry.
struct SCheckCase {
    const char* forced;
    const char* suggested;
    const char* version;
    const char* text;
    bool forcedResult;
};

TEST_F(Updater, FeedAnswers)
{
    // A forced 1.0.16 wins over a newer suggested 1.0.17; a suggested 1.0.16 alone is offered
    // unforced; a suggested 1.1 gives empty results; a forced 1.0.15 equal to the current version
    // with an older suggestion gives nothing; an empty feed gives nothing.
    const SCheckCase cases[] = {
        {"1.0.16", "1.0.17", "1.0.16", "forced 1.0.16", true},
        {"", "1.0.16", "1.0.16", "suggested 1.0.16", false},
        {"", "1.1", "", "", false},
        {"1.0.15", "1.0.14", "", "", false},
        {"", "", "", "", false},
    };
    for (const auto& c : cases) {
        Check(FeedDocument(QLatin1String(c.forced), QStringLiteral("f"), QLatin1String(c.suggested),
                           QStringLiteral("s")));
        // Stops at the first case that produced no answer and prints its versions along with the
        // error that came instead.
        ASSERT_EQ(m_Checked->count(), 1) << c.forced << "/" << c.suggested << ": " << LastError().toStdString();
        const QList<QVariant> result = m_Checked->at(0);
        EXPECT_EQ(result.at(0).toString(), QLatin1String(c.version));
        EXPECT_EQ(result.at(1).toString(), QLatin1String(c.text));
        EXPECT_EQ(result.at(2).toBool(), c.forcedResult);
        EXPECT_TRUE(m_Errors->isEmpty());
    }
}

TEST_F(Updater, FeedFailures)
{
    // Malformed XML must fail with the parser's message and the position of the fault.
    Check("this is not <xml");
    EXPECT_TRUE(LastError().startsWith(QStringLiteral("Parse answer error (Error parcing xml (")))
        << LastError().toStdString();
    EXPECT_TRUE(LastError().contains(QStringLiteral(", line 1, col "))) << LastError().toStdString();

    // A feed path the server does not have ends in an error and never in a check answer.
    Make(QStringLiteral("no-such-feed.xml")).CheckUpdate();
    ASSERT_TRUE(WaitFor([this] { return !m_Errors->isEmpty(); }, 10000));
    EXPECT_EQ(LastError(), QStringLiteral("Network error #203"));
    EXPECT_TRUE(m_Checked->isEmpty());
}

// The same message is expected whether the oversize is announced in a header or found while the
// body is read.
const QString kFeedTooLarge = QStringLiteral("Update feed larger than 65536 bytes");

TEST_F(Updater, DeepOrLargeFeedsFailTheCheck)
{
    // Worked sizes: 40000 openers and closers make 120000 + 160000 = 280000 bytes, over 65536;
    // 20000 openers make 60000 bytes, under the limit, so the nesting limit of 8 trips when the
    // ninth <a> ends at column 9 × 3 = 27; a valid feed padded with a comment of kMaxFeedBytes
    // bytes is over by the feed's own length.
    const QPair<QByteArray, QString> feeds[] = {
        {QByteArray("<a>").repeated(40000) + QByteArray("</a>").repeated(40000), kFeedTooLarge},
        {QByteArray("<a>").repeated(20000),
         QStringLiteral("Parse answer error (Error parcing xml (elements nested deeper than 8, line 1, col 27))")},
        {FeedDocument(QString(), QString(), QStringLiteral("1.0.16"), QStringLiteral("s")) + "<!--" +
             QByteArray(QUpdater::kMaxFeedBytes, 'c') + "-->",
         kFeedTooLarge},
    };
    for (const auto& feed : feeds) {
        Check(feed.first);
        EXPECT_TRUE(m_Checked->isEmpty());
        ASSERT_EQ(m_Errors->count(), 1);
        EXPECT_EQ(LastError().toStdString(), feed.second.toStdString());
    }
}

// The server pours the bytes at once and then keeps the connection open, silent, for 20 s.
TEST_F(Updater, FeedsThatPourPastTheLimitAreRefusedAsTheyArrive)
{
    // Each path tells the server how to send: the framing (none, chunked, or a length announced
    // first) and the body size; 65537 is one byte past 65536.
    const char* const pours[] = {
        "pour/none/70000",    // no length: read until the connection closes
        "pour/chunked/70000", // chunked
        "pour/10000000/1000", // a length over the limit, announced before the body
        "pour/none/65537",    // one byte over
    };
    for (const char* pour : pours) {
        SCOPED_TRACE(pour);
        QUpdater& updater = Make(QLatin1String(pour));
        // The 15 s timeout lies far beyond the 5 s bound below, so only counting the incoming
        // bytes can end the check in time.
        SUpdaterTestAccess::SetFeedTimeout(updater, 15000);
        QElapsedTimer clock;
        clock.start();
        updater.CheckUpdate();
        ASSERT_TRUE(WaitFor([this] { return !m_Errors->isEmpty(); }, 10000));
        // Well under both the 15 s timeout and the 20 s the server stays open, so the feed was
        // refused as its bytes arrived.
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(LastError().toStdString(), kFeedTooLarge.toStdString());
        EXPECT_TRUE(m_Checked->isEmpty());
    }
}

TEST_F(Updater, FeedThatNeverAnswersTimesOut)
{
    QUpdater& updater = Make(QStringLiteral("hang/feed.xml"));
    SUpdaterTestAccess::SetFeedTimeout(updater, 300);
    updater.CheckUpdate();
    ASSERT_TRUE(WaitFor([this] { return !m_Errors->isEmpty(); }, 5000));
    EXPECT_EQ(LastError(), QStringLiteral("Check app version timeout"));
    // Lets any late signal from the aborted reply arrive before the errors are counted.
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(m_Errors->count(), 1) << "the aborted reply reports nothing more";
}

// Each error() opens a stand-in for the tray's error box: an event loop of its own that turns until
// the server has seen the path's connection closed, for 3 s at most. True when it was.
std::shared_ptr<bool> CloseSeenByTheBox(QUpdater& updater, CUpdateTestBed& bed, const QString& path)
{
    auto seen = std::make_shared<bool>(false);
    // Connected on the updater itself, so the nested loop runs inside the error emission, while
    // the updater is still reporting, as a modal box would.
    QObject::connect(&updater, &QUpdater::error, &updater, [seen, &bed, path] {
        *seen =
            utils_test::RunNestedLoop([&] { return !bed.ClosedConnections(QLatin1Char('/') + path).isEmpty(); }, 3000);
    });
    return seen;
}

TEST_F(Updater, RefusedFeedIsClosedBeforeTheErrorIsReported)
{
    const struct {
        const char* path;
        int timeoutMs;
        QString error;
    } refusals[] = {
        {"pour/none/70000?box", 15000, kFeedTooLarge},
        {"pour/chunked/70000?box", 15000, kFeedTooLarge},
        {"pour/10000000/1000?box", 15000, kFeedTooLarge},
        {"hang/feed.xml?box", 300, QStringLiteral("Check app version timeout")},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.path);
        const QString path = QLatin1String(refusal.path);
        QUpdater& updater = Make(path);
        SUpdaterTestAccess::SetFeedTimeout(updater, refusal.timeoutMs);
        const auto closeSeen = CloseSeenByTheBox(updater, *s_Bed, path);
        updater.CheckUpdate();
        ASSERT_TRUE(WaitFor([this] { return !m_Errors->isEmpty(); }, 10000));
        EXPECT_EQ(LastError().toStdString(), refusal.error.toStdString());
        EXPECT_TRUE(*closeSeen) << "the connection was still open after 3 s in the box";
        // Exactly one error, even though the nested loop gave the aborted reply time to finish
        // meanwhile.
        EXPECT_EQ(m_Errors->count(), 1);
    }
}

TEST_F(Updater, PlainHttpFeedBeyondLoopbackIsRefused)
{
    // Plain http to a host other than loopback; the bed's own http feeds pass only because they
    // are on loopback.
    m_Updater = std::make_unique<QUpdater>(QStringLiteral("p"), QStringLiteral("1.0.15"),
                                           QStringLiteral("http://update.velmora.com/feed.xml"), QStringLiteral("U"));
    QSignalSpy errors(m_Updater.get(), &QUpdater::error);
    m_Updater->CheckUpdate();
    // Checked right after CheckUpdate without waiting: the refusal is reported before any request
    // is made.
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors.at(0).at(0).toString().startsWith(QStringLiteral("Update feed address refused")));
}

TEST_F(Updater, DownloadsTheOfferedEntryAndStartsTheUpdater)
{
    // The forced entry is offered, so its archive is fetched even though a newer one is suggested.
    Publish(QStringLiteral("good"), QStringLiteral("forced.tar.gz"), s_Bed->Signer());
    Check(FeedDocument(QStringLiteral("1.0.17"), s_Bed->Url(QStringLiteral("forced.tar.gz")), QStringLiteral("1.0.18"),
                       s_Bed->Url(QStringLiteral("missing.tar.gz"))));
    ASSERT_TRUE(Download()) << LastError().toStdString();
    QSignalSpy started(m_Updater.get(), &QUpdater::startInstallerFinished);
    // StartInstaller runs on this thread and returns once the archive is unpacked and VLUpdater
    // launched.
    ASSERT_TRUE(m_Updater->StartInstaller()) << LastError().toStdString();
    EXPECT_EQ(started.count(), 1);

    const QString marker = QDir(m_Staging).filePath(QStringLiteral("VLUpdater.ran"));
    // The VLUpdater in the test archive writes two lines to VLUpdater.ran: its working folder and
    // its argument count.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(marker).count('\n') == 2; }, 10000))
        << "the stand-in VLUpdater did not run";
    const QList<QByteArray> lines = ReadFile(marker).split('\n');
    // Compared canonically, as the program may report the folder through a resolved path.
    EXPECT_EQ(QDir(QString::fromUtf8(lines.at(0))).canonicalPath(), QDir(m_Staging).canonicalPath());
    EXPECT_EQ(lines.at(1), QByteArray("0")) << "started without arguments";
    // After unpacking, the archive and its signature are gone and only the bundle stays.
    EXPECT_FALSE(QFileInfo::exists(m_Staging + QStringLiteral("Update.tar.gz")));
    EXPECT_FALSE(QFileInfo::exists(m_Staging + QStringLiteral("Update.tar.gz.sig")));
    EXPECT_TRUE(QFileInfo::exists(m_Staging + QStringLiteral("Update.app/Contents/Info.plist")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(m_Staging).constData(), &info), 0);
    // Only the permission bits are compared: 0700 gives the owner read, write and search and gives
    // others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the staging folder is the user's alone";
}

TEST_F(Updater, ArchivesOverTheSizeLimitAreRefusedWithNothingKept)
{
    Publish(QStringLiteral("good"), QStringLiteral("sized.tar.gz"), s_Bed->Signer());
    const qint64 size = QFileInfo(Served(QStringLiteral("sized.tar.gz"))).size();
    Check(FeedDocument(QString(), QString(), QStringLiteral("1.0.16"), s_Bed->Url(QStringLiteral("sized.tar.gz"))));
    // One byte under the archive's size is refused; the second run with the exact size passes, so
    // the limit is inclusive.
    SUpdaterTestAccess::SetMaxArchiveBytes(*m_Updater, size - 1);
    EXPECT_FALSE(Download());
    EXPECT_EQ(LastError(), QStringLiteral("Download larger than %1 bytes").arg(size - 1));
    // A refused download leaves neither a partial archive nor a signature behind.
    EXPECT_TRUE(StagingEntries().isEmpty()) << StagingEntries().join(QLatin1Char(' ')).toStdString();

    Check(FeedDocument(QString(), QString(), QStringLiteral("1.0.16"), s_Bed->Url(QStringLiteral("sized.tar.gz"))));
    SUpdaterTestAccess::SetMaxArchiveBytes(*m_Updater, size);
    EXPECT_TRUE(Download()) << LastError().toStdString();
    EXPECT_EQ(QFileInfo(m_Staging + QStringLiteral("Update.tar.gz")).size(), size);
}

TEST_F(Updater, RefusedArchiveIsClosedBeforeTheErrorIsReported)
{
    Publish(QStringLiteral("good"), QStringLiteral("closing.tar.gz"), s_Bed->Signer());
    const qint64 size = QFileInfo(Served(QStringLiteral("closing.tar.gz"))).size();
    // On a stall/ path the server keeps the connection open after sending, so only the updater's
    // own close can end it.
    const QString path = QStringLiteral("stall/closing.tar.gz");
    Check(FeedDocument(QString(), QString(), QStringLiteral("1.0.16"), s_Bed->Url(path)));
    SUpdaterTestAccess::SetMaxArchiveBytes(*m_Updater, size - 1);
    const auto closeSeen = CloseSeenByTheBox(*m_Updater, *s_Bed, path);
    EXPECT_FALSE(Download());
    EXPECT_EQ(LastError(), QStringLiteral("Download larger than %1 bytes").arg(size - 1));
    EXPECT_TRUE(*closeSeen) << "the connection was still open after 3 s in the box";
    EXPECT_TRUE(StagingEntries().isEmpty()) << StagingEntries().join(QLatin1Char(' ')).toStdString();
}

// A large archive streams through the downloader's window on the worker thread: one over the limit
// is refused within a few MiB of it as it arrives, and neither holds memory while it arrives.
TEST_F(Updater, LargeArchivesAreTakenInBoundedMemory)
{
    constexpr qint64 kMiB = qint64(1) << 20;
    // Taken whole, an archive shows the memory bound where it is measured; the sanitizers do not
    // measure it, and there a quarter of it keeps the test's time down.
    constexpr qint64 kWhole = utils_test::CPeakMemory::kMeasurable ? 256 * kMiB : 64 * kMiB;
    const struct {
        QString path;
        qint64 limit;
        const char* error;
    } cases[] = {
        {QStringLiteral("stream/none/1073741824"), 64 * kMiB, "Download larger than 67108864 bytes"},
        // A short signature: the archive is refused unread, so only the download's memory counts.
        {QStringLiteral("stream/length/%1?sig=63").arg(kWhole), 512 * kMiB,
         "Update archive refused (signature of 63 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Check(FeedDocument(QString(), QString(), QStringLiteral("1.0.16"), s_Bed->Url(c.path)));
        SUpdaterTestAccess::SetMaxArchiveBytes(*m_Updater, c.limit);
        const utils_test::CPeakMemory peak;
        EXPECT_FALSE(Download());
        if (utils_test::CPeakMemory::kMeasurable) {
            // The first case reads at least 64 MiB, so a growth under 48 MiB shows the archive was
            // not held in memory.
            EXPECT_LT(peak.GrowthBytes(), 48 * kMiB) << "peak memory over the start";
        }
        EXPECT_EQ(LastError().toStdString(), c.error);
        // Only the case refused mid-transfer has its close checked; the second case's archive is
        // sent in full.
        if (c.limit < 256 * kMiB) {
            const QString sent = QLatin1Char('/') + c.path;
            ASSERT_TRUE(WaitFor([&] { return !s_Bed->ClosedConnections(sent).isEmpty(); }, 10000));
            // The updater may read up to 16 MiB past the limit before it closes, so with 64 MiB at
            // most 80 MiB were sent.
            EXPECT_LE(s_Bed->ClosedConnections(sent).first(), c.limit + 16 * kMiB) << "bytes sent before the close";
        }
        EXPECT_TRUE(StagingEntries().isEmpty()) << StagingEntries().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(Updater, MissingSignatureOnTheServerFailsTheDownload)
{
    ASSERT_TRUE(MakeArchive(QStringLiteral("good"), Served(QStringLiteral("unsigned.tar.gz"))));
    Check(FeedDocument(QString(), QString(), QStringLiteral("1.0.16"), s_Bed->Url(QStringLiteral("unsigned.tar.gz"))));
    EXPECT_FALSE(Download());
    // Only the archive is published, so the .sig request is answered not found and the download
    // fails for that reason.
    EXPECT_EQ(LastError(), QStringLiteral("Invalid http response (Not Found)"));
    EXPECT_TRUE(StagingEntries().isEmpty()) << StagingEntries().join(QLatin1Char(' ')).toStdString();
}

TEST_F(Updater, ArchiveThatFailsVerificationFailsTheDownloadWithNothingKept)
{
    ASSERT_TRUE(MakeArchive(QStringLiteral("good"), Served(QStringLiteral("checked.tar.gz"))));
    const QByteArray archive = ReadFile(Served(QStringLiteral("checked.tar.gz")));
    QByteArray tampered = archive;
    // Flipping bit 0x20 of the middle byte keeps the size the same but no longer matches the
    // signature.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x20);
    const struct {
        const char* name;
        QByteArray archive;
        QByteArray signature;
        const char* why;
    } cases[] = {
        {"stranger.tar.gz", archive, CTestSigner().Sign(archive), "signature does not match"},
        {"tampered.tar.gz", tampered, s_Bed->Signer().Sign(archive), "signature does not match"},
        {"short.tar.gz", archive, s_Bed->Signer().Sign(archive).left(63), "signature of 63 bytes"},
        {"empty.tar.gz", archive, QByteArray(), "signature of 0 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QLatin1String(c.name);
        ASSERT_TRUE(WriteFile(Served(name), c.archive));
        ASSERT_TRUE(WriteFile(Served(name + QStringLiteral(".sig")), c.signature));
        Check(FeedDocument(QString(), QString(), QStringLiteral("1.0.16"), s_Bed->Url(name)));
        EXPECT_FALSE(Download());
        EXPECT_EQ(LastError().toStdString(), "Update archive refused (" + std::string(c.why) + ")");
        EXPECT_TRUE(StagingEntries().isEmpty()) << StagingEntries().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(Updater, ArchiveBeyondTheUpdateServerIsRefused)
{
    // An archive on a host other than the configured server is refused before any transfer.
    Check(FeedDocument(QString(), QString(), QStringLiteral("1.0.16"),
                       QStringLiteral("https://elsewhere.example/Update.tar.gz")));
    EXPECT_FALSE(Download());
    EXPECT_TRUE(LastError().startsWith(QStringLiteral("Update address refused"))) << LastError().toStdString();
    EXPECT_TRUE(StagingEntries().isEmpty());
}

TEST_F(Updater, AbortEndsTheDownloadWithAnError)
{
    Publish(QStringLiteral("good"), QStringLiteral("stalling.tar.gz"), s_Bed->Signer());
    Check(FeedDocument(QString(), QString(), QStringLiteral("1.0.16"),
                       s_Bed->Url(QStringLiteral("stall/stalling.tar.gz"))));
    QSignalSpy progress(m_Updater.get(), &QUpdater::downloadProgress);
    QMetaObject::invokeMethod(
        &m_Worker, [this] { m_Updater->DownloadInstaller(); }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitFor([&] { return !progress.isEmpty(); }, 10000));
    // Called from the test thread while the download is running on the worker.
    m_Updater->OnAbortDownloading();
    ASSERT_TRUE(WaitFor([this] { return !m_Errors->isEmpty(); }, 5000));
    EXPECT_EQ(LastError(), QStringLiteral("Invalid http response)"));
    EXPECT_TRUE(m_Downloaded->isEmpty());
}

// Installs whatever archive and signature lie in the staging folder; true when VLUpdater started.
class UpdaterInstall : public Updater {
protected:
    // Prepares the staging folder, then calls StartInstaller on the test thread.
    bool Install(const QString& kind, const CTestSigner& signer, bool tamper = false, bool dropSignature = false)
    {
        Prepare(kind, signer, tamper, dropSignature);
        return m_Updater->StartInstaller();
    }

    // An updater with an archive of the kind and its signature in the staging folder.
    void Prepare(const QString& kind, const CTestSigner& signer, bool tamper = false, bool dropSignature = false)
    {
        // The feed is never fetched; Make is used only for a configured updater and its spies.
        Make(QStringLiteral("unused.xml"));
        EXPECT_TRUE(QDir().mkpath(m_Staging));
        const QString archive = m_Staging + QStringLiteral("Update.tar.gz");
        EXPECT_TRUE(MakeArchive(kind, archive));
        QByteArray data = ReadFile(archive);
        // Signed before tampering, so a tampered archive carries a valid signature of the original
        // bytes.
        const QByteArray signature = signer.Sign(data);
        if (tamper) {
            data[data.size() / 2] = char(data[data.size() / 2] ^ 0x20);
            EXPECT_TRUE(WriteFile(archive, data));
        }
        if (!dropSignature) {
            EXPECT_TRUE(WriteFile(archive + QStringLiteral(".sig"), signature));
        }
    }

    void ExpectNothingUnpacked(const QStringList& leftovers)
    {
        EXPECT_EQ(LastError(), QStringLiteral("Start installer failed"));
        EXPECT_EQ(StagingEntries(), leftovers);
        // The staging folder is cache/Update/, so cache/x is where an entry ../x would land.
        EXPECT_FALSE(QFileInfo::exists(m_Home.filePath(QStringLiteral("cache/x"))));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/vl-absolute-x")));
    }

    const QStringList m_Archive{QStringLiteral("Update.tar.gz"), QStringLiteral("Update.tar.gz.sig")};
};

TEST_F(UpdaterInstall, RefusesArchivesWithDangerousEntries)
{
    // Path escapes, links and a device entry must each be refused before anything is unpacked.
    for (const char* kind : {"dotdot", "absolute", "symlink", "hardlink", "device"}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(Install(QLatin1String(kind), s_Bed->Signer()));
        ExpectNothingUnpacked(m_Archive);
    }
}

TEST_F(UpdaterInstall, RefusesABadSignature)
{
    CTestSigner stranger;
    EXPECT_FALSE(Install(QStringLiteral("good"), stranger));
    ExpectNothingUnpacked(m_Archive);
}

TEST_F(UpdaterInstall, RefusesATamperedArchive)
{
    EXPECT_FALSE(Install(QStringLiteral("good"), s_Bed->Signer(), true));
    ExpectNothingUnpacked(m_Archive);
}

TEST_F(UpdaterInstall, RefusesAMissingSignature)
{
    EXPECT_FALSE(Install(QStringLiteral("good"), s_Bed->Signer(), false, true));
    // Without a signature only the archive remains, since nothing else was staged.
    ExpectNothingUnpacked({QStringLiteral("Update.tar.gz")});
}

TEST_F(UpdaterInstall, NeedsARegularUpdaterProgram)
{
    // An archive lacking VLUpdater, and one where VLUpdater is a folder, must both fail.
    for (const char* kind : {"noupdater", "updaterdir"}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(Install(QLatin1String(kind), s_Bed->Signer()));
        EXPECT_EQ(LastError(), QStringLiteral("Start installer failed"));
    }
}

TEST_F(UpdaterInstall, AllOfTarsRunsShareOneTimeBound)
{
    // Three runs of a tar one second late: each fits in two seconds, all three do not.
    Prepare(QStringLiteral("good"), s_Bed->Signer());
    SUpdaterTestAccess::SetTar(*m_Updater, QStringLiteral(UPDATE_TEST_DIR "/slow_tar.sh"), 2000);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(m_Updater->StartInstaller());
    // 1.5 s of slack over the 2 s bound for starting and ending the processes.
    EXPECT_LT(clock.elapsed(), 2000 + 1500);
    EXPECT_EQ(LastError(), QStringLiteral("Start installer failed"));
    // Nothing unpacked remains after the failure.
    EXPECT_FALSE(QFileInfo::exists(m_Staging + QStringLiteral("VLUpdater")));

    Prepare(QStringLiteral("good"), s_Bed->Signer());
    // With 10 s the three runs fit and the install succeeds, so the failure above came from the
    // shared bound.
    SUpdaterTestAccess::SetTar(*m_Updater, QStringLiteral(UPDATE_TEST_DIR "/slow_tar.sh"), 10000);
    EXPECT_TRUE(m_Updater->StartInstaller()) << LastError().toStdString();
}

TEST_F(UpdaterInstall, TarThatNeverEndsIsKilledAtTheBound)
{
    QTemporaryDir scratch;
    const QString pids = scratch.filePath(QStringLiteral("pids"));
    // The script records its process id in this file; tar's child process inherits the
    // environment.
    qputenv("HANGING_TAR_PIDS", QFile::encodeName(pids));
    Prepare(QStringLiteral("good"), s_Bed->Signer());
    SUpdaterTestAccess::SetTar(*m_Updater, QStringLiteral(UPDATE_TEST_DIR "/hanging_tar.sh"), 1000);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(m_Updater->StartInstaller());
    EXPECT_LT(clock.elapsed(), 1000 + 1500);
    const QList<QByteArray> started = ReadFile(pids).split('\n');
    // Splitting after the trailing newline leaves an empty last item, so one pid gives two items
    // and a second run would give three.
    ASSERT_EQ(started.size(), 2) << "one run, and no other after it";
    // No /proc entry means the process was killed; the check needs Linux's /proc.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(started.at(0))))
        << "the stand-in was ended";
}

TEST_F(UpdaterInstall, CancelEndsTheInstallation)
{
    Prepare(QStringLiteral("good"), s_Bed->Signer());
    SUpdaterTestAccess::SetTar(*m_Updater, QStringLiteral(UPDATE_TEST_DIR "/slow_tar.sh"), 30000);
    QElapsedTimer clock;
    clock.start();
    // The timer fires on the worker thread while StartInstaller blocks the test thread.
    QTimer::singleShot(300, &m_Worker, [this] { m_Updater->CancelInstall(); }); // from the worker thread
    EXPECT_FALSE(m_Updater->StartInstaller());
    // Under a second, so cancelling ends the running tar rather than waiting for the installation
    // to finish.
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(UpdaterInstall, LeftoversOfAnEarlierUpdateAreClearedFirst)
{
    // Leftovers of an earlier update, which the install must clear before unpacking.
    ASSERT_TRUE(QDir().mkpath(m_Staging + QStringLiteral("Update.app/Old")));
    ASSERT_TRUE(WriteFile(m_Staging + QStringLiteral("stale.txt"), "old"));
    ASSERT_TRUE(Install(QStringLiteral("good"), s_Bed->Signer())) << LastError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_Staging + QStringLiteral("stale.txt")));
    EXPECT_FALSE(QFileInfo::exists(m_Staging + QStringLiteral("Update.app/Old")));
    EXPECT_TRUE(WaitFor([this] { return QFileInfo::exists(m_Staging + QStringLiteral("VLUpdater.ran")); }, 10000));
}
} // namespace
