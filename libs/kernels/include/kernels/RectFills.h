#pragma once

#include <cstdint>

// Rectangle fills, blits and copies. Rectangles given as (x, y, w, h) are clipped to the W x H
// picture; nothing outside the clipped rectangle is touched. Colours are passed as red, green,
// blue (alpha) and stored B, G, R (A); UYVY colours as Y, U, V and stored U, Y, V, Y.

void FillRect32(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h,
                uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
void FillRect24(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h,
                uint8_t red, uint8_t green, uint8_t blue);
// x and w are rounded toward zero to even numbers, so whole pixel pairs are written.
void FillRectUyvy(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h,
                  uint8_t luma, uint8_t u, uint8_t v);
// The inside word in the clipped rectangle, the outside word everywhere else in the picture.
void FillRectAndSurround32(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t x, int32_t y, int32_t w,
                           int32_t h, uint32_t outsideWord, uint32_t insideWord);
// The word everywhere outside the clipped rectangle.
void FillSurround32(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h,
                    uint32_t word);
void FillWords32(void* dst, uint32_t word, uint64_t count);
// low when value < low, else min(value, high).
int32_t ClampInt(int32_t value, int32_t low, int32_t high);

// The source picture placed with its top-left pixel at (x, y).
void BlitRgb32(uint8_t* dst, int32_t W, int32_t H, int32_t dstStride, const uint8_t* src, int32_t srcWidth,
               int32_t srcHeight, int32_t srcStride, int32_t x, int32_t y);
// Straight alpha: B, G, R become floor((255 d + (s - d) a) / 255); the destination A is kept.
void BlitRgb32Alpha(uint8_t* dst, int32_t W, int32_t H, int32_t dstStride, const uint8_t* src, int32_t srcWidth,
                    int32_t srcHeight, int32_t srcStride, int32_t x, int32_t y);
// Premultiplied: B, G, R become s + floor(d (255 - a) / 255), stored without saturation.
void BlitRgb32Premultiplied(uint8_t* dst, int32_t W, int32_t H, int32_t dstStride, const uint8_t* src, int32_t srcWidth,
                            int32_t srcHeight, int32_t srcStride, int32_t x, int32_t y);
// One colour blended over the rectangle; pixels are 3 + extraBytesPerPixel bytes.
void BlendRectColorRgb(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t extraBytesPerPixel, int32_t x,
                       int32_t y, int32_t w, int32_t h, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
// Corners with exclusive right and bottom edges; whole pixel pairs from the even column at or
// left of x0.
void CopyRectUyvy(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                  int32_t x0, int32_t y0, int32_t x1, int32_t y1);
