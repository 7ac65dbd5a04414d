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

// The per-picture entry installed by a set-up: destination at the active area's top-left pixel,
// destination stride, active width and height, source, source stride, source width and height
// (unused), line table, row table.
using ResizeRowCallback = void (*)(uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, const uint8_t* src,
                                   int32_t srcStride, int32_t srcWidth, int32_t srcHeight, const uint8_t* lineTable,
                                   const uint8_t* rowTable);

int64_t GetResizeRowTableSize(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight);
int64_t GetResizeLineTableSize(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight);

// Fills both tables and stores the class's callback. A geometry that
// UyvyResizeGeometryIsSupported refuses gets a callback that writes nothing and reads nothing.
void SetupUyvyResize(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight, int32_t interlaced,
                     uint8_t* lineTable, uint8_t* rowTable, ResizeRowCallback* callback);

// True when the kernels of the geometry's class stay within the source lines: non-negative
// active sizes, a positive source height and an even source width of at least one class window.
bool UyvyResizeGeometryIsSupported(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight);
