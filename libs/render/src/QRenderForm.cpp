/*
 * Hosts a tree of render views behind one Qt widget and routes mouse input to the render widgets
 * laid over it. Changes made on the widget side become messages, which PostMessage queues under a
 * mutex. ProcessMessages swaps the queue out and calls Apply on each message, handing it this
 * form. Render then clears the backend, draws from the root view and ends the scene. Views are
 * kept by id in m_Views, and Restart rebuilds the backend, every view's resources and the
 * background images saved in m_Backgrounds. A placeholder form skips all of this and only paints a
 * picture.
 */
#include "render/QRenderForm.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <stdexcept>

#include "gl/GlWindowHost.h"
#include "render/QRenderFormTesting.h"
#include "render/QRenderFrame.h"
#include "render/RenderGlMac.h"
#include "render/RenderViewPpm.h"

namespace {

// A second left press on the last clicked widget counts as a double click only if it comes within
// this many milliseconds of the previous press.
constexpr qint64 kDoubleClickMs = 400;
// Clock used in tests. While it is empty, NowMs reads the wall clock instead.
std::function<qint64()> g_ClockMs;

qint64 NowMs() { return g_ClockMs ? g_ClockMs() : QDateTime::currentMSecsSinceEpoch(); }

// Only a render widget that does not pass mouse events through can take a press or a wheel event.
bool IsRenderWidget(const QWidget* w)
{
    return qobject_cast<const QRenderWidget*>(w) && !w->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// Depth first from `widget`, topmost child first: the deepest widget under the point that
// `qualifies(widget, position in it)`.
template <class Q>
QWidget* HitTest(QWidget* widget, const QPoint& position, Q&& qualifies)
{
    const QObjectList& children = widget->children();
    // Children are walked from last to first because later children are stacked on top. A hidden,
    // disabled or top-level child is skipped, as is a child whose frame does not contain the
    // point.
    for (int i = children.size() - 1; i >= 0; --i) {
        auto* child = qobject_cast<QWidget*>(children[i]);
        if (!child || !child->isVisible() || !child->isEnabled() || child->isWindow() ||
            !child->frameGeometry().contains(position))
            continue;
        // A child that contains the point but holds no qualifying widget does not end the search.
        // The loop moves on to the siblings below it and finally tests the widget itself.
        if (QWidget* found = HitTest(child, child->mapFromParent(position), qualifies))
            return found;
    }
    return qualifies(widget, position) ? widget : nullptr;
}

QWidget* PressTarget(QWidget* form, const QPoint& position)
{
    return HitTest(form, position, [](QWidget* w, const QPoint&) { return IsRenderWidget(w); });
}

// Unlike PressTarget, any widget that is not transparent to the mouse ends the search. A plain Qt
// widget lying over a render widget therefore hides it, and the cast gives null.
QRenderWidget* HoverTarget(QWidget* form, const QPoint& position)
{
    QWidget* found = HitTest(
        form, position, [](QWidget* w, const QPoint&) { return !w->testAttribute(Qt::WA_TransparentForMouseEvents); });
    return qobject_cast<QRenderWidget*>(found);
}

// True when p, in the widget's own coordinates, lies on one of its pixels; a 10 x 10 widget
// accepts 0..9 on each axis.
bool Inside(const QWidget* widget, const QPoint& p)
{
    return p.x() >= 0 && p.y() >= 0 && p.x() <= widget->width() - 1 && p.y() <= widget->height() - 1;
}

// This cast is unchecked. The callers pass only widgets that PressTarget or HoverTarget found, or
// that passed IsRenderWidget.
QRenderWidget* AsRender(QWidget* w) { return static_cast<QRenderWidget*>(w); }

} // namespace

// The placeholder picture lives in this static library.
static void InitResources() { Q_INIT_RESOURCE(render); }

void render_form_testing::SetClockMs(std::function<qint64()> clock) { g_ClockMs = std::move(clock); }

QRenderForm::QRenderForm(QWidget* parent, bool placeholder) : QRenderWidget(parent), m_Placeholder(placeholder)
{
    // A placeholder form returns here. It gets no backend, no root view and no mouse tracking, so
    // the event handlers check m_Placeholder before using any of them.
    if (placeholder) {
        InitResources();
        m_PlaceholderPicture.load(QStringLiteral(":/res/res/HwRenderForm.png"));
        return;
    }
    m_Host = gl_layer::GlWindowHost::For(this);
    m_Backend = base::CSharedObj<RenderBase>(MakeBackend(width(), height()));
    // Tracking and hover let moves and HoverMove events reach the form while no button is held.
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_Hover);
    // The root takes the next id from m_NextViewId, has parent 0 and spans the whole form. Views
    // created later get the ids after it.
    m_Root = base::CSharedObj<RenderView>(
        new RenderView(m_Backend.Get(), static_cast<int>(m_NextViewId++), 0, 0, 0, 0, 0, width(), height(), true));
    m_Views.emplace(m_Root->GetId(), m_Root);
}

