/*
 * Exercises QVLDrawButton through offscreen renders and on-screen grabs. It covers how the style
 * and icon-position properties treat invalid input, and which state index and text colour each mix
 * of checkable, checked, enabled and hover gives. It also covers where icon and text land, what
 * minimum size is asked for, and that painting settles while idle yet follows text changes. Small
 * helpers render one button onto a transparent image and measure it by pixel bounds, strongest
 * pixel or colour counts. DrawButtonWithoutPictures tests isolate text and icon placement, while
 * plain DrawButton tests see the full pictures.
 */
#include "widgets/QVLDrawButton.h"

#include "QtTestApp.h"
#include "WithoutPictures.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtGui/QFontInfo>
#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <vector>

namespace {
// The button's own painting (its cached state picture) on a transparent image.
QImage Render(QVLDrawButton& button)
{
    // Filling with 0 makes the target fully transparent. Passing only DrawChildren leaves out the
    // window background, so only the button's own painting shows. Converting to ARGB32 lets
    // pixel() return straight, not premultiplied, colours.
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The colour of the most opaque pixel: inside a glyph stroke the text's own colour.
QColor StrongestPixel(const QImage& image)
{
    // Starts fully transparent; the strict greater-than keeps the first pixel, in row order, among
    // equally opaque ones.
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                best = image.pixel(x, y);
    return QColor::fromRgba(best);
}

QRect Bounds(const QImage& image, const std::function<bool(QRgb)>& match)
{
    // Starts null and grows by union with each matching 1 x 1 rect, giving the bounding box; with
    // no match it stays null, which callers check with isNull.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QIcon RedIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// Demands exact opaque pure red, so only solid icon pixels count, not antialiased text or blended
// edges.
bool IsRed(QRgb p) { return qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 0 && qAlpha(p) == 255; }

// The text and icon layout on its own: the kit's pictures taken away, as a button without
// background pictures draws.
class DrawButtonWithoutPictures : public WithoutPictures {};

// An out-of-range value, here 8 through setProperty or -1 through setVlStyle, falls back to
// VlStyle_Default instead of being stored. The blink style starts at red.
TEST(DrawButton, StyleOutsideTheTableBecomesDefault)
{
    QVLDrawButton button;
    button.setProperty("vlStyle", QVLDrawButton::VlStyle_Red);
    EXPECT_EQ(button.vlStyle(), QVLDrawButton::VlStyle_Red);
    button.setProperty("vlStyle", 8);
    EXPECT_EQ(button.vlStyle(), QVLDrawButton::VlStyle_Default);
    button.setVlStyle(QVLDrawButton::VlStyle_Blue);
    button.setVlStyle(QVLDrawButton::EVlStyle(-1));
    EXPECT_EQ(button.vlStyle(), QVLDrawButton::VlStyle_Default);
    button.setProperty("iconPos", QVLDrawButton::IconPos_Top);
    EXPECT_EQ(button.iconPos(), QVLDrawButton::IconPos_Top);
    EXPECT_EQ(button.vlBlinkStyle(), QVLDrawButton::VlStyle_Red);
}

struct ColourCase {
    QVLDrawButton::EVlStyle style;
    bool checkable;
    bool checked;
    bool enabled;
    bool underMouse;
    // The StateIndex expected, from 0 to 7.
    int state;
    QColor colour;
};

TEST_F(DrawButtonWithoutPictures, TextColourFollowsStyleRowAndState)
{
    // Read across these cases, a checkable button uses 0 to 3 when unchecked and 4 to 7 when
    // checked, while a non-checkable one always uses the upper four. Hover adds 1, and disabled
    // gives 3 or 7 even under the mouse. Disabled text keeps its hue at alpha 76, and a checkable
    // unchecked Red button draws the grey 191 of state 0.
    const ColourCase cases[] = {
        {QVLDrawButton::VlStyle_Default, true, true, true, false, 4, QColor(191, 191, 191)},
        {QVLDrawButton::VlStyle_Red, false, false, true, false, 4, QColor(255, 89, 76)},
        {QVLDrawButton::VlStyle_Red, true, false, true, false, 0, QColor(191, 191, 191)},
        {QVLDrawButton::VlStyle_Green, true, true, true, true, 5, QColor(144, 211, 79)},
        {QVLDrawButton::VlStyle_Blue, false, false, true, true, 5, QColor(105, 187, 255)},
        {QVLDrawButton::VlStyle_Yellow, false, false, false, true, 7, QColor(246, 224, 86, 76)},
        {QVLDrawButton::VlStyle_Gray, true, false, false, true, 3, QColor(191, 191, 191, 76)},
    };
    for (const ColourCase& c : cases) {
        QVLDrawButton button;
        button.setText(QStringLiteral("MUTE"));
        button.resize(90, 30);
        button.setVlStyle(c.style);
        button.setCheckable(c.checkable);
        button.setChecked(c.checked);
        button.setEnabled(c.enabled);
        // Sets the hover flag directly, with no real pointer involved.
        button.setAttribute(Qt::WA_UnderMouse, c.underMouse);
        EXPECT_EQ(button.StateIndex(), c.state);
        const QColor got = StrongestPixel(Render(button));
        // Alpha must match exactly; the colour channels get 2 of slack for rounding when
        // premultiplied pixels are converted back.
        EXPECT_EQ(got.alpha(), c.colour.alpha()) << int(c.style) << " state " << c.state;
        EXPECT_NEAR(got.red(), c.colour.red(), 2) << int(c.style) << " state " << c.state;
        EXPECT_NEAR(got.green(), c.colour.green(), 2);
        EXPECT_NEAR(got.blue(), c.colour.blue(), 2);
    }
}

// The family check holds only where the system's fonts resolve the button's family to Liberation
// Sans.
TEST(DrawButton, ButtonFontIsBoldArialEleven)
{
    QVLDrawButton button;
    EXPECT_EQ(button.font().pixelSize(), 11);
    EXPECT_TRUE(button.font().bold());
    EXPECT_EQ(QFontInfo(button.font()).family(), QStringLiteral("Liberation Sans"));
    EXPECT_DOUBLE_EQ(button.font().letterSpacing(), 1.0);
}

TEST_F(DrawButtonWithoutPictures, IconPositions)
{
    // Each case uses default paddings of 7 px. Left puts the icon at x 7, centred vertically at
    // (60 - 16) / 2 = 22. Top puts it at y 7, centred horizontally at (100 - 16) / 2 = 42.
    // IconOnly centres it both ways. NoIcon draws no red even though an icon is set.
    struct {
        QVLDrawButton::EIconPos pos;
        QRect icon; // in a 100 x 60 button with the default paddings
    } cases[] = {
        {QVLDrawButton::IconPos_Left, QRect(7, 22, 16, 16)},
        {QVLDrawButton::IconPos_Top, QRect(42, 7, 16, 16)},
        {QVLDrawButton::IconPos_IconOnly, QRect(42, 22, 16, 16)},
        {QVLDrawButton::IconPos_NoIcon, QRect()},
    };
    for (const auto& c : cases) {
        QVLDrawButton button;
        button.resize(100, 60);
        button.SetIcon(RedIcon());
        button.setIconSize(QSize(16, 16));
        button.setIconPos(c.pos);
        button.setText(QStringLiteral("IN"));
        EXPECT_EQ(Bounds(Render(button), IsRed), c.icon) << int(c.pos);
    }
}

TEST_F(DrawButtonWithoutPictures, TextBesideTheIconIsCentredInWhatIsLeft)
{
    QVLDrawButton button;
    button.resize(120, 30);
    button.SetIcon(RedIcon());
    button.setIconSize(QSize(16, 16));
    button.setText(QStringLiteral("L"));
    // Opaque enough to be glyph and not the icon's pure red, so only text pixels count.
    const QRect text = Bounds(Render(button), [](QRgb p) { return qAlpha(p) > 128 && qRed(p) < 250; });
    ASSERT_FALSE(text.isNull());
    // Content spans x 7..116; the icon takes 16, leaving 23..116, whose middle is near 69.5.
    EXPECT_NEAR(text.center().x(), 69.5, 3.0);
}

// Text far wider than the 60 x 24 button must spill evenly towards both edges yet stay clipped to
// the button.
TEST_F(DrawButtonWithoutPictures, WideTextOverflowsBothSidesEqually)
{
    QVLDrawButton button;
    button.setIconPos(QVLDrawButton::IconPos_NoIcon);
    button.setText(QStringLiteral("A VERY LONG CAPTION"));
    button.resize(60, 24);
    const QRect text = Bounds(Render(button), [](QRgb p) { return qAlpha(p) > 0; });
    ASSERT_FALSE(text.isNull());
    // Reaching x 1 on the left and x 58 on the right shows the glyphs run past both 7-px paddings.
    EXPECT_LE(text.left(), 1);
    EXPECT_GE(text.right(), 58);
    // Content 7..54 centred at 30.5.
    QImage wide(200, 24, QImage::Format_ARGB32);
    wide.fill(0);
    QPainter painter(&wide);
    // Drawn at x 70 into a 200-px image, the marks must span exactly x 70 to 129; any overflow
    // past the button would widen the bounds.
    button.render(&painter, QPoint(70, 0));
    painter.end();
    const QRect clipped = Bounds(wide, [](QRgb p) { return qAlpha(p) > 0; });
    EXPECT_EQ(clipped, QRect(70, clipped.top(), 60, clipped.height())) << "painted only within the button";
}

// The hint is the content plus 7 px of padding a side, 14 in all, with no gap between icon and
// text. For IconOnly with no icon set that gives 14 x 14 and ignores the text. Left adds the
// widths and takes the taller height, Top stacks the heights and takes the wider width.
TEST(DrawButton, MinimumSizeHint)
{
    QVLDrawButton button;
    button.setIconPos(QVLDrawButton::IconPos_IconOnly);
    button.setText(QStringLiteral("IGNORED"));
    EXPECT_EQ(button.minimumSizeHint(), QSize(14, 14));

    // Measured with the button's own font to build the expected sizes.
    const QRect text = QFontMetrics(button.ButtonFont()).boundingRect(QStringLiteral("IN 1"));
    button.setText(QStringLiteral("IN 1"));
    button.SetIcon(RedIcon());
    button.setIconSize(QSize(16, 16));
    button.setIconPos(QVLDrawButton::IconPos_Left);
    EXPECT_EQ(button.minimumSizeHint(), QSize(text.width() + 16 + 14, std::max(text.height(), 16) + 14));
    button.setIconPos(QVLDrawButton::IconPos_Top);
    EXPECT_EQ(button.minimumSizeHint(), QSize(std::max(text.width(), 16) + 14, text.height() + 16 + 14));
    button.setIconPos(QVLDrawButton::IconPos_NoIcon);
    EXPECT_EQ(button.minimumSizeHint(), QSize(text.width() + 14, text.height() + 14));
}

// Once any padding has been set, a later icon-position change leaves the paddings as set.
TEST(DrawButton, SettingAPaddingEndsAutomaticPadding)
{
    QVLDrawButton button;
    button.setPaddingLeft(5); // unchanged, still ends automatic padding
    button.setPaddingTop(9);
    button.setIconPos(QVLDrawButton::IconPos_Top);
    EXPECT_EQ(button.paddingTop(), 9);
    EXPECT_EQ(button.paddingLeft(), 5);
}

TEST_F(DrawButtonWithoutPictures, CacheFollowsTextAndSize)
{
    QVLDrawButton button;
    button.setIconPos(QVLDrawButton::IconPos_NoIcon);
    button.setText(QStringLiteral("I"));
    button.resize(80, 24);
    const QImage one = Render(button);
    button.setText(QStringLiteral("IIIIII"));
    const QImage six = Render(button);
    // A longer text must widen the painted marks, so the picture drawn for the old text is not
    // reused.
    EXPECT_GT(Bounds(six, [](QRgb p) { return qAlpha(p) > 0; }).width(),
              Bounds(one, [](QRgb p) { return qAlpha(p) > 0; }).width());
    button.resize(120, 24);
    EXPECT_EQ(Render(button).width(), 120);
}

// Counts the paint events a widget takes while the counter lives.
class CPaintCounter : public QObject {
public:
    explicit CPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int Count() const { return m_Count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Adds 1 for each paint event; returning false lets every event go on to the widget.
        m_Count += event->type() == QEvent::Paint;
        return false;
    }

private:
    int m_Count = 0;
};

// The paints a widget takes while the event loop runs, with nothing changing, for at least
// 200 passes and 100 ms.
int PaintsWhileIdle(QWidget& widget)
{
    CPaintCounter paints(widget);
    QElapsedTimer clock;
    clock.start();
    // Runs until both floors are met: at least 200 passes and at least 100 ms.
    for (int pass = 0; pass < 200 || !clock.hasExpired(100); ++pass)
        QCoreApplication::processEvents();
    return paints.Count();
}

void Dress(QVLDrawButton& button, QVLDrawButton::EIconPos pos, const QString& text)
{
    button.SetIcon(RedIcon());
    button.setIconSize(QSize(16, 16));
    button.setIconPos(pos);
    button.setText(text);
    button.resize(90, 30);
}

// What a button never shown draws with that icon position and text.
QImage FreshLook(QVLDrawButton::EIconPos pos, const QString& text, bool underMouse)
{
    QVLDrawButton button;
    Dress(button, pos, text);
    button.setAttribute(Qt::WA_UnderMouse, underMouse);
    return Render(button);
}

// For each case the button is shown, waits for a first paint, and switches to the idle text if
// that differs. It may then take at most 3 paints over an idle stretch. A later text change must
// repaint and match, pixel for pixel, a fresh button drawn with that text.
TEST(DrawButton, RestsWhileNothingChangesAndShowsANewTextAtTheNextPaint)
{
    const struct {
        const char* what;
        QVLDrawButton::EIconPos pos;
        const char* shown; // the text of the first paint
        const char* then;  // the text afterwards, while idle
    } cases[] = {
        {"icon only, with a text", QVLDrawButton::IconPos_IconOnly, "IGNORED", "IGNORED"},
        {"a text drawn, then cleared", QVLDrawButton::IconPos_NoIcon, "IN 1", ""},
        {"a plain text", QVLDrawButton::IconPos_NoIcon, "IN 1", "IN 1"},
    };
    for (const auto& c : cases) {
        QVLDrawButton button;
        Dress(button, c.pos, QLatin1String(c.shown));
        CPaintCounter paints(button);
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button)) << c.what;
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints.Count() > 0; }, 10000)) << c.what;
        // setText on an equal text returns early, so no repaint would follow and the wait would
        // time out.
        if (button.text() != QLatin1String(c.then)) {
            const int before = paints.Count();
            button.setText(QLatin1String(c.then));
            ASSERT_TRUE(QTest::qWaitFor([&] { return paints.Count() > before; }, 10000)) << c.what;
        }
        EXPECT_LE(PaintsWhileIdle(button), 3) << c.what;

        const int before = paints.Count();
        button.setText(QStringLiteral("NEW"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints.Count() > before; }, 10000)) << c.what;
        // Passes the shown button's real hover state, since the window may open under the pointer;
        // tolerance 0 demands identical pixels.
        EXPECT_EQ(PixelsApart(Render(button), FreshLook(c.pos, QStringLiteral("NEW"), button.underMouse()), 0), 0)
            << c.what;
    }
}

