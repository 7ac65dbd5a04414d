/*
 * Drives QTrackValueSlider with synthetic wheel, key, focus, enter, leave and mouse events,
 * checking when valueModifying and valueModifyComplete are emitted and which style sheet is set.
 * The fixture's slider runs from -20 to 20, starts at 0 and is 160 x 16. The spies live for the
 * whole test, so their counts accumulate unless cleared.
 */
#include "QtUtils/QTrackValueSlider.h"

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QtGui/QWheelEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace {
class TrackValueSlider : public testing::Test {
protected:
    void SetUp() override
    {
        m_Slider.setOrientation(Qt::Horizontal);
        m_Slider.setRange(-20, 20);
        m_Slider.setValue(0);
        m_Slider.resize(160, 16);
    }

    void Wheel(int delta)
    {
        // The middle of the 160 x 16 slider.
        const QPointF pos(80, 8);
        // Only the vertical angle delta is set; the wheel handler reads nothing else.
        QWheelEvent event(pos, m_Slider.mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&m_Slider, &event);
    }

    void Key(QEvent::Type type, Qt::Key key, bool autoRepeat = false)
    {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(&m_Slider, &event);
    }

    QTrackValueSlider m_Slider;
    QSignalSpy m_Modifying{&m_Slider, &QTrackValueSlider::valueModifying};
    QSignalSpy m_Complete{&m_Slider, &QTrackValueSlider::valueModifyComplete};
};

TEST_F(TrackValueSlider, WheelMovesByWholeNotchesAndCompletesAfterASecond)
{
    struct {
        int delta;
        int value;
    } cases[] = {{60, 0}, {-240, -2}, {120, -1}, {-119, -1}, {360, 2}};
    for (const auto& c : cases) {
        m_Modifying.clear();
        Wheel(c.delta);
        EXPECT_EQ(m_Slider.value(), c.value) << c.delta;
        ASSERT_EQ(m_Modifying.count(), 1) << c.delta;
        EXPECT_EQ(m_Modifying.at(0).at(0).toInt(), c.value);
    }
    // Each wheel event restarted the timer, so nothing has completed yet and one completion
    // follows the last event.
    EXPECT_EQ(m_Complete.count(), 0);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(m_Complete.wait(3000));
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(m_Complete.count(), 1);
}

TEST_F(TrackValueSlider, KeyChangeCompletesWhenTheLastKeyIsReleased)
{
    Key(QEvent::KeyPress, Qt::Key_Right);
    EXPECT_EQ(m_Slider.value(), 1);
    ASSERT_EQ(m_Modifying.count(), 1);
    EXPECT_EQ(m_Modifying.at(0).at(0).toInt(), 1);
    // Auto-repeat moves the value but adds no hold, so one release of Right clears it.
    Key(QEvent::KeyPress, Qt::Key_Right, true); // auto-repeat does not count as a held key
    Key(QEvent::KeyPress, Qt::Key_Up);
    Key(QEvent::KeyRelease, Qt::Key_Right);
    EXPECT_EQ(m_Complete.count(), 0);
    // An auto-repeat release is ignored, so Up still counts as held.
    Key(QEvent::KeyRelease, Qt::Key_Up, true);
    EXPECT_EQ(m_Complete.count(), 0);
    Key(QEvent::KeyRelease, Qt::Key_Up);
    EXPECT_EQ(m_Complete.count(), 1);
    Key(QEvent::KeyRelease, Qt::Key_Up); // nothing held any more
    EXPECT_EQ(m_Complete.count(), 1);
}

TEST_F(TrackValueSlider, FocusOutWhileAKeyIsHeldCompletesOnce)
{
    Key(QEvent::KeyPress, Qt::Key_Left);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&m_Slider, &out);
    // Focus out completes even though Left is still held.
    EXPECT_EQ(m_Complete.count(), 1);
    // The second focus out and the late release find the count at 0 and emit nothing.
    QApplication::sendEvent(&m_Slider, &out);
    Key(QEvent::KeyRelease, Qt::Key_Left);
    EXPECT_EQ(m_Complete.count(), 1);
}

TEST_F(TrackValueSlider, ActionWithoutAHeldKeyOrButtonDoesNotMove)
{
    // With no key or button held, the action is undone inside actionTriggered, so the value stays
    // 0 and nothing is reported.
    m_Slider.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(m_Slider.value(), 0);
    EXPECT_EQ(m_Modifying.count(), 0);
}

