/*
 * Backs a RenderSurface with one GL texture, allocated at construction and filled by Upload from
 * caller memory. The bits per pixel choose the layout. With 8, three planes (luma, then u and v at
 * half width and half height) are stacked in one luminance texture twice the picture's height.
 * With 16 the texture is luminance plus alpha, and with any other value it is BGRA. The GL calls
 * need the back end's context current on the calling thread, and each method leaves texture 0
 * bound.
 */
#include "render/RenderSurfaceGl.h"

#include "render/RenderGl.h"

namespace {

struct STextureLayout {
    GLint components;
    GLenum format;
    // Texture rows per picture row.
    int heightFactor;
};

STextureLayout LayoutFor(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 8:
        // h luma rows plus h/2 rows each for u and v make 2h rows, hence the factor 2.
        return {1, GL_LUMINANCE, 2};
    case 16:
        return {2, GL_LUMINANCE_ALPHA, 1};
    default:
        // Covers 32 and any other value, though Upload writes pixels only for 8, 16 and 32.
        return {4, GL_BGRA, 1};
    }
}

} // namespace

RenderSurfaceGl::RenderSurfaceGl(RenderGl* backend, int width, int height, int bitsPerPixel)
    : RenderSurface(backend, width, height, bitsPerPixel), m_Gl(backend->Gl()), m_Format(LayoutFor(bitsPerPixel).format)
{
    const STextureLayout layout = LayoutFor(bitsPerPixel);
    m_Gl->glGenTextures(1, &m_Texture);
    m_Gl->glBindTexture(GL_TEXTURE_2D, m_Texture);
    m_Gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    m_Gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    m_Gl->glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    m_Gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    m_Gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A null data pointer allocates storage without filling it; Upload supplies the pixels later.
    m_Gl->glTexImage2D(GL_TEXTURE_2D, 0, layout.components, width, height * layout.heightFactor, 0, layout.format,
                       GL_UNSIGNED_BYTE, nullptr);
    m_Gl->glBindTexture(GL_TEXTURE_2D, 0);
}

RenderSurfaceGl::~RenderSurfaceGl()
{
    // Without its context current the texture goes with the context.
    auto* backend = static_cast<RenderGl*>(Backend());
    // The texture is deleted only while the back end's context is current.
    if (backend->IsCurrent())
        m_Gl->glDeleteTextures(1, &m_Texture);
}

void RenderSurfaceGl::UploadRows(int x, int y, int width, int height, const unsigned char* rows, int stride,
                                 int bytesPerPixel)
{
    // Alignment 1 accepts rows of any byte width, and the row length lets a padded stride be
    // skipped. Both are reset to the GL defaults (0 and 4) afterwards so that later uploads are
    // unaffected.
    m_Gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // In pixels: a 1280-byte stride at 4 bytes per pixel gives 320.
    m_Gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / bytesPerPixel);
    m_Gl->glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, m_Format, GL_UNSIGNED_BYTE, rows);
    m_Gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_Gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void RenderSurfaceGl::Upload(const void* pixels, int stride)
{
    const auto* bytes = static_cast<const unsigned char*>(pixels);
    const int w = GetWidth();
    const int h = GetHeight();
    m_Gl->glBindTexture(GL_TEXTURE_2D, m_Texture);
    switch (GetBitsPerPixel()) {
    case 8: {
        // Chroma rows are taken as half the luma stride. For 640x480 with stride 640, u starts at
        // byte 307200 and v at 307200 + 320*240 = 384000.
        const int chromaStride = stride / 2;
        const unsigned char* u = bytes + static_cast<std::ptrdiff_t>(stride) * h;
        const unsigned char* v = u + static_cast<std::ptrdiff_t>(chromaStride) * (h / 2);
        UploadRows(0, 0, w, h, bytes, stride, 1);
        // u fills the left half of texture rows h to 3h/2, and v fills rows 3h/2 to 2h.
        UploadRows(0, h, w / 2, h / 2, u, chromaStride, 1);
        UploadRows(0, 3 * h / 2, w / 2, h / 2, v, chromaStride, 1);
        break;
    }
    case 16:
        UploadRows(0, 0, w, h, bytes, stride, 2);
        break;
    case 32:
        UploadRows(0, 0, w, h, bytes, stride, 4);
        break;
    default:
        break;
    }
    m_Gl->glBindTexture(GL_TEXTURE_2D, 0);
}
