#include "widgets/QVLDrawButton.h"

#include "QtUtils/ScaleNineSliceImage.h"
#include "widgets/WidgetsKit.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyle>

namespace {
const char* const kPictureFolder = ":/VL/QVLDrawButton.data/";

// Picture families per style row: states 0-3, states 4-7.
const char* const kFamilies[QVLDrawButton::VlStyleCount][2] = {
    {"button-default", "button-default"},         {"button-default", "button-selected-grey"},
    {"button-default", "button-selected-red"},    {"button-default", "button-selected-green"},
    {"button-default", "button-selected-blue"},   {"button-default", "button-selected-grey"},
    {"button-default", "button-selected-yellow"}, {"button-selected-yellow", "button-selected-red"},
};
const char* const kStateSuffix[4] = {".png", "-over.png", "-down.png", "-disabled.png"};

const QRgb kRowColours[QVLDrawButton::VlStyleCount] = {
    qRgb(191, 191, 191), qRgb(191, 191, 191), qRgb(255, 89, 76),  qRgb(144, 211, 79),
    qRgb(105, 187, 255), qRgb(217, 217, 217), qRgb(246, 224, 86), qRgb(191, 191, 191),
};

QColor TextColour(int row, int state)
{
    const QRgb rgb = state < 4 ? qRgb(191, 191, 191) : kRowColours[row];
    QColor colour(rgb);
    colour.setAlpha(state % 4 == 3 ? 76 : 255);
    return colour;
}

QIcon::Mode IconMode(int state)
{
    static const QIcon::Mode modes[4] = {QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled};
    return modes[state % 4];
}
} // namespace

QVLDrawButton::QVLDrawButton(QWidget* parent) : QPushButton(parent)
{
    InitWidgetsKit();
    setAttribute(Qt::WA_Hover);
    setFont(ButtonFont());
}