// A checkable button of the channel strip in one of its looks.
QImage ChannelButtonLook(QVLDrawButton::EVlStyle style, const char* text, bool checked, bool enabled = true,
                         bool underMouse = false, bool down = false)
{
    // A 40 x 30 checkable button; the defaults give it enabled, unhovered and released.
    QVLDrawButton button;
    button.setText(QLatin1String(text));
    button.resize(40, 30);
    button.setVlStyle(style);
    button.setCheckable(true);
    button.setChecked(checked);
    button.setEnabled(enabled);
    button.setAttribute(Qt::WA_UnderMouse, underMouse);
    button.setDown(down);
    return Render(button);
}

// For three channel styles, checked and unchecked looks must differ in at least 60 % of pixels at
// PixelsApart tolerance 24, and in at least 10 % at tolerance 100.
TEST(DrawButton, CheckedAndUncheckedDifferPlainly)
{
    for (const auto& row :
         {std::make_pair(QVLDrawButton::VlStyle_DarkGray, "L"), std::make_pair(QVLDrawButton::VlStyle_Gray, "R"),
          std::make_pair(QVLDrawButton::VlStyle_Default, "IN")}) {
        const QImage off = ChannelButtonLook(row.first, row.second, false);
        const QImage on = ChannelButtonLook(row.first, row.second, true);
        const int area = off.width() * off.height();
        EXPECT_GE(PixelsApart(on, off, 24), area * 6 / 10) << row.second << ": the whole face changes";
        EXPECT_GE(PixelsApart(on, off, 100), area / 10) << row.second << ": a bright rim marks the checked one";
    }
}

