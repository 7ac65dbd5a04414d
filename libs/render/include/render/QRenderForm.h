#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "base/SharedObj.h"
#include "render/QRenderWidget.h"
#include "render/RenderBase.h"
#include "render/RenderSurface.h"
#include "render/RenderView.h"
#include "render/RenderViewMessage.h"

namespace gl_layer {
class GlWindowHost;
} // namespace gl_layer

// A widget that shows OpenGL drawing: it owns a back end and a tree of render views drawn on the
// render thread. Its render-frame children describe the views through queued messages, and it
// routes the mouse to the render widget under the pointer.
class QRenderForm : public QRenderWidget {
    Q_OBJECT
public:
    QRenderForm(QWidget* parent, bool placeholder);
    ~QRenderForm() override;

    // GUI side.
    void PostMessage(RenderViewMessage* message);
    int RequestView(int type, int parentId, int x, int y, int width, int height, bool visible);
    int GetRootViewId() const { return 1; }
    bool IsPlaceholder() const { return m_Placeholder; }
    std::size_t PendingMessages();

    // Render thread, with the back end current.
    void ProcessMessages();
    void Render();
    // A new surface of the back end; the caller owns its reference.
    RenderSurface* CreateSurface(int width, int height, int bitsPerPixel);
    void SetViewSurface(int viewId, RenderSurface* surface, int index);
    RenderBase* GetBackend() const { return m_Backend.Get(); }
    // A new back end after a lost device; throws std::runtime_error "DirectX restart error".
    RenderBase* Restart();
    void CreateView(int type, int id, int parentId, int x, int y, int width, int height, bool visible);
    RenderSurface* SurfaceFromImage(const QImage& image);

    // Targets of the view messages; a view id that is not in the map is ignored.
    RenderView* FindView(int id) const;
    void ReparentView(int id, int parentId);
    void ResizeForm(int width, int height);
    void MoveView(int id, int x, int y);
    void SetViewBackgroundImage(int id, const QImage& image, int index);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    RenderBase* MakeBackend(int width, int height);
    void UpdateHover(const QPoint& position, Qt::KeyboardModifiers modifiers);
    void ClearHover();
    // Takes back the cursor that hovering pushed, if it is still pushed.
    void RestoreCursor();
    bool OfferWheel(QWidget* widget, const QPoint& position, int delta, Qt::KeyboardModifiers modifiers);

    const bool m_Placeholder;
    QPixmap m_PlaceholderPicture;
    // Made on the GUI thread with the form; restarts on the render thread draw into it.
    gl_layer::GlWindowHost* m_Host = nullptr;
    base::CSharedObj<RenderBase> m_Backend;
    std::atomic<bool> m_HasBackend{false};
    std::atomic<std::int64_t> m_NextViewId{1};
    base::CSharedObj<RenderView> m_Root;
    std::map<int, base::CSharedObj<RenderView>> m_Views;
    std::mutex m_QueueMutex;
    std::vector<base::CSharedObj<RenderViewMessage>> m_Queue;
    std::atomic<bool> m_Drained{true};
    std::map<int, std::map<int, QImage>> m_Backgrounds;

    QPointer<QWidget> m_Captured;
    QPointer<QWidget> m_Hovered;
    // The hovered frame's cursor is on the application's override stack (the frame may be gone).
    bool m_CursorPushed = false;
    int m_Pressed = 0;
    qint64 m_LastLeftPress = 0;
    QPointer<QWidget> m_LastClick;
};
