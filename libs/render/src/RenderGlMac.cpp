/*
 * Runs an OpenGL 2.1 back end through a gl_layer::GlContext built from the host window. The
 * constructor issues its setup calls: projection via Resize, clear colour, blending function and
 * shader programs. It then releases the context, and later GL work is bracketed by MakeCurrent and
 * DoneCurrent. Vsync is recorded in Clear and applied at the next swap in Present.
 */
#include "render/RenderGlMac.h"

#include "gl/GlContext.h"

RenderGlMac::RenderGlMac(QWidget* form, gl_layer::GlWindowHost* host, int width, int height)
    : RenderGl(form, width, height), m_Context(std::make_unique<gl_layer::GlContext>(host))
{
    QOpenGLFunctions_2_1* gl = Gl();
    Resize(width, height);
    gl->glClearColor(0, 0, 0, 1);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_CULL_FACE);
    gl->glDepthFunc(GL_LEQUAL);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    BuildPrograms();
    m_Context->Release();
}

RenderGlMac::~RenderGlMac() = default;

void RenderGlMac::MakeCurrent() { m_Context->MakeCurrent(); }

void RenderGlMac::DoneCurrent() { m_Context->DoneCurrent(); }

void RenderGlMac::Clear()
{
    // The swap interval is only recorded here and changes only when IsVsync disagrees with it;
    // Present passes it to Swap.
    if (IsVsync() != (m_AppliedSwapInterval != 0))
        m_AppliedSwapInterval = IsVsync() ? 1 : 0;
    QOpenGLFunctions_2_1* gl = Gl();
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glLoadIdentity();
    gl->glTranslatef(0, 0, -1);
}

bool RenderGlMac::Present()
{
    m_Context->Swap(m_AppliedSwapInterval != 0);
    return true;
}

QOpenGLFunctions_2_1* RenderGlMac::Gl() const { return m_Context->Functions(); }

bool RenderGlMac::IsCurrent() const { return m_Context->IsCurrent(); }
