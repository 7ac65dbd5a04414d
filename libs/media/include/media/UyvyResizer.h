#pragma once

#include "media/MediaBufferBlock.h"

#include <resize/UyvyResize.h>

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
    // Stores the geometry and sets up again when any value differs.
    void SetGeometry(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight, int interlaced);
    void Resize(uint8_t* destination, int targetWidth, int targetHeight, int destinationStride, const uint8_t* source,
                int sourceWidth, int sourceHeight, int sourceStride, int interlaced);

    // Throws std::logic_error on a resizer without a geometry.
    void ResizeUyvy(uint8_t* destination, int destinationStride, const uint8_t* source, int sourceStride) const;
    // Throws std::invalid_argument when the active area is smaller than 2 x 2.
    void ResizeRgb32(uint8_t* destination, int destinationStride, const uint8_t* source, int sourceStride) const;

    int GetActiveWidth() const { return m_ActiveWidth; }
    int GetActiveHeight() const { return m_ActiveHeight; }
    int GetLeft() const { return m_Left; }
    int GetRight() const { return m_Right; }
    int GetTop() const { return m_Top; }
    int GetBottom() const { return m_Bottom; }
    const uint8_t* GetRowTable() const { return m_RowTable.Payload(); }
    const uint8_t* GetLineTable() const { return m_LineTable.Payload(); }

private:
    using FillRoutine = void (*)(uint8_t* destination, int destinationStride, int x, int y, int width, int height,
                                 int pictureWidth, int pictureHeight);

    void ComputeBars();
    void Letterbox(double height);
    void Pillarbox(double width);
    void PaintBars(uint8_t* destination, int destinationStride, FillRoutine fill) const;
    uint8_t* ActiveOrigin(uint8_t* destination, int destinationStride, int bytesPerPixel) const;

    int m_TargetWidth = 0;
    int m_TargetHeight = 0;
    int m_SourceWidth = 0;
    int m_SourceHeight = 0;
    double m_SourcePixelAspect = 0;
    double m_TargetPixelAspect = 0;
    int m_Interlaced = 0;
    int m_Left = 0;
    int m_Right = 0;
    int m_Top = 0;
    int m_Bottom = 0;
    int m_ActiveWidth = 0;
    int m_ActiveHeight = 0;
    MediaBufferRef m_RowTable;
    MediaBufferRef m_LineTable;
    ResizeRowCallback m_RowRoutine = nullptr;
};
