/*
 * Turns, flips and reorders the channels of packed and planar pictures with plain per-pixel
 * copies. Every rotation of 8-, 24- and 32-bit pixels goes through RotateRegion, which maps each
 * source pixel to its place in the destination. For quarter turns that destination is h wide and w
 * tall. Rotate covers the whole picture in one pass and RotateTiled covers it in 128 x 128 blocks.
 * The 4:2:2 formats are turned by whole Y-U-Y-V pairs, and I420 by rotating its luma plane and its
 * two half-size chroma planes separately. The red/blue functions exchange bytes 0 and 2 of each
 * pixel, either in place or from a source into a destination.
 */
#include "kernels/Rotations.h"

#include <algorithm>
#include <cstring>

namespace {

// kCcw and kCw are quarter turns that swap width and height; k180 keeps the picture's size.
enum class ETurn { kCcw, kCw, k180 };

// Side, in pixels, of the square blocks RotateTiled visits; it changes only the order of visiting,
// not the result.
constexpr int32_t kTile = 128;

// Source rows [y0, y1) and columns [x0, x1) of a w x h picture to their turned places.
template <int Bpp>
void RotateRegion(const uint8_t* src, int32_t w, int32_t h, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                  ETurn turn, int32_t y0, int32_t y1, int32_t x0, int32_t x1)
{
    for (int32_t y = y0; y < y1; ++y) {
        // The 64-bit cast keeps y * stride from overflowing 32 bits on large pictures.
        const uint8_t* s = src + int64_t{y} * srcStride;
        for (int32_t x = x0; x < x1; ++x) {
            // Destination row and column of source pixel (x, y). Counterclockwise sends x to row w
            // - 1 - x and y to column y; clockwise sends x to row x and y to column h - 1 - y.
            // Example with w = 3, h = 2: pixel (0, 0) lands at row 2, column 0 counterclockwise,
            // and at row 0, column 1 clockwise.
            const int32_t row = turn == ETurn::kCcw ? w - 1 - x : turn == ETurn::kCw ? x : h - 1 - y;
            const int32_t col = turn == ETurn::kCcw ? y : turn == ETurn::kCw ? h - 1 - y : w - 1 - x;
            // Bpp bytes are copied unchanged, so the channel order of each pixel is kept.
            std::memcpy(dst + int64_t{row} * dstStride + int64_t{col} * Bpp, s + int64_t{x} * Bpp, Bpp);
        }
    }
}

template <int Bpp>
void Rotate(const uint8_t* src, int32_t w, int32_t h, int32_t srcStride, uint8_t* dst, int32_t dstStride, ETurn turn)
{
    // Empty pictures write nothing.
    if (h < 1 || w < 1)
        return;
    RotateRegion<Bpp>(src, w, h, srcStride, dst, dstStride, turn, 0, h, 0, w);
}

template <int Bpp>
void RotateTiled(const uint8_t* src, int32_t w, int32_t h, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                 ETurn turn)
{
    if (h < 1 || w < 1)
        return;
    // Edge tiles are cut to the picture by std::min; for example, w = 300 gives the column ranges
    // [0, 128), [128, 256) and [256, 300).
    for (int32_t y = 0; y < h; y += kTile)
        for (int32_t x = 0; x < w; x += kTile)
            RotateRegion<Bpp>(src, w, h, srcStride, dst, dstStride, turn, y, std::min(y + kTile, h), x,
                              std::min(x + kTile, w));
}

// Byte positions of Y0, U, Y1, V in a 4:2:2 pair.
struct SPairLayout {
    int y0, u, y1, v;
};
// In UYVY the chroma byte leads each half of the pair; in YUYV the luma byte does.
constexpr SPairLayout kUyvy = {1, 0, 3, 2};
constexpr SPairLayout kYuyv = {0, 1, 2, 3};

// Writing through the layout lets the same rotation code serve both UYVY and YUYV.
void PutPair(uint8_t* d, const SPairLayout& l, int y0, int u, int y1, int v)
{
    d[l.y0] = static_cast<uint8_t>(y0);
    d[l.u] = static_cast<uint8_t>(u);
    d[l.y1] = static_cast<uint8_t>(y1);
    d[l.v] = static_cast<uint8_t>(v);
}

// Each source pair of a row pair becomes two stacked destination pairs.
void RotatePairs90(const uint8_t* src, int32_t w, int32_t h, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                   const SPairLayout& l, bool clockwise)
{
    // A one-row picture has no row pair, so nothing is written.
    if (h < 2)
        return;
    // An odd trailing column or row is not carried: w = 5 gives 2 pairs and h = 3 gives 1 row
    // pair. The destination is 2 * rowPairs pixels wide and 2 * pairs rows tall.
    const int32_t pairs = w / 2, rowPairs = h / 2;
    for (int32_t i = 0; i < rowPairs; ++i) {
        const uint8_t* rowA = src + int64_t{2 * i} * srcStride;
        const uint8_t* rowB = rowA + srcStride;
        for (int32_t j = 0; j < pairs; ++j) {
            const uint8_t* a = rowA + 4 * j;
            const uint8_t* b = rowB + 4 * j;
            // Two vertically adjacent source pairs end up in two different destination rows that
            // share one chroma, so U and V are averaged and rounded down: 100 and 103 give 101.
            const int u = (a[l.u] + b[l.u]) >> 1, v = (a[l.v] + b[l.v]) >> 1;
            // Destination rows of the pair's two pixels. Clockwise, source column x goes to row x;
            // counterclockwise, it goes to row 2 * pairs - 1 - x. Example with pairs = 2, j = 1:
            // rows 2 and 3 clockwise, rows 1 and 0 counterclockwise.
            const int32_t first = clockwise ? 2 * j : 2 * pairs - 1 - 2 * j;
            const int32_t second = clockwise ? 2 * j + 1 : 2 * pairs - 2 - 2 * j;
            // Clockwise, the last row pair lands in the leftmost destination pair;
            // counterclockwise, the first one does.
            const int32_t column = clockwise ? rowPairs - 1 - i : i;
            uint8_t* d0 = dst + int64_t{first} * dstStride + 4 * column;
            uint8_t* d1 = dst + int64_t{second} * dstStride + 4 * column;
            if (clockwise) {
                // Clockwise, the lower source row supplies the left pixel of each destination
                // pair; counterclockwise, the upper row does.
                PutPair(d0, l, b[l.y0], u, a[l.y0], v);
                PutPair(d1, l, b[l.y1], u, a[l.y1], v);
            } else {
                PutPair(d0, l, a[l.y0], u, b[l.y0], v);
                PutPair(d1, l, a[l.y1], u, b[l.y1], v);
            }
        }
    }
}

// Reverses the row order and the pair order, and swaps Y0 with Y1 inside each pair, so every row
// is fully mirrored while chroma stays with its pair. An odd last pixel in a row is not carried.
void RotatePairs180(const uint8_t* src, int32_t w, int32_t h, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                    const SPairLayout& l)
{
    const int32_t pairs = w / 2;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = src + int64_t{y} * srcStride;
        uint8_t* d = dst + int64_t{h - 1 - y} * dstStride;
        for (int32_t j = 0; j < pairs; ++j) {
            const uint8_t* p = s + 4 * j;
            PutPair(d + 4 * (pairs - 1 - j), l, p[l.y1], p[l.u], p[l.y0], p[l.v]);
        }
    }
}

