#pragma once

#include <QObject>
#include <QWindow>

#include <atomic>

class QThread;
class QWidget;

namespace gl_layer {

// The thread on which contexts are drawn once made; null: the thread that made them.
void SetRenderThread(QThread* thread);
QThread* RenderThread();

// The native OpenGL window that covers a widget: made on the GUI thread with the first back end
// of the widget, kept for the widget's life, its mouse input handed to the widget.
class GlWindowHost : public QObject {
    Q_OBJECT
public:
    // The widget's host, made now when it has none. GUI thread only: on another thread, null
    // (the widget's children are not looked at there; hand the host over instead).
    static GlWindowHost* For(QWidget* widget);

    QWindow* Window() const { return m_Window; }
    QWidget* Container() const { return m_Container; }
    // Whether the window is on screen, so that a swap shows; any thread.
    bool IsExposed() const { return m_Exposed; }
    // Shows or hides the window from any thread (queued to the GUI thread).
    void SetShown(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit GlWindowHost(QWidget* widget);

    QWidget* m_Widget;
    QWindow* m_Window;
    QWidget* m_Container;
    std::atomic<bool> m_Exposed{false};
};

} // namespace gl_layer
