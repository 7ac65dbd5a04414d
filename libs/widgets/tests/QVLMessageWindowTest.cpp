/*
 * Exercises QVLMessageWindow through its constructor, its public calls and its child widgets,
 * which the tests find by class or object name. The integer button set picks the captions, their
 * order, the default button and the blue style. A click or Escape ends the modal exec call with a
 * result code, and onUserAction carries the same code. MakeBox gives every window the same caption
 * and body, so the tests differ only in button set, parent and size. Layout checks show the window
 * and wait until it is exposed first, because positions come from mapTo on laid-out children.
 */
#include "widgets/QVLMessageWindow.h"

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QFontInfo>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <string>

namespace {
// Every window built by MakeBox shows this same body, so a test's results depend only on the set,
// parent and size it passes.
const QString kText = QStringLiteral("The update archive could not be unpacked. Please try again "
                                     "later or download the installer from the web site.");

// The default QSize() leaves the size to the window. FreeOrFixedSize shows that QSize(-1, -1)
// gives a 420..900 by 0..720 range, and that a real size pins both limits to it.
std::unique_ptr<QVLMessageWindow> MakeBox(int buttons, QWidget* parent = nullptr, const QSize& size = QSize())
{
    return std::make_unique<QVLMessageWindow>(parent, QStringLiteral("Velmora Mixdesk Fieldcast"), kText, buttons,
                                              Qt::RichText, Qt::Dialog | Qt::FramelessWindowHint, size);
}

// The buttons as they stand on screen, left to right.
QList<QPushButton*> ButtonsOnScreen(QVLMessageWindow& box)
{
    // findChildren returns children in creation order, not screen order, so the list is sorted by
    // each button's x mapped into the box.
    QList<QPushButton*> buttons = box.findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [&](QPushButton* a, QPushButton* b) {
        return a->mapTo(&box, QPoint()).x() < b->mapTo(&box, QPoint()).x();
    });
    return buttons;
}

QStringList Captions(const QList<QPushButton*>& buttons)
{
    QStringList captions;
    for (const QPushButton* b : buttons)
        captions << b->text();
    return captions;
}

// One row of the parameter table. set goes straight to the constructor, onScreen lists the
// captions from left to right, and defaultButton and blue name the one caption expected to be
// default and styled blue, or are empty when no button is.
struct ButtonSetCase {
    int set;
    QStringList onScreen;
    int leftGroup; // how many of them stand in the left group
    QString defaultButton;
    QString blue;
};

class MessageWindowButtonSets : public testing::TestWithParam<ButtonSetCase> {};

// Shows each button set as an info window and checks each button's flags, size, focus policy and
// group, then where the rightmost button ends.
TEST_P(MessageWindowButtonSets, LaysOutCaptionsFlagsAndGroups)
{
    const ButtonSetCase c = GetParam();
    auto box = MakeBox(c.set);
    // The kind is set before show so the screenshot has its final look; the layout checks do not
    // depend on it.
    box->SetKind(QVLMessageWindow::Kind_Info);
    box->show();
    // Geometry is only final once the window is exposed; reading mapTo earlier could give
    // positions from before layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    const QList<QPushButton*> buttons = ButtonsOnScreen(*box);
    EXPECT_EQ(Captions(buttons), c.onScreen);
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* b = buttons[i];
        // This checks both directions: the default flag must be set on the named caption and
        // cleared on every other one, so an empty defaultButton demands that no button is default.
        EXPECT_EQ(b->isDefault(), b->text() == c.defaultButton) << b->text().toStdString();
        EXPECT_EQ(b->property("btn_style").toString() == QLatin1String("blue"), b->text() == c.blue);
        EXPECT_EQ(b->height(), 30);
        EXPECT_GE(b->width(), 80);
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        const int x = b->mapTo(box.get(), QPoint()).x();
        // Left-group buttons must start in the first third and the others must end past the
        // middle; with a 600-pixel box that is x < 200 for the left group and a right edge > 300
        // for the rest.
        if (i < c.leftGroup) {
            EXPECT_LT(x, box->width() / 3) << b->text().toStdString();
        } else {
            EXPECT_GT(x + b->width(), box->width() / 2) << b->text().toStdString();
        }
    }
    if (!buttons.isEmpty()) {
        // The rightmost button ends 11 + 20 pixels short of the box edge; for a 600-pixel box its
        // right edge is at x = 569.
        EXPECT_EQ(buttons.last()->mapTo(box.get(), QPoint()).x() + buttons.last()->width(), box->width() - 11 - 20);
    }
    SaveShot(*box, QStringLiteral("QVLMessageWindow-set%1").arg(c.set));
}

