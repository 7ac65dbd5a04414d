/*
 * Drives QVLFieldcastUpdateFlow through whole update scenarios in a widget test: the start-up
 * check, offer boxes, download progress window, countdown, installation and quitting, plus skipped
 * versions, manual checks, errors and cancellation. A fake owner records core starts, menu
 * enabling and quits. CBoxAnswerer polls the top-level widgets every 20 ms and answers each modal
 * message box from a script, recording what it showed. The fixture shares one test server and
 * settings folder per suite and builds each flow on a fresh feed with short guard and countdown
 * times. Tests wait on the owner's counters rather than on the flow's internals.
 */
#include "update/QVLFieldcastUpdateFlow.h"
#include "QtTestApp.h"
#include "UpdateTestSupport.h"
#include "update/QUpdater.h"
#include "update/QUpdaterTesting.h"
#include "update/QVLFieldcastUpdateFlowTesting.h"
#include "widgets/QVLMessageWindow.h"
#include "widgets/QWaitingDialog.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <functional>

namespace {
// These texts must match what the flow's boxes show word for word.
const QString kProduct = QStringLiteral("Velmora Mixdesk Fieldcast");
const QString kOffer = QStringLiteral(
    "A new update of Velmora Mixdesk Fieldcast is available. Please press OK to download and install it.");
const QString kUpToDate = QStringLiteral(
    "Velmora Mixdesk Fieldcast is up to date. You are using the latest version of Velmora Mixdesk Fieldcast.");
const QString kUpdateError =
    QStringLiteral("Unable to complete update download. Please, check your internet connection.");

// Stands in for the tray: counts core starts, action changes and quits.
class CFakeOwner : public QVLFieldcastUpdateFlow::IOwner {
public:
    // Only the first start reports OnCoreStarted to the flow; later starts are only counted, so
    // tests can see a repeated start.
    void StartCamera() override
    {
        ++m_Starts;
        if (!m_CoreStarted) {
            m_CoreStarted = true;
            m_Flow->OnCoreStarted();
        }
        // A start also counts as enabling checks, so m_Enabled shows whether a manual check has
        // ended with the core running.
        m_Enabled = true;
    }
    void SetCheckForUpdatesEnabled(bool enabled) override { m_Enabled = enabled; }
    void QuitForUpdate() override { ++m_Quits; }

    // Set by MakeOn right after the flow is built.
    QVLFieldcastUpdateFlow* m_Flow = nullptr;
    int m_Starts = 0;
    int m_Quits = 0;
    bool m_CoreStarted = false;
    bool m_Enabled = false;
};

struct SBox {
    QString message;
    QString checkText; // empty when the box has no check box
    bool checkedAtFirst = false;
    bool heldUntilCondition = false; // a held box: its condition came true while it was open
};

// Answers the flow's modal message boxes as they open: a button, and optionally the check box.
class CBoxAnswerer {
public:
    enum ECheck { Leave, Tick, Untick };

    CBoxAnswerer()
    {
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Poll(); });
        // Polls every 20 ms; a modal box runs its own event loop, which still fires this timer.
        m_Timer.start(20);
    }

    // Answers are used in order, one per box; when none are left a box gets OK and its check box
    // is left as it is.
    void Answer(int button, ECheck check = Leave) { m_Script.append({button, check}); }
    // From now on each box stays open until the condition holds, for holdMs at most.
    void HoldOpenUntil(const std::function<bool()>& condition, int holdMs)
    {
        m_Hold = condition;
        m_HoldMs = holdMs;
    }
    const QList<SBox>& Shown() const { return m_Shown; }