// The luma plane turns at full size and each chroma plane at width / 2 by height / 2, rounded
// down; a one-row picture gets only its luma plane turned.
void RotateI420(const uint8_t* srcY, int32_t srcYStride, const uint8_t* srcU, int32_t srcUStride, const uint8_t* srcV,
                int32_t srcVStride, int32_t width, int32_t height, uint8_t* dstY, int32_t dstYStride, uint8_t* dstU,
                int32_t dstUStride, uint8_t* dstV, int32_t dstVStride, ETurn turn)
{
    if (height < 1)
        return;
    Rotate<1>(srcY, width, height, srcYStride, dstY, dstYStride, turn);
    if (height < 2)
        return;
    Rotate<1>(srcU, width / 2, height / 2, srcUStride, dstU, dstUStride, turn);
    Rotate<1>(srcV, width / 2, height / 2, srcVStride, dstV, dstVStride, turn);
}

// Exchanges bytes 0 and 2 of every pixel in place, leaving byte 1 and, for 32-bit pixels, byte 3
// as they are. width is 64-bit so the contiguous callers can pass the pixel count of the whole
// picture as a single row with stride 0.
template <int Bpp>
void SwapRows(uint8_t* picture, int64_t width, int32_t height, int64_t stride)
{
    for (int32_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x)
            std::swap(picture[y * stride + x * Bpp], picture[y * stride + x * Bpp + 2]);
}

