/*
 * Tests QWaitingDialog, a frameless progress dialog whose parts (title, message, percentage label,
 * progress bar and close button) Find locates by object name. setProgress drives both the
 * percentage text and the bar, and a total of zero or less switches the bar to busy mode. Escape
 * closes the dialog only when the constructor's last flag allows it. The button only emits
 * terminate, and the third constructor flag decides whether it is shown. SetFinalMessage clears
 * the percentage and replaces the message.
 */
#include "widgets/QWaitingDialog.h"

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QtGui/QFontInfo>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

namespace {
struct Parts {
    QLabel* title;
    QLabel* message;
    QLabel* progress;
    QProgressBar* bar;
    QPushButton* button;
};

// A part that is not found comes back as null, so callers assert the pointers before using them.
Parts Find(QWaitingDialog& dialog)
{
    return {dialog.findChild<QLabel*>(QStringLiteral("title")),
            dialog.findChild<QLabel*>(QStringLiteral("lbl_message")),
            dialog.findChild<QLabel*>(QStringLiteral("lbl_progress")),
            dialog.findChild<QProgressBar*>(QStringLiteral("progressBar")),
            dialog.findChild<QPushButton*>(QStringLiteral("btn_close"))};
}

TEST(WaitingDialog, ProgressShowsTheTruncatedPercentage)
{
    QWaitingDialog dialog(QStringLiteral("Download Progress"), nullptr, true, true);
    const Parts p = Find(dialog);
    ASSERT_TRUE(p.title && p.message && p.progress && p.bar && p.button);
    // The percentage is truncated, not rounded: 2 of 3 shows 66%. The text always ends in two
    // spaces.
    struct {
        qint64 current, total;
        const char* text;
        int maximum, value;
    } cases[] = {{512, 1024, "50%  ", 1024, 512},
                 {1, 3, "33%  ", 3, 1},
                 {2, 3, "66%  ", 3, 2},
                 {3, 3, "100%  ", 3, 3},
                 {0, 1000, "0%  ", 1000, 0},
                 {3000000000LL, 6000000000LL, "50%  ", int(6000000000LL >> 2), int(3000000000LL >> 2)}};
    for (const auto& c : cases) {
        dialog.setProgress(c.current, c.total);
        EXPECT_EQ(p.progress->text(), QLatin1String(c.text));
        // The label is resized to its text width plus 10 on every update, so it grows from 50% to
        // 100%.
        EXPECT_EQ(p.progress->width(), p.progress->fontMetrics().horizontalAdvance(c.text) + 10);
        EXPECT_EQ(p.bar->maximum(), c.maximum);
        EXPECT_EQ(p.bar->value(), c.value);
    }
}

TEST(WaitingDialog, UnknownTotalShowsABusyBar)
{
    QWaitingDialog dialog(QStringLiteral("Download Progress"), nullptr, true, true);
    const Parts p = Find(dialog);
    // A total of 0 or -1 sets both bar limits to 0, which QProgressBar draws as a busy indicator,
    // and leaves the percentage text empty.
    for (qint64 total : {0LL, -1LL}) {
        dialog.setProgress(4096, total);
        EXPECT_EQ(p.bar->minimum(), 0);
        EXPECT_EQ(p.bar->maximum(), 0) << "busy indicator";
        EXPECT_TRUE(p.progress->text().isEmpty());
    }
    // A real total afterwards restores a normal bar: 10 of 40 gives maximum 40 and 25%.
    dialog.setProgress(10, 40);
    EXPECT_EQ(p.bar->maximum(), 40);
    EXPECT_EQ(p.progress->text(), QStringLiteral("25%  "));
}

TEST(WaitingDialog, EscapeClosesOnlyWhenAllowed)
{
    for (bool allow : {false, true}) {
        QWaitingDialog dialog(QStringLiteral("Download Progress"), nullptr, true, allow);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // With Escape not allowed the dialog stays visible after the key.
        EXPECT_EQ(dialog.isVisible(), !allow);
    }
}

TEST(WaitingDialog, ButtonOnlyEmitsTerminate)
{
    QWaitingDialog dialog(QStringLiteral("Download Progress"), nullptr, true, true);
    QSignalSpy terminate(&dialog, &QWaitingDialog::terminate);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The click emits terminate exactly once, and the dialog itself stays visible.
    QTest::mouseClick(Find(dialog).button, Qt::LeftButton);
    EXPECT_EQ(terminate.count(), 1);
    EXPECT_TRUE(dialog.isVisible());

    // With the third argument false the button still exists but is not shown.
    QWaitingDialog noButton(QStringLiteral("Download Progress"), nullptr, false, true);
    noButton.show();
    EXPECT_FALSE(Find(noButton).button->isVisible());
}

TEST(WaitingDialog, FinalStateAndLook)
{
    QWaitingDialog dialog(QStringLiteral("Download Progress"), nullptr, true, true);
    // A new dialog is 600 by 185 before any show.
    EXPECT_EQ(dialog.size(), QSize(600, 185));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Download Progress"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    const Parts p = Find(dialog);
    EXPECT_EQ(QFontInfo(p.title->font()).family(), QStringLiteral("Liberation Sans"));
    dialog.SetMessage(QStringLiteral("Downloading update..."));
    dialog.setProgress(1300000, 2000000);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage shot = dialog.grab().toImage();
    const QImage frame(QStringLiteral(":/res/res/waitingwnd/WaitingDialogBg.png"));
    // Pixels one in from opposite corners must equal the background picture's, so the picture is
    // drawn to fill the whole 600 by 185 dialog.
    EXPECT_EQ(shot.pixel(1, 1), frame.pixel(1, 1));
    EXPECT_EQ(shot.pixel(598, 183), frame.pixel(frame.width() - 2, frame.height() - 2));
    SaveShot(dialog, QStringLiteral("QWaitingDialog-progress"));

    // The shell's longest title fits beside the button.
    const QString restartNotice = QStringLiteral("Application will be restarted and updated in 5 sec.");
    dialog.SetTitle(restartNotice);
    dialog.SetFinalMessage(QStringLiteral("Done"));
    dialog.SetButtonText(QStringLiteral("RESTART NOW"));
    // A zero wait processes pending events so that the title and button relayout before they are
    // measured.
    QTest::qWait(0);
    EXPECT_LE(p.title->fontMetrics().horizontalAdvance(restartNotice), p.title->contentsRect().width());
    // SetFinalMessage clears the percentage text and puts its text in the message label.
    EXPECT_TRUE(p.progress->text().isEmpty());
    EXPECT_EQ(p.message->text(), QStringLiteral("Done"));
    EXPECT_EQ(p.button->text(), QStringLiteral("RESTART NOW"));
    SaveShot(dialog, QStringLiteral("QWaitingDialog-final"));
}
} // namespace
