/*
 * Google Test suite for the single audio channel strip. It first checks the static conversions
 * between dial positions, linear gains and gain texts against an independent decibel formula. It
 * then drives live strips: setters that must stay silent, button and dial signals, the gain tip
 * window's show and hide timing, the right-click popup, wheel handling, overload-lamp style
 * updates, meter clamping, scale-mark placement and a rendered screenshot. The StripTesting
 * accessors expose the tip window, tip label and scale marks, which have no object names to look
 * up.
 */
#include "windows/QVLDeviceRawAudioChannel.h"

#include "QVLDeviceRawAudioChannelTesting.h"

#include "QtTestApp.h"
#include "Shots.h"

#include <QtUtils/QTrackValueSlider.h>
#include <render/QRenderPpm.h>
#include <widgets/QVLDrawButton.h>
#include <widgets/QVLPopupMenu.h>

#include <QtGui/QWheelEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Strip = QVLDeviceRawAudioChannel;
using StripTesting = QVLDeviceRawAudioChannelTesting;

namespace {
// Returns null if no child is named "dial". Callers dereference the result directly, so a rename
// fails as a crash rather than an assertion.
QTrackValueSlider* Dial(Strip& strip) { return strip.findChild<QTrackValueSlider*>("dial"); }

template <class T = QWidget>
T* Child(Strip& strip, const char* name)
{
    return strip.findChild<T*>(QString::fromLatin1(name));
}

// Counts style changes, which a new style sheet causes.
class StyleChangeCounter : public QObject {
public:
    // Returning false lets every event continue to the lamp; the filter only observes.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
    int count = 0;
};
} // namespace

TEST(AudioChannelStrip, PositionsToGainsAndTexts)
{
    // Negative positions are tenths of a dB and positive ones are thirtieths. For example, -1
    // gives -0.1 dB = 0.98855, 15 gives 0.5 dB = 1.059254, and 900 gives 30 dB = 31.6228. Position
    // 1 is 0.033 dB and rounds to "0.0" in the text. -900 is the -90 dB floor and reads "Mute",
    // yet the lower gain 1e-5 (-100 dB) still reads as a number.
    const struct {
        int position;
        double gain;
        const char* text;
    } rows[] = {{-900, 3.162277660168381e-5, "Mute"}, {-899, 3.198895e-5, "Gain: -89.9 dB"},
                {-1, 0.98855, "Gain: -0.1 dB"},       {0, 1.0, "Gain: 0.0 dB"},
                {1, 1.003845, "Gain: 0.0 dB"},        {2, 1.007705, "Gain: 0.1 dB"},
                {15, 1.059254, "Gain: 0.5 dB"},       {900, 31.6228, "Gain: 30.0 dB"}};
    for (const auto& row : rows) {
        const double gain = Strip::PositionToGain(row.position);
        // A relative tolerance of 1e-5 fits the six-digit table values.
        EXPECT_NEAR(gain, row.gain, row.gain * 1e-5) << row.position;
        // The independent formula: 10^(dB/20).
        const double db = row.position < 0 ? row.position / 10.0 : row.position / 30.0;
        // The 1e-12 relative bound requires PositionToGain to match 10^(dB/20) almost exactly, not
        // just the rounded table value.
        EXPECT_NEAR(gain, std::pow(10.0, db / 20.0), gain * 1e-12) << row.position;
        EXPECT_EQ(Strip::GainText(gain), row.text) << row.position;
    }
    EXPECT_EQ(Strip::GainText(1e-5), "Gain: -100.0 dB");
    EXPECT_EQ(Strip::GainText(0.0), "-Inf");
}

TEST(AudioChannelStrip, GainsToPositionsClampBeforeRounding)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double gain;
        int position;
    } rows[] = {{1.0, 0},    {2.0, 181},   {0.5, -60},  {0.1, -200}, {10.0, 600},  {40.0, 900},
                {0.0, -900}, {-1.0, -900}, {nan, -900}, {inf, 900},  {1e300, 900}, {1e-300, -900}};
    for (const auto& row : rows)
        EXPECT_EQ(Strip::GainToPosition(row.gain), row.position) << row.gain;
    // Non-positive and NaN gains have no decibel value, so they read "-Inf". For infinity only a
    // non-empty text is required.
    EXPECT_EQ(Strip::GainText(-1.0), "-Inf");
    EXPECT_EQ(Strip::GainText(nan), "-Inf");
    EXPECT_FALSE(Strip::GainText(inf).isEmpty());
}

