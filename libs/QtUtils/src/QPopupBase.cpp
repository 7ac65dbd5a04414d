/*
 * Builds a popup frame from a picture in compiled-in resources: the picture is cut into corner,
 * edge and centre slices, and the arrow pictures are loaded beside them. ShowInArea chooses a
 * place below or above the point, or a place without an arrow. It sets the margins that make room
 * for the arrow, fits the arrow's offset along the edge, and sets the geometry. paintEvent
 * stretches the slices into the frame. A resize re-runs placement with the last arguments, with
 * m_Placing guarding against re-entry. Window deactivation is re-posted as a custom event so
 * deactivated() is emitted later.
 */
#include "QtUtils/QPopupBase.h"

#include "QtUtils/QtUtilsResources.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>

#include <algorithm>

namespace {
// Fields in SFrameStyle order. No style uses arrow images, so the arrow rows use the plain edge
// slices. The third style has an arrow half-width of 0, so its middle slices are 1 pixel wide.
const QPopupBase::SFrameStyle kStyles[] = {
    {"dark-frame.png", 4, 7, 4, 0, 4, 9, "dark-arrow_down.png", "dark-arrow_up.png", 10, 9, false},
    {"grey-frame.png", 3, 8, 3, 0, 3, 8, "grey-arrow_down.png", "grey-arrow_up.png", 10, 9, false},
    {"dark-frame.png", 0, 1, 10, 5, 10, 8, "dark-arrow_down.png", "dark-arrow_up.png", 0, 0, false},
};
// Derived from the array, so FrameStyle's bounds follow the table.
constexpr int kStyleCount = int(sizeof(kStyles) / sizeof(kStyles[0]));

// A missing resource gives a null image, which Slice turns into null pixmaps that drawing skips or
// draws as nothing.
QImage LoadPicture(const char* name)
{
    return QImage(QStringLiteral(":/QtUtils/QPopupBase.data/") + QLatin1String(name));
}

QPixmap Slice(const QImage& image, int x, int y, int w, int h)
{
    if (image.isNull() || w <= 0 || h <= 0)
        return QPixmap();
    return QPixmap::fromImage(image.copy(x, y, w, h));
}
} // namespace

// An out-of-range index, such as -1 or 3, falls back to style 0.
const QPopupBase::SFrameStyle& QPopupBase::FrameStyle(int index)
{
    return kStyles[(index >= 0 && index < kStyleCount) ? index : 0];
}

QPopupBase::QPopupBase(QWidget* parent, int direction, bool keepOffset, int style)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint), m_Direction(direction), m_KeepOffset(keepOffset),
      m_Style(FrameStyle(style))
{
    ResetMargins();
    // Must come before the pictures are loaded from the resource prefix.
    RegisterQtUtilsResources();
    setAttribute(Qt::WA_TranslucentBackground);
    m_ArrowDown = QPixmap::fromImage(LoadPicture(m_Style.arrowDownImage));
    m_ArrowUp = QPixmap::fromImage(LoadPicture(m_Style.arrowUpImage));
    CutSlices(LoadPicture(m_Style.frameImage));
    const int inset = m_Style.inset;
    // Contents margins are shadow plus inset: for style 0 that is left 8, top 4, right 8 and
    // bottom 13.
    setContentsMargins(m_MarginLeft + inset, m_MarginTop + inset, m_MarginRight + inset, m_MarginBottom + inset);
    // m_TopArrow is still null here, so for style 0 this is 4 + 2*7 + 4 = 18.
    setMinimumWidth(minimumSizeHint().width());
}