private:
    // True once the box may be answered; a held box stays open until its condition holds or time is up.
    bool Released(QVLMessageWindow* box, bool* conditionHeld)
    {
        // Without a hold every box is answered at its first poll.
        if (!m_Hold)
            return true;
        // A new box restarts the hold clock; QPointer turns null when the previous box is
        // destroyed, so a new box at the same address is still seen as new.
        if (m_Held != box) {
            m_Held = box;
            m_HeldFor.start();
        }
        *conditionHeld = m_Hold();
        // When time runs out first, conditionHeld stays false and is recorded as such in the box's
        // entry.
        return *conditionHeld || m_HeldFor.elapsed() >= m_HoldMs;
    }

    void Poll()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QVLMessageWindow*>(widget);
            bool conditionHeld = false;
            // Hidden boxes and boxes still held are skipped and tried again at the next poll.
            if (!box || !box->isVisible() || !Released(box, &conditionHeld))
                continue;
            auto* check = box->findChild<QCheckBox*>(QStringLiteral("checkBox"));
            SBox shown{box->findChild<QLabel*>(QStringLiteral("label_message"))->text(), QString(), false,
                       conditionHeld};
            // Records the check box only when this box shows one, with its state before any answer
            // changes it.
            if (check->isVisibleTo(box)) {
                shown.checkText = check->text();
                shown.checkedAtFirst = check->isChecked();
            }
            m_Shown.append(shown);
            const auto answer = m_Script.isEmpty() ? qMakePair(int(QVLMessageWindow_OK), Leave) : m_Script.takeFirst();
            // Leave keeps the box's initial check state.
            if (answer.second != Leave)
                check->setChecked(answer.second == Tick);
            if (answer.first == QVLMessageWindow_OK)
                box->OnBtnOkClicked();
            else
                box->OnBtnCancelClicked();
        }
    }

    QTimer m_Timer;
    QList<QPair<int, ECheck>> m_Script;
    QList<SBox> m_Shown;
    std::function<bool()> m_Hold;
    int m_HoldMs = 0;
    QPointer<QVLMessageWindow> m_Held;
    QElapsedTimer m_HeldFor;
};

// The first visible progress dialog among the top-level widgets, or null when none is shown.
QWaitingDialog* ProgressWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QWaitingDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

QString TitleOf(QWaitingDialog* dialog) { return dialog->findChild<QLabel*>(QStringLiteral("title"))->text(); }
QPushButton* ButtonOf(QWaitingDialog* dialog) { return dialog->findChild<QPushButton*>(QStringLiteral("btn_close")); }

