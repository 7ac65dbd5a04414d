#pragma once

#include "utils/CRetainableBase.h"

class QWidget;
class RenderSurface;
class RenderQuad;

// A drawing back end of one render form, driven frame by frame by the render thread.
class RenderBase : public utils::CRetainableBase {
public:
    RenderBase(QWidget* owner, int width, int height) : m_Owner(owner), m_Width(width), m_Height(height) {}

    // Called once by the render thread's registration for an admitted back end.
    virtual void Activate() = 0;
    virtual void MakeCurrent() = 0;
    virtual void DoneCurrent() = 0;
    // Begins a frame: applies a changed vsync flag, clears the picture, resets the transform.
    virtual void Clear() = 0;
    virtual void EndScene() = 0;
    // Shows the frame; false when the device is lost.
    virtual bool Present() = 0;
    virtual RenderSurface* CreateSurface(int width, int height, int bitsPerPixel, int reserved) = 0;
    virtual RenderQuad* CreateQuad(unsigned count) = 0;
    virtual void DrawQuad(RenderQuad* quads, RenderSurface* surface) = 0;
    virtual void Resize(int width, int height) = 0;

    int GetDeviceGeneration() const { return m_Generation; }
    void SetDeviceGeneration(int generation) { m_Generation = generation; }
    void SetVsync(int vsync) { m_Vsync = vsync; }
    bool IsVsync() const { return m_Vsync != 0; }

    QWidget* Owner() const { return m_Owner; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

protected:
    void StoreSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }

private:
    QWidget* m_Owner;
    int m_Vsync = 0;
    int m_Width;
    int m_Height;
    int m_Generation = 0;
};
