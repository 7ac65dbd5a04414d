/*
 * Gives render widgets a delayed tooltip. Entering a widget that has tooltip text starts a
 * one-shot, one-second timer. Leaving stops the timer and hides a tooltip that is already shown.
 * When the timer fires, the text is shown at the cursor.
 */
#include "render/QRenderWidget.h"

#include <QCursor>
#include <QToolTip>

QRenderWidget::QRenderWidget(QWidget* parent) : QWidgetPlatform(parent)
{
    m_ToolTipTimer.setSingleShot(true);
    connect(&m_ToolTipTimer, &QTimer::timeout, this, &QRenderWidget::OnShowToolTip);
}

void QRenderWidget::OnMouseEnter()
{
    if (!toolTip().isEmpty())
        m_ToolTipTimer.start(1000);
    OnMouseActivity();
}

void QRenderWidget::OnMouseLeave()
{
    m_ToolTipTimer.stop();
    if (m_ToolTipShown) {
        m_ToolTipShown = false;
        QToolTip::showText(QPoint(0, 0), QString());
    }
    OnMouseActivity();
}

void QRenderWidget::OnShowToolTip()
{
    if (toolTip().isEmpty())
        return;
    m_ToolTipShown = true;
    QToolTip::showText(QCursor::pos(), toolTip());
}
