// Reduction by more than 4 and up to 5 across: six taps per axis, window of six source pairs.
#include "resize/ResizeTapPacker.h"

using namespace resize_detail;

namespace {

using SClass = SResizeUpTo5;

// Plain kernels for two to six source lines summed, in that order; six is this class's tap count
// per axis.
const ResizeRowKernel kPlain[] = {ResizeRowTaps<SClass, 2>, ResizeRowTaps<SClass, 3>, ResizeRowTaps<SClass, 4>,
                                  ResizeRowTaps<SClass, 5>, ResizeRowTaps<SClass, 6>};

} // namespace

// Packs both tables in SResizeUpTo5's layout through SetupResizeTaps and stores
// ResizeUyvyRowsUpTo5 as the callback, which reads those tables afterwards.
void SetupUyvyResizeUpTo5(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight,
                          int32_t interlaced, uint8_t* lineTable, uint8_t* rowTable, ResizeRowCallback* callback)
{
    SetupResizeTaps<SClass>(activeWidth, activeHeight, srcWidth, srcHeight, interlaced, lineTable, rowTable, callback,
                            ResizeUyvyRowsUpTo5);
}

void ResizeUyvyRowsUpTo5(uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, const uint8_t* src,
                         int32_t srcStride, int32_t, int32_t, const uint8_t* lineTable, const uint8_t* rowTable)
{
    // There is no SSSE3 kernel table for this class, so nullptr is passed in place of one.
    ResizeRowsTaps<SClass>(dst, dstStride, width, height, src, srcStride, lineTable, rowTable, kPlain, nullptr);
}

// Fixed-count entry points, one per number of source lines, each forwarding to the matching kPlain
// kernel.
void ResizeUyvyRowUpTo5Rows2(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    ResizeRowTaps<SClass, 2>(dst, width, rows, pairs);
}

void ResizeUyvyRowUpTo5Rows3(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    ResizeRowTaps<SClass, 3>(dst, width, rows, pairs);
}

void ResizeUyvyRowUpTo5Rows4(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    ResizeRowTaps<SClass, 4>(dst, width, rows, pairs);
}

void ResizeUyvyRowUpTo5Rows5(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    ResizeRowTaps<SClass, 5>(dst, width, rows, pairs);
}

// The six-line form matches the six index slots of this class's line record.
void ResizeUyvyRowUpTo5Rows6(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    ResizeRowTaps<SClass, 6>(dst, width, rows, pairs);
}
