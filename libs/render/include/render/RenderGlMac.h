#pragma once

#include <memory>

#include "render/RenderGl.h"

namespace gl_layer {
class GlContext;
class GlWindowHost;
} // namespace gl_layer

// The OpenGL back end of one render form: a context on the form's OpenGL window, made current
// (and its programs built) where it is constructed, then drawn only on the render thread.
class RenderGlMac : public RenderGl {
public:
    // Draws into the host's window, which the GUI thread made, over a drawing area of width x
    // height; reads nothing of the form. Throws COpenGlException when a program cannot be built,
    // std::runtime_error without a context.
    RenderGlMac(QWidget* form, gl_layer::GlWindowHost* host, int width, int height);
    ~RenderGlMac() override;

    void Activate() override {}
    void MakeCurrent() override;
    void DoneCurrent() override;
    void Clear() override;
    void EndScene() override {}
    bool Present() override;
    QOpenGLFunctions_2_1* Gl() const override;
    bool IsCurrent() const override;

private:
    std::unique_ptr<gl_layer::GlContext> m_Context;
    int m_AppliedSwapInterval = 0;
};