TEST(AudioChannelStrip, ConstructionAndSilentSetters)
{
    // Strip ids are zero-based and the name field shows them one-based, so id 15 reads "INPUT 16".
    Strip strip(15);
    EXPECT_EQ(Child<QLineEdit>(strip, "edit_input_name")->text(), "INPUT 16");
    EXPECT_EQ(strip.width(), 92);
    EXPECT_EQ(strip.maximumWidth(), 92);
    QSignalSpy gains(&strip, &Strip::OnGainChanged);
    QSignalSpy lefts(&strip, &Strip::OnLeftChannelClick);
    QSignalSpy rights(&strip, &Strip::OnRightChannelClick);
    strip.SetGain(2.0);
    // The position 181 comes from 2.0 = 6.0206 dB times 30, rounded.
    EXPECT_EQ(Dial(strip)->value(), 181);
    EXPECT_EQ(Dial(strip)->minimum(), -900);
    EXPECT_EQ(StripTesting::TipLabel(strip).text(), "Gain: 6.0 dB");
    // 40.0 is 32.04 dB, which would be position 961, so the dial stops at its 900 maximum.
    strip.SetGain(40.0);
    EXPECT_EQ(Dial(strip)->value(), 900);
    strip.SetSelection(true, false);
    EXPECT_TRUE(Child<QVLDrawButton>(strip, "btn_left")->isChecked());
    EXPECT_TRUE(Child<QVLDrawButton>(strip, "btn_mono")->isChecked());
    EXPECT_FALSE(Child<QVLDrawButton>(strip, "btn_right")->isChecked());
    // None of the setters may emit a signal, so code that feeds a saved state in does not echo it
    // back as a user change. The tip also stays hidden.
    EXPECT_EQ(gains.count() + lefts.count() + rights.count(), 0);
    EXPECT_FALSE(StripTesting::TipWindow(strip).isVisible());
}

TEST(AudioChannelStrip, ButtonsReportTheirOwnSide)
{
    Strip strip(2);
    strip.SetMonoMode(false);
    strip.show();
    QSignalSpy lefts(&strip, &Strip::OnLeftChannelClick);
    QSignalSpy rights(&strip, &Strip::OnRightChannelClick);
    // Each button reports the strip's id and its new checked state.
    QTest::mouseClick(Child(strip, "btn_left"), Qt::LeftButton);
    ASSERT_EQ(lefts.count(), 1);
    EXPECT_EQ(lefts[0][0].toInt(), 2);
    EXPECT_TRUE(lefts[0][1].toBool());
    QTest::mouseClick(Child(strip, "btn_right"), Qt::LeftButton);
    ASSERT_EQ(rights.count(), 1);
    EXPECT_TRUE(rights[0][1].toBool());
    // In mono mode the left and right buttons are hidden. A click on the mono button is reported
    // as a left click, which raises the left count to 2 while the right count stays at 1.
    strip.SetMonoMode(true);
    EXPECT_FALSE(Child(strip, "btn_left")->isVisible());
    QTest::mouseClick(Child(strip, "btn_mono"), Qt::LeftButton);
    EXPECT_EQ(lefts.count(), 2);
    EXPECT_EQ(rights.count(), 1);
}

TEST(AudioChannelStrip, PressShowsTipUntilReleaseAndReportsTheGain)
{
    Strip strip(0);
    // 0.5 lands on position -60, so the gain reported on press is the gain of -60 (0.50119), not
    // 0.5 itself.
    strip.SetGain(0.5);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QSignalSpy gains(&strip, &Strip::OnGainChanged);
    QTrackValueSlider* dial = Dial(strip);
    emit dial->sliderPressed();
    ASSERT_EQ(gains.count(), 1);
    EXPECT_NEAR(gains[0][1].toDouble(), Strip::PositionToGain(-60), 1e-12);
    EXPECT_TRUE(StripTesting::TipWindow(strip).isVisible());
    // Longer than the tip's hide delay: the tip stays while pressed.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !StripTesting::TipWindow(strip).isVisible(); }, 700));
    // Releasing hides the tip at once, without waiting for the timed hide.
    emit dial->sliderReleased();
    EXPECT_FALSE(StripTesting::TipWindow(strip).isVisible());
}

TEST(AudioChannelStrip, ValueChangeShowsTipThatHides)
{
    Strip strip(0);
    strip.SetGain(1.0);
    strip.show();
    QSignalSpy gains(&strip, &Strip::OnGainChanged);
    // Moving the dial from 0 to 15 reports once and shows 0.5 dB. Unlike a press, this tip hides
    // itself, which is why the wait below expects it to vanish within 3 s.
    Dial(strip)->setValue(15);
    ASSERT_EQ(gains.count(), 1);
    EXPECT_EQ(StripTesting::TipLabel(strip).text(), "Gain: 0.5 dB");
    EXPECT_TRUE(StripTesting::TipWindow(strip).isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !StripTesting::TipWindow(strip).isVisible(); }, 3000));
}