// Each destination pixel gets the source pixel with bytes 0 and 2 exchanged. Both pictures use the
// same stride, and for 32-bit pixels byte 3 of the destination is not written.
template <int Bpp>
void CopySwap(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride)
{
    if (width < 1 || height < 1)
        return;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + int64_t{y} * stride;
        uint8_t* d = dst + int64_t{y} * stride;
        for (int32_t x = 0; x < width; ++x) {
            d[Bpp * x] = s[Bpp * x + 2];
            d[Bpp * x + 1] = s[Bpp * x + 1];
            d[Bpp * x + 2] = s[Bpp * x];
        }
    }
}

// Pixel count of a packed picture, or 0 when either side is not positive, so nothing is touched.
int64_t Contiguous(int32_t width, int32_t height) { return width > 0 && height > 0 ? int64_t{width} * height : 0; }

} // namespace

// Mirrors the picture vertically by swapping the whole stride-long rows i and height - 1 - i; with
// an odd height the middle row stays. Nothing happens below two rows or below a 4-byte stride.
void FlipRowsInPlace(uint8_t* picture, int32_t stride, int32_t height)
{
    if (height < 2 || stride < 4)
        return;
    for (int32_t i = 0; i < height / 2; ++i)
        std::swap_ranges(picture + int64_t{i} * stride, picture + int64_t{i + 1} * stride,
                         picture + int64_t{height - 1 - i} * stride);
}

void SwapRedBlue24(uint8_t* picture, int32_t width, int32_t height, int32_t stride)
{
    SwapRows<3>(picture, width, height, stride);
}

void SwapRedBlue32(uint8_t* picture, int32_t width, int32_t height, int32_t stride)
{
    SwapRows<4>(picture, width, height, stride);
}

// The picture is handled as one packed run of width * height pixels.
void SwapRedBlue24Contiguous(uint8_t* picture, int32_t width, int32_t height)
{
    SwapRows<3>(picture, Contiguous(width, height), 1, 0);
}

void SwapRedBlue32Contiguous(uint8_t* picture, int32_t width, int32_t height)
{
    SwapRows<4>(picture, Contiguous(width, height), 1, 0);
}

// Only 24 and 32 bits per pixel are handled; any other depth returns with the picture unchanged.
void SwapRedBlueInPlace(uint8_t* picture, int32_t width, int32_t height, int32_t stride, int32_t bitsPerPixel)
{
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return;
    const int32_t bpp = bitsPerPixel / 8;
    // A stride of 0, or one equal to the packed row length, takes the single-run path. For
    // example, width 10 at 24 bits with stride 30 counts as packed, while stride 32 counts as
    // strided.
    const bool strided = stride != 0 && int64_t{stride} != int64_t{width} * bpp;
    if (bpp == 4)
        strided ? SwapRedBlue32(picture, width, height, stride) : SwapRedBlue32Contiguous(picture, width, height);
    else
        strided ? SwapRedBlue24(picture, width, height, stride) : SwapRedBlue24Contiguous(picture, width, height);
}

void CopySwapRedBlue24(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride)
{
    CopySwap<3>(src, dst, width, height, stride);
}

void CopySwapRedBlue32(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride)
{
    CopySwap<4>(src, dst, width, height, stride);
}

// Depths other than 24 and 32 write nothing.
void CopySwapRedBlue(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride,
                     int32_t bitsPerPixel)
{
    if (bitsPerPixel == 32)
        CopySwap<4>(src, dst, width, height, stride);
    else if (bitsPerPixel == 24)
        CopySwap<3>(src, dst, width, height, stride);
}

// The quarter-turn wrappers write a destination that is height pixels wide and width pixels tall,
// so dstStride must cover the new width.
void Rotate32Ccw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride)
{
    Rotate<4>(src, width, height, srcStride, dst, dstStride, ETurn::kCcw);
}

void Rotate32By180(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                   int32_t dstStride)
{
    Rotate<4>(src, width, height, srcStride, dst, dstStride, ETurn::k180);
}

void Rotate32Cw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride)
{
    Rotate<4>(src, width, height, srcStride, dst, dstStride, ETurn::kCw);
}

