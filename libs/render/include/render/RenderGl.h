#pragma once

#include <QOpenGLFunctions_2_1>

#include "base/SharedObj.h"
#include "render/RenderBase.h"
#include "render/RenderGlslProgram.h"

// What is common to OpenGL back ends: surfaces as textures, quad lists as triangles, the two
// YUV programs and the pixel projection (origin top left, y downwards).
class RenderGl : public RenderBase {
public:
    RenderGl(QWidget* owner, int width, int height) : RenderBase(owner, width, height) {}

    RenderSurface* CreateSurface(int width, int height, int bitsPerPixel, int reserved) override;
    RenderQuad* CreateQuad(unsigned count) override;
    void DrawQuad(RenderQuad* quads, RenderSurface* surface) override;
    void Resize(int width, int height) override;

    virtual QOpenGLFunctions_2_1* Gl() const = 0;
    // True when this back end's context is current on the calling thread.
    virtual bool IsCurrent() const = 0;

protected:
    // Builds the UYVY and the planar program with the context current.
    void BuildPrograms();

private:
    base::CSharedObj<RenderGlslProgram> m_Uyvy;
    base::CSharedObj<RenderGlslProgram> m_Planar;
};
