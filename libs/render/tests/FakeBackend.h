/*
 * Test doubles for the render interfaces let RenderThread and RenderView code run without a GL
 * context. Surfaces inherit the base storage and ignore uploads, and quads keep their vertices in
 * memory and ignore Commit. The back end exposes public fields that tests set directly.
 */
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "render/RenderBase.h"
#include "render/RenderQuad.h"
#include "render/RenderSurface.h"

// A back end that draws nothing: it records its calls, and each DrawQuad with its vertices.
class FakeBackend : public RenderBase {
public:
    struct SDraw {
        std::vector<float> vertices;
        // Null for untextured draws such as the meter's.
        const RenderSurface* surface;
    };

    // Passes a null form to RenderBase.
    explicit FakeBackend(std::string name = "b", int width = 320, int height = 240)
        : RenderBase(nullptr, width, height), m_Name(std::move(name))
    {
    }

    void Activate() override { Record("Activate"); }
    void MakeCurrent() override { Record("MakeCurrent"); }
    void DoneCurrent() override { Record("DoneCurrent"); }
    void Clear() override { Record("Clear"); }
    void EndScene() override { Record("EndScene"); }
    bool Present() override;
    RenderSurface* CreateSurface(int width, int height, int bitsPerPixel, int reserved) override;
    RenderQuad* CreateQuad(unsigned count) override;
    void DrawQuad(RenderQuad* quads, RenderSurface* surface) override;
    void Resize(int width, int height) override { StoreSize(width, height); }

    std::vector<std::string> Calls();
    const std::string& Name() const { return m_Name; }
    std::vector<SDraw> m_Draws;
    // Setting this false makes Present report failure, which sends RenderThread down its
    // device-loss path.
    bool m_PresentResult = true;
    // Runs inside Present, on whichever thread presents.
    std::function<void()> m_OnPresent;

private:
    void Record(const std::string& call);

    std::string m_Name;
    std::mutex m_Mutex;
    // Guarded by m_Mutex; read through Calls, which returns a copy.
    std::vector<std::string> m_Calls;
};

class FakeSurface : public RenderSurface {
public:
    using RenderSurface::RenderSurface;
    void Upload(const void*, int) override {}
};

class FakeQuad : public RenderQuad {
public:
    using RenderQuad::RenderQuad;
    void Commit() override {}
};
