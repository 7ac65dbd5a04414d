#pragma once

#include "base/SharedObj.h"
#include "render/RenderBase.h"
#include "utils/CRetainableBase.h"

// A picture on the back end: 8 (planar 4:2:0), 16 (UYVY) or 32 (BGRA) bits per pixel.
class RenderSurface : public utils::CRetainableBase {
public:
    RenderSurface(RenderBase* backend, int width, int height, int bitsPerPixel)
        : m_Backend(base::CSharedObj<RenderBase>::Share(backend)), m_Width(width), m_Height(height),
          m_BitsPerPixel(bitsPerPixel)
    {
    }

    // Fills the whole surface from pixel rows `stride` bytes apart.
    virtual void Upload(const void* pixels, int stride) = 0;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetBitsPerPixel() const { return m_BitsPerPixel; }
    RenderBase* Backend() const { return m_Backend.Get(); }

private:
    base::CSharedObj<RenderBase> m_Backend;
    int m_Width;
    int m_Height;
    int m_BitsPerPixel;
};