QRenderForm::~QRenderForm()
{
    // The hovered frame's cursor is the application's until taken back.
    ClearHover();
    // QWidget's destructor hides the frames after our members are gone: they must not post then.
    for (QRenderFrame* frame : findChildren<QRenderFrame*>()) {
        if (frame->Form() == this)
            frame->DetachForm();
    }
    // Every view, the root included, releases its backend resources while the backend member still
    // exists, because member destruction comes after this body.
    for (auto& view : m_Views)
        view.second->ReleaseResources();
}

// m_HasBackend is set only after construction succeeds. If the backend constructor throws, the
// flag stays false and paintEvent draws the lost-device picture.
RenderBase* QRenderForm::MakeBackend(int width, int height)
{
    RenderBase* backend = new RenderGlMac(this, m_Host, width, height);
    m_HasBackend = true;
    return backend;
}

// The lock is needed because the queue is swapped out in ProcessMessages. Clearing m_Drained makes
// the next ProcessMessages call look at the queue again.
void QRenderForm::PostMessage(RenderViewMessage* message)
{
    const std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_Drained = false;
    m_Queue.push_back(base::CSharedObj<RenderViewMessage>::Share(message));
}

// Counts messages that have been posted but not yet swapped out by ProcessMessages.
std::size_t QRenderForm::PendingMessages()
{
    const std::lock_guard<std::mutex> lock(m_QueueMutex);
    return m_Queue.size();
}

// The id is handed out at once on the widget side, so the caller can name the view in later
// messages before the create message has been applied.
int QRenderForm::RequestView(int type, int parentId, int x, int y, int width, int height, bool visible)
{
    const int id = static_cast<int>(m_NextViewId++);
    auto* message = new RenderViewMessageCreate(id, type, parentId, x, y, width, height, visible);
    PostMessage(message);
    message->Release();
    return id;
}

void QRenderForm::ProcessMessages()
{
    // Quick exit when nothing has been posted since the last drain.
    if (m_Drained)
        return;
    std::vector<base::CSharedObj<RenderViewMessage>> batch;
    {
        const std::lock_guard<std::mutex> lock(m_QueueMutex);
        // The queue is swapped under the lock, and the messages are applied after the lock is
        // released. PostMessage can therefore run while messages are being applied, and anything
        // posted meanwhile waits for the next call.
        batch.swap(m_Queue);
        m_Drained = true;
    }
    for (auto& message : batch)
        message->Apply(this);
}

void QRenderForm::Render()
{
    m_Backend->Clear();
    m_Root->Draw(m_Backend.Get());
    m_Backend->EndScene();
}

RenderSurface* QRenderForm::CreateSurface(int width, int height, int bitsPerPixel)
{
    return m_Backend->CreateSurface(width, height, bitsPerPixel, 0);
}

void QRenderForm::SetViewSurface(int viewId, RenderSurface* surface, int index)
{
    // An unknown view id is ignored.
    if (RenderView* view = FindView(viewId))
        view->SetBorderImage(surface, index);
}

RenderView* QRenderForm::FindView(int id) const
{
    const auto found = m_Views.find(id);
    return found == m_Views.end() ? nullptr : found->second.Get();
}

