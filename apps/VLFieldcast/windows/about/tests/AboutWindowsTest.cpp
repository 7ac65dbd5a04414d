/*
 * GoogleTest cases drive the about box, the first-launch welcome popup and the after-update popup
 * through their real child widgets, which they look up by object name. Modal dialogs run under
 * exec while ExecAndAct waits for them to show and then acts on them. A 5-second timer ends exec
 * with -1, so a stuck dialog cannot hang the suite. CUrlCatcher takes over the https handler of
 * the desktop services while it lives, so a link click is recorded instead of opening a browser.
 * The checks cover texts, sizes, flags, pixels and layout geometry, and screenshots are saved with
 * SaveShot.
 */
#include "about/QVLAboutSettingsWnd.h"
#include "about/QVLFirstAfterUpdatePopupWnd.h"
#include "about/QVLFirstLaunchPopupWnd.h"

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QTextCursor>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>

#include <functional>

namespace {

// Catches the URLs that the desktop services would hand to a browser.
class CUrlCatcher : public QObject {
    Q_OBJECT
public:
    // The desktop services call the handler by its slot name, so Open must stay a slot that takes
    // a QUrl. Only https is covered; other schemes are not caught.
    CUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open"); }
    // Unsetting the handler here means no later test can call into a destroyed catcher.
    ~CUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> urls;
public slots:
    // URLs are appended in the order they were opened; the visit test expects exactly one.
    void Open(const QUrl& url) { urls << url; }
};

// Runs the dialog's exec and acts on it once it shows; the timer gives up after 5 s.
int ExecAndAct(QDialog& dialog, const std::function<void()>& act)
{
    // exec blocks, so the check has to run inside its event loop; it polls every 10 ms until the
    // dialog is visible.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (dialog.isVisible()) {
            // The timer is stopped before act runs, so act runs once even if its clicks process
            // events and more timeouts are due.
            poll.stop();
            act();
        }
    });
    poll.start();
    // The dialog is the timer's context, so the timer is dropped with the dialog. done(-1) makes
    // exec return -1, which differs from Accepted (1) and Rejected (0).
    QTimer::singleShot(5000, &dialog, [&] { dialog.done(-1); });
    return dialog.exec();
}

template <class T>
T* Child(QWidget& w, const char* name)
{
    // findChild searches all descendants by object name. EXPECT rather than ASSERT records the
    // missing name and still returns the null result.
    T* child = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

TEST(AboutBox, ShowsNameVersionAndNotices)
{
    QVLAboutSettingsWnd box;
    EXPECT_EQ(Child<QLabel>(box, "lbl_version")->text(), QStringLiteral("Version"));
    // Flags are compared as a raw int, so any hint that is added or dropped fails the test.
    EXPECT_EQ(int(box.windowFlags()), 0x803);
    EXPECT_EQ(box.size(), QSize(428, 676));
    box.setWindowTitle(QStringLiteral("Velmora Mixdesk Fieldcast"));
    box.SetProductName(QStringLiteral("Velmora Mixdesk Fieldcast"));
    box.SetVersionText(QStringLiteral("Version %1").arg(QStringLiteral("1.0.15")));
    EXPECT_EQ(Child<QLabel>(box, "lbl_version")->text(), QStringLiteral("Version 1.0.15"));
    const QString notes = Child<QLabel>(box, "licenseNotes")->text();
    // Each entry only has to appear somewhere in the notes text as a substring.
    for (const char* library : {"Qt 5", "x264", "FFmpeg", "Avahi", "pugixml", "zlib", "GPL-2.0-or-later"})
        EXPECT_TRUE(notes.contains(QString::fromLatin1(library))) << library;
    EXPECT_TRUE(Child<QPushButton>(box, "btn_ok")->isDefault());

    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage shot = box.grab().toImage();
    // The pixel at (5, 5) checks the window background near its top-left corner.
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(0x29, 0x2d, 0x2f));
    SaveShot(box, QStringLiteral("about_box"));
}

TEST(AboutBox, VisitOpensTheSiteAndStaysOpenOkAccepts)
{
    CUrlCatcher catcher;
    QVLAboutSettingsWnd box;
    QPushButton* visit = Child<QPushButton>(box, "btn_visit_website");
    EXPECT_TRUE(visit->text().startsWith(QStringLiteral("VISIT ")));
    bool openAfterVisit = false;
    const int result = ExecAndAct(box, [&] {
        QTest::mouseClick(visit, Qt::LeftButton);
        // Sampled between the two clicks: a Visit click must leave the box open.
        openAfterVisit = box.isVisible();
        QTest::mouseClick(Child<QPushButton>(box, "btn_ok"), Qt::LeftButton);
    });
    EXPECT_TRUE(openAfterVisit);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_TRUE(visit->text().endsWith(catcher.urls[0].host().remove(QStringLiteral("www.")).toUpper()));
    EXPECT_EQ(result, int(QDialog::Accepted));
}