class UpdateFlow : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_Home = std::make_unique<QTemporaryDir>();
        // Settings go to a folder in the suite's temporary home, so the skipped version and
        // address keys are kept apart from the user's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, s_Home->filePath(QStringLiteral("config")));
        s_Bed = std::make_unique<CUpdateTestBed>();
        // The archives are built and signed once for the suite; the tests only point feeds at
        // them.
        ASSERT_TRUE(MakeArchive(QStringLiteral("good"), Served(QStringLiteral("good.tar.gz"))));
        const QByteArray archive = ReadFile(Served(QStringLiteral("good.tar.gz")));
        ASSERT_TRUE(WriteFile(Served(QStringLiteral("good.tar.gz.sig")), s_Bed->Signer().Sign(archive)));
        // The same archive under a signature of another key.
        ASSERT_TRUE(WriteFile(Served(QStringLiteral("forged.tar.gz")), archive));
        ASSERT_TRUE(WriteFile(Served(QStringLiteral("forged.tar.gz.sig")), CTestSigner().Sign(archive)));
        // Signed, but without the VLUpdater program: its installation fails.
        ASSERT_TRUE(MakeArchive(QStringLiteral("noupdater"), Served(QStringLiteral("noupdater.tar.gz"))));
        ASSERT_TRUE(WriteFile(Served(QStringLiteral("noupdater.tar.gz.sig")),
                              s_Bed->Signer().Sign(ReadFile(Served(QStringLiteral("noupdater.tar.gz"))))));
    }

    static void TearDownTestSuite()
    {
        s_Bed.reset();
        s_Home.reset();
    }

    void SetUp() override
    {
        ASSERT_GT(s_Bed->Port(), 0);
        // The skipped version persists in the suite's settings, so each test starts with none
        // stored.
        QVLFieldcastUpdateFlow::SetSkippedVersion(QString());
        m_Staging = m_Dir.filePath(QStringLiteral("stage/"));
    }

    void TearDown() override
    {
        m_Flow.reset();
        // Deferred deletes are delivered right away, so widgets the flow released with deleteLater
        // are gone before the next test polls the top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QString Served(const QString& name) { return s_Bed->Served(name); }

    // A flow on a feed that offers the versions, each entry pointing at the archive.
    QVLFieldcastUpdateFlow& Make(const QString& forced, const QString& suggested,
                                 const QString& archive = QStringLiteral("good.tar.gz"),
                                 const QString& feedPrefix = QString())
    {
        const QString feed = s_Bed->NextFeedName(QStringLiteral("flow-feed"));
        const QString url = s_Bed->Url(archive);
        // Both entries point at the same archive, so whichever entry the flow takes downloads it.
        EXPECT_TRUE(WriteFile(Served(feed), FeedDocument(forced, url, suggested, url)));
        // A prefix such as slow/600/ has the server answer the feed late by that many
        // milliseconds, as the guard tests use.
        return MakeOn(s_Bed->Url(feedPrefix + feed));
    }

    QVLFieldcastUpdateFlow& MakeOn(const QString& feedUrl)
    {
        // The old flow goes before the owner is reset, so it can never call an owner that was
        // reset under it.
        m_Flow.reset();
        m_Owner = CFakeOwner();
        const QVLFieldcastUpdateFlow::SConfig config{
            kProduct, QStringLiteral("1.0.15"), {feedUrl, s_Bed->Url(QString())}, m_Staging};
        m_Flow = std::make_unique<QVLFieldcastUpdateFlow>(m_Owner, config, nullptr);
        m_Owner.m_Flow = m_Flow.get();
        s_Bed->Trust(SUpdateFlowTestAccess::Updater(*m_Flow));
        // A 6 s start-up guard and a 300 ms countdown by default; tests override either.
        SUpdateFlowTestAccess::SetTimes(*m_Flow, 6000, 300);
        return *m_Flow;
    }

    // VLUpdater.ran is written by the VLUpdater inside the test archive when it runs.
    bool UpdaterRan() const { return QFileInfo::exists(m_Staging + QStringLiteral("VLUpdater.ran")); }

    QStringList StagingEntries() const
    {
        return QDir(m_Staging).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    // Waits for the progress window to offer "RESTART NOW".
    QWaitingDialog* WaitForCountdown()
    {
        QWaitingDialog* window = nullptr;
        // The button changes to RESTART NOW once the download is done and the countdown begins.
        WaitFor([&] { return (window = ProgressWindow()) && ButtonOf(window)->text() == "RESTART NOW"; }, 15000);
        return window;
    }

    static std::unique_ptr<QTemporaryDir> s_Home;
    static std::unique_ptr<CUpdateTestBed> s_Bed;
    QTemporaryDir m_Dir;
    QString m_Staging;
    CFakeOwner m_Owner;
    CBoxAnswerer m_Boxes;
    std::unique_ptr<QVLFieldcastUpdateFlow> m_Flow;
};

std::unique_ptr<QTemporaryDir> UpdateFlow::s_Home;
std::unique_ptr<CUpdateTestBed> UpdateFlow::s_Bed;

TEST_F(UpdateFlow, NothingNewerStartsTheCoreSilently)
{
    // 1.0.15 equals the current version, so nothing is offered and the core starts without any
    // box.
    Make(QString(), QStringLiteral("1.0.15")).StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 10000));
    // A short wait so that a second start, if there were one, would be counted.
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(m_Owner.m_Starts, 1);
    EXPECT_TRUE(m_Boxes.Shown().isEmpty());
}

TEST_F(UpdateFlow, ForcedUpdateDownloadsCountsDownInstallsAndQuits)
{
    Make(QStringLiteral("1.0.16"), QString()).StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Quits > 0; }, 15000));
    ASSERT_EQ(m_Boxes.Shown().size(), 1);
    EXPECT_EQ(m_Boxes.Shown().at(0).message, kOffer);
    EXPECT_EQ(m_Boxes.Shown().at(0).checkText, QStringLiteral("Install later"));
    EXPECT_FALSE(m_Boxes.Shown().at(0).checkedAtFirst);
    // A forced update taken at start-up quits instead of starting the core.
    EXPECT_EQ(m_Owner.m_Starts, 0) << "the core stays stopped for an update taken at start-up";
    EXPECT_TRUE(WaitFor([this] { return UpdaterRan(); }, 10000));
    EXPECT_EQ(ProgressWindow(), nullptr);
}

TEST_F(UpdateFlow, ForcedUpdateInstallLaterStartsTheCore)
{
    // OK with Install later ticked defers the update: the core starts and nothing is downloaded.
    m_Boxes.Answer(QVLMessageWindow_OK, CBoxAnswerer::Tick);
    Make(QStringLiteral("1.0.16"), QString()).StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 10000));
    EXPECT_EQ(ProgressWindow(), nullptr);
    EXPECT_EQ(m_Owner.m_Quits, 0);
}

