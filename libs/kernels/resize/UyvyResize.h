#pragma once

// The resizer's internals: the kernel argument record, the area weights, the ratio classes'
// set-ups, row callbacks and row kernels.
#include "kernels/UyvyResize.h"

#include <cstdint>

// One source line handed to a plain row kernel, with its tap's vertical weight.
struct ResizeSourceRow {
    const uint8_t* line;
    int32_t weight;
};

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

// The set-up of a ratio class, with the arguments of SetupUyvyResize.
using ResizeSetupFunction = void(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight,
                                 int32_t interlaced, uint8_t* lineTable, uint8_t* rowTable,
                                 ResizeRowCallback* callback);
// The row callback of a ratio class.
using ResizeRowsFunction = void(uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, const uint8_t* src,
                                int32_t srcStride, int32_t srcWidth, int32_t srcHeight, const uint8_t* lineTable,
                                const uint8_t* rowTable);
// A plain row kernel: one output line from its source lines.
using ResizeRowFunction = void(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs);

ResizeSetupFunction SetupUyvyResizeUpscale;
ResizeSetupFunction SetupUyvyResizeUpTo2;
ResizeSetupFunction SetupUyvyResizeUpTo3;
ResizeSetupFunction SetupUyvyResizeUpTo4;
ResizeSetupFunction SetupUyvyResizeUpTo5;
ResizeSetupFunction SetupUyvyResizeOver5;

ResizeRowsFunction ResizeUyvyRowsUpscale;
ResizeRowsFunction ResizeUyvyRowsUpTo2;
ResizeRowsFunction ResizeUyvyRowsUpTo3;
ResizeRowsFunction ResizeUyvyRowsUpTo4;
ResizeRowsFunction ResizeUyvyRowsUpTo5;
ResizeRowsFunction ResizeUyvyRowsOver5;

// Upscale: two taps on both axes, weights c and 64 - c from one stored byte.
void ResizeUyvyRowUpscale(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1, uint32_t weight0,
                          uint32_t weight1, const uint8_t* pairs);
void ResizeUyvyRowUpscaleSsse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1, uint32_t weight0,
                               uint32_t weight1, const uint8_t* pairs);

// Reduction kernels: one per number of source lines summed.
ResizeRowFunction ResizeUyvyRowUpTo2Rows2;
ResizeRowFunction ResizeUyvyRowUpTo2Rows3;
void ResizeUyvyRowUpTo2Rows2Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  int32_t weight0, int32_t weight1, const uint8_t* pairs);
void ResizeUyvyRowUpTo2Rows3Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  const uint8_t* src2, int32_t weight0, int32_t weight1, int32_t weight2,
                                  const uint8_t* pairs);

ResizeRowFunction ResizeUyvyRowUpTo3Rows2;
ResizeRowFunction ResizeUyvyRowUpTo3Rows3;
ResizeRowFunction ResizeUyvyRowUpTo3Rows4;
void ResizeUyvyRowUpTo3Rows2Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  int32_t weight0, int32_t weight1, const uint8_t* pairs);
void ResizeUyvyRowUpTo3Rows3Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  const uint8_t* src2, int32_t weight0, int32_t weight1, int32_t weight2,
                                  const uint8_t* pairs);
void ResizeUyvyRowUpTo3Rows4Ssse3(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1,
                                  const uint8_t* src2, const uint8_t* src3, int32_t weight0, int32_t weight1,
                                  int32_t weight2, int32_t weight3, const uint8_t* pairs);

ResizeRowFunction ResizeUyvyRowUpTo4Rows2;
ResizeRowFunction ResizeUyvyRowUpTo4Rows3;
ResizeRowFunction ResizeUyvyRowUpTo4Rows4;
ResizeRowFunction ResizeUyvyRowUpTo4Rows5;

ResizeRowFunction ResizeUyvyRowUpTo5Rows2;
ResizeRowFunction ResizeUyvyRowUpTo5Rows3;
ResizeRowFunction ResizeUyvyRowUpTo5Rows4;
ResizeRowFunction ResizeUyvyRowUpTo5Rows5;
ResizeRowFunction ResizeUyvyRowUpTo5Rows6;

ResizeRowFunction ResizeUyvyRowOver5Rows2;
ResizeRowFunction ResizeUyvyRowOver5Rows3;
ResizeRowFunction ResizeUyvyRowOver5Rows4;
ResizeRowFunction ResizeUyvyRowOver5Rows5;
ResizeRowFunction ResizeUyvyRowOver5Rows6;
