/*
 * Tests QVLPopupMenu, a popup built from QActions whose rows are QVLPopupMenuItem widgets,
 * together with its base QPopupBase. It covers the size worked out from text width and row count,
 * placement below a screen point with an arrow, clamping at the edges of the screen area, and
 * closing on a choice, on Escape, when the parent hides and on deactivation. The PopupMenu fixture
 * shows a dark owner window, creates the menu as its child and attaches spies to hidePopupMenu and
 * deactivated before any test acts, so every count starts at zero. Placement expectations are
 * written in terms of the primary screen's available geometry, so they hold whatever the screen
 * size.
 */
#include "widgets/QVLPopupMenu.h"

#include "QtTestApp.h"
#include "widgets/QVLPopupMenuItem.h"

#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>

#include <algorithm>

namespace {
// The same font is given to the menu and used for measuring, so widths computed in the tests match
// what the menu measures.
QFont MenuFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    return font;
}

// Placement and top margin depend on the arrow picture's height, so the expectations read it from
// the same resource instead of fixing a number.
int ArrowUpHeight() { return QImage(QStringLiteral(":/QtUtils/QPopupBase.data/dark-arrow_up.png")).height(); }

class PopupMenu : public testing::Test {
protected:
    // The owner is shown and exposed so that mapToGlobal returns real screen coordinates for
    // ShowAt.
    void SetUp() override
    {
        m_Owner.setStyleSheet(QStringLiteral("background: #3a3a3d;"));
        m_Owner.resize(600, 400);
        m_Owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Owner));
        m_Area = QGuiApplication::primaryScreen()->availableGeometry();
    }

    // Rows are ordered by their QVLPopupMenuItem_Id property, which follows the order of AddAction
    // calls; findChildren alone does not promise that order.
    QList<QVLPopupMenuItem*> Rows() const
    {
        QList<QVLPopupMenuItem*> rows = m_Menu.findChildren<QVLPopupMenuItem*>();
        std::sort(rows.begin(), rows.end(), [](QVLPopupMenuItem* a, QVLPopupMenuItem* b) {
            return a->property("QVLPopupMenuItem_Id").toInt() < b->property("QVLPopupMenuItem_Id").toInt();
        });
        return rows;
    }

    QWidget m_Owner;
    // The last argument changes the one-row height: 1 gives 27 + 36 and 0 gives 16 + 36, as
    // OneRowSize checks.
    QVLPopupMenu m_Menu{&m_Owner, MenuFont(), false, 1};
    // The spies are declared after m_Menu, so they connect after the menu exists and are destroyed
    // before it.
    QSignalSpy m_Hidden{&m_Menu, &QVLPopupMenu::hidePopupMenu};
    QSignalSpy m_Deactivated{&m_Menu, &QPopupBase::deactivated};
    QRect m_Area;
};

TEST_F(PopupMenu, OneRowSize)
{
    m_Menu.AddAction(QStringLiteral("Reset volume"));
    const int textWidth = QFontMetrics(MenuFont()).horizontalAdvance(QStringLiteral("Reset volume"));
    // Width is the larger of 150 and the text width plus 24, plus 20 for the side margins. A
    // 70-pixel text gives 150 + 20 = 170; a 140-pixel text gives 164 + 20 = 184.
    EXPECT_EQ(m_Menu.width(), std::max(150, textWidth + 24) + 20);
    // Each visible row adds 36 pixels, as the minimum-height check in
    // DisabledOrInvisibleActionsDoNothing also shows.
    EXPECT_EQ(m_Menu.height(), 27 + 36);
    QVLPopupMenu above(nullptr, MenuFont(), false, 0);
    above.AddAction(QStringLiteral("Reset volume"));
    EXPECT_EQ(above.height(), 16 + 36);
}

