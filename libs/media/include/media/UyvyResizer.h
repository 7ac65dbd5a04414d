#pragma once

#include "media/MediaBufferBlock.h"

#include <kernels/UyvyResize.h>

#include <cstdint>

// Scales a packed picture into the active area of a target picture, keeping the displayed shape
// with letterbox or pillarbox bars painted black. UYVY pictures go through the multi-tap resizer,
// 32-bit pictures through the bilinear scaler; the geometry is the same for both. Active sizes are
// always even; an odd remainder of the target is painted as bar.
class UyvyResizer {
public:
    UyvyResizer() = default;
    // Without pixel aspects the source fills the whole target.
    UyvyResizer(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight, int interlaced);
    UyvyResizer(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight, int interlaced,
                double sourcePixelAspect, double targetPixelAspect);
    virtual ~UyvyResizer() = default;

    UyvyResizer(const UyvyResizer&) = delete;
    UyvyResizer& operator=(const UyvyResizer&) = delete;

    // Computes the active area and bars and rebuilds both weight tables. Throws
    // std::invalid_argument for a negative size.
    void Setup();
    // Sets up again when any value differs; the geometry is kept only when its set-up succeeds.
    void SetGeometry(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight, int interlaced);
    void Resize(uint8_t* destination, int targetWidth, int targetHeight, int destinationStride, const uint8_t* source,
                int sourceWidth, int sourceHeight, int sourceStride, int interlaced);

    // Throws std::logic_error on a resizer without a geometry.
    void ResizeUyvy(uint8_t* destination, int destinationStride, const uint8_t* source, int sourceStride) const;
    // Throws std::invalid_argument when the active area is smaller than 2 x 2.
    void ResizeRgb32(uint8_t* destination, int destinationStride, const uint8_t* source, int sourceStride) const;

    int GetActiveWidth() const { return m_Area.activeWidth; }
    int GetActiveHeight() const { return m_Area.activeHeight; }
    int GetLeft() const { return m_Area.left; }
    int GetRight() const { return m_Area.right; }
    int GetTop() const { return m_Area.top; }
    int GetBottom() const { return m_Area.bottom; }
    const uint8_t* GetRowTable() const { return m_RowTable.Payload(); }
    const uint8_t* GetLineTable() const { return m_LineTable.Payload(); }

private:
    using FillRoutine = void (*)(uint8_t* destination, int destinationStride, int x, int y, int width, int height,
                                 int pictureWidth, int pictureHeight);

    struct SGeometry {
        int targetWidth = 0;
        int targetHeight = 0;
        int sourceWidth = 0;
        int sourceHeight = 0;
        int interlaced = 0;
        double sourcePixelAspect = 0;
        double targetPixelAspect = 0;
    };
    // The active area inside the target and the bars around it.
    struct SArea {
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
        int activeWidth = 0;
        int activeHeight = 0;
    };

    static SArea AreaOf(const SGeometry& geometry);
    // Sets up for `geometry` and keeps it only when every step succeeded.
    void Build(const SGeometry& geometry);
    void PaintBars(uint8_t* destination, int destinationStride, FillRoutine fill) const;
    uint8_t* ActiveOrigin(uint8_t* destination, int destinationStride, int bytesPerPixel) const;

    SGeometry m_Geometry;
    SArea m_Area;
    MediaBufferRef m_RowTable;
    MediaBufferRef m_LineTable;
    ResizeRowCallback m_RowRoutine = nullptr;
};
