#pragma once

#include <QOpenGLFunctions_2_1>

#include "render/RenderSurface.h"

class RenderGl;

// A surface as one texture: 8 bits planar 4:2:0 in a luminance texture of twice the height,
// 16 bits UYVY as luminance (chroma) and alpha (luma), 32 bits BGRA.
class RenderSurfaceGl : public RenderSurface {
public:
    RenderSurfaceGl(RenderGl* backend, int width, int height, int bitsPerPixel);
    ~RenderSurfaceGl() override;

    void Upload(const void* pixels, int stride) override;
    GLuint GetTexture() const { return m_Texture; }

private:
    void UploadRows(int x, int y, int width, int height, const unsigned char* rows, int stride, int bytesPerPixel);

    QOpenGLFunctions_2_1* m_Gl;
    GLuint m_Texture = 0;
    GLenum m_Format;
};
