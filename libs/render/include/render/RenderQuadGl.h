#pragma once

#include "render/RenderQuad.h"

// OpenGL quad list: the vertices are sent at every draw.
class RenderQuadGl : public RenderQuad {
public:
    using RenderQuad::RenderQuad;
    void Commit() override {}
};
