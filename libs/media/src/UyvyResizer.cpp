#include "media/UyvyResizer.h"

#include <kernels/BilinearScalers.h>
#include <kernels/RectFills.h>

#include <cmath>
#include <stdexcept>

namespace {

// The single-precision 0.01 of the shape comparison.
const double kShapeTolerance = static_cast<double>(0.01f);

// A size computed in doubles, clamped into 0..limit, truncated and rounded toward zero to even.
int EvenSize(double value, int limit)
{
    const double clamped = value < 0 ? 0 : (value > limit ? limit : value);
    return static_cast<int>(clamped) & ~1;
}

void FillUyvyBlack(uint8_t* destination, int stride, int x, int y, int width, int height, int pictureWidth,
                   int pictureHeight)
{
    FillRectUyvy(destination, pictureWidth, pictureHeight, stride, x, y, width, height, 16, 128, 128);
    // A last odd column is half a pixel pair: its U and Y bytes.
    if ((pictureWidth & 1) != 0 && x + width >= pictureWidth && width > 0) {
        for (int row = y; row < y + height && row < pictureHeight; ++row) {
            uint8_t* last = destination + static_cast<int64_t>(row) * stride + 2 * (pictureWidth - 1);
            last[0] = 128;
            last[1] = 16;
        }
    }
}

void FillRgb32Black(uint8_t* destination, int stride, int x, int y, int width, int height, int pictureWidth,
                    int pictureHeight)
{
    FillRect32(destination, pictureWidth, pictureHeight, stride, x, y, width, height, 0, 0, 0, 0);
}

} // namespace

UyvyResizer::UyvyResizer(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight, int interlaced)
    : UyvyResizer(targetWidth, targetHeight, sourceWidth, sourceHeight, interlaced, 0, 0)
{
}

UyvyResizer::UyvyResizer(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight, int interlaced,
                         double sourcePixelAspect, double targetPixelAspect)
    : m_TargetWidth(targetWidth), m_TargetHeight(targetHeight), m_SourceWidth(sourceWidth),
      m_SourceHeight(sourceHeight), m_SourcePixelAspect(sourcePixelAspect), m_TargetPixelAspect(targetPixelAspect),
      m_Interlaced(interlaced)
{
    Setup();
}

void UyvyResizer::Setup()
{
    if (m_TargetWidth < 0 || m_TargetHeight < 0 || m_SourceWidth < 0 || m_SourceHeight < 0)
        throw std::invalid_argument("UyvyResizer: negative picture size");
    m_ActiveWidth = m_TargetWidth;
    m_ActiveHeight = m_TargetHeight;
    m_Left = m_Right = m_Top = m_Bottom = 0;
    ComputeBars();
    // Odd active sizes become even, the remainder painted as bar.
    if ((m_ActiveWidth & 1) != 0) {
        --m_ActiveWidth;
        ++m_Right;
    }
    if ((m_ActiveHeight & 1) != 0) {
        --m_ActiveHeight;
        ++m_Bottom;
    }
    MediaBufferRef rowTable = MediaBufferRef::Make(
        static_cast<size_t>(GetResizeRowTableSize(m_ActiveWidth, m_ActiveHeight, m_SourceWidth, m_SourceHeight)));
    MediaBufferRef lineTable = MediaBufferRef::Make(
        static_cast<size_t>(GetResizeLineTableSize(m_ActiveWidth, m_ActiveHeight, m_SourceWidth, m_SourceHeight)));
    ResizeRowCallback routine = nullptr;
    SetupUyvyResize(m_ActiveWidth, m_ActiveHeight, m_SourceWidth, m_SourceHeight, m_Interlaced, lineTable.Payload(),
                    rowTable.Payload(), &routine);
    m_RowTable = std::move(rowTable);
    m_LineTable = std::move(lineTable);
    m_RowRoutine = routine;
}

void UyvyResizer::ComputeBars()
{
    // Either aspect 0: the source fills the target (a NaN counts as set).
    if (m_SourcePixelAspect == 0 || m_TargetPixelAspect == 0)
        return;
    const double k = m_TargetPixelAspect / m_SourcePixelAspect;
    const double gx = double(m_SourceWidth) / m_TargetWidth;
    const double gy = double(m_SourceHeight) / m_TargetHeight;
    if (gx - kShapeTolerance > k * gy)
        Letterbox(k * m_SourceHeight / gx);
    else if (gx < k * gy - kShapeTolerance)
        Pillarbox(m_SourceWidth / gy / k);
}