TEST_F(PopupMenu, ShownBelowThePointWellInside)
{
    m_Menu.AddAction(QStringLiteral("Reset volume"));
    const QPoint point = m_Area.center();
    m_Menu.ShowAt(point, 0, 0.0);
    EXPECT_TRUE(m_Menu.isVisible());
    // Side margins are 10 and the bottom margin is 8; the top margin is one less than the arrow
    // picture's height because the arrow sits there.
    EXPECT_EQ(m_Menu.FrameMargins(), QMargins(10, ArrowUpHeight() - 1, 10, 8));
    // With a 12-pixel arrow the window's top-left is at (px - 11, py - 11).
    EXPECT_EQ(m_Menu.geometry().topLeft(), point + QPoint(-11, 1 - ArrowUpHeight()));
    // A point well inside the area needs no shift, so the arrow offset stays 0.
    EXPECT_EQ(m_Menu.ArrowOffset(), 0);
    // The top-left corner slice (11 x 6) lands at (px - 11, py - 5).
    const QImage shot = m_Menu.grab().toImage();
    const QImage frame(QStringLiteral(":/QtUtils/QPopupBase.data/dark-frame.png"));
    // The corner's position is converted from screen coordinates into the grabbed image's
    // coordinates.
    const QPoint corner = point + QPoint(-11, -5) - m_Menu.geometry().topLeft();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 11; ++x)
            ASSERT_EQ(shot.pixel(corner.x() + x, corner.y() + y), frame.pixel(x, y)) << x << "," << y;
}

// Near the right edge the menu moves left by how far it would overflow, and the arrow offset
// records that shift.
TEST_F(PopupMenu, RightEdgeMovesTheMenuLeftByTheExcess)
{
    m_Menu.AddAction(QStringLiteral("Reset volume"));
    const int w = m_Menu.width() - 20; // content width
    const QPoint point(m_Area.right() - 30, m_Area.center().y());
    m_Menu.ShowAt(point, 0, 0.0);
    // Example: area right 1919, point x 1889, content width 150 gives an excess of 1889 + 148 -
    // 1919 = 118.
    const int excess = point.x() + w - 2 - m_Area.right();
    ASSERT_GT(excess, 0);
    // The offset is capped at the content width minus 3; in the example min(118, 147) = 118, so
    // the left edge is 1889 - 11 - 118 = 1760.
    EXPECT_EQ(m_Menu.ArrowOffset(), std::min(excess, w - 3));
    EXPECT_EQ(m_Menu.geometry().left(), point.x() - 11 - m_Menu.ArrowOffset());
    EXPECT_LE(m_Menu.geometry().right(), m_Area.right() + 1 + 10);
    SaveShot(m_Menu, QStringLiteral("QVLPopupMenu-right-edge"));
}

// At the left edge the top margin drops to 5 because no arrow is drawn there.
TEST_F(PopupMenu, PointAtTheLeftEdgeIsClampedWithoutArrow)
{
    m_Menu.AddAction(QStringLiteral("Reset volume"));
    m_Menu.ShowAt(QPoint(m_Area.left(), m_Area.center().y()), 0, 0.0);
    EXPECT_EQ(m_Menu.FrameMargins(), QMargins(10, 5, 10, 8));
    // Anchor at the area's left + border; the frame's edge then starts at the area's edge.
    EXPECT_EQ(m_Menu.geometry().left(), m_Area.left() + 1 - 10 - 1);
}

