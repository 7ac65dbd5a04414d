#pragma once

#include <cstdint>

// Multi-tap UYVY resizer. Per geometry the caller sizes a line table and a row table, and
// SetupUyvyResize fills them and installs the row callback of the geometry's ratio class; per
// picture the caller runs that callback over the active area. Weights are 8-bit fractions of 64.
//
// Tables hold packed little-endian records with no alignment:
//   line record (one per output line): k weights, then k signed 32-bit source line indices;
//   pair record (one per output pixel pair): chroma, Y0 and Y1 weights and the advance byte
//   (Over5 adds a signed 32-bit window step).

// One source line handed to a plain row kernel, with its tap's vertical weight.
struct ResizeSourceRow {
    const uint8_t* line;
    int32_t weight;
};

// The per-picture entry installed by a set-up: destination at the active area's top-left pixel,
// destination stride, active width and height, source, source stride, source width and height
// (unused), line table, row table.
using ResizeRowCallback = void (*)(uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, const uint8_t* src,
                                   int32_t srcStride, int32_t srcWidth, int32_t srcHeight, const uint8_t* lineTable,
                                   const uint8_t* rowTable);

// ---- Entry points ----------------------------------------------------------------------------

int64_t GetResizeRowTableSize(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight);
int64_t GetResizeLineTableSize(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight);

// Fills both tables and stores the class's callback. A geometry that
// UyvyResizeGeometryIsSupported refuses gets a callback that writes nothing and reads nothing.
void SetupUyvyResize(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight, int32_t interlaced,
                     uint8_t* lineTable, uint8_t* rowTable, ResizeRowCallback* callback);

// True when the kernels of the geometry's class stay within the source lines: non-negative
// active sizes, a positive source height and an even source width of at least one class window.
bool UyvyResizeGeometryIsSupported(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight);

// ---- Area weights ----------------------------------------------------------------------------

// The area weights of one output sample: at most 16 taps, weights summing to 64.
struct ResizeWeightSpan {
    int32_t count;
    uint8_t weights[16];
    int32_t indices[16];
};

struct ResizePairSpans {
    uint8_t y0Weights[32];
    uint8_t y1Weights[32];
    uint8_t chromaWeights[32];
    int32_t y0Indices[32];
    int32_t y1Indices[32];
    int32_t chromaIndices[32];
    int32_t y0Count;
    int32_t y1Count;
    int32_t chromaCount;
};

void ComputeResizeWeights(int32_t count, int32_t* tapCount, uint8_t* weights, int32_t* indices, bool dropZeroTaps,
                          float outputIndex, float ratio);
void ComputeResizeWeightsField(int32_t count, int32_t* tapCount, uint8_t* weights, int32_t* indices, int32_t field,
                               float outputIndex, float ratio);
void FillResizeWorkTables(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight,
                          int32_t interlaced, ResizeWeightSpan* lines, ResizePairSpans* pairs);

// ---- Ratio classes ---------------------------------------------------------------------------

#define VL_RESIZE_SETUP_ARGS                                                                                           \
    int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight, int32_t interlaced,                \
        uint8_t *lineTable, uint8_t *rowTable, ResizeRowCallback *callback
#define VL_RESIZE_ROWS_ARGS                                                                                            \
    uint8_t *dst, int32_t dstStride, int32_t width, int32_t height, const uint8_t *src, int32_t srcStride,             \
        int32_t srcWidth, int32_t srcHeight, const uint8_t *lineTable, const uint8_t *rowTable
#define VL_RESIZE_ROW_ARGS uint8_t *dst, int32_t width, const ResizeSourceRow *rows, const uint8_t *pairs

void SetupUyvyResizeUpscale(VL_RESIZE_SETUP_ARGS);
void SetupUyvyResizeUpTo2(VL_RESIZE_SETUP_ARGS);
void SetupUyvyResizeUpTo3(VL_RESIZE_SETUP_ARGS);
void SetupUyvyResizeUpTo4(VL_RESIZE_SETUP_ARGS);
void SetupUyvyResizeUpTo5(VL_RESIZE_SETUP_ARGS);
void SetupUyvyResizeOver5(VL_RESIZE_SETUP_ARGS);

void ResizeUyvyRowsUpscale(VL_RESIZE_ROWS_ARGS);
void ResizeUyvyRowsUpTo2(VL_RESIZE_ROWS_ARGS);
void ResizeUyvyRowsUpTo3(VL_RESIZE_ROWS_ARGS);
void ResizeUyvyRowsUpTo4(VL_RESIZE_ROWS_ARGS);
void ResizeUyvyRowsUpTo5(VL_RESIZE_ROWS_ARGS);
void ResizeUyvyRowsOver5(VL_RESIZE_ROWS_ARGS);

// Upscale: two taps on both axes, weights c and 64 - c from one stored byte.
void ResizeUyvyRowUpscale(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1, uint32_t weight0,
                          uint32_t weight1, const uint8_t* pairs);
void ResizeUyvyRowUpscaleSsse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1, uint32_t weight0,
                               uint32_t weight1, const uint8_t* pairs);

// Reduction kernels: one per number of source lines summed.
void ResizeUyvyRowUpTo2Rows2(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowUpTo2Rows3(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowUpTo2Rows2Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  int32_t weight0, int32_t weight1, const uint8_t* pairs);
void ResizeUyvyRowUpTo2Rows3Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  const uint8_t* src2, int32_t weight0, int32_t weight1, int32_t weight2,
                                  const uint8_t* pairs);

void ResizeUyvyRowUpTo3Rows2(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowUpTo3Rows3(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowUpTo3Rows4(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowUpTo3Rows2Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  int32_t weight0, int32_t weight1, const uint8_t* pairs);
void ResizeUyvyRowUpTo3Rows3Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  const uint8_t* src2, int32_t weight0, int32_t weight1, int32_t weight2,
                                  const uint8_t* pairs);
void ResizeUyvyRowUpTo3Rows4Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  const uint8_t* src2, const uint8_t* src3, int32_t weight0, int32_t weight1,
                                  int32_t weight2, int32_t weight3, const uint8_t* pairs);

void ResizeUyvyRowUpTo4Rows2(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowUpTo4Rows3(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowUpTo4Rows4(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowUpTo4Rows5(VL_RESIZE_ROW_ARGS);

void ResizeUyvyRowUpTo5Rows2(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowUpTo5Rows3(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowUpTo5Rows4(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowUpTo5Rows5(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowUpTo5Rows6(VL_RESIZE_ROW_ARGS);

void ResizeUyvyRowOver5Rows2(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowOver5Rows3(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowOver5Rows4(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowOver5Rows5(VL_RESIZE_ROW_ARGS);
void ResizeUyvyRowOver5Rows6(VL_RESIZE_ROW_ARGS);

#undef VL_RESIZE_SETUP_ARGS
#undef VL_RESIZE_ROWS_ARGS
#undef VL_RESIZE_ROW_ARGS
