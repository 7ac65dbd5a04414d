/*
 * Draws a level meter with QPainter and, when the meter sits in a form, also posts each change to
 * its type-1 render view. Level, peak and range are kept locally for painting. SetPpm and SetPeak
 * drop changes of 0.1 or less, which limits both posting and repaints. The bar and the peak mark
 * shade from green at the minimum to yellow at the maximum.
 */
#include "render/QRenderPpm.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "render/RenderViewMessage.h"

namespace {

const QColor kDisabledGrey(124, 124, 124);

} // namespace

QRenderPpm::QRenderPpm(QWidget* parent, bool drawsItself) : QRenderFrame(parent, 1, drawsItself) {}

// Maps a value to 0..1 across the range. With a range of -99..15, a value of -42 gives 57 / 114 =
// 0.5.
double QRenderPpm::Position(double value) const
{
    if (value < m_Minimum)
        return 0.0;
    if (value > m_Maximum)
        return 1.0;
    // An empty range shows nothing.
    return m_Maximum > m_Minimum ? (value - m_Minimum) / (m_Maximum - m_Minimum) : 0.0;
}

QColor QRenderPpm::MeterColour(double value) const
{
    return QColor(static_cast<int>(Position(value) * 255), 255, 0, 255);
}

void QRenderPpm::SetMinMax(double minimum, double maximum)
{
    m_Minimum = minimum;
    m_Maximum = maximum;
    if (Form())
        Post(new RenderViewMessagePpm_SetMinMax(GetViewId(), minimum, maximum));
    update();
}

void QRenderPpm::SetPpm(double level)
{
    // The level is clamped into the range first, so -120 with a minimum of -99 is stored as -99.
    level = std::min(std::max(level, m_Minimum), m_Maximum);
    if (std::fabs(level - m_Level) <= 0.1)
        return;
    if (Form())
        Post(new RenderViewMessagePpm_SetPpm(GetViewId(), MeterColour(level), level));
    m_Level = level;
    update();
}

void QRenderPpm::SetPeak(double peak)
{
    // A peak within 0.11 of either end snaps to that end.
    if (peak > m_Maximum - 0.11)
        peak = m_Maximum;
    if (peak < m_Minimum + 0.11)
        peak = m_Minimum;
    if (std::fabs(peak - m_Peak) <= 0.1)
        return;
    if (Form())
        Post(new RenderViewMessagePpm_SetPeak(GetViewId(), MeterColour(peak), peak));
    m_Peak = peak;
    update();
}

void QRenderPpm::RefreshIfChanged()
{
    // Repaints only after the level or the peak has moved by a whole unit since the last refresh,
    // or after the enabled state has changed.
    if (std::fabs(m_Level - m_RepaintLevel) < 1.0 && std::fabs(m_Peak - m_RepaintPeak) < 1.0 &&
        isEnabled() == m_RepaintEnabled)
        return;
    m_RepaintLevel = m_Level;
    m_RepaintPeak = m_Peak;
    m_RepaintEnabled = isEnabled();
    update();
}

void QRenderPpm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QRenderFrame::changeEvent(event);
}

void QRenderPpm::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter.fillRect(rect(), Qt::black);
    const int h = height();
    // top is the bar's first row. For h = 100 and a position of 0.5, top = 100 - 50 = 50, so rows
    // 50..99 are filled. At position 0, top equals h and no bar is drawn.
    const int top = h - static_cast<int>(h * Position(m_Level) + 0.5);
    if (top < h)
        painter.fillRect(0, top, width(), h - top, isEnabled() ? MeterColour(m_Level) : kDisabledGrey);
    // The peak mark is always drawn; at position 0 its row is h, just below the widget.
    const int y = h - static_cast<int>(h * Position(m_Peak) + 0.5);
    painter.fillRect(0, y, width(), 1, isEnabled() ? MeterColour(m_Peak) : kDisabledGrey);
}
