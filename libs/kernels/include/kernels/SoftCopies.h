#pragma once

#include <cstdint>

// Soft-edged copies of a rectangle (x0, y0, x1, y1; right and bottom edges exclusive) from a
// UYVY source into a UYVY destination of the same W x H. Fades are linear 16.16 ramps from
// 0xffff00 with the step 0xffff00 / fade; a fade of 0 copies whole pixel pairs as CopyRectUyvy
// does. Nothing outside the picture is touched.

// The source inside the rectangle, its right edge faded over `fade` columns (rounded down to even).
void CopyRectUyvySoftRight(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                           int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade);
// The same with the left edge faded.
void CopyRectUyvySoftLeft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                          int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade);
// Both side edges faded; overlapping fades meet at the midpoint.
void CopyRectUyvySoftSides(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                           int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade);
// The top edge faded over `fade` rows.
void CopyRectUyvySoftTop(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                         int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade);
// The bottom edge faded; a fade taller than the rectangle starts above it.
void CopyRectUyvySoftBottom(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                            int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade);
// Top and bottom edges faded.
void CopyRectUyvySoftTopBottom(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                               int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade);
// In the rectangle's rows, the source left and right of it, fading toward its inside.
void CopyRectUyvyOutsideColumnsSoft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                    int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade);
// In the rectangle's columns, the source above and below it, fading toward its inside.
void CopyRectUyvyOutsideRowsSoft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                 int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade);
// Rows y0 to y1 from x0 to a slanted edge at x1 in row y0 that moves by `slope` per row.
void CopyRectUyvySlantedRight(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                              int32_t H, float slope, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade);
// Rows y0 to y1 from a slanted edge at x0 in row y0 to x1.
void CopyRectUyvySlantedLeft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                             int32_t H, float slope, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade);

// Rounded corners: two adjacent edges faded (fadeV rows, fadeH columns) and their corner shaded
// by a quarter ellipse centred on the inner edges with those radii. The inside forms copy the
// rectangle; the outside forms copy the quadrant beyond the corner, outside the rectangle.
void CopyRectUyvyRoundTopLeft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                              int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeV, int32_t fadeH);
void CopyRectUyvyRoundTopRight(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                               int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeV, int32_t fadeH);
void CopyRectUyvyRoundBottomLeft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                 int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeV,
                                 int32_t fadeH);
void CopyRectUyvyRoundBottomRight(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                  int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeV,
                                  int32_t fadeH);
void CopyOutsideRectUyvyRoundTopLeft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                     int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeV,
                                     int32_t fadeH);
void CopyOutsideRectUyvyRoundTopRight(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                      int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeV,
                                      int32_t fadeH);
void CopyOutsideRectUyvyRoundBottomLeft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride,
                                        int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                        int32_t fadeV, int32_t fadeH);
void CopyOutsideRectUyvyRoundBottomRight(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride,
                                         int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                         int32_t fadeV, int32_t fadeH);
// All four edges and corners; bands that overlap meet at the midpoints.
void CopyRectUyvyRounded(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                         int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeTop, int32_t fadeBottom,
                         int32_t fadeLeft, int32_t fadeRight);
void CopyOutsideRectUyvyRounded(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeTop,
                                int32_t fadeBottom, int32_t fadeLeft, int32_t fadeRight);
