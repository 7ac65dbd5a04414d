/*
 * Holds a CPU-side vertex array for count quads, each drawn as two triangles of six vertices with
 * kFloatsPerVertex floats apiece. The memory is 32-byte aligned, zero-filled and released by
 * SAlignedDelete through free. The Set methods fill one quad's six vertices: index 0 and 1 hold
 * position, 3 to 6 colour and 7 and 8 texture coordinates. Callers such as RenderView call the
 * subclass's Commit after changing quads.
 */
#include "render/RenderQuad.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The corners of the two triangles: (x1, y1), (x2, y1), (x2, y2), (x1, y1), (x2, y2), (x1, y2).
constexpr bool kRight[6] = {false, true, true, false, true, false};
// Read together with kRight: corner 2, for example, is right and bottom, giving (x2, y2).
constexpr bool kBottom[6] = {false, false, true, false, true, true};

float* AllocateVertices(unsigned count)
{
    // aligned_alloc needs a size that is a multiple of the alignment, so the byte count is rounded
    // up; 200 bytes would become 224.
    const std::size_t bytes = ((count * 6 * RenderQuad::kFloatsPerVertex * sizeof(float)) + 31) / 32 * 32;
    // A zero count would ask for zero bytes, so 32 are taken instead and the pointer stays usable.
    void* block = std::aligned_alloc(32, bytes == 0 ? 32 : bytes);
    if (!block)
        throw std::bad_alloc();
    std::memset(block, 0, bytes == 0 ? 32 : bytes);
    return static_cast<float*>(block);
}

} // namespace

void RenderQuad::SAlignedDelete::operator()(float* p) const { std::free(p); }

RenderQuad::RenderQuad(RenderBase* backend, unsigned count)
    : m_Backend(base::CSharedObj<RenderBase>::Share(backend)), m_Count(count), m_Vertices(AllocateVertices(count))
{
}

void RenderQuad::SetTexturedQuad(unsigned index, float x1, float y1, float x2, float y2, float s1, float t1, float s2,
                                 float t2)
{
    for (int corner = 0; corner < 6; ++corner) {
        float* v = Vertex(index, corner);
        v[0] = kRight[corner] ? x2 : x1;
        v[1] = kBottom[corner] ? y2 : y1;
        // Textured quads get opaque white as their colour. Index 2 is never written here and keeps
        // whatever it held before, which is zero after allocation.
        v[3] = v[4] = v[5] = v[6] = 1.0f;
        v[7] = kRight[corner] ? s2 : s1;
        v[8] = kBottom[corner] ? t2 : t1;
    }
}

void RenderQuad::SetColoredQuad(unsigned index, float x1, float y1, float x2, float y2, float red, float green,
                                float blue, float alpha)
{
    for (int corner = 0; corner < 6; ++corner) {
        float* v = Vertex(index, corner);
        v[0] = kRight[corner] ? x2 : x1;
        v[1] = kBottom[corner] ? y2 : y1;
        v[3] = red;
        v[4] = green;
        v[5] = blue;
        v[6] = alpha;
    }
}

void RenderQuad::SetEmptyQuad(unsigned index)
{
    // All six vertices become zero, so the quad collapses to one point and covers no area.
    std::memset(Vertex(index, 0), 0, 6 * kFloatsPerVertex * sizeof(float));
}