TEST_F(UpdateFlow, RestartNowInstallsAtOnce)
{
    Make(QString(), QStringLiteral("1.0.16"));
    // A 60 s countdown, so only RESTART NOW can end it within the test's time.
    SUpdateFlowTestAccess::SetTimes(*m_Flow, 6000, 60000);
    m_Flow->StartUpdateCheck();
    QWaitingDialog* window = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (window = ProgressWindow()) && ButtonOf(window)->text() == "RESTART NOW"; }, 15000));
    EXPECT_EQ(TitleOf(window), QStringLiteral("Application will be restarted and updated in 5 sec."));
    SaveShot(*window, QStringLiteral("update-restart-now"));
    ButtonOf(window)->click();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Quits > 0; }, 15000));
    EXPECT_EQ(m_Owner.m_Quits, 1);
    EXPECT_TRUE(WaitFor([this] { return UpdaterRan(); }, 10000));
    EXPECT_EQ(m_Owner.m_Starts, 0);
}

TEST_F(UpdateFlow, TheWindowsStayAliveWhileTarRuns)
{
    Make(QString(), QStringLiteral("1.0.16"));
    SUpdateFlowTestAccess::SetTimes(*m_Flow, 6000, 60000);
    // The slow tar takes about a second per run, and the 30 s bound lets every run finish.
    SUpdaterTestAccess::SetTar(SUpdateFlowTestAccess::Updater(*m_Flow), QStringLiteral(UPDATE_TEST_DIR "/slow_tar.sh"),
                               30000);
    m_Flow->StartUpdateCheck();
    QWaitingDialog* window = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (window = ProgressWindow()) && ButtonOf(window)->text() == "RESTART NOW"; }, 15000));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Counts event loop turns while the installation runs; 50 ticks of 20 ms is about a second of
    // loop activity.
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    ButtonOf(window)->click();
    EXPECT_LT(clock.elapsed(), 500) << "the installation does not hold the GUI thread";
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Quits > 0; }, 15000));
    // Three runs of about a second each must have happened before the quit.
    EXPECT_GE(clock.elapsed(), 3000) << "three runs of the slow tar";
    EXPECT_GE(ticks, 50) << "the event loop turned while tar ran";
    EXPECT_TRUE(WaitFor([this] { return UpdaterRan(); }, 10000));
}

TEST_F(UpdateFlow, DeclinedSuggestionWithReminderStoresNothing)
{
    // CANCEL with Remind me later left ticked, as it starts, must store no skipped version.
    m_Boxes.Answer(QVLMessageWindow_CANCEL);
    Make(QString(), QStringLiteral("1.0.16")).StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 10000));
    ASSERT_EQ(m_Boxes.Shown().size(), 1);
    EXPECT_EQ(m_Boxes.Shown().at(0).checkText, QStringLiteral("Remind me later"));
    EXPECT_TRUE(m_Boxes.Shown().at(0).checkedAtFirst);
    EXPECT_EQ(QVLFieldcastUpdateFlow::GetSkippedVersion(), QString());
}

TEST_F(UpdateFlow, IgnoredVersionIsSkippedAtTheNextStartButNotWhenForcedOrManual)
{
    // CANCEL with Remind me later unticked stores 1.0.16 as the skipped version.
    m_Boxes.Answer(QVLMessageWindow_CANCEL, CBoxAnswerer::Untick);
    Make(QString(), QStringLiteral("1.0.16")).StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 10000));
    EXPECT_EQ(QVLFieldcastUpdateFlow::GetSkippedVersion(), QStringLiteral("1.0.16"));

    // Next start: silent.
    Make(QString(), QStringLiteral("1.0.16")).StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 10000));
    EXPECT_EQ(m_Boxes.Shown().size(), 1);

    // A manual check once the core runs asks again.
    m_Boxes.Answer(QVLMessageWindow_CANCEL);
    m_Flow->CheckForUpdate();
    // A manual check disables the menu entry at once; the core start at its end enables it again.
    EXPECT_FALSE(m_Owner.m_Enabled);
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 1; }, 10000));
    EXPECT_EQ(m_Boxes.Shown().size(), 2);
    EXPECT_TRUE(m_Owner.m_Enabled);

    // Forced at start-up: asked despite the stored version.
    m_Boxes.Answer(QVLMessageWindow_OK, CBoxAnswerer::Tick);
    Make(QStringLiteral("1.0.16"), QString()).StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 10000));
    EXPECT_EQ(m_Boxes.Shown().size(), 3);
}

