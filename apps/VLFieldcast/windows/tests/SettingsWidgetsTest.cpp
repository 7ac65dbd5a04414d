/*
 * Exercises the encoder and computer-name settings widgets and the Return-key filter through their
 * setters, getters, signals and mouse and key clicks, then checks a rendered shot of both widgets.
 * The encoder tests feed out-of-range values to the setters and expect setters to stay silent
 * while clicks always emit. A fixture puts the name widget, with the filter installed on it, into
 * a dialog that has a default button, so the tests can see whether Return is taken before it
 * accepts the dialog. The screenshot test styles a frame, grabs it once and measures geometry and
 * pixels with helpers from Shots.h.
 */
#include "windows/QVLCompNameSettingsWidget.h"
#include "windows/QVLEncoderSettingsWidget.h"
#include "windows/QVLKeyPressedFilter.h"

#include "QtTestApp.h"
#include "Shots.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// Finds a radio button by object name anywhere below the given widget, so tests need not know how
// buttons are nested; yields null when no child has that name.
QRadioButton* Radio(QWidget& widget, const char* name)
{
    return widget.findChild<QRadioButton*>(QString::fromLatin1(name));
}
} // namespace

// With no setter called the widget must already report quality 1 and framerate 0; the caption
// checks pin the texts shown on two of the buttons.
TEST(EncoderSettingsWidget, NothingCheckedGivesTheDefaults)
{
    QVLEncoderSettingsWidget widget;
    EXPECT_EQ(widget.GetQuality(), 1);
    EXPECT_EQ(widget.GetFramerate(), 0);
    EXPECT_EQ(Radio(widget, "rbtnHighQuality1080")->text(), "HD 1080p");
    EXPECT_EQ(Radio(widget, "rbtnHalfSpeed")->text(), "Half-speed FPS (30p)");
}

TEST(EncoderSettingsWidget, SettersTable)
{
    QVLEncoderSettingsWidget widget;
    QSignalSpy quality(&widget, &QVLEncoderSettingsWidget::QualityChanged);
    QSignalSpy framerate(&widget, &QVLEncoderSettingsWidget::FramerateChanged);
    // Rows run in order and each starts from the previous result: after {2,2}, setting 3 and then
    // -1 both leave 2, so a quality outside 0..2 keeps the current choice, whereas clamping would
    // have turned -1 into 0.
    const struct {
        int set;
        int expected;
    } qualities[] = {{0, 0}, {2, 2}, {3, 2}, {-1, 2}, {1, 1}};
    for (const auto& row : qualities) {
        widget.SetQuality(row.set);
        EXPECT_EQ(widget.GetQuality(), row.expected) << row.set;
    }
    // From 0, setting 5 gives 1, while -1 leaves whatever stood before (1 after the 5, 0 after the
    // second 0), so negatives are ignored and 5 maps to full speed.
    const struct {
        int set;
        int expected;
    } rates[] = {{0, 0}, {5, 1}, {-1, 1}, {0, 0}, {-1, 0}, {1, 1}};
    for (const auto& row : rates) {
        widget.SetFramerate(row.set);
        EXPECT_EQ(widget.GetFramerate(), row.expected) << row.set;
        // After every row, ignored ones included, exactly one of the two framerate buttons is
        // checked.
        EXPECT_NE(Radio(widget, "rbtnHalfSpeed")->isChecked(), Radio(widget, "rbtnFullSpeed")->isChecked());
    }
    // Setting values from code must emit neither change signal, however many rows changed the
    // choice.
    EXPECT_EQ(quality.count(), 0);
    EXPECT_EQ(framerate.count(), 0);
}

TEST(EncoderSettingsWidget, ClicksReportEvenOnTheCheckedButton)
{
    QVLEncoderSettingsWidget widget;
    // Shown so that the synthesized mouse clicks land on visible buttons.
    widget.show();
    QSignalSpy quality(&widget, &QVLEncoderSettingsWidget::QualityChanged);
    QSignalSpy framerate(&widget, &QVLEncoderSettingsWidget::FramerateChanged);
    QTest::mouseClick(Radio(widget, "rbtnNormalQuality"), Qt::LeftButton);
    EXPECT_EQ(widget.GetQuality(), 2);
    // Clicking the already checked button changes no value but must still emit, hence a count of 2
    // after two clicks.
    QTest::mouseClick(Radio(widget, "rbtnNormalQuality"), Qt::LeftButton);
    EXPECT_EQ(quality.count(), 2);
    QTest::mouseClick(Radio(widget, "rbtnFullSpeed"), Qt::LeftButton);
    EXPECT_EQ(widget.GetFramerate(), 1);
    EXPECT_EQ(framerate.count(), 1);
    // The framerate click leaves the quality count unchanged.
    EXPECT_EQ(quality.count(), 2);
}

