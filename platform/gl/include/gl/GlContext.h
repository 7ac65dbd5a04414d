#pragma once

#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>

#include <chrono>
#include <memory>

namespace gl_layer {

class GlWindowHost;

// The format of every OpenGL window and context: 2.1 compatibility, double-buffered, swap interval
// 0 (a swap never waits for the vertical blank; `GlContext::Swap` paces the one client that should).
QSurfaceFormat SurfaceFormat();

// An OpenGL 2.1 compatibility context on a host's window. Made current where it is created;
// `Release` hands it to the render thread, where alone it is made current, drawn and swapped.
class GlContext {
public:
    // Throws std::runtime_error when no context can be made current on the window.
    explicit GlContext(GlWindowHost* host);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    void Release();
    void MakeCurrent();
    void DoneCurrent();
    // Shows the back buffer while the window is exposed; when paced, at most one frame per 16 ms
    // (no vertical blank here), exposed or not.
    void Swap(bool paced);
    QOpenGLFunctions_2_1* Functions() const { return m_Functions; }
    bool IsCurrent() const { return QOpenGLContext::currentContext() == m_Context.get(); }

private:
    GlWindowHost* m_Host;
    std::unique_ptr<QOpenGLContext> m_Context;
    QOpenGLFunctions_2_1* m_Functions = nullptr;
    std::chrono::steady_clock::time_point m_LastSwap;
};

} // namespace gl_layer
