/*
 * Draws quads with the fixed-function OpenGL 2.1 pipeline and picks how a texture is read from its
 * surface's bit depth. A 32-bit surface is drawn with blending on. A 16-bit surface goes through
 * the packed UYVY shader, and an 8-bit surface through the planar 4:2:0 shader; both convert YUV
 * to RGB. BuildPrograms must have run before DrawQuad uses either program. Resize sets a pixel
 * projection with y pointing down.
 */
#include "render/RenderGl.h"

#include "render/RenderQuadGl.h"
#include "render/RenderSurfaceGl.h"

namespace {

// BT.709 limited range to RGB; Y from alpha, chroma read at the texel centres of the pixel pair.
const char* const kUyvyShader = R"(#version 120
uniform sampler2D texture_sampler_id;
uniform float texture_width;
uniform float texture_height;
void main()
{
    vec2 st = gl_TexCoord[0].st;
    float w = texture_width;
    float x = clamp(floor(st.s * w), 0.0, w - 1.0);
    float p = x - mod(x, 2.0);
    float y = texture2D(texture_sampler_id, st).a;
    float u = texture2D(texture_sampler_id, vec2((p + 0.5) / w, st.t)).r;
    float v = texture2D(texture_sampler_id, vec2((min(p + 1.0, w - 1.0) + 0.5) / w, st.t)).r;
    float c = y - 0.0625;
    float d = u - 0.5;
    float e = v - 0.5;
    gl_FragColor = vec4(1.164 * c + 1.793 * e, 1.164 * c - 0.213 * d - 0.534 * e, 1.164 * c + 2.115 * d, 1.0);
}
)";

// Planar 4:2:0 stacked in one texture of twice the height: each plane's samples stay inside it.
const char* const kPlanarShader = R"(#version 120
uniform sampler2D texture_sampler_id;
uniform float texture_width;
uniform float texture_height;
void main()
{
    vec2 st = gl_TexCoord[0].st;
    float h = 2.0 * texture_height;
    float ys = clamp(st.t * 0.5, 0.5 / h, 0.5 - 0.5 / h);
    float cs = clamp(st.s * 0.5, 0.5 / texture_width, 0.5 - 0.5 / texture_width);
    float y = texture2D(texture_sampler_id, vec2(st.s, ys)).r;
    float u = texture2D(texture_sampler_id, vec2(cs, clamp(0.5 + st.t * 0.25, 0.5 + 0.5 / h, 0.75 - 0.5 / h))).r;
    float v = texture2D(texture_sampler_id, vec2(cs, clamp(0.75 + st.t * 0.25, 0.75 + 0.5 / h, 1.0 - 0.5 / h))).r;
    float c = y - 0.0625;
    float d = u - 0.5;
    float e = v - 0.5;
    gl_FragColor = vec4(1.164 * c + 1.793 * e, 1.164 * c - 0.213 * d - 0.534 * e, 1.164 * c + 2.115 * d, 1.0);
}
)";

} // namespace

void RenderGl::BuildPrograms()
{
    m_Uyvy = base::CSharedObj<RenderGlslProgram>(new RenderGlslProgram(Gl(), kUyvyShader));
    m_Planar = base::CSharedObj<RenderGlslProgram>(new RenderGlslProgram(Gl(), kPlanarShader));
}

RenderSurface* RenderGl::CreateSurface(int width, int height, int bitsPerPixel, int)
{
    return new RenderSurfaceGl(this, width, height, bitsPerPixel);
}

RenderQuad* RenderGl::CreateQuad(unsigned count) { return new RenderQuadGl(this, count); }

void RenderGl::DrawQuad(RenderQuad* quads, RenderSurface* surface)
{
    QOpenGLFunctions_2_1* gl = Gl();
    auto* glSurface = dynamic_cast<RenderSurfaceGl*>(surface);
    const int bits = glSurface ? glSurface->GetBitsPerPixel() : 0;
    // Any other depth draws with no program. A surface that is null or not a GL surface draws
    // untextured.
    RenderGlslProgram* program = bits == 16 ? m_Uyvy.Get() : bits == 8 ? m_Planar.Get() : nullptr;
    if (glSurface) {
        gl->glEnable(GL_TEXTURE_2D);
        gl->glBindTexture(GL_TEXTURE_2D, glSurface->GetTexture());
        if (bits == 32)
            gl->glEnable(GL_BLEND);
        else if (program)
            program->Use(glSurface->GetWidth(), glSurface->GetHeight());
    }
    const float* v = quads->GetVertices();
    gl->glBegin(GL_TRIANGLES);
    // Each quad is two triangles, so six vertices; a count of 2 gives 12. Each vertex is read as
    // position (0..2), colour (3..6) and texture coordinate (7..8), stepping kFloatsPerVertex
    // floats.
    for (unsigned i = 0; i < quads->GetCount() * 6; ++i, v += RenderQuad::kFloatsPerVertex) {
        gl->glColor4f(v[3], v[4], v[5], v[6]);
        gl->glTexCoord2f(v[7], v[8]);
        gl->glVertex3f(v[0], v[1], v[2]);
    }
    gl->glEnd();
    // State is undone in the same branches that set it, so the next draw starts untextured and
    // unblended.
    if (glSurface) {
        if (bits == 32)
            gl->glDisable(GL_BLEND);
        else if (program)
            program->Unuse();
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        gl->glDisable(GL_TEXTURE_2D);
    }
}

void RenderGl::Resize(int width, int height)
{
    StoreSize(width, height);
    QOpenGLFunctions_2_1* gl = Gl();
    gl->glViewport(0, 0, width, height);
    gl->glMatrixMode(GL_PROJECTION);
    gl->glLoadIdentity();
    // Maps pixel coordinates directly: 0, 0 is the top-left corner and width, height the
    // bottom-right, with near and far planes at 1 and 100.
    gl->glOrtho(0, width, height, 0, 1, 100);
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadIdentity();
}