void QRenderForm::CreateView(int type, int id, int parentId, int x, int y, int width, int height, bool visible)
{
    RenderView* parent = FindView(parentId);
    // The parent's absolute position is added to the relative one. For example, a parent at 100,
    // 50 and x, y = 10, 5 give 110, 55. With no view for parentId, x and y are used as absolute.
    const int absX = parent ? x + parent->GetAbsX() : x;
    const int absY = parent ? y + parent->GetAbsY() : y;
    base::CSharedObj<RenderView> view;
    // Type 0 builds a plain view and type 1 a level meter. Any other type throws before anything
    // is registered.
    if (type == 0)
        view = base::CSharedObj<RenderView>(
            new RenderView(m_Backend.Get(), id, parentId, absX, absY, x, y, width, height, visible));
    else if (type == 1)
        view = base::CSharedObj<RenderView>(
            new RenderViewPpm(m_Backend.Get(), id, parentId, absX, absY, x, y, width, height, visible));
    else
        throw std::runtime_error("QRenderForm: unknown render view type");
    if (parent)
        parent->AddChild(id, view.Get());
    m_Views.emplace(id, view);
}

void QRenderForm::ReparentView(int id, int parentId)
{
    RenderView* view = FindView(id);
    if (!view)
        return;
    // The view is first detached from its old parent. If parentId names no view, the view stays
    // detached and keeps its old parent id. The absolute position is not recomputed here;
    // QRenderFrame posts a move right after the reparent.
    if (view->GetParentId() > 0) {
        if (RenderView* old = FindView(view->GetParentId()))
            old->RemoveChild(id);
    }
    if (RenderView* parent = FindView(parentId)) {
        parent->AddChild(id, view);
        view->SetParentId(parentId);
    }
}

void QRenderForm::ResizeForm(int width, int height)
{
    // Only the backend and the root view change size here.
    m_Backend->Resize(width, height);
    m_Root->SetSize(width, height);
}

void QRenderForm::MoveView(int id, int x, int y)
{
    RenderView* view = FindView(id);
    if (!view)
        return;
    const RenderView* parent = FindView(view->GetParentId());
    // As in CreateView, x and y are relative to the parent, and a missing parent makes them
    // absolute.
    view->SetPosition(parent ? parent->GetAbsX() + x : x, parent ? parent->GetAbsY() + y : y, x, y);
}

void QRenderForm::SetViewBackgroundImage(int id, const QImage& image, int index)
{
    RenderView* view = FindView(id);
    if (!view)
        return;
    // The image is kept per view and per index so that Restart can rebuild the surface on a new
    // backend.
    m_Backgrounds[id][index] = image;
    const base::CSharedObj<RenderSurface> surface(SurfaceFromImage(image));
    view->SetBackgroundImage(surface.Get(), index);
}

