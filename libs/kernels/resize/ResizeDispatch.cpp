// Entry points: table sizes and the choice of ratio class by the horizontal ratio alone.
#include "resize/ResizeTapKernels.h"

using namespace resize_detail;

namespace {

// ShapeOf indexes its table by this enum's value, so the enumerators must stay in the same order
// as the kShapes entries.
enum class EResizeClass { Upscale, UpTo2, UpTo3, UpTo4, UpTo5, Over5 };

// Comparisons in this order are all false for a ratio that is not a number: Upscale.
EResizeClass ClassOf(int32_t activeWidth, int32_t srcWidth)
{
    // Ratios on a boundary take the lower class because the tests are strict: 1440 / 720 = 2 gives
    // UpTo2, and 1920 / 720 ≈ 2.67 gives UpTo3.
    const double x = static_cast<double>(srcWidth) / static_cast<double>(activeWidth);
    if (x > 5)
        return EResizeClass::Over5;
    if (x > 4)
        return EResizeClass::UpTo5;
    if (x > 3)
        return EResizeClass::UpTo4;
    if (x > 2)
        return EResizeClass::UpTo3;
    if (x > 1)
        return EResizeClass::UpTo2;
    return EResizeClass::Upscale;
}

// pairBytes is one output pair's record in the row table, lineBytes one output line's record in
// the line table, and windowPairs the source pairs one window spans.
struct SClassShape {
    int pairBytes;
    int spareBytes; // after the last pair record
    int lineBytes;
    int windowPairs;
    ResizeSetupFunction* setup;
};

template <class C>
constexpr SClassShape Shape(int spareBytes, ResizeSetupFunction* setup)
{
    return {C::kPairBytes, spareBytes, C::kLineBytes, C::kTaps, setup};
}

const SClassShape& ShapeOf(EResizeClass c)
{
    // The 32 spare bytes let a 16-byte load of a reduction class's last pair record stay inside
    // the table; Upscale needs none.
    static const SClassShape kShapes[] = {
        Shape<SResizeUpscale>(0, SetupUyvyResizeUpscale), Shape<SResizeUpTo2>(32, SetupUyvyResizeUpTo2),
        Shape<SResizeUpTo3>(32, SetupUyvyResizeUpTo3),    Shape<SResizeUpTo4>(32, SetupUyvyResizeUpTo4),
        Shape<SResizeUpTo5>(32, SetupUyvyResizeUpTo5),    Shape<SResizeOver5>(32, SetupUyvyResizeOver5),
    };
    return kShapes[static_cast<int>(c)];
}

// Rejected geometries get this no-op, so the caller can still invoke the callback.
void ResizeUyvyRowsNothing(uint8_t*, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t,
                           const uint8_t*, const uint8_t*)
{
}

} // namespace

int64_t GetResizeRowTableSize(int32_t activeWidth, int32_t, int32_t srcWidth, int32_t)
{
    const SClassShape& shape = ShapeOf(ClassOf(activeWidth, srcWidth));
    // An odd last column is dropped; e.g. 720 wide from 1920 is UpTo3 with 13-byte records: 360 *
    // 13 + 32 = 4712 bytes.
    return static_cast<int64_t>(activeWidth / 2) * shape.pairBytes + shape.spareBytes;
}

int64_t GetResizeLineTableSize(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t)
{
    return static_cast<int64_t>(activeHeight) * ShapeOf(ClassOf(activeWidth, srcWidth)).lineBytes;
}

bool UyvyResizeGeometryIsSupported(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight)
{
    if (activeWidth < 0 || activeHeight < 0 || srcHeight < 1 || srcWidth % 2 != 0)
        return false;
    if (activeWidth < 2 || activeHeight == 0)
        return true; // nothing is read
    // One window reads 2 * Taps source pixels, so UpTo3 needs at least 8.
    return srcWidth >= 2 * ShapeOf(ClassOf(activeWidth, srcWidth)).windowPairs;
}

void SetupUyvyResize(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight, int32_t interlaced,
                     uint8_t* lineTable, uint8_t* rowTable, ResizeRowCallback* callback)
{
    if (!UyvyResizeGeometryIsSupported(activeWidth, activeHeight, srcWidth, srcHeight)) {
        *callback = ResizeUyvyRowsNothing;
        return;
    }
    // Setup uses the same class as the size queries, so tables sized by them fit.
    ShapeOf(ClassOf(activeWidth, srcWidth))
        .setup(activeWidth, activeHeight, srcWidth, srcHeight, interlaced, lineTable, rowTable, callback);
}