TEST_F(TrackValueSlider, LeftButtonChangeCompletesAtRelease)
{
    m_Slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Slider));
    // A press at x 150, right of the centred handle, raises the value while the button is marked
    // held, so the change is reported but not completed.
    QTest::mousePress(&m_Slider, Qt::LeftButton, Qt::NoModifier, QPoint(150, 8));
    EXPECT_GT(m_Slider.value(), 0);
    EXPECT_GE(m_Modifying.count(), 1);
    EXPECT_EQ(m_Complete.count(), 0);
    QTest::mouseRelease(&m_Slider, Qt::LeftButton, Qt::NoModifier, QPoint(150, 8));
    EXPECT_EQ(m_Complete.count(), 1);
    // A right-button release is not counted, so no second completion.
    QTest::mouseRelease(&m_Slider, Qt::RightButton, Qt::NoModifier, QPoint(150, 8));
    EXPECT_EQ(m_Complete.count(), 1);
}

TEST_F(TrackValueSlider, MoveWithoutButtonEndsByTimer)
{
    m_Slider.setTracking(false); // a tracked move also triggers an action, which snaps back
    // setSliderDown with setSliderPosition emits sliderMoved without any mouse press, so only the
    // completion timer can end the change.
    m_Slider.setSliderDown(true);
    m_Slider.setSliderPosition(7);
    ASSERT_EQ(m_Modifying.count(), 1);
    EXPECT_EQ(m_Modifying.at(0).at(0).toInt(), 7);
    m_Slider.setSliderDown(false);
    ASSERT_TRUE(m_Complete.wait(3000));
    EXPECT_EQ(m_Complete.count(), 1);
}

TEST_F(TrackValueSlider, InternalStyleSheetsFollowThePointer)
{
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(&m_Slider, &enter);
    EXPECT_TRUE(m_Slider.styleSheet().isEmpty()); // off: the sheet is never touched

    m_Slider.setUseInternalStyleSheet(true);
    QApplication::sendEvent(&m_Slider, &enter);
    EXPECT_EQ(m_Slider.styleSheet(), QTrackValueSlider::BuiltInStyleSheetMouseOver());
    QApplication::sendEvent(&m_Slider, &leave);
    EXPECT_EQ(m_Slider.styleSheet(), QTrackValueSlider::BuiltInStyleSheetNormal());
    // The normal sheet is three rules joined by two newlines, the mouse-over sheet four by three.
    EXPECT_EQ(m_Slider.styleSheet().count(QChar(10)), 2);
    EXPECT_EQ(QTrackValueSlider::BuiltInStyleSheetMouseOver().count(QChar(10)), 3);

    m_Slider.setUseInternalStyleSheet(false);
    QApplication::sendEvent(&m_Slider, &enter);
    // Turned off, the last sheet stays in place and the enter event no longer changes it.
    EXPECT_EQ(m_Slider.styleSheet(), QTrackValueSlider::BuiltInStyleSheetNormal());
}

TEST_F(TrackValueSlider, ResetRestoresTheDefaultValue)
{
    m_Slider.setDefaultValue(-4);
    m_Slider.setValue(9);
    // Called by name through the meta-object, so it must stay invokable.
    QMetaObject::invokeMethod(&m_Slider, "OnResetVolumeClick");
    EXPECT_EQ(m_Slider.value(), -4);
    EXPECT_EQ(m_Slider.property("displaySpacing").toInt(), 2);
}

TEST_F(TrackValueSlider, PicturesOfTheSheetsAreCompiledIn)
{
    for (const char* name : {"header-monitor-background.png", "header-monitor-volume.png",
                             "header-monitor-control-over.png", "header-monitor-control-pressed.png"})
        EXPECT_FALSE(QImage(QStringLiteral(":/QtUtils/QTrackValueSlider.data/") + name).isNull()) << name;
    // The 17 px background with 8 px borders leaves one column to stretch, as does the 3 px fill
    // with 1 px borders.
    EXPECT_EQ(QImage(":/QtUtils/QTrackValueSlider.data/header-monitor-background.png").size(), QSize(17, 16));
    EXPECT_EQ(QImage(":/QtUtils/QTrackValueSlider.data/header-monitor-volume.png").size(), QSize(3, 16));

    QWidget frame;
    frame.setStyleSheet("background: #262628;");
    frame.resize(200, 60);
    QTrackValueSlider normal(&frame), over(&frame);
    for (QTrackValueSlider* s : {&normal, &over}) {
        s->setOrientation(Qt::Horizontal);
        s->setRange(0, 100);
        s->setValue(60);
        s->setUseInternalStyleSheet(true);
    }
    normal.setGeometry(10, 10, 180, 16);
    over.setGeometry(10, 34, 180, 16);
    QEvent enter(QEvent::Enter);
    // Only over gets an enter event, so the shot shows both sheets side by side.
    QApplication::sendEvent(&over, &enter);
    SaveShot(frame, "QTrackValueSlider");
}
} // namespace