TEST(AudioChannelStrip, ResetVolume)
{
    Strip strip(0);
    strip.SetGain(1.0);
    QSignalSpy gains(&strip, &Strip::OnGainChanged);
    // The slot is invoked by name, so it must stay a slot or invokable under this exact name. At
    // unity the reset changes nothing and emits nothing.
    QMetaObject::invokeMethod(&strip, "OnResetVolumeClick");
    EXPECT_EQ(gains.count(), 0);
    strip.SetGain(2.0);
    QMetaObject::invokeMethod(&strip, "OnResetVolumeClick");
    ASSERT_EQ(gains.count(), 1);
    EXPECT_DOUBLE_EQ(gains[0][1].toDouble(), 1.0);
}

TEST(AudioChannelStrip, RightClickOnTheDialOnlyOpensThePopup)
{
    Strip strip(0);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    auto* popup = strip.findChild<QVLPopupMenu*>();
    ASSERT_NE(popup, nullptr);
    QWidget* dial = Dial(strip);
    // This point lies inside the meter, so the right click lands on the strip but away from the
    // dial.
    const QPoint outside = strip.mapFromGlobal(Child(strip, "widget_ppm")->mapToGlobal(QPoint(2, 2)));
    QTest::mouseClick(&strip, Qt::RightButton, Qt::NoModifier, outside);
    EXPECT_FALSE(popup->isVisible());
    QTest::mouseClick(dial, Qt::LeftButton, Qt::NoModifier, dial->rect().center());
    EXPECT_FALSE(popup->isVisible());
    QTest::mousePress(dial, Qt::RightButton, Qt::NoModifier, dial->rect().center());
    EXPECT_TRUE(popup->isVisible());
    // The popup is hidden before the strip goes out of scope.
    popup->hide();
}

TEST(AudioChannelStrip, WheelOverTheStripMovesTheDialOnlyWhenOverIt)
{
    Strip strip(0);
    strip.SetGain(1.0);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QWidget* dial = Dial(strip);
    const auto wheel = [&](QWidget* over, QPoint local, int delta, Qt::MouseButtons buttons) {
        const QPoint global = over->mapToGlobal(local);
        QWheelEvent event(strip.mapFromGlobal(global), global, QPoint(), QPoint(0, delta), buttons, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&strip, &event);
    };
    // A delta of 240 is two 120-unit notches and moves the dial by two positions, from 0 to 2.
    wheel(dial, dial->rect().center(), 240, Qt::NoButton);
    EXPECT_EQ(Dial(strip)->value(), 2);
    // Wheel events are ignored while a mouse button is held, and also when the pointer is not over
    // the dial.
    wheel(dial, dial->rect().center(), 120, Qt::LeftButton);
    EXPECT_EQ(Dial(strip)->value(), 2);
    wheel(Child(strip, "widget_ppm"), QPoint(3, 3), 120, Qt::NoButton);
    EXPECT_EQ(Dial(strip)->value(), 2);
    strip.SetGain(40.0);
    // At the 900 maximum the wheel cannot move further, but it still shows the tip.
    wheel(dial, dial->rect().center(), 120, Qt::NoButton);
    EXPECT_EQ(Dial(strip)->value(), 900);
    EXPECT_TRUE(StripTesting::TipWindow(strip).isVisible());
}

TEST(AudioChannelStrip, OverloadLampChangesOnlyOnChange)
{
    Strip strip(0);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QWidget* lamp = Child(strip, "ovr");
    StyleChangeCounter counter;
    lamp->installEventFilter(&counter);
    // Setting the state the lamp already has must not reassign its style sheet, since each
    // assignment triggers a style change and a repaint.
    strip.SetLevels(true, -20, -10); // already lit after construction
    EXPECT_EQ(counter.count, 0);
    strip.SetLevels(false, -20, -10);
    // The lamp's style sheet names the ppm_ovr_off_color and ppm_ovr_on_color styles, so the test
    // checks the sheet text rather than pixels.
    EXPECT_TRUE(lamp->styleSheet().contains("ppm_ovr_off_color"));
    const int afterOff = counter.count;
    EXPECT_GT(afterOff, 0);
    strip.SetLevels(true, -20, -10);
    const int afterOn = counter.count;
    strip.SetLevels(true, -20, -10);
    EXPECT_EQ(counter.count, afterOn);
    EXPECT_TRUE(lamp->styleSheet().contains("ppm_ovr_on_color"));
}

TEST(AudioChannelStrip, LevelsReachTheMeterClamped)
{
    Strip strip(0);
    auto* meter = strip.findChild<QRenderPpm*>("ppm");
    ASSERT_NE(meter, nullptr);
    // A new strip's meter starts at -72, which is the meter's floor.
    EXPECT_DOUBLE_EQ(meter->GetLevel(), -72.0);
    strip.SetLevels(false, -20.0, -6.0);
    EXPECT_DOUBLE_EQ(meter->GetLevel(), -20.0);
    EXPECT_DOUBLE_EQ(meter->GetPeak(), -6.0);
    // Levels are clamped into -72 to 0 before they reach the meter: -120 rises to -72, and a peak
    // of 5 falls to 0.
    strip.SetLevels(false, -120.0, 5.0);
    EXPECT_DOUBLE_EQ(meter->GetLevel(), -72.0);
    EXPECT_DOUBLE_EQ(meter->GetPeak(), 0.0);
}