// recorded is the value IsDontShowAgainChecked must return after the popup closes.
struct WelcomeCase {
    bool check;
    bool pressOk; // else Escape
    bool recorded;
};

class WelcomePopup : public testing::TestWithParam<WelcomeCase> {};

TEST_P(WelcomePopup, RecordsTheCheckBoxOnlyOnOk)
{
    QVLFirstLaunchPopupWnd popup;
    EXPECT_EQ(int(popup.windowFlags()), 0x80B);
    const WelcomeCase c = GetParam();
    ExecAndAct(popup, [&] {
        Child<QCheckBox>(popup, "checkBox")->setChecked(c.check);
        if (c.pressOk)
            QTest::mouseClick(Child<QPushButton>(popup, "btn_ok"), Qt::LeftButton);
        else
            QTest::keyClick(&popup, Qt::Key_Escape);
    });
    EXPECT_FALSE(popup.isVisible());
    // Only OK with the box checked records the choice; Escape discards a checked box.
    EXPECT_EQ(popup.IsDontShowAgainChecked(), c.recorded);
}

// The three cases are checked+OK, unchecked+OK and checked+Escape.
INSTANTIATE_TEST_SUITE_P(Cases, WelcomePopup,
                         testing::Values(WelcomeCase{true, true, true}, WelcomeCase{false, true, false},
                                         WelcomeCase{true, false, false}));

TEST(WelcomePopup, LooksFinished)
{
    QVLFirstLaunchPopupWnd popup;
    EXPECT_EQ(popup.size(), QSize(560, 275));
    EXPECT_EQ(Child<QLabel>(popup, "label")->text(), QStringLiteral("Welcome to Velmora Mixdesk Fieldcast"));
    EXPECT_EQ(Child<QCheckBox>(popup, "checkBox")->text(), QStringLiteral("   Don't show this message again"));
    const QString text = Child<QTextBrowser>(popup, "textBrowser")->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("1. Launch Fieldcast by selecting its icon")));
    EXPECT_TRUE(text.contains(QStringLiteral("computer into your live production.")));
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    // The camera picture lies in the title bar: some of its pixels are white.
    QWidget* icon = Child<QWidget>(popup, "widget_icon");
    const QImage picture = icon->grab().toImage();
    // For a picture 248 by 40 this samples pixel (31, 20), left of centre on the middle row.
    EXPECT_EQ(picture.pixelColor(picture.width() / 8, picture.height() / 2), QColor(Qt::white));
    // The small camera sits in the gap between "icon" and "from" on the first line.
    QTextBrowser* browser = Child<QTextBrowser>(popup, "textBrowser");
    const QString plain = browser->toPlainText();
    QTextCursor iconEnd(browser->document());
    // indexOf finds the first occurrence, and adding 4 places the cursor just after the word
    // "icon".
    iconEnd.setPosition(plain.indexOf(QStringLiteral("icon")) + 4);
    QTextCursor fromStart(browser->document());
    fromStart.setPosition(plain.indexOf(QStringLiteral("from")));
    // cursorRect gives viewport coordinates, so both edges are mapped into popup coordinates
    // before they are compared with the small picture's position.
    const int left = browser->viewport()->mapTo(&popup, browser->cursorRect(iconEnd).topLeft()).x();
    const int right = browser->viewport()->mapTo(&popup, browser->cursorRect(fromStart).topLeft()).x();
    // The box is a fixed 31 by 22 from the widget's top-left corner, not the widget's own size.
    const QRect small = QRect(Child<QWidget>(popup, "widget_icon2")->mapTo(&popup, QPoint()), QSize(31, 22));
    EXPECT_GE(small.left(), left);
    EXPECT_LE(small.right(), right);
    SaveShot(popup, QStringLiteral("welcome_popup"));
}

TEST(AfterUpdatePopup, OkEndsItsExec)
{
    QVLFirstAfterUpdatePopupWnd popup;
    EXPECT_EQ(int(popup.windowFlags()), 0x803);
    EXPECT_EQ(popup.size(), QSize(546, 135));
    EXPECT_EQ(Child<QLabel>(popup, "label_title")->text(),
              QStringLiteral("Velmora Mixdesk Fieldcast was updated successfully."));
    bool shot = false;
    const int result = ExecAndAct(popup, [&] {
        SaveShot(popup, QStringLiteral("after_update_popup"));
        shot = true;
        QTest::mouseClick(Child<QPushButton>(popup, "btn_ok"), Qt::LeftButton);
    });
    EXPECT_TRUE(shot);
    // -1 comes only from ExecAndAct's timeout, so this shows that OK ended exec in time.
    EXPECT_NE(result, -1);
    EXPECT_FALSE(popup.isVisible());
}

} // namespace

#include "AboutWindowsTest.moc"
