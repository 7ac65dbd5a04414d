/*
 * Tests where QPopupBase::ShowInArea places a popup for each side and near each edge, the frame
 * margins and arrow offset it then uses, how deactivation and presses outside the frame are
 * reported, and each frame style's minimum width. Each popup holds one fixed 100 x 40 widget, so
 * its size follows from the margins alone.
 */
#include "QtUtils/QPopupBase.h"

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>

#include <cctype>
#include <string>

namespace {
// A popup whose content is one 100 x 40 widget.
std::unique_ptr<QPopupBase> MakePopup(int direction, bool keepOffset, int style)
{
    auto popup = std::make_unique<QPopupBase>(nullptr, direction, keepOffset, style);
    auto* layout = new QVBoxLayout(popup.get());
    // Zero margins leave only the popup's own contents margins around the content.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setFixedSize(100, 40);
    content->setStyleSheet(QStringLiteral("background: #1f1f21;"));
    layout->addWidget(content);
    return popup;
}

struct PlacementCase {
    const char* name;
    int direction;
    bool keepOffset;
    QPoint point;
    double arrowPosition;
    QRect geometry;
    QMargins margins;
    int arrowOffset;
};

class PopupPlacement : public testing::TestWithParam<PlacementCase> {};

// Style 0: inset 4, border 7, shadows 4, 0, 4, 9, arrow gap 10, arrow half width 9; the arrow
// pictures are 19 x 17. Area (0, 0)-(999, 799); offset 5.
TEST_P(PopupPlacement, FollowsSideAndEdges)
{
    const PlacementCase c = GetParam();
    // The expected geometries depend on the arrow picture, so its size is checked first.
    ASSERT_EQ(QImage(QStringLiteral(":/QtUtils/QPopupBase.data/dark-arrow_up.png")).size(), QSize(19, 17));
    auto popup = MakePopup(c.direction, c.keepOffset, 0);
    popup->ShowInArea(c.point, QRect(0, 0, 1000, 800), 5, c.arrowPosition);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->geometry(), c.geometry) << c.name;
    EXPECT_EQ(popup->FrameMargins(), c.margins) << c.name;
    EXPECT_EQ(popup->ArrowOffset(), c.arrowOffset) << c.name;
    EXPECT_EQ(popup->contentsMargins(), c.margins + QMargins(4, 4, 4, 4)) << c.name;
}

// Width 116 is 100 plus 4 margin and 4 inset per side; height is 67 with an arrow, 40 + (10 + 4) +
// (9 + 4), and 57 without one, where the top margin is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PopupPlacement,
    testing::Values(
        PlacementCase{"below", 1, false, {500, 300}, 0.0, {480, 300, 116, 67}, {4, 10, 4, 9}, 0},
        PlacementCase{"below, arrow in the middle", 1, false, {500, 300}, 0.5, {443, 300, 116, 67}, {4, 10, 4, 9}, 37},
        PlacementCase{"kept offset, no room below", 1, true, {500, 780}, 0.0, {480, 717, 116, 57}, {4, 0, 4, 9}, 0},
        PlacementCase{"above", 0, false, {500, 300}, 0.0, {480, 242, 116, 57}, {4, 0, 4, 9}, 0},
        PlacementCase{"kept offset, no room above", 0, true, {500, 30}, 0.0, {480, 35, 116, 67}, {4, 10, 4, 9}, 0},
        PlacementCase{"left edge", 1, false, {10, 300}, 0.0, {-1, 300, 116, 57}, {4, 0, 4, 9}, 0},
        PlacementCase{"right edge", 1, false, {995, 300}, 0.0, {888, 300, 116, 57}, {4, 0, 4, 9}, 93},
        PlacementCase{"bottom edge, no arrow", 1, false, {5, 790}, 0.0, {-4, 752, 116, 57}, {4, 0, 4, 9}, 0}),
    [](const testing::TestParamInfo<PlacementCase>& info) {
        // Parameter names allow only letters, digits and underscores, so "below, arrow in the
        // middle" becomes "below__arrow_in_the_middle".
        std::string name = info.param.name;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(PopupBase, DeactivationIsReportedAfterThePostedEvent)
{
    auto popup = MakePopup(1, false, 2);
    QSignalSpy deactivated(popup.get(), &QPopupBase::deactivated);
    popup->ShowInArea(QPoint(300, 300), QRect(0, 0, 1000, 800), 0, 0.0);
    QEvent event(QEvent::WindowDeactivate);
    QApplication::sendEvent(popup.get(), &event);
    // sendEvent delivers at once, yet the signal waits until later events are processed.
    EXPECT_EQ(deactivated.count(), 0);
    ASSERT_TRUE(deactivated.wait(2000));
    EXPECT_EQ(deactivated.count(), 1);
    EXPECT_TRUE(popup->isVisible()) << "the base only reports";
}

TEST(PopupBase, PressOutsideTheFrameReports)
{
    auto popup = MakePopup(1, false, 2);
    QSignalSpy deactivated(popup.get(), &QPopupBase::deactivated);
    popup->ShowInArea(QPoint(300, 300), QRect(0, 0, 1000, 800), 0, 0.0);
    const QMargins m = popup->FrameMargins();
    QTest::mousePress(popup.get(), Qt::LeftButton, Qt::NoModifier, QPoint(m.left(), m.top()));
    QTest::mousePress(popup.get(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(popup->width() - m.right(), popup->height() - m.bottom()));
    EXPECT_EQ(deactivated.count(), 0) << "both corners of the inner area belong to it";
    QTest::mousePress(popup.get(), Qt::LeftButton, Qt::NoModifier, QPoint(m.left() - 1, m.top()));
    EXPECT_EQ(deactivated.count(), 1);
    SaveShot(*popup, QStringLiteral("QPopupBase-style2"));
}

TEST(PopupBase, StylesAndMinimumWidth)
{
    for (int style : {0, 1, 2}) {
        const QPopupBase::SFrameStyle& s = QPopupBase::FrameStyle(style);
        QPopupBase popup(nullptr, 1, false, style);
        // Minimum width is both shadows plus the border on each side.
        EXPECT_EQ(popup.minimumWidth(), s.shadowLeft + 2 * s.border + s.shadowRight);
        EXPECT_EQ(popup.minimumSizeHint().width(), popup.minimumWidth());
        EXPECT_EQ(popup.FrameMargins(), QMargins(s.shadowLeft, s.shadowTop, s.shadowRight, s.shadowBottom));
        EXPECT_TRUE(popup.testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
    }
}
} // namespace