QFont QVLDrawButton::ButtonFont() const
{
    QFont font = this->font();
    font.setFamily(QStringLiteral("Arial"));
    font.setPixelSize(11);
    font.setWeight(75);
    font.setStyle(QFont::StyleNormal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    font.setCapitalization(QFont::MixedCase);
    return font;
}

void QVLDrawButton::ClearCache()
{
    for (QImage& image : m_States)
        image = QImage();
}

void QVLDrawButton::Invalidate()
{
    ClearCache();
    update();
}

QString QVLDrawButton::ShownText() const { return m_IconPos == IconPos_IconOnly ? QString() : text(); }

void QVLDrawButton::SetStyle(EVlStyle& member, EVlStyle style)
{
    if (unsigned(style) > VlStyle_NoBorder)
        style = VlStyle_Default;
    if (style == member)
        return;
    member = style;
    Invalidate();
}

void QVLDrawButton::setVlStyle(EVlStyle style) { SetStyle(m_VlStyle, style); }

void QVLDrawButton::setVlBlinkStyle(EVlStyle style) { SetStyle(m_VlBlinkStyle, style); }

void QVLDrawButton::setIconPos(EIconPos pos)
{
    if (pos == m_IconPos)
        return;
    m_IconPos = pos;
    if (m_AutoPadding)
        m_Padding = {{5, 5, 5, 5}};
    Invalidate();
}

void QVLDrawButton::SetPadding(int side, int value)
{
    m_AutoPadding = false;
    if (m_Padding[side] == value)
        return;
    m_Padding[side] = value;
    Invalidate();
}

void QVLDrawButton::SetIcon(const QIcon& icon)
{
    setIcon(icon);
    Invalidate();
}

int QVLDrawButton::StateIndex() const
{
    int state = 0;
    if (!isEnabled())
        state = 3;
    else if (isDown())
        state = 2;
    else if (underMouse())
        state = 1;
    if (!isCheckable() || isChecked())
        state += 4;
    return state;
}

int QVLDrawButton::StyleRow() const
{
    return (isCheckable() && m_VlStyle == VlStyle_Default) ? VlStyle_DarkGray : m_VlStyle;
}

void QVLDrawButton::paintEvent(QPaintEvent* event)
{
    if (ShownText() != m_DrawnText)
        ClearCache();
    const int state = StateIndex();
    if (m_States[state].isNull())
        m_States[state] = DrawState(state);
    if (m_States[state].isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_States[state]);
}

void QVLDrawButton::resizeEvent(QResizeEvent* event)
{
    ClearCache();
    QPushButton::resizeEvent(event);
}

QImage QVLDrawButton::DrawState(int state)
{
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return QImage();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    const QString name = QLatin1String(kPictureFolder) + QLatin1String(kFamilies[StyleRow()][state / 4]) +
                         QLatin1String(kStateSuffix[state % 4]);
    const QImage background(name);
    if (!background.isNull())
        painter.drawImage(0, 0, scaleNineSliceImage(background, w, h, 5, 5, 5, 5));

    QRect content(QPoint(m_Padding[0] + 2, m_Padding[1] + 2), QPoint(w - m_Padding[2] - 3, h - m_Padding[3] - 3));
    content = DrawIcon(painter, content, state);
    m_DrawnText = ShownText();
    DrawText(painter, content, state);
    return image;
}

// Paints the icon and returns what is left of the content rectangle for the text.
QRect QVLDrawButton::DrawIcon(QPainter& painter, QRect content, int state) const
{
    if (m_IconPos == IconPos_NoIcon || icon().isNull())
        return content;
    Qt::Alignment alignment = Qt::AlignCenter;
    if (m_IconPos == IconPos_Top)
        alignment = Qt::AlignTop | Qt::AlignHCenter;
    else if (m_IconPos == IconPos_Left)
        alignment = Qt::AlignLeft | Qt::AlignVCenter;
    const QRect iconRect =
        QStyle::alignedRect(layoutDirection(), alignment, iconSize().boundedTo(content.size()), content);
    icon().paint(&painter, iconRect, Qt::AlignCenter, IconMode(state), state >= 4 ? QIcon::On : QIcon::Off);
    if (m_IconPos == IconPos_Left)
        content.setLeft(content.left() + iconSize().width());
    else if (m_IconPos == IconPos_Top)
        content.setTop(content.top() + iconSize().height());
    return content;
}

void QVLDrawButton::DrawText(QPainter& painter, QRect content, int state)
{
    const QString label = ShownText();
    if (label.isEmpty())
        return;
    painter.setPen(TextColour(StyleRow(), state));
    const QFont buttonFont = ButtonFont();
    if (font() != buttonFont)
        setFont(buttonFont);
    painter.setFont(buttonFont);
    const int textWidth = QFontMetrics(buttonFont).boundingRect(label).width();
    const int available = content.right() - content.left() + 1;
    if (available < textWidth) {
        painter.drawText(content, Qt::AlignCenter | Qt::TextDontClip, label);
    } else {
        content.setLeft(content.left() + (available - textWidth) / 2);
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, label);
    }
}

QSize QVLDrawButton::minimumSizeHint() const
{
    const int pw = m_Padding[0] + m_Padding[2] + 4;
    const int ph = m_Padding[1] + m_Padding[3] + 4;
    QSize textSize(0, 0);
    const QString label = ShownText();
    if (!label.isEmpty())
        textSize = QFontMetrics(ButtonFont()).boundingRect(label).size();
    const QSize iconSize = this->iconSize();
    const int tw = textSize.width(), th = textSize.height();
    const int iw = iconSize.width(), ih = iconSize.height();
    if (m_IconPos == IconPos_NoIcon || icon().isNull())
        return QSize(tw + pw, th + ph);
    if (m_IconPos == IconPos_Top)
        return QSize(std::max(tw, iw) + pw, th + ih + ph);
    if (m_IconPos == IconPos_Left)
        return QSize(tw + iw + pw, std::max(th, ih) + ph);
    return QSize(iw + pw, ih + ph);
}
