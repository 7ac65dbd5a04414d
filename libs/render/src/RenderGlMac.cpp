#include "render/RenderGlMac.h"

#include <QOpenGLContext>
#include <QWidget>

#include "gl/GlContext.h"
#include "gl/GlWindowHost.h"

RenderGlMac::RenderGlMac(QWidget* form, int width, int height)
    : RenderGl(form, width, height), m_Context(std::make_unique<gl_layer::GlContext>(gl_layer::GlWindowHost::For(form)))
{
    QOpenGLFunctions_2_1* gl = Gl();
    Resize(form->width(), form->height());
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
