// Reduction by more than 1 and up to 2 across: three taps per axis, window of three source pairs.
#include "resize/ResizeTapPacker.h"

using namespace resize_detail;

namespace {

using SClass = SResizeUpTo2;

// Plain kernels in order of source lines summed, two then three; ResizeRowsTaps receives the whole
// table.
const ResizeRowKernel kPlain[] = {ResizeRowTaps<SClass, 2>, ResizeRowTaps<SClass, 3>};
// These are the SSSE3 forms of the same two kernels, kept in the same order as kPlain.
const ResizeRowKernelSsse3 kSsse3[] = {ResizeRowTapsSsse3<SClass, 2>, ResizeRowTapsSsse3<SClass, 3>};

} // namespace

// Packs the line and row tables in SResizeUpTo2's three-tap layout and stores ResizeUyvyRowsUpTo2
// as the callback. The callback later reads those tables, so this set-up must run first.
void SetupUyvyResizeUpTo2(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight,
                          int32_t interlaced, uint8_t* lineTable, uint8_t* rowTable, ResizeRowCallback* callback)
{
    SetupResizeTaps<SClass>(activeWidth, activeHeight, srcWidth, srcHeight, interlaced, lineTable, rowTable, callback,
                            ResizeUyvyRowsUpTo2);
}

void ResizeUyvyRowsUpTo2(uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, const uint8_t* src,
                         int32_t srcStride, int32_t, int32_t, const uint8_t* lineTable, const uint8_t* rowTable)
{
    // Both kernel tables go to the shared row driver, which takes its weights and source indices
    // from the packed tables.
    ResizeRowsTaps<SClass>(dst, dstStride, width, height, src, srcStride, lineTable, rowTable, kPlain, kSsse3);
}

// Fixed-count entry point that runs the same kernel as kPlain's first entry, for output lines
// built from two source lines.
void ResizeUyvyRowUpTo2Rows2(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    ResizeRowTaps<SClass, 2>(dst, width, rows, pairs);
}

void ResizeUyvyRowUpTo2Rows3(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    ResizeRowTaps<SClass, 3>(dst, width, rows, pairs);
}