// Sets 0 and 9 produce no buttons. Sets 6 and 7 have one button that is default but not blue. Sets
// 4 and 5 put their first caption in the left group. The name generator turns set 4 into the test
// name Set4.
INSTANTIATE_TEST_SUITE_P(
    Sets, MessageWindowButtonSets,
    testing::Values(ButtonSetCase{1, {"CANCEL", "OK"}, 0, "OK", "OK"},
                    ButtonSetCase{2, {"CANCEL", "RETRY"}, 0, "RETRY", "RETRY"},
                    ButtonSetCase{3, {"NO", "YES"}, 0, "YES", "YES"},
                    ButtonSetCase{4, {"CANCEL", "NO", "YES"}, 1, "YES", "YES"},
                    ButtonSetCase{5, {"ALWAYSNEWER", "NO", "YES"}, 1, "YES", "YES"},
                    ButtonSetCase{6, {"OK"}, 0, "OK", ""}, ButtonSetCase{7, {"CANCEL"}, 0, "CANCEL", ""},
                    ButtonSetCase{8, {"CANCEL", "RECOVER FIRMWARE"}, 0, "RECOVER FIRMWARE", "RECOVER FIRMWARE"},
                    ButtonSetCase{0, {}, 0, "", ""}, ButtonSetCase{9, {}, 0, "", ""}),
    [](const testing::TestParamInfo<ButtonSetCase>& info) { return "Set" + std::to_string(info.param.set); });

// result is the code that both ExecSuccess and the onUserAction argument must report after the
// named caption is clicked.
struct ClickCase {
    int set;
    const char* caption;
    int result;
};

