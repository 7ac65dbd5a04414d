/*
 * Creates and drives the OpenGL 2.1 contexts drawn in GlWindowHost windows. The constructor makes
 * the context current on the host's window on the calling thread. Release gives it up there and
 * moves it to the render thread, where MakeCurrent, Swap and DoneCurrent follow. Paced swaps wait
 * through Sleep, which tests replace with SetSleep.
 */
#include "gl/GlContext.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>
#include <stdexcept>
#include <thread>

#include "gl/GlContextTesting.h"
#include "gl/GlWindowHost.h"

namespace gl_layer {
namespace {

constexpr std::chrono::milliseconds kFramePeriod(16);
std::function<void(std::chrono::steady_clock::duration)> g_Sleep;

void Sleep(std::chrono::steady_clock::duration duration)
{
    if (g_Sleep)
        g_Sleep(duration);
    else
        std::this_thread::sleep_for(duration);
}

} // namespace

QSurfaceFormat SurfaceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    format.setSwapInterval(0);
    return format;
}

GlContext::GlContext(GlWindowHost* host) : m_Host(host), m_Context(std::make_unique<QOpenGLContext>())
{
    if (!host)
        throw std::runtime_error("OpenGL: no window to draw in");
    m_Context->setFormat(SurfaceFormat());
    if (!m_Context->create() || !m_Context->makeCurrent(host->Window()))
        throw std::runtime_error("OpenGL: no context can be made current");
    // A context's group is freed with its last context, through the group's own thread's event
    // loop when the context goes on another thread: the GUI thread's loop is the one that runs.
    if (QThread* gui = QCoreApplication::instance()->thread(); gui != QThread::currentThread())
        m_Context->shareGroup()->moveToThread(gui);
    m_Functions = m_Context->versionFunctions<QOpenGLFunctions_2_1>();
    if (!m_Functions || !m_Functions->initializeOpenGLFunctions())
        throw std::runtime_error("OpenGL: version 2.1 is not available");
}

GlContext::~GlContext()
{
    // doneCurrent is called only if this context is current on the destroying thread.
    if (QOpenGLContext::currentContext() == m_Context.get())
        m_Context->doneCurrent();
}

void GlContext::Release()
{
    m_Context->doneCurrent();
    QThread* renderThread = RenderThread();
    // The context moves only when this thread owns it and a different render thread is set; with
    // no render thread it stays where it was made.
    if (renderThread && m_Context->thread() == QThread::currentThread() && renderThread != QThread::currentThread())
        m_Context->moveToThread(renderThread);
}

void GlContext::MakeCurrent()
{
    if (!m_Context->makeCurrent(m_Host->Window()))
        throw std::runtime_error("OpenGL: makeCurrent failed");
}

void GlContext::DoneCurrent() { m_Context->doneCurrent(); }

void GlContext::Swap(bool paced)
{
    // A window that is not on screen has nothing to show; the frame after its exposure is.
    if (m_Host->IsExposed())
        m_Context->swapBuffers(m_Host->Window());
    if (!paced)
        return;
    // For a last swap at t and a current time of t + 5 ms, the wait is 11 ms; the default time
    // point lets the first paced swap go without waiting.
    const auto due = m_LastSwap + kFramePeriod;
    const auto now = std::chrono::steady_clock::now();
    if (now < due)
        Sleep(due - now);
    // The time is taken after the sleep, so the next period counts from this swap.
    m_LastSwap = std::chrono::steady_clock::now();
}

} // namespace gl_layer

void gl_context_testing::SetSleep(std::function<void(std::chrono::steady_clock::duration)> sleep)
{
    gl_layer::g_Sleep = std::move(sleep);
}