// The setter must store a non-ASCII UTF-8 name and a null string unchanged and emit nothing for
// either.
TEST(CompNameSettingsWidget, SetterIsSilentAndEmptyIsAccepted)
{
    QVLCompNameSettingsWidget widget;
    QSignalSpy changed(&widget, &QVLCompNameSettingsWidget::CompNameChanged);
    widget.SetCompName(QString::fromUtf8("Studio \xc3\xa9"));
    EXPECT_EQ(widget.GetCompName(), QString::fromUtf8("Studio \xc3\xa9"));
    widget.SetCompName(QString());
    EXPECT_EQ(widget.GetCompName(), QString());
    EXPECT_EQ(changed.count(), 0);
}

// The filter sits on the name widget inside a dialog whose default button must not fire.
class ReturnInDialog : public testing::Test {
protected:
    // The dialog is shown before it is activated and the edit focused, so keys go to a live,
    // focused edit; the filter goes on the name widget, not on the edit.
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&m_Dialog);
        m_Widget = new QVLCompNameSettingsWidget(&m_Dialog);
        m_Default = new QPushButton("OK", &m_Dialog);
        // As the default button it would accept the dialog on an unhandled Return, so the tests
        // count accepted to see whether Return got past the filter.
        m_Default->setDefault(true);
        layout->addWidget(m_Widget);
        layout->addWidget(m_Default);
        m_Widget->installEventFilter(&m_Filter);
        m_Dialog.show();
        m_Edit = m_Widget->findChild<QLineEdit*>("edt_comp_name");
        m_Dialog.activateWindow();
        m_Edit->setFocus();
    }

    QDialog m_Dialog;
    QVLKeyPressedFilter m_Filter;
    // Raw pointers to children of m_Dialog, which owns and deletes them.
    QVLCompNameSettingsWidget* m_Widget = nullptr;
    QPushButton* m_Default = nullptr;
    QLineEdit* m_Edit = nullptr;
};

TEST_F(ReturnInDialog, ReturnAndEnterWithAnyModifiers)
{
    QSignalSpy changed(m_Widget, &QVLCompNameSettingsWidget::CompNameChanged);
    QSignalSpy returned(&m_Filter, &QVLKeyPressedFilter::ReturnKeyPressed);
    QSignalSpy accepted(&m_Dialog, &QDialog::accepted);
    // Plain Return, keypad Enter with its keypad modifier, and Return with Shift and Control must
    // each be reported exactly once, as the running count n checks after every row.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier},
                {Qt::Key_Enter, Qt::KeypadModifier},
                {Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier}};
    int n = 0;
    for (const auto& row : keys) {
        // A different text before each key (cam 0, cam 1, cam 2) so each Return finds a new name.
        m_Edit->setText(QStringLiteral("cam %1").arg(n));
        QTest::keyClick(m_Edit, row.key, row.modifiers);
        ++n;
        EXPECT_EQ(returned.count(), n);
    }
    // Only at least one name change is required, not one per key.
    EXPECT_GE(changed.count(), 1);
    // No accept and a still visible dialog mean no Return reached the default button.
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_TRUE(m_Dialog.isVisible());
    // Ordinary letters still reach the edit and do not raise the Return count.
    QTest::keyClicks(m_Edit, "xy");
    EXPECT_TRUE(m_Edit->text().endsWith("xy"));
    EXPECT_EQ(returned.count(), n);
}

TEST_F(ReturnInDialog, NameChangeComesBeforeTheReturnReport)
{
    QStringList events;
    // Both slots append to one list in emission order, so the expected list shows the name change
    // is emitted before the Return report.
    QObject::connect(m_Widget, &QVLCompNameSettingsWidget::CompNameChanged, [&] { events << "name"; });
    QObject::connect(&m_Filter, &QVLKeyPressedFilter::ReturnKeyPressed, [&] { events << "return"; });
    m_Edit->setText("new name");
    QTest::keyClick(m_Edit, Qt::Key_Return);
    EXPECT_EQ(events, (QStringList{"name", "return"}));
}