TEST(DrawButton, EveryStyleAndStateHasItsPicture)
{
    // The state runs 0 to 7: 4 and up is checked, and within each four, 1 is hover, 2 down and 3
    // disabled. setChecked does nothing on a non-checkable button, so such buttons only ever reach
    // the unchecked looks.
    for (int style = 0; style < QVLDrawButton::VlStyleCount; ++style) {
        for (const bool checkable : {false, true}) {
            for (int state = 0; state < 8; ++state) {
                QVLDrawButton button;
                button.resize(40, 30);
                button.setVlStyle(QVLDrawButton::EVlStyle(style));
                button.setCheckable(checkable);
                button.setChecked(state >= 4);
                button.setEnabled(state % 4 != 3);
                button.setDown(state % 4 == 2);
                button.setAttribute(Qt::WA_UnderMouse, state % 4 == 1);
                const QImage look = Render(button);
                // An opaque centre pixel shows that a picture fills every look.
                EXPECT_EQ(qAlpha(look.pixel(20, 15)), 255) << style << " " << checkable << " " << state;
            }
        }
    }
    // The five looks of a channel button are told apart.
    const QImage normal = ChannelButtonLook(QVLDrawButton::VlStyle_DarkGray, "L", false);
    // Hover, down, checked and disabled, each against the normal look; each must differ in at
    // least half of the 1200 pixels at tolerance 8.
    const QImage looks[] = {ChannelButtonLook(QVLDrawButton::VlStyle_DarkGray, "L", false, true, true),
                            ChannelButtonLook(QVLDrawButton::VlStyle_DarkGray, "L", false, true, false, true),
                            ChannelButtonLook(QVLDrawButton::VlStyle_DarkGray, "L", true),
                            ChannelButtonLook(QVLDrawButton::VlStyle_DarkGray, "L", false, false)};
    for (const QImage& look : looks)
        EXPECT_GE(PixelsApart(look, normal, 8), 40 * 30 / 2);
}

