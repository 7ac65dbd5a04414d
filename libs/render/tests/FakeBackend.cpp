/*
 * Implements the test back end's recorded behaviour. Calls are logged as "name.call" under a mutex
 * so that a test thread can read them while the render thread runs. Present also runs an optional
 * hook and returns a settable result. DrawQuad copies the vertices it is given.
 */
#include "FakeBackend.h"

bool FakeBackend::Present()
{
    Record("Present");
    if (m_OnPresent)
        m_OnPresent();
    return m_PresentResult;
}

RenderSurface* FakeBackend::CreateSurface(int width, int height, int bitsPerPixel, int)
{
    return new FakeSurface(this, width, height, bitsPerPixel);
}

RenderQuad* FakeBackend::CreateQuad(unsigned count) { return new FakeQuad(this, count); }

void FakeBackend::DrawQuad(RenderQuad* quads, RenderSurface* surface)
{
    const float* v = quads->GetVertices();
    // Copies all count * 6 vertices; draws go to m_Draws, not to the call log.
    m_Draws.push_back({std::vector<float>(v, v + quads->GetCount() * 6 * RenderQuad::kFloatsPerVertex), surface});
}

std::vector<std::string> FakeBackend::Calls()
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Calls;
}

void FakeBackend::Record(const std::string& call)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.push_back(m_Name + "." + call);
}
