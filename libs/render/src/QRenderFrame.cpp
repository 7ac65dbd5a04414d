/*
 * Mirrors a Qt widget as a render view. On construction it finds the nearest enclosing form that
 * is not a placeholder and asks it for a view id. From then on, moves, resizes, shows, hides,
 * reparenting and restacking become messages posted to that form. Without such a form, m_Form
 * stays null and nothing is sent to the render side, so the widget behaves as a plain Qt widget.
 * Parent ids come from ViewIdOf, which returns -1 for a widget that is neither a frame nor a form.
 */
#include "render/QRenderFrame.h"

#include <QEvent>
#include <QMoveEvent>
#include <QRegion>
#include <QResizeEvent>

#include <vector>

#include "render/QRenderForm.h"
#include "render/RenderViewMessage.h"

QRenderFrame::QRenderFrame(QWidget* parent, int viewType, bool drawsItself)
    : QRenderWidget(parent), m_DrawsItself(drawsItself)
{
    // Walks up from the parent and stops at the first form it finds.
    for (QWidget* w = parent; w && !m_Form; w = w->parentWidget())
        m_Form = qobject_cast<QRenderForm*>(w);
    if (m_Form && m_Form->IsPlaceholder())
        m_Form = nullptr;
    // A parent that is neither a frame nor a form gives -1, which is clamped to 0.
    m_ParentViewId = parent ? std::max(ViewIdOf(parent), 0) : 0;
    if (!m_Form)
        return;
    m_ViewId = m_Form->RequestView(viewType, m_ParentViewId, x(), y(), width(), height(), isVisible());
    // A frame that does not draw itself is masked to a single pixel outside its own area, so Qt
    // paints nothing of it.
    if (!drawsItself) {
        setUpdatesEnabled(false);
        setMask(QRegion(-1, -1, 1, 1));
    }
}

int QRenderFrame::ViewIdOf(QWidget* widget) const
{
    if (auto* frame = qobject_cast<QRenderFrame*>(widget))
        return frame->GetViewId();
    if (auto* form = qobject_cast<QRenderForm*>(widget))
        return form->GetRootViewId();
    return -1;
}

void QRenderFrame::Post(RenderViewMessage* message)
{
    // The caller's reference from new is released once the message is posted, so callers keep no
    // pointer to it.
    m_Form->PostMessage(message);
    message->Release();
}

void QRenderFrame::SetBorderImageIndex(int index)
{
    // Setting the current index again posts nothing.
    if (!m_Form || index == m_BorderIndex)
        return;
    m_BorderIndex = index;
    Post(new RenderViewMessageSetBorderImageIndex(m_ViewId, index));
}

void QRenderFrame::SetBackgroundImageIndex(int index)
{
    if (!m_Form || index == m_BackgroundIndex)
        return;
    m_BackgroundIndex = index;
    Post(new RenderViewMessageSetBackgroundImageIndex(m_ViewId, index));
}

void QRenderFrame::SetBackgroundImage(const QImage& picture, int index)
{
    if (m_Form)
        Post(new RenderViewMessageSetBackgroundImage_QImage(m_ViewId, picture, index));
}

bool QRenderFrame::event(QEvent* event)
{
    if (m_Form && event->type() == QEvent::ParentChange) {
        const int parentId = ViewIdOf(parentWidget());
        // A new parent that is neither a frame nor a form posts nothing. The move follows the
        // reparent so that the view's absolute position is recomputed against the new parent.
        if (parentId >= 0) {
            Post(new RenderViewMessageUpdateParent(m_ViewId, parentId));
            Post(new RenderViewMessageMove(m_ViewId, x(), y()));
        }
    } else if (m_Form && event->type() == QEvent::ZOrderChange && ViewIdOf(parentWidget()) >= 0) {
        // The order lists only frame children, in the parent's children order, and is posted under
        // the parent's id.
        std::vector<int> order;
        for (QObject* child : parentWidget()->children()) {
            if (auto* frame = qobject_cast<QRenderFrame*>(child))
                order.push_back(frame->GetViewId());
        }
        Post(new RenderViewMessageUpdateChildOrder(ViewIdOf(parentWidget()), order));
    }
    return QRenderWidget::event(event);
}

void QRenderFrame::moveEvent(QMoveEvent* event)
{
    if (m_Form)
        Post(new RenderViewMessageMove(m_ViewId, event->pos().x(), event->pos().y()));
    QRenderWidget::moveEvent(event);
}

void QRenderFrame::resizeEvent(QResizeEvent* event)
{
    if (m_Form)
        Post(new RenderViewMessageResize(m_ViewId, event->size().width(), event->size().height()));
    QRenderWidget::resizeEvent(event);
}

void QRenderFrame::showEvent(QShowEvent* event)
{
    if (m_Form)
        Post(new RenderViewMessageSetVisible(m_ViewId, true));
    QRenderWidget::showEvent(event);
}

void QRenderFrame::hideEvent(QHideEvent* event)
{
    if (m_Form)
        Post(new RenderViewMessageSetVisible(m_ViewId, false));
    QRenderWidget::hideEvent(event);
}

void QRenderFrame::OnLeftPress(const QPoint& position, Qt::KeyboardModifiers modifiers)
{
    m_Pressed = true;
    QRenderWidget::OnLeftPress(position, modifiers);
}

// Always returns false, so the form treats the release as unclaimed and may report a click.
bool QRenderFrame::OnLeftRelease(const QPoint& position, Qt::KeyboardModifiers modifiers)
{
    m_Pressed = false;
    QRenderWidget::OnLeftRelease(position, modifiers);
    return false;
}

void QRenderFrame::OnMouseEnter()
{
    m_Hovered = true;
    QRenderWidget::OnMouseEnter();
}

void QRenderFrame::OnMouseLeave()
{
    m_Hovered = false;
    QRenderWidget::OnMouseLeave();
}