// Clicking one row fires only its own action, once, then hides the menu, emitting hidePopupMenu
// once and deactivated at least once.
TEST_F(PopupMenu, MouseChoiceTriggersOnceAndCloses)
{
    QAction* reset = m_Menu.AddAction(QStringLiteral("Reset volume"));
    QAction* mute = m_Menu.AddAction(QStringLiteral("Mute channel"));
    QSignalSpy resetSpy(reset, &QAction::triggered), muteSpy(mute, &QAction::triggered);
    m_Menu.ShowAt(m_Owner.mapToGlobal(QPoint(100, 100)), 0, 0.0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Menu));
    const QList<QVLPopupMenuItem*> rows = Rows();
    ASSERT_EQ(rows.size(), 2);
    // Neither the rows nor the list take focus, so key events go to the menu itself.
    for (QVLPopupMenuItem* row : rows)
        EXPECT_EQ(row->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(m_Menu.findChild<QListWidget*>()->focusPolicy(), Qt::NoFocus);
    // (20, 10) lies inside the second row, away from its edges.
    QTest::mouseClick(rows[1], Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(muteSpy.count(), 1);
    EXPECT_EQ(resetSpy.count(), 0);
    EXPECT_FALSE(m_Menu.isVisible());
    EXPECT_EQ(m_Hidden.count(), 1);
    EXPECT_GE(m_Deactivated.count(), 1);
}

// A disabled action's row ignores clicks and the menu stays open; hiding an action removes its
// height without removing its row widget.
TEST_F(PopupMenu, DisabledOrInvisibleActionsDoNothing)
{
    QAction* reset = m_Menu.AddAction(QStringLiteral("Reset volume"));
    QAction* mute = m_Menu.AddAction(QStringLiteral("Mute channel"));
    QSignalSpy resetSpy(reset, &QAction::triggered);
    const int fullHeight = m_Menu.height();
    reset->setEnabled(false);
    m_Menu.ShowAt(m_Owner.mapToGlobal(QPoint(100, 100)), 0, 0.0);
    SaveShot(m_Menu, QStringLiteral("QVLPopupMenu-disabled-row"));
    QTest::mouseClick(Rows()[0], Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(resetSpy.count(), 0);
    EXPECT_TRUE(m_Menu.isVisible());

    mute->setVisible(false);
    // Hiding one action lowers the minimum height by exactly one 36-pixel row.
    EXPECT_EQ(m_Menu.minimumHeight(), fullHeight - 36);
    // The clicked signal is invoked directly on the hidden action's row; the menu must still stay
    // open.
    QMetaObject::invokeMethod(Rows()[1], "clicked");
    EXPECT_TRUE(m_Menu.isVisible());
    mute->setVisible(true);
    EXPECT_EQ(m_Menu.minimumHeight(), fullHeight);
    // Renaming the action updates its row's text while the menu exists.
    mute->setText(QStringLiteral("Unmute channel"));
    EXPECT_EQ(Rows()[1]->Text(), QStringLiteral("Unmute channel"));
}

TEST_F(PopupMenu, EscapeAndTheParentsHidingClose)
{
    m_Menu.AddAction(QStringLiteral("Reset volume"));
    m_Menu.ShowAt(m_Owner.mapToGlobal(QPoint(100, 100)), 0, 0.0);
    // Escape closes the menu and emits hidePopupMenu once.
    QTest::keyClick(&m_Menu, Qt::Key_Escape);
    EXPECT_FALSE(m_Menu.isVisible());
    EXPECT_EQ(m_Hidden.count(), 1);

    m_Menu.ShowAt(m_Owner.mapToGlobal(QPoint(100, 100)), 0, 0.0);
    // Arrow keys move within the menu but do not close it.
    QTest::keyClick(&m_Menu, Qt::Key_Down);
    EXPECT_TRUE(m_Menu.isVisible());
    // Hiding the owner closes the menu as well, and hidePopupMenu counts a second time.
    m_Owner.hide();
    EXPECT_FALSE(m_Menu.isVisible());
    EXPECT_EQ(m_Hidden.count(), 2);
}

// WindowDeactivate is delivered synchronously, but the menu only closes when a later posted event
// is processed, so it stays visible right after sendEvent.
TEST_F(PopupMenu, DeactivationClosesOnceTheEventArrives)
{
    m_Menu.AddAction(QStringLiteral("Reset volume"));
    m_Menu.ShowAt(m_Owner.mapToGlobal(QPoint(100, 100)), 0, 0.0);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&m_Menu, &deactivate);
    EXPECT_TRUE(m_Menu.isVisible()) << "deferred by a posted event";
    EXPECT_EQ(m_Deactivated.count(), 0);
    // qWaitFor keeps the event loop running for up to 2000 ms until the deferred close has
    // happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_Menu.isVisible(); }, 2000));
    EXPECT_EQ(m_Deactivated.count(), 1);
}

// A press inside the frame does nothing. A press at x = 3, within the 10-pixel side margin, counts
// as outside and emits deactivated.
TEST_F(PopupMenu, PressOnTheShadowReportsDeactivation)
{
    m_Menu.AddAction(QStringLiteral("Reset volume"));
    m_Menu.ShowAt(m_Owner.mapToGlobal(QPoint(100, 100)), 0, 0.0);
    QTest::mousePress(&m_Menu, Qt::LeftButton, Qt::NoModifier,
                      QPoint(m_Menu.width() / 2, m_Menu.FrameMargins().top() + 5));
    EXPECT_EQ(m_Deactivated.count(), 0) << "inside the frame";
    QTest::mousePress(&m_Menu, Qt::LeftButton, Qt::NoModifier, QPoint(3, m_Menu.height() / 2));
    EXPECT_EQ(m_Deactivated.count(), 1);
}

// Three rows: plain, one with a 16 by 16 left icon of a single colour, and one disabled. The
// grabbed image is checked for text brightness, text fit and icon pixels.
TEST_F(PopupMenu, Look)
{
    QPixmap icon(16, 16);
    icon.fill(QColor(105, 187, 255));
    m_Menu.AddAction(QStringLiteral("Reset volume"));
    m_Menu.AddAction(QStringLiteral("Route to left"), QPixmap(), icon, 20);
    m_Menu.AddAction(QStringLiteral("Disabled entry"))->setEnabled(false);
    m_Menu.ShowAt(m_Owner.mapToGlobal(QPoint(200, 60)), 0, 0.0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Menu));
    // Posted events are flushed so deferred style and layout updates apply before the grab.
    QCoreApplication::sendPostedEvents();
    // Converting to RGB32 gives every pixel alpha 255, so an exact compare with qRgb can succeed.
    const QImage shot = m_Menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveShot(m_Menu, QStringLiteral("QVLPopupMenu"));
    const QList<QVLPopupMenuItem*> rows = Rows();
    ASSERT_EQ(rows.size(), 3);
    // brightest returns the highest grey level inside a row's text label, which separates enabled
    // text from disabled text.
    const auto brightest = [&](QVLPopupMenuItem* row) {
        const QImage text = PartOf(shot, m_Menu, *row->findChild<QLabel*>(QStringLiteral("lbl_text")));
        int best = 0;
        for (int y = 0; y < text.height(); ++y)
            for (int x = 0; x < text.width(); ++x)
                best = std::max(best, qGray(text.pixel(x, y)));
        return best;
    };
    // #bfbfbf is grey level 191 and #666666 is 102; the thresholds 168 and 112 leave room for
    // antialiasing.
    EXPECT_GE(brightest(rows[0]), 0xa8) << "enabled text in #bfbfbf";
    EXPECT_LE(brightest(rows[2]), 0x70) << "disabled text in #666666";
    for (QVLPopupMenuItem* row : rows)
        EXPECT_TRUE(TextFits(*row->findChild<QLabel*>(QStringLiteral("lbl_text")))) << row->Text().toStdString();
    const QImage iconRow = PartOf(shot, m_Menu, *rows[1]);
    int iconPixels = 0;
    for (int y = 0; y < iconRow.height(); ++y)
        for (int x = 0; x < iconRow.width(); ++x)
            iconPixels += iconRow.pixel(x, y) == qRgb(105, 187, 255);
    // Every pixel of the 16 by 16 icon must keep its exact colour, so at least 256 matching pixels
    // are expected.
    EXPECT_GE(iconPixels, 16 * 16) << "the left icon of the second row";
    // FontDeclaration writes px for a font set in pixels and pt for one set in points, along with
    // the weight and the quoted family.
    EXPECT_EQ(QVLPopupMenu::FontDeclaration(MenuFont()), QStringLiteral("font: normal 12px \"Arial\";"));
    QFont bold(QStringLiteral("Arial"), 10, QFont::Bold);
    EXPECT_EQ(QVLPopupMenu::FontDeclaration(bold), QStringLiteral("font: bold 10pt \"Arial\";"));
}
} // namespace

namespace {
// A row asks to open only after the pointer has stayed 100 ms; leaving earlier cancels the
// request.
TEST(PopupMenuItem, HoverOf100MsAsksToOpen)
{
    QVLPopupMenuItem item(QStringLiteral("Reset volume"), QString(), QPixmap(), QPixmap(), 0);
    QSignalSpy open(&item, &QVLPopupMenuItem::openRequest);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(&item, &enter);
    QApplication::sendEvent(&item, &leave);
    // wait returns false when the signal does not arrive within 300 ms, which shows the Leave
    // cancelled the pending request.
    EXPECT_FALSE(open.wait(300)) << "the pointer left before 100 ms";
    QApplication::sendEvent(&item, &enter);
    ASSERT_TRUE(open.wait(2000));
    EXPECT_EQ(open.count(), 1);
}
} // namespace