TEST(SettingsWidgetsLooks, Screenshot)
{
    QWidget frame;
    frame.setStyleSheet("QWidget#frame { background: #262626; } QRadioButton { font: 12px \"Arial\"; color: #c8c8c8; }"
                        "QLineEdit { font: 12px \"Arial\"; color: #ffffff; background: #1a1a1a;"
                        " border: 1px solid #505050; padding-left: 4px; }");
    frame.setObjectName("frame");
    auto* layout = new QVBoxLayout(&frame);
    auto* encoder = new QVLEncoderSettingsWidget(&frame);
    auto* name = new QVLCompNameSettingsWidget(&frame);
    layout->addWidget(encoder);
    layout->addWidget(name);
    // Quality 1 checks rbtnHighQuality, which the pixel checks below treat as the chosen button.
    encoder->SetQuality(1);
    encoder->SetFramerate(0);
    name->SetCompName("Studio camera");
    frame.resize(400, 280);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Posted events such as layout requests are flushed so the grab shows final geometry.
    QCoreApplication::sendPostedEvents();
    const QImage shot = frame.grab().toImage();
    SaveShot(frame, "settings-widgets");

    // Captions left, radio buttons right of them, top to bottom in the form's order; every text has its room.
    const char* const order[] = {"rbtnHighQuality1080", "rbtnHighQuality", "rbtnNormalQuality", "rbtnHalfSpeed",
                                 "rbtnFullSpeed"};
    // The right edge of the wider caption; every radio button must start to the right of it.
    const int captionsRight = std::max(frame.findChild<QLabel*>("lbl_encoder_settings")->geometry().right(),
                                       frame.findChild<QLabel*>("lbl_encoder_framerate")->geometry().right());
    // Starting at -1 lets the first button pass; each later button's top must lie below the
    // previous bottom, checking order and no overlap at once.
    int top = -1;
    for (const char* radioName : order) {
        QRadioButton* radio = Radio(frame, radioName);
        // Mapped into frame coordinates because the buttons sit inside the encoder widget, whose
        // geometry is relative to its own parent.
        const QRect box(radio->mapTo(&frame, QPoint(0, 0)), radio->size());
        EXPECT_GT(box.top(), top) << radioName;
        EXPECT_GT(box.left(), captionsRight) << radioName;
        EXPECT_TRUE(TextFits(*radio)) << radioName;
        top = box.bottom();
    }
    for (QLabel* label : frame.findChildren<QLabel*>())
        EXPECT_TRUE(TextFits(*label)) << label->objectName().toStdString();
    auto* edit = frame.findChild<QLineEdit*>("edt_comp_name");
    // The 8 pixels cover the sheet's 4px left padding and two 1px borders, with 2 to spare.
    EXPECT_LT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width() - 8);
    // top now holds the bottom of the last radio button.
    EXPECT_GE(edit->mapTo(&frame, QPoint(0, 0)).y(), top) << "the name below the encoder choices";

    // The chosen buttons are marked and the captions drawn in the sheet's colour.
    const QImage chosen = RadioIndicator(shot, frame, Radio(frame, "rbtnHighQuality"));
    // Chosen and unchosen indicators of each group must differ in at least 12 pixels at tolerance
    // 40.
    EXPECT_GE(PixelsApart(chosen, RadioIndicator(shot, frame, Radio(frame, "rbtnNormalQuality")), 40), 12);
    EXPECT_GE(PixelsApart(RadioIndicator(shot, frame, Radio(frame, "rbtnHalfSpeed")),
                          RadioIndicator(shot, frame, Radio(frame, "rbtnFullSpeed")), 40),
              12);
    const QImage text = PartOf(shot, frame, *Radio(frame, "rbtnHighQuality"));
    int inCaptionColour = 0;
    // Scanning starts past the indicator's width so only caption text counts; a pixel counts when
    // its grey level is within 12 of 0xc8, the sheet's #c8c8c8 text colour.
    for (int y = 0; y < text.height(); ++y)
        for (int x = chosen.width(); x < text.width(); ++x)
            inCaptionColour += std::abs(qGray(text.pixel(x, y)) - 0xc8) <= 12;
    EXPECT_GE(inCaptionColour, 10);
}