TEST(MessageWindow, EachButtonClosesWithItsCode)
{
    // The table pairs captions with codes: OK 1, CANCEL 2, YES 3, NO 4, ALWAYSNEWER 8, and both
    // RETRY and RECOVER FIRMWARE 6. It also shows that a caption keeps its code whatever set it
    // appears in.
    const ClickCase cases[] = {{1, "OK", 1},     {1, "CANCEL", 2},           {2, "RETRY", 6},       {3, "YES", 3},
                               {3, "NO", 4},     {4, "CANCEL", 2},           {5, "ALWAYSNEWER", 8}, {6, "OK", 1},
                               {7, "CANCEL", 2}, {8, "RECOVER FIRMWARE", 6}, {8, "CANCEL", 2}};
    for (const ClickCase& c : cases) {
        auto box = MakeBox(c.set);
        QSignalSpy actions(box.get(), &QVLMessageWindow::onUserAction);
        // The zero-delay timer runs the click inside the event loop that ExecSuccess starts; a
        // click made before exec would find no loop running to close.
        QTimer::singleShot(0, box.get(), [&] {
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->text() == QLatin1String(c.caption))
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        EXPECT_EQ(box->ExecSuccess(), c.result) << c.set << " " << c.caption;
        // Exactly one onUserAction per close, so a button that emitted twice, or closed without
        // emitting, fails here.
        ASSERT_EQ(actions.count(), 1);
        // The signal argument is a QVLMessageWindowState carried in a QVariant, so it is converted
        // back before it is compared with the int code.
        EXPECT_EQ(actions.at(0).at(0).value<QVLMessageWindowState>(), c.result);
        EXPECT_FALSE(box->isVisible());
    }
}

TEST(MessageWindow, EscapeClosesWithCancel)
{
    // Set 6 has only OK and set 0 has no buttons at all; Escape still gives
    // QVLMessageWindow_CANCEL in both cases.
    for (int set : {6, 0}) {
        auto box = MakeBox(set);
        QSignalSpy actions(box.get(), &QVLMessageWindow::onUserAction);
        QTimer::singleShot(0, box.get(), [&] { QTest::keyClick(box.get(), Qt::Key_Escape); });
        // ExecError, like ExecSuccess, blocks until the window closes and returns the closing
        // code.
        EXPECT_EQ(box->ExecError(), QVLMessageWindow_CANCEL);
        ASSERT_EQ(actions.count(), 1);
        EXPECT_EQ(actions.at(0).at(0).value<QVLMessageWindowState>(), QVLMessageWindow_CANCEL);
    }
}

TEST(MessageWindow, WithoutParentStaysOnTop)
{
    // With no parent the window is made stay-on-top, frameless and translucent.
    auto alone = MakeBox(6);
    EXPECT_TRUE(alone->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(alone->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(alone->testAttribute(Qt::WA_TranslucentBackground));
    // owner is declared before owned, so owned's unique_ptr deletes the box before owner dies. The
    // other order would let owner delete its child first and leave the pointer dangling.
    QWidget owner;
    auto owned = MakeBox(6, &owner);
    EXPECT_FALSE(owned->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(MessageWindow, FreeOrFixedSize)
{
    // QSize(-1, -1) means free size: the window may range from 420 by 0 up to 900 by 720.
    auto free = MakeBox(6, nullptr, QSize(-1, -1));
    EXPECT_EQ(free->minimumSize(), QSize(420, 0));
    EXPECT_EQ(free->maximumSize(), QSize(900, 720));
    auto fixed = MakeBox(6, nullptr, QSize(500, 300));
    EXPECT_EQ(fixed->minimumSize(), QSize(500, 300));
    EXPECT_EQ(fixed->maximumSize(), QSize(500, 300));
}

// Adding the check box row removes a 20-pixel spacing and adds the row's own height to the box's
// size hint.
TEST(MessageWindow, CheckBoxRowReplacesTheTwentyPixels)
{
    auto box = MakeBox(1);
    const int without = box->sizeHint().height();
    // The second argument starts the box checked, which IsChecked confirms before any click.
    box->SetCheckBox(QStringLiteral("Remind me later"), true);
    auto* row = box->findChild<QWidget*>(QStringLiteral("check_box_widget"));
    ASSERT_TRUE(row);
    // The row's height is worked out the way a layout clamps it: the larger of hint and minimum
    // hint, capped by the maximum height. With a hint of 24, a minimum of 20 and no maximum, the
    // box grows by 24 - 20 = 4.
    const int rowHeight =
        std::min(std::max(row->sizeHint().height(), row->minimumSizeHint().height()), row->maximumHeight());
    EXPECT_EQ(box->sizeHint().height(), without - 20 + rowHeight);
    EXPECT_TRUE(box->IsChecked());

    auto* check = box->findChild<QCheckBox*>(QStringLiteral("checkBox"));
    QTimer::singleShot(0, box.get(), [&] {
        // The click lands at x = 10, mid-height, on the indicator, which toggles the box off
        // before OK closes the window.
        QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(10, check->height() / 2));
        SaveShot(*box, QStringLiteral("QVLMessageWindow-checkbox"));
        box->OnBtnOkClicked();
    });
    EXPECT_EQ(box->ExecSuccess(), QVLMessageWindow_OK);
    // The checked state stays readable after the window has closed, and it reflects the click.
    EXPECT_FALSE(box->IsChecked());
}

// colour is the expected caption colour as a #rrggbb name; icon says whether the 24 by 24 icon
// label is visible for that kind.
struct KindCase {
    int kind;
    const char* colour;
    bool icon;
};

TEST(MessageWindow, KindsColourTheCaptionAndShowTheirIcon)
{
    // Kinds 1 to 4 each have a colour and an icon. Kind 0 and the out-of-range 9 and -1 all fall
    // back to white with no icon.
    const KindCase cases[] = {{0, "#ffffff", false}, {1, "#6dc067", true},  {2, "#4085be", true},  {3, "#f6db35", true},
                              {4, "#cf202e", true},  {9, "#ffffff", false}, {-1, "#ffffff", false}};
    for (const KindCase& c : cases) {
        auto box = MakeBox(1);
        box->SetKind(c.kind);
        box->show();
        auto* caption = box->findChild<QLabel*>(QStringLiteral("label_caption"));
        auto* icon = box->findChild<QLabel*>(QStringLiteral("icon_message"));
        ASSERT_TRUE(caption && icon);
        // The colour must appear both in the caption's style sheet and in its resolved WindowText
        // palette entry.
        EXPECT_TRUE(caption->styleSheet().contains(QLatin1String(c.colour))) << c.kind;
        EXPECT_EQ(caption->palette().color(QPalette::WindowText).name(), QLatin1String(c.colour));
        EXPECT_EQ(icon->isVisible(), c.icon) << c.kind;
        if (c.icon) {
            EXPECT_EQ(icon->size(), QSize(24, 24));
            // Equal minimum and maximum sizes mean the icon label has a fixed size and will not
            // stretch with the layout.
            EXPECT_EQ(icon->minimumSize(), icon->maximumSize());
        }
        // Screenshots are saved only for the kinds in range; the fallback cases look the same as
        // kind 0.
        if (c.kind >= 0 && c.kind <= 4)
            SaveShot(*box, QStringLiteral("QVLMessageWindow-kind%1").arg(c.kind));
    }
}

// With Qt::AutoText, markup in the message is shown literally: the label is forced to PlainText
// and keeps the tags, quotes and ampersand as they are.
TEST(MessageWindow, OutsideTextIsShownAsItIs)
{
    const QString outside = QStringLiteral("Device <b>\"Cam & Co\"</b> <a href=\"x\">failed</a>");
    QVLMessageWindow plain(nullptr, QStringLiteral("T"), outside, 6, Qt::AutoText);
    auto* label = plain.findChild<QLabel*>(QStringLiteral("label_message"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), outside);
    plain.SetKind(QVLMessageWindow::Kind_Error);
    SaveShot(plain, QStringLiteral("QVLMessageWindow-plaintext"));

    // Explicit RichText is kept, and links in it open through the desktop instead of being
    // reported to the window.
    QVLMessageWindow rich(nullptr, QStringLiteral("T"), QStringLiteral("<b>Built</b> here"), 6, Qt::RichText);
    auto* richLabel = rich.findChild<QLabel*>(QStringLiteral("label_message"));
    EXPECT_EQ(richLabel->textFormat(), Qt::RichText);
    EXPECT_TRUE(richLabel->openExternalLinks());
}

// QFontInfo reports the face that was actually resolved, which can differ from the requested
// family; every text part must resolve to the same face at fixed pixel sizes.
TEST(MessageWindow, FontsResolveToTheMetricCompatibleFace)
{
    auto box = MakeBox(1);
    box->SetKind(QVLMessageWindow::Kind_Success);
    box->show();
    auto* caption = box->findChild<QLabel*>(QStringLiteral("label_caption"));
    auto* message = box->findChild<QLabel*>(QStringLiteral("label_message"));
    auto* button = box->findChild<QPushButton*>();
    EXPECT_EQ(QFontInfo(caption->font()).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(message->font()).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(button->font()).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(caption->font().pixelSize(), 16);
    EXPECT_EQ(message->font().pixelSize(), 12);
    EXPECT_TRUE(button->font().bold());
}

// The frame is built from a nine-slice picture. Pixels near the corners must equal the source
// picture, the area outside the frame must be transparent, and the body must be opaque.
TEST(MessageWindow, FrameIsDrawnFromTheNineSlicePicture)
{
    auto box = MakeBox(1);
    box->SetKind(QVLMessageWindow::Kind_Warning);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    // grab renders the widget offscreen with its alpha channel, so transparency can be checked per
    // pixel.
    const QImage shot = box->grab().toImage();
    const QImage frame(QStringLiteral(":/VL/QVLMessageWindow.data/border_img.png"));
    ASSERT_FALSE(frame.isNull());
    // Corners come from the picture unscaled; the outside of the frame stays see-through.
    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
    EXPECT_EQ(shot.pixel(10, 6), frame.pixel(10, 6));
    const int w = shot.width(), h = shot.height();
    // The offsets are counted from the bottom-right in both images, so this pixel only matches if
    // that corner is copied without scaling.
    EXPECT_EQ(shot.pixel(w - 5, h - 40), frame.pixel(frame.width() - 5, frame.height() - 40));
    // A point a third of the way down and halfway across lies in the body, which must be fully
    // opaque.
    EXPECT_EQ(qAlpha(shot.pixel(w / 2, h / 3)), 255);
}
} // namespace

namespace {
// A 30-line message in a fixed 460 by 300 window must scroll inside the scroll area instead of
// enlarging the window.
TEST(MessageWindow, LongMessageScrollsInsideAFixedSize)
{
    QString text;
    // Each line ends in <br/>, so the rich-text label produces 30 separate lines, far more than
    // 300 pixels hold.
    for (int i = 1; i <= 30; ++i)
        text += QStringLiteral("Line %1 of a long report about the devices that were found.<br/>").arg(i);
    QVLMessageWindow box(nullptr, QStringLiteral("Velmora Mixdesk Fieldcast"), text, 1, Qt::RichText,
                         Qt::Dialog | Qt::FramelessWindowHint, QSize(460, 300));
    box.SetKind(QVLMessageWindow::Kind_Warning);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The fixed size survives show even though the content's hint is much taller.
    EXPECT_EQ(box.size(), QSize(460, 300));
    auto* area = box.findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(area->verticalScrollBar()->width(), 17);
    SaveShot(box, QStringLiteral("QVLMessageWindow-scroll"));
}
} // namespace