void UyvyResizer::Letterbox(double height)
{
    if (std::isnan(height))
        return;
    const int m = EvenSize(height, m_TargetHeight);
    if (m < m_TargetHeight) {
        m_Top = (m_TargetHeight - m) / 2;
        m_Bottom = m_TargetHeight - m - m_Top;
        m_ActiveHeight = m;
    }
}

void UyvyResizer::Pillarbox(double width)
{
    if (std::isnan(width))
        return;
    const int d = EvenSize(width, m_TargetWidth);
    if (d < m_TargetWidth) {
        m_Left = ((m_TargetWidth - d) / 4) * 2;
        m_Right = m_TargetWidth - d - m_Left;
        m_ActiveWidth = d;
    }
}

void UyvyResizer::SetGeometry(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight, int interlaced)
{
    if (targetWidth == m_TargetWidth && targetHeight == m_TargetHeight && sourceWidth == m_SourceWidth &&
        sourceHeight == m_SourceHeight && interlaced == m_Interlaced)
        return;
    m_TargetWidth = targetWidth;
    m_TargetHeight = targetHeight;
    m_SourceWidth = sourceWidth;
    m_SourceHeight = sourceHeight;
    m_Interlaced = interlaced;
    Setup();
}

void UyvyResizer::Resize(uint8_t* destination, int targetWidth, int targetHeight, int destinationStride,
                         const uint8_t* source, int sourceWidth, int sourceHeight, int sourceStride, int interlaced)
{
    SetGeometry(targetWidth, targetHeight, sourceWidth, sourceHeight, interlaced);
    ResizeUyvy(destination, destinationStride, source, sourceStride);
}

uint8_t* UyvyResizer::ActiveOrigin(uint8_t* destination, int destinationStride, int bytesPerPixel) const
{
    return destination + static_cast<int64_t>(m_Top) * destinationStride + static_cast<int64_t>(m_Left) * bytesPerPixel;
}

void UyvyResizer::ResizeUyvy(uint8_t* destination, int destinationStride, const uint8_t* source, int sourceStride) const
{
    if (m_RowRoutine == nullptr)
        throw std::logic_error("UyvyResizer: no geometry set");
    m_RowRoutine(ActiveOrigin(destination, destinationStride, 2), destinationStride, m_ActiveWidth, m_ActiveHeight,
                 source, sourceStride, m_SourceWidth, m_SourceHeight, m_LineTable.Payload(), m_RowTable.Payload());
    PaintBars(destination, destinationStride, &FillUyvyBlack);
}

void UyvyResizer::ResizeRgb32(uint8_t* destination, int destinationStride, const uint8_t* source,
                              int sourceStride) const
{
    // The bilinear scaler divides by the active width - 1 and height - 1.
    if (m_ActiveWidth < 2 || m_ActiveHeight < 2)
        throw std::invalid_argument("UyvyResizer: active area smaller than 2 x 2");
    ScaleRgb32Bilinear(source, 0, 0, sourceStride, 0, 0, m_SourceWidth, m_SourceHeight,
                       ActiveOrigin(destination, destinationStride, 4), m_ActiveWidth, m_ActiveHeight,
                       destinationStride);
    PaintBars(destination, destinationStride, &FillRgb32Black);
}

void UyvyResizer::PaintBars(uint8_t* destination, int destinationStride, FillRoutine fill) const
{
    const int w = m_TargetWidth, h = m_TargetHeight;
    if (m_Top != 0)
        fill(destination, destinationStride, 0, 0, w, m_Top, w, h);
    if (m_Bottom != 0)
        fill(destination, destinationStride, 0, m_Top + m_ActiveHeight, w, m_Bottom, w, h);
    if (m_Left != 0)
        fill(destination, destinationStride, 0, 0, m_Left, h, w, h);
    if (m_Right != 0)
        fill(destination, destinationStride, m_Left + m_ActiveWidth, 0, m_Right, h, w, h);
}