TEST_F(UpdateFlow, ManualCheckWithNothingNewerSaysUpToDate)
{
    // No versions offered at all, so the start-up check ends silently.
    Make(QString(), QString()).StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 10000));
    m_Flow->CheckForUpdate();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 1; }, 10000));
    ASSERT_EQ(m_Boxes.Shown().size(), 1);
    EXPECT_EQ(m_Boxes.Shown().at(0).message, kUpToDate);
    EXPECT_TRUE(m_Owner.m_Enabled);
}

TEST_F(UpdateFlow, NetworkErrorIsSilentAtStartButShownLater)
{
    // A feed the server does not have: silent at start-up, shown as a box on a manual check.
    MakeOn(s_Bed->Url(QStringLiteral("no-such-feed.xml"))).StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 10000));
    EXPECT_TRUE(m_Boxes.Shown().isEmpty());
    m_Flow->CheckForUpdate();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 1; }, 10000));
    ASSERT_EQ(m_Boxes.Shown().size(), 1);
    EXPECT_EQ(m_Boxes.Shown().at(0).message, kUpdateError);
}

TEST_F(UpdateFlow, RefusedFeedIsClosedWhileTheErrorBoxIsOpen)
{
    const QString feed = QStringLiteral("pour/none/70000?flow");
    const auto closes = [feed] { return s_Bed->ClosedConnections(QLatin1Char('/') + feed).size(); };
    MakeOn(s_Bed->Url(feed)).StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 10000));
    // The start-up check's refused feed must have closed first, so the manual check's close is the
    // second one counted.
    ASSERT_TRUE(WaitFor([&] { return closes() == 1; }, 5000)) << "the check at start-up";
    // Keeps the error box open up to 3 s until that second close is seen.
    m_Boxes.HoldOpenUntil([closes] { return closes() == 2; }, 3000);
    m_Flow->CheckForUpdate();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 1; }, 10000));
    ASSERT_EQ(m_Boxes.Shown().size(), 1);
    EXPECT_EQ(m_Boxes.Shown().at(0).message, kUpdateError);
    EXPECT_TRUE(m_Boxes.Shown().at(0).heldUntilCondition) << "the connection was still open after 3 s of the box";
}

TEST_F(UpdateFlow, GuardStartsTheCoreAndALateAnswerIsIgnored)
{
    // The feed is answered after 1500 ms while the guard is 300 ms, so the guard starts the core
    // and the late answer must show no box.
    Make(QString(), QStringLiteral("1.0.16"), QStringLiteral("good.tar.gz"), QStringLiteral("slow/1500/"));
    SUpdateFlowTestAccess::SetTimes(*m_Flow, 300, 300);
    QSignalSpy answers(&SUpdateFlowTestAccess::Updater(*m_Flow), &QUpdater::checkUpdateFinished);
    m_Flow->StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 10000));
    EXPECT_TRUE(answers.isEmpty()) << "the guard came first";
    ASSERT_TRUE(WaitFor([&] { return !answers.isEmpty(); }, 10000));
    WaitFor([] { return false; }, 100);
    EXPECT_TRUE(m_Boxes.Shown().isEmpty());
    EXPECT_EQ(m_Owner.m_Starts, 1);
}

TEST_F(UpdateFlow, CancelDuringTheDownloadStartsTheCoreWithoutABox)
{
    // The stalled transfer keeps the download running until it is cancelled.
    Make(QString(), QStringLiteral("1.0.16"), QStringLiteral("stall/good.tar.gz"));
    QSignalSpy progress(&SUpdateFlowTestAccess::Updater(*m_Flow), &QUpdater::downloadProgress);
    m_Flow->StartUpdateCheck();
    QWaitingDialog* window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = ProgressWindow()) != nullptr && !progress.isEmpty(); }, 10000));
    SaveShot(*window, QStringLiteral("update-download-progress"));
    EXPECT_EQ(TitleOf(window), QStringLiteral("Download Progress"));
    EXPECT_EQ(ButtonOf(window)->text(), QStringLiteral("CANCEL"));
    ButtonOf(window)->click();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 10000));
    // Cancelling shows no error box; the only box seen is the offer.
    EXPECT_EQ(m_Boxes.Shown().size(), 1) << "only the offer";
    EXPECT_EQ(ProgressWindow(), nullptr);
    EXPECT_EQ(m_Owner.m_Quits, 0);
}

