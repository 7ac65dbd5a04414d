/*
 * Puts a native OpenGL window, CGlWindow, inside a widget through a window container that covers
 * the widget from its origin and sits below its other children. The host is a QObject child of the
 * widget, which lets For find it again and ties its life to the widget's. Its event filter watches
 * both the widget and the window: resizes keep the container the widget's size, and Expose events
 * update the exposed flag that contexts read from any thread. The window passes its mouse, wheel
 * and leave events on to the widget.
 */
#include "gl/GlWindowHost.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>

#include "gl/GlContext.h"

namespace gl_layer {
namespace {

// The pointer is atomic because it is set and read from different threads.
std::atomic<QThread*> g_RenderThread{nullptr};

// The window that OpenGL draws into; its mouse input goes to the widget it covers.
class CGlWindow : public QWindow {
public:
    explicit CGlWindow(QWidget* target) : m_Target(target)
    {
        setSurfaceType(QSurface::OpenGLSurface);
        setFormat(SurfaceFormat());
    }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A double click arrives as a second press: the widget tells clicks apart itself.
            const QEvent::Type type =
                event->type() == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : event->type();
            // The positions are passed on unchanged; they fit the widget because the container
            // covers it from (0, 0).
            QMouseEvent forwarded(type, mouse->localPos(), mouse->windowPos(), mouse->screenPos(), mouse->button(),
                                  mouse->buttons(), mouse->modifiers());
            QCoreApplication::sendEvent(m_Target, &forwarded);
            return true;
        }
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            QWheelEvent forwarded(wheel->position(), wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                                  wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted());
            QCoreApplication::sendEvent(m_Target, &forwarded);
            return true;
        }
        // A fresh Leave lets the widget see the pointer leave even though the pointer was over the
        // native window.
        case QEvent::Leave: {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(m_Target, &leave);
            return true;
        }
        default:
            return QWindow::event(event);
        }
    }

private:
    QWidget* m_Target;
};

} // namespace

void SetRenderThread(QThread* thread) { g_RenderThread = thread; }
QThread* RenderThread() { return g_RenderThread; }

GlWindowHost* GlWindowHost::For(QWidget* widget)
{
    // findChild and constructing the host both need the widget's own thread.
    if (QThread::currentThread() != widget->thread())
        return nullptr;
    // The host is created with the widget as its QObject parent, so looking at direct children is
    // enough.
    if (auto* host = widget->findChild<GlWindowHost*>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new GlWindowHost(widget);
}

GlWindowHost::GlWindowHost(QWidget* widget)
    : QObject(widget), m_Widget(widget), m_Window(new CGlWindow(widget)),
      m_Container(QWidget::createWindowContainer(m_Window, widget))
{
    // The container takes no mouse events itself; CGlWindow forwards the input.
    m_Container->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_Container->setGeometry(0, 0, widget->width(), widget->height());
    // Lowered so that the widget's other children are drawn above the OpenGL window.
    m_Container->lower();
    // The native window exists at once, so a context can be made current on it before it is shown.
    m_Window->create();
    widget->installEventFilter(this);
    m_Window->installEventFilter(this);
}

void GlWindowHost::SetShown(bool shown)
{
    // A queued call runs on the container's thread, so any thread may call this.
    QMetaObject::invokeMethod(m_Container, shown ? "show" : "hide", Qt::QueuedConnection);
}

bool GlWindowHost::eventFilter(QObject* watched, QEvent* event)
{
    // Qt has updated the window's state when the event arrives.
    if (watched == m_Window && event->type() == QEvent::Expose)
        m_Exposed = m_Window->isExposed();
    if (watched == m_Widget && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        m_Container->setGeometry(0, 0, size.width(), size.height());
    }
    // Returning false lets every watched event go on to its normal handling.
    return false;
}

} // namespace gl_layer