// Pixels of the picture within `tolerance` of the colour in every channel.
int PixelsNear(const QImage& image, const QColor& colour, int tolerance)
{
    // Alpha is ignored; only red, green and blue are compared.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += std::abs(qRed(p) - colour.red()) <= tolerance &&
                     std::abs(qGreen(p) - colour.green()) <= tolerance &&
                     std::abs(qBlue(p) - colour.blue()) <= tolerance;
        }
    }
    return count;
}

TEST(DrawButton, Look)
{
    QWidget strip;
    // The strip's dark #262628 background is the colour each button's picture must cover.
    strip.setStyleSheet(QStringLiteral("background: #262628;"));
    strip.resize(500, 44);
    const struct {
        QVLDrawButton::EVlStyle style;
        const char* caption;
        bool checkable;
        bool checked;
        QColor text;
    } looks[] = {
        {QVLDrawButton::VlStyle_DarkGray, "L", true, false, QColor(191, 191, 191)},
        {QVLDrawButton::VlStyle_DarkGray, "L", true, true, QColor(191, 191, 191)},
        {QVLDrawButton::VlStyle_Red, "MUTE", false, false, QColor(255, 89, 76)},
        {QVLDrawButton::VlStyle_Green, "R", false, false, QColor(144, 211, 79)},
        {QVLDrawButton::VlStyle_Blue, "IN 1", false, false, QColor(105, 187, 255)},
        {QVLDrawButton::VlStyle_Yellow, "SOLO", false, false, QColor(246, 224, 86)},
    };
    std::vector<QVLDrawButton*> buttons;
    for (const auto& look : looks) {
        auto* button = new QVLDrawButton(&strip);
        button->setText(QLatin1String(look.caption));
        button->setVlStyle(look.style);
        button->setCheckable(look.checkable);
        button->setChecked(look.checked);
        button->setIconPos(QVLDrawButton::IconPos_NoIcon);
        // Buttons of 72 x 28 step 80 px from x 10, so the sixth spans x 410 to 481, inside the
        // 500-px strip.
        button->setGeometry(10 + int(buttons.size()) * 80, 8, 72, 28);
        buttons.push_back(button);
    }
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    // Delivers any posted events before the grab, so the shot shows their effect.
    QCoreApplication::sendPostedEvents();
    const QImage shot = strip.grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveShot(strip, QStringLiteral("QVLDrawButton"));

    QImage background(72, 28, QImage::Format_RGB32);
    background.fill(QColor(0x26, 0x26, 0x28));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const QImage button = PartOf(shot, strip, *buttons[i]);
        // At least 1814 of the 2016 pixels, 90 %, must stand apart from the bare background.
        EXPECT_GE(PixelsApart(button, background, 4), 72 * 28 * 9 / 10) << i << ": its picture fills the button";
        // Within the middle 60 x 16, inset 6 px, at least 8 pixels must lie within 30 of the
        // caption's colour in every channel.
        EXPECT_GE(PixelsNear(button.copy(6, 6, 60, 16), looks[i].text, 30), 8) << i << ": text in its colour";
    }
    // Button 1 is the checked twin of button 0; at least 1008 pixels, half the button, must
    // differ.
    EXPECT_GE(PixelsApart(PartOf(shot, strip, *buttons[1]), PartOf(shot, strip, *buttons[0]), 24), 72 * 28 / 2)
        << "checked and unchecked apart";
}
} // namespace
