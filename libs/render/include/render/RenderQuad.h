#pragma once

#include <memory>

#include "base/SharedObj.h"
#include "render/RenderBase.h"
#include "utils/CRetainableBase.h"

// A list of quads, six vertices each (two triangles); a vertex is x, y, z, r, g, b, a, s, t.
class RenderQuad : public utils::CRetainableBase {
public:
    static constexpr int kFloatsPerVertex = 9;

    RenderQuad(RenderBase* backend, unsigned count);

    // Called after the vertices have been changed.
    virtual void Commit() = 0;

    void SetTexturedQuad(unsigned index, float x1, float y1, float x2, float y2, float s1, float t1, float s2,
                         float t2);
    void SetColoredQuad(unsigned index, float x1, float y1, float x2, float y2, float red, float green, float blue,
                        float alpha);
    // Every vertex of the quad zero: nothing is drawn.
    void SetEmptyQuad(unsigned index);

    unsigned GetCount() const { return m_Count; }
    const float* GetVertices() const { return m_Vertices.get(); }

private:
    struct SAlignedDelete {
        void operator()(float* p) const;
    };

    float* Vertex(unsigned quad, int corner) { return m_Vertices.get() + (quad * 6 + corner) * kFloatsPerVertex; }

    base::CSharedObj<RenderBase> m_Backend;
    unsigned m_Count;
    std::unique_ptr<float[], SAlignedDelete> m_Vertices;
};