// cx and cy centre the slices on the frame without its shadow. With a 40-pixel-wide frame in style
// 0, cx = (40+4-4)/2 = 20, midX = 20-9-1 = 10 and midW = 19. Corners are shadow plus border, for
// example 11 by 7 at top left. The middle rows are 3 pixels tall, taken around cy and stretched
// vertically when painted.
void QPopupBase::CutSlices(const QImage& frame)
{
    const SFrameStyle& s = m_Style;
    const int fw = frame.width(), fh = frame.height();
    const int cx = (fw + s.shadowLeft - s.shadowRight) / 2;
    const int cy = (fh + s.shadowTop - s.shadowBottom) / 2;
    const int leftW = s.shadowLeft + s.border, rightW = s.shadowRight + s.border;
    const int topH = s.shadowTop + s.border, bottomH = s.shadowBottom + s.border;
    const int rightX = fw - rightW, bottomY = fh - bottomH;
    const int midX = cx - s.arrowHalfWidth - 1, midW = 2 * s.arrowHalfWidth + 1;
    m_TopLeft = Slice(frame, 0, 0, leftW, topH);
    m_TopRight = Slice(frame, rightX, 0, rightW, topH);
    m_BottomLeft = Slice(frame, 0, bottomY, leftW, bottomH);
    m_BottomRight = Slice(frame, rightX, bottomY, rightW, bottomH);
    m_Top = Slice(frame, midX, 0, midW, topH);
    m_Bottom = Slice(frame, midX, bottomY, midW, bottomH);
    m_Left = Slice(frame, 0, cy - 1, leftW, 3);
    m_Centre = Slice(frame, midX, cy - 1, midW, 3);
    m_Right = Slice(frame, rightX, cy - 1, rightW, 3);
    // The arrow rows are chosen only during placement.
    m_TopArrow = QPixmap();
    m_BottomArrow = QPixmap();
}

void QPopupBase::ResetMargins()
{
    m_MarginLeft = m_Style.shadowLeft;
    m_MarginTop = m_Style.shadowTop;
    m_MarginRight = m_Style.shadowRight;
    m_MarginBottom = m_Style.shadowBottom;
}

QMargins QPopupBase::FrameMargins() const { return QMargins(m_MarginLeft, m_MarginTop, m_MarginRight, m_MarginBottom); }

// The width leaves room for both borders, both shadows and the current top-row arrow; the height
// uses the current margins, which placement changes.
QSize QPopupBase::minimumSizeHint() const
{
    const SFrameStyle& s = m_Style;
    return QSize(s.shadowLeft + 2 * s.border + s.shadowRight + m_TopArrow.width(),
                 m_MarginTop + m_MarginBottom + 2 * s.border);
}

// With no screen at all, the area is an empty rect.
void QPopupBase::ShowAt(const QPoint& globalPoint, int offset, double arrowPosition)
{
    QScreen* screen = QGuiApplication::screenAt(globalPoint);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    ShowInArea(globalPoint, area, offset, arrowPosition);
}

// The preferred size is clamped by the minimum and maximum, then the contents margins are taken
// off. If nothing positive remains, the current size less the margins is used.
QSize QPopupBase::ContentSize() const
{
    const QSize preferred = sizeHint().expandedTo(minimumSizeHint()).expandedTo(minimumSize()).boundedTo(maximumSize());
    const QMargins m = contentsMargins();
    const QSize margins(m.left() + m.right(), m.top() + m.bottom());
    QSize content = preferred - margins;
    if (content.width() <= 0 || content.height() <= 0)
        content = size() - margins;
    return content;
}

// Keeps the anchor at least one border inside the area. Direction 1 drops the popup from the point
// but not past the area bottom; any other direction puts it above the point but not above the area
// top.
void QPopupBase::PlaceWithoutArrow(SPlacement& place, int& width, int height, const QPoint& point,
                                   const QRect& area) const
{
    const SFrameStyle& s = m_Style;
    width = std::max(width, 2 * (s.border - s.inset));
    place.anchorX =
        point.x() < area.left() + s.border ? area.left() + s.border : std::min(point.x(), area.right() - s.border);
    place.shift = 0;
    if (m_Direction == 1)
        place.topY = std::min(point.y() - s.shadowTop, area.bottom() + 1 - height - 2 * s.inset);
    else
        place.topY = std::max(point.y() - height - s.shadowTop - 2 * s.inset, area.top() - s.shadowTop);
}