RenderSurface* QRenderForm::SurfaceFromImage(const QImage& image)
{
    // Every picture becomes 32-bit BGRA; a null one a transparent 16 x 16 square.
    QImage picture = image;
    if (picture.isNull()) {
        picture = QImage(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
    } else if (picture.format() != QImage::Format_ARGB32 && picture.format() != QImage::Format_RGB32) {
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    }
    RenderSurface* surface = m_Backend->CreateSurface(picture.width(), picture.height(), 32, 0);
    // Rows are passed with their stride from bytesPerLine.
    surface->Upload(picture.constBits(), picture.bytesPerLine());
    return surface;
}

RenderBase* QRenderForm::Restart()
{
    // The order matters here. View resources are released before the old backend is reset. The new
    // backend is then made, and resources and background surfaces are rebuilt with its context
    // current.
    for (auto& view : m_Views)
        view.second->ReleaseResources();
    m_Backend.Reset();
    m_HasBackend = false;
    try {
        m_Backend = base::CSharedObj<RenderBase>(MakeBackend(m_Root->GetWidth(), m_Root->GetHeight()));
    } catch (const std::exception&) {
        m_Host->SetShown(false);
        QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
        throw std::runtime_error("DirectX restart error");
    }
    m_Host->SetShown(true);
    // The pictures are rebuilt with the new context current.
    m_Backend->MakeCurrent();
    for (auto& view : m_Views)
        view.second->CreateResources(m_Backend.Get());
    // A surface is recreated for every stored background image. Ids whose view no longer exists
    // are skipped.
    for (const auto& images : m_Backgrounds) {
        RenderView* view = FindView(images.first);
        for (const auto& image : images.second) {
            if (view) {
                const base::CSharedObj<RenderSurface> surface(SurfaceFromImage(image.second));
                view->SetBackgroundImage(surface.Get(), image.first);
            }
        }
    }
    m_Backend->DoneCurrent();
    return m_Backend.Get();
}

void QRenderForm::resizeEvent(QResizeEvent* event)
{
    // The resize is queued rather than applied, so the backend and the root view change size on
    // the next ProcessMessages.
    auto* message = new RenderViewMessageRenderFormResize(event->size().width(), event->size().height());
    PostMessage(message);
    message->Release();
    QWidget::resizeEvent(event);
}

void QRenderForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_Placeholder) {
        painter.fillRect(rect(), QColor(96, 96, 96));
        painter.drawPixmap(0, 0, m_PlaceholderPicture);
        return;
    }
    // With a working backend, the widget paints nothing itself.
    if (m_HasBackend)
        return;
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QColor(255, 0, 0));
    painter.drawLine(0, 0, width(), height());
    painter.drawLine(0, height(), width(), 0);
    painter.setPen(Qt::white);
    painter.drawText(20, 40, QStringLiteral("DirectX Lost. Check your hardware"));
}

void QRenderForm::mousePressEvent(QMouseEvent* event)
{
    const bool left = event->button() == Qt::LeftButton;
    // Only the left and right buttons are routed.
    if (m_Placeholder || (!left && event->button() != Qt::RightButton))
        return QWidget::mousePressEvent(event);
    // A press captures the render widget under it unless a widget is already captured. While one
    // button is held, the other button also goes to the captured widget.
    if (!m_Captured)
        m_Captured = PressTarget(this, event->pos());
    if (!m_Captured)
        return QWidget::mousePressEvent(event);
    QRenderWidget* target = AsRender(m_Captured);
    const QPoint p = m_Captured->mapFrom(this, event->pos());
    if (!left) {
        // m_Pressed uses bit 1 for left and bit 2 for right. Capture ends only when both bits are
        // clear.
        m_Pressed |= 2;
        target->OnRightPress(p, event->modifiers());
        return event->accept();
    }
    const qint64 now = NowMs();
    m_Pressed |= 1;
    target->OnLeftPress(p, event->modifiers());
    // Example: a press at 1000 ms, following a click whose press came at 700 ms on the same widget
    // and inside it, calls OnDoubleClick after OnLeftPress. The press time is then cleared, so a
    // third press starts over.
    if (now < m_LastLeftPress + kDoubleClickMs && m_Captured == m_LastClick && Inside(m_Captured, p)) {
        m_LastClick = nullptr;
        m_LastLeftPress = 0;
        target->OnDoubleClick(p, event->modifiers());
        return event->accept();
    }
    m_LastLeftPress = now;
    event->accept();
}

void QRenderForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The form tells double clicks apart itself: a second press is a press.
    mousePressEvent(event);
}

void QRenderForm::mouseReleaseEvent(QMouseEvent* event)
{
    const bool left = event->button() == Qt::LeftButton;
    if (m_Placeholder || !m_Captured || (!left && event->button() != Qt::RightButton))
        return QWidget::mouseReleaseEvent(event);
    QRenderWidget* target = AsRender(m_Captured);
    m_Pressed &= left ? ~1 : ~2;
    const QPoint p = m_Captured->mapFrom(this, event->pos());
    if (!left) {
        // A release handler that returns true claims the release. Otherwise the release counts as
        // a click only if the pointer is still inside the widget.
        if (!target->OnRightRelease(p, event->modifiers()) && Inside(m_Captured, p))
            target->OnRightClick(p, event->modifiers());
    } else if (!target->OnLeftRelease(p, event->modifiers()) && Inside(m_Captured, p)) {
        target->OnClick(p, event->modifiers());
        m_LastClick = m_Captured;
    } else {
        // A left release that was claimed, or that landed outside the widget, cancels any pending
        // double click.
        m_LastClick = nullptr;
        m_LastLeftPress = 0;
    }
    // Capture ends only once every button is up. Hover is then recomputed at the release point.
    if (m_Pressed == 0) {
        m_Captured = nullptr;
        UpdateHover(event->pos(), event->modifiers());
    }
    event->accept();
}

