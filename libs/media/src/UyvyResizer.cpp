/*
 * Scales UYVY or RGB32 pictures into a target picture, keeping the shape given by the pixel
 * aspects and filling the rest with black bars. AreaOf places the active area and its bars. Build
 * then allocates the kernel tables and picks a row routine. Each resize call draws the active area
 * first and paints the bars after it. A geometry change rebuilds only when a size or the
 * interlaced flag differs, keeping the current pixel aspects.
 */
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
    // Example: 810.7 with limit 1080 gives 810, and 1081.5 clamps to 1080.
    const double clamped = value < 0 ? 0 : (value > limit ? limit : value);
    return static_cast<int>(clamped) & ~1;
}

// Bars above and below around an active height of `height` (rounded to even), when it is smaller.
template <class Area>
void Letterbox(Area& area, int targetHeight, double height)
{
    if (std::isnan(height))
        return;
    const int m = EvenSize(height, targetHeight);
    if (m < targetHeight) {
        // Any odd spare row goes to the bottom: target 1080 around 810 active rows gives 135 above
        // and 135 below, and target 1081 gives 135 and 136.
        area.top = (targetHeight - m) / 2;
        area.bottom = targetHeight - m - area.top;
        area.activeHeight = m;
    }
}

// Bars left and right around an active width of `width` (rounded to even), when it is smaller.
template <class Area>
void Pillarbox(Area& area, int targetWidth, double width)
{
    if (std::isnan(width))
        return;
    const int d = EvenSize(width, targetWidth);
    if (d < targetWidth) {
        // The left bar keeps an even width, so the active area starts on a whole UYVY pixel pair:
        // 482 spare columns give 240 left and 242 right.
        area.left = ((targetWidth - d) / 4) * 2;
        area.right = targetWidth - d - area.left;
        area.activeWidth = d;
    }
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

// Without pixel aspects both are 0, so the source is stretched to fill the target.
UyvyResizer::UyvyResizer(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight, int interlaced)
    : UyvyResizer(targetWidth, targetHeight, sourceWidth, sourceHeight, interlaced, 0, 0)
{
}

UyvyResizer::UyvyResizer(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight, int interlaced,
                         double sourcePixelAspect, double targetPixelAspect)
{
    Build({targetWidth, targetHeight, sourceWidth, sourceHeight, interlaced, sourcePixelAspect, targetPixelAspect});
}

void UyvyResizer::Setup() { Build(m_Geometry); }

UyvyResizer::SArea UyvyResizer::AreaOf(const SGeometry& g)
{
    if (g.targetWidth < 0 || g.targetHeight < 0 || g.sourceWidth < 0 || g.sourceHeight < 0)
        throw std::invalid_argument("UyvyResizer: negative picture size");
    SArea area;
    area.activeWidth = g.targetWidth;
    area.activeHeight = g.targetHeight;
    // Either aspect 0: the source fills the target (a NaN counts as set).
    if (g.sourcePixelAspect != 0 && g.targetPixelAspect != 0) {
        // k compares the pixel shapes, and gx and gy give the scale on each axis. A source wider
        // in shape than the target is letterboxed, a narrower one is pillarboxed, and within
        // tolerance it fills the target.
        const double k = g.targetPixelAspect / g.sourcePixelAspect;
        const double gx = double(g.sourceWidth) / g.targetWidth;
        const double gy = double(g.sourceHeight) / g.targetHeight;
        // Example with square pixels: 1920 x 1080 into 1440 x 1080 gives gx 1.333 and gy 1, so the
        // active height is 1080 / 1.333 = 810.
        if (gx - kShapeTolerance > k * gy)
            Letterbox(area, g.targetHeight, k * g.sourceHeight / gx);
        else if (gx < k * gy - kShapeTolerance)
            Pillarbox(area, g.targetWidth, g.sourceWidth / gy / k);
    }
    // Odd active sizes become even, the remainder painted as bar.
    if ((area.activeWidth & 1) != 0) {
        // Example without aspects: a 721-wide target draws 720 active columns and a 1-column right
        // bar, which FillUyvyBlack completes as an odd last column.
        --area.activeWidth;
        ++area.right;
    }
    if ((area.activeHeight & 1) != 0) {
        --area.activeHeight;
        ++area.bottom;
    }
    return area;
}

void UyvyResizer::Build(const SGeometry& g)
{
    // Everything is computed into locals and committed only at the end, so an exception from
    // AreaOf leaves the previous geometry, tables and routine in place.
    const SArea area = AreaOf(g);
    const int w = area.activeWidth, h = area.activeHeight;
    MediaBufferRef rowTable =
        MediaBufferRef::Make(static_cast<size_t>(GetResizeRowTableSize(w, h, g.sourceWidth, g.sourceHeight)));
    MediaBufferRef lineTable =
        MediaBufferRef::Make(static_cast<size_t>(GetResizeLineTableSize(w, h, g.sourceWidth, g.sourceHeight)));
    ResizeRowCallback routine = nullptr;
    SetupUyvyResize(w, h, g.sourceWidth, g.sourceHeight, g.interlaced, lineTable.Payload(), rowTable.Payload(),
                    &routine);
    m_Geometry = g;
    m_Area = area;
    m_RowTable = std::move(rowTable);
    m_LineTable = std::move(lineTable);
    // If SetupUyvyResize leaves the routine null, ResizeUyvy throws.
    m_RowRoutine = routine;
}

void UyvyResizer::SetGeometry(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight, int interlaced)
{
    const SGeometry& g = m_Geometry;
    if (targetWidth == g.targetWidth && targetHeight == g.targetHeight && sourceWidth == g.sourceWidth &&
        sourceHeight == g.sourceHeight && interlaced == g.interlaced)
        return;
    // Only the four sizes and the interlaced flag are compared; the pixel aspects carry over from
    // the current geometry.
    Build({targetWidth, targetHeight, sourceWidth, sourceHeight, interlaced, g.sourcePixelAspect, g.targetPixelAspect});
}

void UyvyResizer::Resize(uint8_t* destination, int targetWidth, int targetHeight, int destinationStride,
                         const uint8_t* source, int sourceWidth, int sourceHeight, int sourceStride, int interlaced)
{
    // Each call may rebuild for new sizes before drawing, so one resizer can follow changing
    // pictures.
    SetGeometry(targetWidth, targetHeight, sourceWidth, sourceHeight, interlaced);
    ResizeUyvy(destination, destinationStride, source, sourceStride);
}

uint8_t* UyvyResizer::ActiveOrigin(uint8_t* destination, int destinationStride, int bytesPerPixel) const
{
    // Bars sit above and to the left of the active area, so drawing starts `top` rows down and
    // `left` pixels across; bytesPerPixel is 2 for UYVY and 4 for RGB32.
    return destination + static_cast<int64_t>(m_Area.top) * destinationStride +
           static_cast<int64_t>(m_Area.left) * bytesPerPixel;
}

void UyvyResizer::ResizeUyvy(uint8_t* destination, int destinationStride, const uint8_t* source, int sourceStride) const
{
    if (m_RowRoutine == nullptr)
        throw std::logic_error("UyvyResizer: no geometry set");
    m_RowRoutine(ActiveOrigin(destination, destinationStride, 2), destinationStride, m_Area.activeWidth,
                 m_Area.activeHeight, source, sourceStride, m_Geometry.sourceWidth, m_Geometry.sourceHeight,
                 m_LineTable.Payload(), m_RowTable.Payload());
    // Bars are painted after the active area, over the rest of the target.
    PaintBars(destination, destinationStride, &FillUyvyBlack);
}

void UyvyResizer::ResizeRgb32(uint8_t* destination, int destinationStride, const uint8_t* source,
                              int sourceStride) const
{
    // The bilinear scaler divides by the active width - 1 and height - 1.
    if (m_Area.activeWidth < 2 || m_Area.activeHeight < 2)
        throw std::invalid_argument("UyvyResizer: active area smaller than 2 x 2");
    ScaleRgb32Bilinear(source, 0, 0, sourceStride, 0, 0, m_Geometry.sourceWidth, m_Geometry.sourceHeight,
                       ActiveOrigin(destination, destinationStride, 4), m_Area.activeWidth, m_Area.activeHeight,
                       destinationStride);
    PaintBars(destination, destinationStride, &FillRgb32Black);
}

void UyvyResizer::PaintBars(uint8_t* destination, int destinationStride, FillRoutine fill) const
{
    const int w = m_Geometry.targetWidth, h = m_Geometry.targetHeight;
    // Top and bottom bars span the full width and side bars span the full height, so the corners
    // are painted by both.
    if (m_Area.top != 0)
        fill(destination, destinationStride, 0, 0, w, m_Area.top, w, h);
    if (m_Area.bottom != 0)
        fill(destination, destinationStride, 0, m_Area.top + m_Area.activeHeight, w, m_Area.bottom, w, h);
    if (m_Area.left != 0)
        fill(destination, destinationStride, 0, 0, m_Area.left, h, w, h);
    if (m_Area.right != 0)
        fill(destination, destinationStride, m_Area.left + m_Area.activeWidth, 0, m_Area.right, h, w, h);
}