TEST_F(UpdateFlow, FailedInstallAfterTheCountdownShowsTheErrorAndDoesNotQuit)
{
    // The archive lacks VLUpdater: after the 300 ms countdown the install fails, the error is the
    // second box, and the core starts instead of quitting.
    Make(QString(), QStringLiteral("1.0.16"), QStringLiteral("noupdater.tar.gz")).StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 15000));
    ASSERT_EQ(m_Boxes.Shown().size(), 2);
    EXPECT_EQ(m_Boxes.Shown().at(1).message, kUpdateError);
    EXPECT_EQ(m_Owner.m_Quits, 0);
    EXPECT_FALSE(UpdaterRan());
}

TEST_F(UpdateFlow, FailedInstallAfterRestartNowShowsTheErrorAndDoesNotQuit)
{
    Make(QString(), QStringLiteral("1.0.16"), QStringLiteral("noupdater.tar.gz"));
    SUpdateFlowTestAccess::SetTimes(*m_Flow, 6000, 60000);
    m_Flow->StartUpdateCheck();
    QWaitingDialog* window = WaitForCountdown();
    ASSERT_NE(window, nullptr);
    ButtonOf(window)->click();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 15000));
    ASSERT_EQ(m_Boxes.Shown().size(), 2);
    EXPECT_EQ(m_Boxes.Shown().at(1).message, kUpdateError);
    EXPECT_EQ(m_Owner.m_Quits, 0);
    EXPECT_EQ(ProgressWindow(), nullptr);
}

TEST_F(UpdateFlow, ArchiveThatFailsVerificationFailsTheDownloadAtOnce)
{
    // With a countdown of a minute, only a check at the download's end starts the core in time.
    Make(QString(), QStringLiteral("1.0.16"), QStringLiteral("forged.tar.gz"));
    SUpdateFlowTestAccess::SetTimes(*m_Flow, 6000, 60000);
    QSignalSpy errors(&SUpdateFlowTestAccess::Updater(*m_Flow), &QUpdater::error);
    QSignalSpy finished(&SUpdateFlowTestAccess::Updater(*m_Flow), &QUpdater::downloadInstallerFinished);
    m_Flow->StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 15000));
    EXPECT_TRUE(finished.isEmpty()) << "no countdown";
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("Update archive refused (signature does not match)"));
    ASSERT_EQ(m_Boxes.Shown().size(), 2);
    EXPECT_EQ(m_Boxes.Shown().at(1).message, kUpdateError);
    EXPECT_EQ(ProgressWindow(), nullptr);
    // The refused archive and its signature are not left in the staging folder.
    EXPECT_TRUE(StagingEntries().isEmpty()) << StagingEntries().join(' ').toStdString();
    EXPECT_EQ(m_Owner.m_Quits, 0);
}

// Escape and the window's closing cancel as "CANCEL" does.
void Dismiss(QWaitingDialog* window, bool byEscape)
{
    if (byEscape)
        QTest::keyClick(window, Qt::Key_Escape);
    else
        window->close();
}

TEST_F(UpdateFlow, EscapeOrClosingTheWindowCancelsTheDownload)
{
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "close");
        Make(QString(), QStringLiteral("1.0.16"), QStringLiteral("stall/good.tar.gz"));
        QSignalSpy progress(&SUpdateFlowTestAccess::Updater(*m_Flow), &QUpdater::downloadProgress);
        QSignalSpy errors(&SUpdateFlowTestAccess::Updater(*m_Flow), &QUpdater::error);
        const int boxes = m_Boxes.Shown().size();
        m_Flow->StartUpdateCheck();
        QWaitingDialog* window = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (window = ProgressWindow()) != nullptr && !progress.isEmpty(); }, 10000));
        Dismiss(window, byEscape);
        // The stalled transfer would end by itself only after 15 s.
        ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 5000));
        EXPECT_EQ(errors.size(), 1) << "the transfer was aborted";
        EXPECT_EQ(m_Boxes.Shown().size(), boxes + 1) << "only the offer";
        EXPECT_EQ(ProgressWindow(), nullptr);
        EXPECT_EQ(m_Owner.m_Quits, 0);
    }
}