// The top margin grows to the up-arrow height less the border, so the arrow row fits above the
// frame. The offset is added only for direction 0 with keepOffset, the fallback when above did not
// fit.
void QPopupBase::PlaceBelow(SPlacement& place, int offset, int py)
{
    const SFrameStyle& s = m_Style;
    m_MarginTop = m_ArrowUp.height() - s.border;
    m_MarginBottom = s.shadowBottom;
    m_TopArrow = s.useArrowImages ? m_ArrowUp : m_Top;
    m_BottomArrow = m_Bottom;
    place.topY = s.border + py + s.arrowGap - m_ArrowUp.height();
    if (m_Direction == 0 && m_KeepOffset)
        place.topY += offset;
    place.shift = s.arrowHalfWidth;
}

// Mirror of PlaceBelow: the bottom margin makes room for the down-arrow row, and the offset
// applies only for direction 1.
void QPopupBase::PlaceAbove(SPlacement& place, int height, int offset, int py)
{
    const SFrameStyle& s = m_Style;
    m_MarginTop = s.shadowTop;
    m_BottomArrow = s.useArrowImages ? m_ArrowDown : m_Bottom;
    m_MarginBottom = m_BottomArrow.height() - s.border;
    m_TopArrow = m_Top;
    place.topY = py - height - s.shadowTop - 2 * s.inset - s.arrowGap;
    if (m_Direction == 1 && m_KeepOffset)
        place.topY -= offset;
    place.shift = s.arrowHalfWidth;
}

// span is the room for the arrow along the edge. For width 100, an arrow row 19 wide and style 0,
// span = 100-19-6 = 75, and arrowPosition 0.5 gives 37. The offset is then clamped so the frame
// stays within the area's left and right sides.
void QPopupBase::FitArrowOffset(const SPlacement& place, int width, const QRect& area, double arrowPosition)
{
    const SFrameStyle& s = m_Style;
    const int span = width - m_TopArrow.width() - 2 * (s.border - s.inset);
    m_ArrowOffset = int(span * arrowPosition);
    const int leftLimit = place.anchorX - area.left() - place.shift - s.border;
    const int rightLimit = place.anchorX - area.right() - 1 - place.shift + m_TopArrow.width() + s.border + span;
    if (m_ArrowOffset > leftLimit)
        m_ArrowOffset = std::max(leftLimit, 0);
    else if (m_ArrowOffset < rightLimit)
        m_ArrowOffset = std::min(rightLimit, span);
}

// Stores the arguments so resizeEvent can repeat the placement.
void QPopupBase::ShowInArea(const QPoint& point, const QRect& area, int offset, double arrowPosition)
{
    m_LastPoint = point;
    m_LastArea = area;
    m_LastOffset = offset;
    m_LastArrowPosition = arrowPosition;

    const SFrameStyle& s = m_Style;
    const QSize content = ContentSize();
    int width = content.width();
    const int height = std::max(content.height(), 2 * (s.border - s.inset));
    ResetMargins();
    m_TopArrow = QPixmap();
    m_BottomArrow = QPixmap();

    const int px = point.x(), py = point.y();
    const int reach = s.border + s.arrowHalfWidth;
    SPlacement place;
    // An arrow needs room on both sides of the point and a wide enough popup; in style 0, reach is
    // 16, so the width must be at least 25.
    if (width < 2 * (reach - s.inset) + 1 || px - area.left() < reach || area.right() - px < reach) {
        PlaceWithoutArrow(place, width, height, point, area);
    } else {
        place.anchorX = px;
        const bool fitsBelow = area.bottom() - height - s.arrowGap - 2 * s.inset >= py;
        const bool fitsAbove = height + area.top() + s.arrowGap + 2 * s.inset <= py;
        // Direction 1 without keepOffset always goes below. With keepOffset it goes below if that
        // fits, else above, else it is pinned to the area bottom with no arrow row. Any other
        // direction follows the mirrored order.
        if (m_Direction == 1 && !m_KeepOffset)
            PlaceBelow(place, offset, py);
        else if (m_Direction == 1 && fitsBelow)
            PlaceBelow(place, offset, py);
        else if (m_Direction == 1 && fitsAbove)
            PlaceAbove(place, height, offset, py);
        else if (m_Direction == 1)
            place.topY = area.bottom() - height - s.shadowTop - 2 * s.inset;
        else if (m_Direction == 0 && !m_KeepOffset)
            PlaceAbove(place, height, offset, py);
        else if (fitsAbove)
            PlaceAbove(place, height, offset, py);
        else if (fitsBelow)
            PlaceBelow(place, offset, py);
        else
            place.topY = area.top() - s.shadowTop;
    }
    FitArrowOffset(place, width, area, arrowPosition);
    // Moves the frame left by the shift, shadow, border and arrow offset, so the arrow lands under
    // the point.
    const int leftX = place.anchorX - place.shift - s.shadowLeft - s.border - m_ArrowOffset;

    // setGeometry triggers resizeEvent; this flag stops that from re-entering ShowInArea.
    m_Placing = true;
    setContentsMargins(m_MarginLeft + s.inset, m_MarginTop + s.inset, m_MarginRight + s.inset,
                       m_MarginBottom + s.inset);
    setGeometry(leftX, place.topY, width + m_MarginLeft + m_MarginRight + 2 * s.inset,
                height + m_MarginTop + m_MarginBottom + 2 * s.inset);
    show();
    repaint();
    m_Placing = false;
}