void QRenderForm::mouseMoveEvent(QMouseEvent* event)
{
    if (m_Placeholder)
        return QWidget::mouseMoveEvent(event);
    // While a widget is captured, moves go to it even outside its area. Otherwise they update
    // hover.
    if (m_Captured)
        AsRender(m_Captured)->OnMouseMove(m_Captured->mapFrom(this, event->pos()), event->modifiers());
    else
        UpdateHover(event->pos(), event->modifiers());
    event->accept();
}

void QRenderForm::UpdateHover(const QPoint& position, Qt::KeyboardModifiers modifiers)
{
    QRenderWidget* target = HoverTarget(this, position);
    // When the target changes, the old widget is left and its cursor override popped, and then the
    // new widget's cursor is pushed. At most one override is held at a time.
    if (target != m_Hovered) {
        if (m_Hovered)
            AsRender(m_Hovered)->OnMouseLeave();
        RestoreCursor();
        m_Hovered = target;
        if (target) {
            QApplication::setOverrideCursor(target->cursor());
            m_CursorPushed = true;
            target->OnMouseEnter();
        }
    }
    // Move events reach the hovered widget only if it has mouse tracking switched on.
    if (m_Hovered && m_Hovered->testAttribute(Qt::WA_MouseTracking))
        AsRender(m_Hovered)->OnMouseMove(m_Hovered->mapFrom(this, position), modifiers);
}

void QRenderForm::ClearHover()
{
    if (m_Hovered)
        AsRender(m_Hovered)->OnMouseLeave();
    m_Hovered = nullptr;
    RestoreCursor();
}

void QRenderForm::RestoreCursor()
{
    // m_CursorPushed pairs each setOverrideCursor with exactly one restore, so repeated calls
    // never pop an override this form did not push.
    if (!m_CursorPushed)
        return;
    m_CursorPushed = false;
    QApplication::restoreOverrideCursor();
}

bool QRenderForm::event(QEvent* event)
{
    // With no capture, a hover move that no longer lands on the hovered widget clears hover. A new
    // target is found by UpdateHover on the next mouse move.
    if (!m_Placeholder && event->type() == QEvent::HoverMove && !m_Captured && m_Hovered) {
        const QPoint position = static_cast<QHoverEvent*>(event)->pos();
        if (HoverTarget(this, position) != m_Hovered)
            ClearHover();
    }
    return QWidget::event(event);
}

void QRenderForm::leaveEvent(QEvent* event)
{
    if (!m_Placeholder)
        ClearHover();
    QWidget::leaveEvent(event);
}

bool QRenderForm::OfferWheel(QWidget* widget, const QPoint& position, int delta, Qt::KeyboardModifiers modifiers)
{
    // The wheel is offered to the deepest render widget first, then to the widgets beneath it and
    // around it, until one OnWheel returns true. Each widget receives the point in its own
    // coordinates.
    return HitTest(widget, position, [&](QWidget* w, const QPoint& at) {
               return IsRenderWidget(w) && AsRender(w)->OnWheel(at, delta, modifiers);
           }) != nullptr;
}

void QRenderForm::wheelEvent(QWheelEvent* event)
{
    if (m_Placeholder)
        return QWidget::wheelEvent(event);
    // A wheel that no widget claims is ignored, so Qt passes it on to the parent widget.
    if (OfferWheel(this, event->position().toPoint(), event->angleDelta().y(), event->modifiers()))
        event->accept();
    else
        event->ignore();
}