TEST_F(UpdateFlow, EscapeOrClosingTheWindowDuringTheCountdownCancelsTheUpdate)
{
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "close");
        Make(QString(), QStringLiteral("1.0.16"));
        // A 2 s countdown; the 2.5 s wait below runs past it to show that no late install happens.
        SUpdateFlowTestAccess::SetTimes(*m_Flow, 6000, 2000);
        const int boxes = m_Boxes.Shown().size();
        m_Flow->StartUpdateCheck();
        QWaitingDialog* window = WaitForCountdown();
        ASSERT_NE(window, nullptr);
        Dismiss(window, byEscape);
        ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 5000));
        WaitFor([] { return false; }, 2500); // past the countdown
        EXPECT_EQ(m_Owner.m_Quits, 0);
        EXPECT_FALSE(UpdaterRan());
        EXPECT_EQ(m_Boxes.Shown().size(), boxes + 1) << "only the offer";
        // The downloaded archive is removed when the update is cancelled during the countdown.
        EXPECT_TRUE(StagingEntries().isEmpty()) << StagingEntries().join(' ').toStdString();
    }
}

TEST_F(UpdateFlow, StaleArchiveIsRemovedAtConstruction)
{
    ASSERT_TRUE(QDir().mkpath(m_Staging));
    // Building the flow alone must remove this stale archive, before any check runs.
    ASSERT_TRUE(WriteFile(m_Staging + QStringLiteral("Update.tar.gz"), "stale"));
    Make(QString(), QString());
    EXPECT_FALSE(QFileInfo::exists(m_Staging + QStringLiteral("Update.tar.gz")));
}
} // namespace

namespace {
TEST_F(UpdateFlow, StartUpGuardDoesNotDropAManualCheckAnswer)
{
    // The start-up answer comes at 600 ms and starts the core; the manual check that follows at
    // once answers at about 1200 ms, after the start-up guard (1000 ms) expired.
    m_Boxes.Answer(QVLMessageWindow_CANCEL);
    m_Boxes.Answer(QVLMessageWindow_CANCEL);
    Make(QString(), QStringLiteral("1.0.16"), QStringLiteral("good.tar.gz"), QStringLiteral("slow/600/"));
    // Guard at 1000 ms; the manual check's answer comes after it expired and must still show its
    // offer.
    SUpdateFlowTestAccess::SetTimes(*m_Flow, 1000, 300);
    m_Flow->StartUpdateCheck();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 0; }, 10000));
    m_Flow->CheckForUpdate();
    ASSERT_TRUE(WaitFor([this] { return m_Owner.m_Starts > 1; }, 10000));
    EXPECT_EQ(m_Boxes.Shown().size(), 2) << "the manual check's offer was shown";
}

TEST_F(UpdateFlow, UpdateAddressesAreSettings)
{
    {
        QSettings store(QStringLiteral("Velmora"), QStringLiteral("Fieldcast"));
        // Both address keys are removed so the built-in defaults are read.
        store.remove(QStringLiteral("UpdateFeedAddress"));
        store.remove(QStringLiteral("UpdateServerAddress"));
    }
    const SUpdateSettings defaults = ReadUpdateSettings();
    EXPECT_TRUE(defaults.feedAddress.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(defaults.serverAddress.startsWith(QStringLiteral("https://")));
    QSettings(QStringLiteral("Velmora"), QStringLiteral("Fieldcast"))
        .setValue(QStringLiteral("UpdateFeedAddress"), QStringLiteral("http://127.0.0.1:1/feed.xml"));
    // Overriding one key changes only that address; the other keeps its default.
    EXPECT_EQ(ReadUpdateSettings().feedAddress, QStringLiteral("http://127.0.0.1:1/feed.xml"));
    EXPECT_EQ(ReadUpdateSettings().serverAddress, defaults.serverAddress);
    // Removed again so later tests read the defaults.
    QSettings(QStringLiteral("Velmora"), QStringLiteral("Fieldcast")).remove(QStringLiteral("UpdateFeedAddress"));
}
} // namespace