TEST(AudioChannelStrip, ScaleMarks)
{
    Strip strip(0);
    strip.resize(92, 400);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QWidget* list = Child(strip, "widget_db_list");
    const int h = list->height();
    const auto& marks = StripTesting::ScaleMarks(strip);
    // The track runs 4 px inside each end of the list, spanning h - 8. Each mark's y is its track
    // point minus 5, so the top mark sits at y = -1 for any h, and the bottom mark at h - 9 (291
    // when h is 300).
    EXPECT_EQ(marks[0]->y(), h - 4 - (h - 8) - 5);
    EXPECT_EQ(marks[8]->y(), h - 4 - 5);
    EXPECT_TRUE(marks[0]->isVisible());
    EXPECT_TRUE(marks[8]->isVisible());
    // With only 6 px of list height there is room for the first mark alone, so every later mark
    // must be hidden.
    list->setFixedHeight(6);
    strip.resize(92, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->height() == 6; }, 2000));
    // The resize event is sent explicitly so the strip recomputes the marks for the new 6 px list
    // height.
    QResizeEvent resize(strip.size(), strip.size());
    QApplication::sendEvent(&strip, &resize);
    EXPECT_TRUE(marks[0]->isVisible());
    for (std::size_t i = 1; i < marks.size(); ++i)
        EXPECT_FALSE(marks[i]->isVisible()) << i;
}

TEST(AudioChannelStrip, Screenshot)
{
    QWidget row;
    row.setStyleSheet("QWidget#row { background: #1e1e1e; }");
    row.setObjectName("row");
    auto* layout = new QHBoxLayout(&row);
    layout->setSpacing(0);
    // Three strips with gains 1.0, 0.1 and 4.0. The first routes left and the others route right,
    // and only the third is overloaded.
    Strip* strips[3] = {new Strip(0, &row), new Strip(1, &row), new Strip(2, &row)};
    const double levels[3][2] = {{-12.0, -3.0}, {-40.0, -30.0}, {-2.0, 0.0}};
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(strips[i]);
        strips[i]->SetGain(i == 0 ? 1.0 : i == 1 ? 0.1 : 4.0);
        strips[i]->SetMonoMode(false);
        strips[i]->SetSelection(i == 0, i != 0);
        strips[i]->SetLevels(i == 2, levels[i][0], levels[i][1]);
    }
    row.resize(300, 300);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    QCoreApplication::sendPostedEvents();
    const QImage shot = row.grab().toImage();
    SaveShot(row, "audio-channel-strips");

    const auto part = [&](int strip, const char* name) { return PartOf(shot, row, *Child(*strips[strip], name)); };
    const QImage left = part(1, "btn_left");
    const int area = left.width() * left.height();
    // A pixel counts as different when it differs by more than 24. A checked button must differ
    // from an unchecked one over at least half its area, and two checked right buttons may differ
    // by no more than a twentieth.
    EXPECT_GE(PixelsApart(part(0, "btn_left"), left, 24), area / 2) << "left routed on the first strip";
    EXPECT_GE(PixelsApart(part(1, "btn_right"), part(0, "btn_right"), 24), area / 2) << "right on the others";
    EXPECT_LE(PixelsApart(part(1, "btn_right"), part(2, "btn_right"), 24), area / 20);
    EXPECT_TRUE(LitAt(part(2, "ppm"), 0.1)) << "-2 dB";
    EXPECT_FALSE(LitAt(part(1, "ppm"), 0.5)) << "-40 dB";
    EXPECT_TRUE(LitAt(part(1, "ppm"), 0.7)) << "-40 dB";
    for (int i = 0; i < 3; ++i) {
        // Pixel (3, 2) of the lamp must be strongly red only on the overloaded third strip.
        EXPECT_EQ(qRed(part(i, "ovr").pixel(3, 2)) > 180, i == 2) << "overload lamp " << i;
        auto* name = Child<QLineEdit>(*strips[i], "edit_input_name");
        // The name must fit its field with at least 8 px to spare.
        EXPECT_LT(name->fontMetrics().horizontalAdvance(name->text()), name->width() - 8) << i;
        const auto& marks = StripTesting::ScaleMarks(*strips[i]);
        EXPECT_TRUE(marks.front()->isVisible() && TextFits(*marks.front()));
        EXPECT_TRUE(marks.back()->isVisible() && TextFits(*marks.back()));
    }
}