// Gives the same result as Rotate32Ccw, visited tile by tile.
void Rotate32CcwTiled(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t dstStride)
{
    RotateTiled<4>(src, width, height, srcStride, dst, dstStride, ETurn::kCcw);
}

void Rotate32CwTiled(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                     int32_t dstStride)
{
    RotateTiled<4>(src, width, height, srcStride, dst, dstStride, ETurn::kCw);
}

void Rotate24Ccw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride)
{
    Rotate<3>(src, width, height, srcStride, dst, dstStride, ETurn::kCcw);
}

void Rotate24By180(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                   int32_t dstStride)
{
    Rotate<3>(src, width, height, srcStride, dst, dstStride, ETurn::k180);
}

void Rotate24Cw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride)
{
    Rotate<3>(src, width, height, srcStride, dst, dstStride, ETurn::kCw);
}

void Rotate24CcwTiled(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t dstStride)
{
    RotateTiled<3>(src, width, height, srcStride, dst, dstStride, ETurn::kCcw);
}

void Rotate24CwTiled(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                     int32_t dstStride)
{
    RotateTiled<3>(src, width, height, srcStride, dst, dstStride, ETurn::kCw);
}

void Rotate8Ccw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride)
{
    Rotate<1>(src, width, height, srcStride, dst, dstStride, ETurn::kCcw);
}

void Rotate8By180(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride)
{
    Rotate<1>(src, width, height, srcStride, dst, dstStride, ETurn::k180);
}

void Rotate8Cw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride)
{
    Rotate<1>(src, width, height, srcStride, dst, dstStride, ETurn::kCw);
}

// Turns by pairs; RotatePairs90 averages the chroma and drops an odd row or column.
void RotateUyvyCcw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                   int32_t dstStride)
{
    RotatePairs90(src, width, height, srcStride, dst, dstStride, kUyvy, false);
}

void RotateUyvyBy180(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                     int32_t dstStride)
{
    RotatePairs180(src, width, height, srcStride, dst, dstStride, kUyvy);
}

void RotateUyvyCw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride)
{
    RotatePairs90(src, width, height, srcStride, dst, dstStride, kUyvy, true);
}

void RotateYuyvCcw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                   int32_t dstStride)
{
    RotatePairs90(src, width, height, srcStride, dst, dstStride, kYuyv, false);
}

void RotateYuyvBy180(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                     int32_t dstStride)
{
    RotatePairs180(src, width, height, srcStride, dst, dstStride, kYuyv);
}

void RotateYuyvCw(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst, int32_t dstStride)
{
    RotatePairs90(src, width, height, srcStride, dst, dstStride, kYuyv, true);
}

void RotateI420Ccw(const uint8_t* srcY, int32_t srcYStride, const uint8_t* srcU, int32_t srcUStride,
                   const uint8_t* srcV, int32_t srcVStride, int32_t width, int32_t height, uint8_t* dstY,
                   int32_t dstYStride, uint8_t* dstU, int32_t dstUStride, uint8_t* dstV, int32_t dstVStride)
{
    RotateI420(srcY, srcYStride, srcU, srcUStride, srcV, srcVStride, width, height, dstY, dstYStride, dstU, dstUStride,
               dstV, dstVStride, ETurn::kCcw);
}

void RotateI420By180(const uint8_t* srcY, int32_t srcYStride, const uint8_t* srcU, int32_t srcUStride,
                     const uint8_t* srcV, int32_t srcVStride, int32_t width, int32_t height, uint8_t* dstY,
                     int32_t dstYStride, uint8_t* dstU, int32_t dstUStride, uint8_t* dstV, int32_t dstVStride)
{
    RotateI420(srcY, srcYStride, srcU, srcUStride, srcV, srcVStride, width, height, dstY, dstYStride, dstU, dstUStride,
               dstV, dstVStride, ETurn::k180);
}

void RotateI420Cw(const uint8_t* srcY, int32_t srcYStride, const uint8_t* srcU, int32_t srcUStride, const uint8_t* srcV,
                  int32_t srcVStride, int32_t width, int32_t height, uint8_t* dstY, int32_t dstYStride, uint8_t* dstU,
                  int32_t dstUStride, uint8_t* dstV, int32_t dstVStride)
{
    RotateI420(srcY, srcYStride, srcU, srcUStride, srcV, srcVStride, width, height, dstY, dstYStride, dstU, dstUStride,
               dstV, dstVStride, ETurn::kCw);
}