// Posting defers deactivated() until the deactivation handling has returned; the event still
// reaches QWidget::event.
bool QPopupBase::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        QCoreApplication::postEvent(this, new QDeactivateEvent);
    else if (event->type() == QDeactivateEvent::kType)
        emit deactivated();
    return QWidget::event(event);
}

// A press on the shadow or arrow margins counts as a deactivation.
void QPopupBase::mousePressEvent(QMouseEvent* event)
{
    const QRect inner(QPoint(m_MarginLeft, m_MarginTop), QPoint(width() - m_MarginRight, height() - m_MarginBottom));
    if (!inner.contains(event->pos()))
        emit deactivated();
    QWidget::mousePressEvent(event);
}

// A top row sits above y, a bottom row below it. The edge is stretched before and after the arrow;
// a null arrow has width 0, so the edge runs straight through.
void QPopupBase::PaintRow(QPainter& painter, int y, bool bottomAligned, const QPixmap& leftCorner, const QPixmap& edge,
                          const QPixmap& arrow, const QPixmap& rightCorner) const
{
    const auto top = [&](const QPixmap& p) { return bottomAligned ? y - p.height() : y; };
    const int inner = m_MarginLeft + m_Style.border;
    const int r = width() - m_MarginRight - m_Style.border;
    painter.drawPixmap(inner - leftCorner.width(), top(leftCorner), leftCorner);
    if (m_ArrowOffset > 0 && !edge.isNull())
        painter.drawPixmap(QRect(inner, top(edge), m_ArrowOffset, edge.height()), edge);
    const int arrowX = inner + m_ArrowOffset;
    painter.drawPixmap(arrowX, top(arrow), arrow);
    const int restX = arrowX + arrow.width();
    if (r > restX && !edge.isNull())
        painter.drawPixmap(QRect(restX, top(edge), r - restX, edge.height()), edge);
    painter.drawPixmap(r, top(rightCorner), rightCorner);
}

// t and b bound the inner box; the side and centre slices are stretched between them only when it
// has height.
void QPopupBase::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const int inner = m_MarginLeft + m_Style.border;
    const int r = width() - m_MarginRight - m_Style.border;
    const int t = m_MarginTop + m_Style.border;
    const int b = height() - m_MarginBottom - m_Style.border;
    PaintRow(painter, t, true, m_TopLeft, m_Top, m_TopArrow, m_TopRight);
    if (b > t) {
        if (!m_Left.isNull())
            painter.drawPixmap(QRect(inner - m_Left.width(), t, m_Left.width(), b - t), m_Left);
        if (!m_Centre.isNull() && r > inner)
            painter.drawPixmap(QRect(inner, t, r - inner, b - t), m_Centre);
        if (!m_Right.isNull())
            painter.drawPixmap(QRect(r, t, m_Right.width(), b - t), m_Right);
    }
    PaintRow(painter, b, false, m_BottomLeft, m_Bottom, m_BottomArrow, m_BottomRight);
    event->accept();
}

// A resize while visible redoes the placement so the margins and arrow match the new size; resizes
// caused by ShowInArea itself are skipped.
void QPopupBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible() && !m_Placing)
        ShowInArea(m_LastPoint, m_LastArea, m_LastOffset, m_LastArrowPosition);
}
