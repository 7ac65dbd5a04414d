// Reduction by more than 3 and up to 4 across: five taps per axis, window of five source pairs.
#include "resize/ResizeTapPacker.h"

using namespace resize_detail;

namespace {

using SClass = SResizeUpTo4;

// Plain kernels for two to five source lines summed, in that order; five is this class's tap count
// per axis.
const ResizeRowKernel kPlain[] = {ResizeRowTaps<SClass, 2>, ResizeRowTaps<SClass, 3>, ResizeRowTaps<SClass, 4>,
                                  ResizeRowTaps<SClass, 5>};

} // namespace

// Packs both tables in SResizeUpTo4's layout through SetupResizeTaps and stores
// ResizeUyvyRowsUpTo4 as the callback, which reads those tables afterwards.
void SetupUyvyResizeUpTo4(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight,
                          int32_t interlaced, uint8_t* lineTable, uint8_t* rowTable, ResizeRowCallback* callback)
{
    SetupResizeTaps<SClass>(activeWidth, activeHeight, srcWidth, srcHeight, interlaced, lineTable, rowTable, callback,
                            ResizeUyvyRowsUpTo4);
}

void ResizeUyvyRowsUpTo4(uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, const uint8_t* src,
                         int32_t srcStride, int32_t, int32_t, const uint8_t* lineTable, const uint8_t* rowTable)
{
    // This class has no SSSE3 kernel table, so nullptr is passed where UpTo2 passes its kSsse3.
    ResizeRowsTaps<SClass>(dst, dstStride, width, height, src, srcStride, lineTable, rowTable, kPlain, nullptr);
}

// Fixed-count entry points, one per number of source lines, each forwarding to the matching kPlain
// kernel.
void ResizeUyvyRowUpTo4Rows2(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    ResizeRowTaps<SClass, 2>(dst, width, rows, pairs);
}

void ResizeUyvyRowUpTo4Rows3(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    ResizeRowTaps<SClass, 3>(dst, width, rows, pairs);
}

void ResizeUyvyRowUpTo4Rows4(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    ResizeRowTaps<SClass, 4>(dst, width, rows, pairs);
}

// The five-line form matches the five index slots of this class's line record.
void ResizeUyvyRowUpTo4Rows5(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    ResizeRowTaps<SClass, 5>(dst, width, rows, pairs);
}
