/*
 * Drives the crash reporter dialog against a fake issue server. CGuiApplication makes one
 * QApplication and resets its loop before each test, and CJiraTest supplies the server address and
 * scratch files. The tests check the text block, the "EMPTY" rule, the starting layout, a
 * successful send, failed sends with their retries, and the program's exit without arguments.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "JiraReport/CrashFolders.h"
#include "JiraReport/JiraSenderTesting.h"
#include "JiraReport/QVLJiraReport.h"
#include "JiraTestSupport.h"
#include "QVLMixdeskCrashReporterDialog.h"

namespace {

// The widget application exists before anything of the filing tests.
class CGuiApplication {
protected:
    CGuiApplication()
    {
        // The statics outlive the QApplication, which keeps references to argc and argv for its
        // whole life; it is made once and never deleted.
        static int argc = 1;
        static char name[] = "VLMixdeskCrashReporter_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        // Send and Cancel end the application's loop, as in the program; outside a running loop that
        // would end every later nested loop (the sender's) at once, so each test starts with it reset.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        // exec returns as soon as the zero-delay timer calls exit.
        QCoreApplication::exec();
    }
};

// CGuiApplication is listed first so the application exists before CJiraTest is built.
class CrashReporterDialog : public CGuiApplication, public jira_test::CJiraTest {
protected:
    // Restores the sender's default time limits, so later tests do not inherit the shortened ones.
    ~CrashReporterDialog() override { jira_sender_testing::SetTimeouts({}); }

    template <class T>
    T* Child(QVLMixdeskCrashReporterDialog& dialog, const char* name)
    {
        // EXPECT_NE does not stop the test, so a missing child is reported and null is returned.
        T* child = dialog.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Shows the dialog as the program starts it after a crash.
    static void Show(QVLMixdeskCrashReporterDialog& dialog, const QString& archive)
    {
        dialog.setArguments({"Fieldcast 1.0.15", "EMPTY", archive, "EMPTY"});
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    // Sends twice; each time the error shows and Send and Cancel come back.
    void ExpectSendFailsTwice(QVLMixdeskCrashReporterDialog& dialog, const char* scenario)
    {
        // Failing twice shows that after an error the dialog can send again and fails the same
        // way.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::mouseClick(Child<QPushButton>(dialog, "pushButtonSend"), Qt::LeftButton);
            EXPECT_TRUE(Child<QLabel>(dialog, "label_error")->isVisible()) << scenario;
            EXPECT_FALSE(Child<QLabel>(dialog, "label_status")->isVisible()) << scenario;
            EXPECT_TRUE(Child<QPushButton>(dialog, "pushButtonSend")->isVisible()) << scenario;
            EXPECT_TRUE(Child<QPushButton>(dialog, "pushButtonCancel")->isVisible()) << scenario;
        }
    }
};

TEST_F(CrashReporterDialog, DescriptionBlockKeepsEveryPiece)
{
    const QString user = QVLJiraReport::GetUserId();
    // Even with empty inputs every label is present, and "CrashServer:" follows "DESC: " directly.
    EXPECT_EQ(QVLMixdeskCrashReporterDialog::makeTextBlockForCrashReport("", "", ""),
              "MAIL: . \nDESC: CrashServer: User: " + user + ". \nMESSAGE: ");
    EXPECT_EQ(QVLMixdeskCrashReporterDialog::makeTextBlockForCrashReport("a@b.c", "it froze", "SIGSEGV"),
              "MAIL: a@b.c. \nDESC: SIGSEGVCrashServer: User: " + user + ". \nMESSAGE: it froze");
}

TEST_F(CrashReporterDialog, OnlyTheDescriptionReadsEmptyAsNothing)
{
    const struct {
        const char* argument;
        const char* shown;
    } cases[] = {{"EMPTY", ""}, {"empty", "empty"}, {"EMPTY ", "EMPTY "}, {"boom", "boom"}};
    for (const auto& c : cases) {
        QVLMixdeskCrashReporterDialog dialog;
        // The fifth argument is ignored. The output shows the identification "EMPTY" kept and the
        // second path "/b" left out.
        dialog.setArguments({"EMPTY", c.argument, "/a", "/b", "ignored"});
        dialog.test();
        EXPECT_EQ(Child<QTextEdit>(dialog, "textEdit")->toPlainText(), QString("test:\nEMPTY\n%1\n/a").arg(c.shown));
    }
}

TEST_F(CrashReporterDialog, StartsWaitingAtItsFixedWidth)
{
    QVLMixdeskCrashReporterDialog dialog;
    dialog.setArguments({"Fieldcast 1.0.15", "EMPTY", "/x.zip", "EMPTY"});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Velmora Mixdesk Crash Report");
    EXPECT_EQ(dialog.width(), 575);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(Child<QLabel>(dialog, "label_status")->isVisible());
    EXPECT_FALSE(Child<QLabel>(dialog, "label_error")->isVisible());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "checkBoxRestart")->isVisible());
    EXPECT_FALSE(Child<QWidget>(dialog, "widget_support_info")->isVisible());
    EXPECT_EQ(Child<QPushButton>(dialog, "pushButtonSend")->height(), 34);
    EXPECT_TRUE(Child<QPushButton>(dialog, "pushButtonSend")->isDefault());
    EXPECT_EQ(Child<QLabel>(dialog, "label_status")->text(), "Sending Report...");
    dialog.grab().save(SCREENSHOT_DIR "/crash-reporter-dialog.png");

    QVLJiraReport::SetUserPin("4711", "");
    dialog.loadSupportPIN();
    EXPECT_TRUE(Child<QWidget>(dialog, "widget_support_info")->isVisible());
    EXPECT_TRUE(Child<QLabel>(dialog, "label_support")->text().contains("<b>4711</b>"));
    // Showing the support part changes only the height, because sizeHint keeps the width.
    EXPECT_EQ(dialog.width(), 575);
    dialog.grab().save(SCREENSHOT_DIR "/crash-reporter-dialog-support.png");
}

TEST_F(CrashReporterDialog, SendFilesTheReportAndRemovesTheArchive)
{
    jira_test::CFakeJira server("ok");
    UseServer(server.Url());
    const QString archive = ScratchFile("crashreport.zip", QByteArray(2000, 'a'));
    QVLMixdeskCrashReporterDialog dialog;
    Show(dialog, archive);
    QTest::keyClicks(Child<QTextEdit>(dialog, "textEdit"), "It stopped while streaming.");
    QTest::keyClicks(Child<QLineEdit>(dialog, "lineEdit"), "user@example.org");
    QTest::mouseClick(Child<QPushButton>(dialog, "pushButtonSend"), Qt::LeftButton);

    const QJsonArray requests = server.Requests();
    // The last of the four requests is the issue creation whose fields are checked.
    ASSERT_EQ(requests.size(), 4);
    const QJsonObject create = requests[3].toObject();
    EXPECT_EQ(jira_test::Field(create, "summary"), "Error Report from Mixdesk Fieldcast 1.0.15 (MAC version)");
    EXPECT_EQ(jira_test::Field(create, "description"),
              "MAIL: user@example.org. \nDESC: CrashServer: User: " + QVLJiraReport::GetUserId() +
                  ". \nMESSAGE: It stopped while streaming.");
    EXPECT_EQ(jira_test::Field(create, "filetoconvert"), "temp-1");
    // A successful send removes the archive.
    EXPECT_FALSE(QFile::exists(archive));
}

TEST_F(CrashReporterDialog, FailedSendShowsTheErrorAndKeepsEverything)
{
    jira_test::CFakeJira server("upload-500");
    UseServer(server.Url());
    const QString archive = ScratchFile("crashreport.zip", "zip");
    QVLMixdeskCrashReporterDialog dialog;
    Show(dialog, archive);
    QTest::keyClicks(Child<QLineEdit>(dialog, "lineEdit"), "user@example.org");
    ExpectSendFailsTwice(dialog, "upload-500");
    // After the failures the typed address and the archive are both still there.
    EXPECT_EQ(Child<QLineEdit>(dialog, "lineEdit")->text(), "user@example.org");
    EXPECT_TRUE(QFile::exists(archive));
    EXPECT_EQ(dialog.width(), 575);
    dialog.grab().save(SCREENSHOT_DIR "/crash-reporter-dialog-error.png");

    // Cancel ends the event loop; the loop reset done before each test keeps this from ending
    // later loops.
    QTest::mouseClick(Child<QPushButton>(dialog, "pushButtonCancel"), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(archive)) << "Cancel leaves the archive";
}

TEST_F(CrashReporterDialog, SlowHugeOrUntakenAnswersFailTheSend)
{
    // Shortened time limits for the sender, which the fixture's destructor resets.
    jira_sender_testing::SetTimeouts({5000, 1000, 30000});
    const char* const scenarios[] = {
        "trickle-login", // one byte every 200 ms, for longer than an answer may take
        "stream-upload", // 512 MiB without a length, more than an answer may hold
        "upload-no-id",  // 200, but the page names no attachment
    };
    for (const char* scenario : scenarios) {
        jira_test::CFakeJira server(scenario);
        UseServer(server.Url());
        const QString archive = ScratchFile("crashreport.zip", "zip");
        QVLMixdeskCrashReporterDialog dialog;
        Show(dialog, archive);
        ExpectSendFailsTwice(dialog, scenario);
        // Each scenario must reach the server at least once, so the failure comes from its answer.
        EXPECT_GE(server.Requests().size(), 1) << scenario;
        EXPECT_TRUE(QFile::exists(archive)) << scenario;
    }
}

TEST(CrashReporterProgram, WithoutArgumentsEndsAtOnce)
{
    QProcess program;
    program.start(REPORTER_PROGRAM, QStringList());
    ASSERT_TRUE(program.waitForFinished(10000));
    // main returns -1, which the process exit status reports as its low eight bits, 255.
    EXPECT_EQ(program.exitCode(), 255);
}

} // namespace
