/*
 * Resizes a region of four- or three-byte pixels, UYVY and I420 images, either by picking the
 * nearest sample or by 3- or 4-tap integer filters. Every scaler walks the output in 16.16 fixed
 * point: a step is source span over output size, and output index i maps to position i * step,
 * whose top 16 bits choose the source column or row and whose bits 8..15 give a 0..255 fraction
 * for the tap weights. The tap paths describe each channel as an SPlane, whose reads are clamped
 * at its last column and row, and call Weigh or Filter once per output byte. A call that fails its
 * size check returns without writing.
 */
#include "kernels/TapScalers.h"

#include <algorithm>
#include <cstring>

namespace {

// Source span over output size in 16.16; for example region 640 into 320 gives 131072 (2.0), so
// output i reads source i * 2. outSize must be at least 1, which Empty checks before every call
// here.
int32_t NearestStep(int32_t regionSize, int32_t outSize)
{
    return static_cast<int32_t>((int64_t{regionSize} << 16) / outSize);
}

// The product is formed in 64 bits and then narrowed to 32; its integer part (>> 16) is the source
// column or row.
int32_t Position(int64_t index, int32_t step) { return static_cast<int32_t>(index * step); }

// Tap weights for a fraction, across and down, and the final shift.
struct STaps {
    // Number of taps each way; Weigh sums count * count products.
    int count;
    // Right shift that brings the weighted sum back to the 0..255 range.
    int shift;
    void (*across)(int f, int (&w)[4]);
    void (*down)(int f, int (&w)[4]);
};

// Each set sums to 512 for any f, so the weights of both directions multiply to 512 * 512 = 2^18,
// which the shift of 18 removes; for f = 64 the set is 192, 256, 64, and w[3] is never read
// because count is 3.
void Three(int f, int (&w)[4]) { w[0] = 256 - f, w[1] = 256, w[2] = f, w[3] = 0; }
void FourAcross(int f, int (&w)[4]) { w[0] = 256 - f, w[1] = 240, w[2] = 240, w[3] = f; }
// For f = 128 the across set is 128, 240, 240, 128 and the down set is 113, 240, 240, 113 after
// integer division.
void FourDown(int f, int (&w)[4]) { w[0] = (2048 - 8 * f) / 9, w[1] = 240, w[2] = 240, w[3] = 8 * f / 9; }

constexpr STaps kTap3 = {3, 18, Three, Three};
constexpr STaps kTap4 = {4, 19, FourAcross, FourDown};

// One plane of samples: the byte of sample (c, r) at origin + c * step + r * stride; taps past
// the last column or row read that column or row again.
struct SPlane {
    const uint8_t* origin;
    int64_t step, stride;
    // Clamp limits in samples relative to origin; only the upper end is clamped.
    int32_t lastColumn, lastRow;

    int Sample(int32_t c, int32_t r) const
    {
        // Taps that run past the edge repeat the last sample: three taps from column lastColumn -
        // 1 read lastColumn - 1, lastColumn, lastColumn.
        return origin[std::min(c, lastColumn) * step + std::min(r, lastRow) * stride];
    }

    uint8_t Filter(const STaps& t, int32_t positionX, int32_t positionY) const
    {
        // Splits a 16.16 position into column and fraction; positionX 0x28000 (2.5) gives column 2
        // and fraction 128.
        return Filter(t, positionX >> 16, (positionX >> 8) & 255, positionY);
    }

    // Takes the column and fraction already split, so the UYVY chroma planes can pass their
    // half-scale position.
    uint8_t Filter(const STaps& t, int32_t c, int fx, int32_t positionY) const
    {
        int wx[4], wy[4];
        t.across(fx, wx);
        t.down((positionY >> 8) & 255, wy);
        return Weigh(t, c, positionY >> 16, wx, wy);
    }

    // Taps start at (c, r) and extend right and down; each row is weighted across first and the
    // row sums are then weighted down. The largest three-tap sum, 255 * 512 * 512, fits in int.
    uint8_t Weigh(const STaps& t, int32_t c, int32_t r, const int (&wx)[4], const int (&wy)[4]) const
    {
        int sum = 0;
        for (int j = 0; j < t.count; ++j) {
            int row = 0;
            for (int i = 0; i < t.count; ++i)
                row += wx[i] * Sample(c + i, r + j);
            sum += wy[j] * row;
        }
        return static_cast<uint8_t>(sum >> t.shift);
    }
};

int32_t TapStep(const STaps& t, int32_t regionSize, int32_t outSize)
{
    // Subtracting count - 1 keeps the last output's taps inside the region: region 100, 4 taps,
    // output 50 gives step 127139, so output 49 starts at column 95 and reads 95..98.
    return static_cast<int32_t>((int64_t{regionSize - (t.count - 1)} << 16) / outSize);
}

bool Empty(int32_t regionWidth, int32_t regionHeight, int32_t dstWidth, int32_t dstHeight)
{
    // Guards the division in NearestStep and the loops against zero or negative sizes.
    return regionWidth < 1 || regionHeight < 1 || dstWidth < 1 || dstHeight < 1;
}

// Tap filters need as many source pixels as taps each way.
bool TooSmall(const STaps& t, int32_t regionWidth, int32_t regionHeight, int32_t dstWidth, int32_t dstHeight)
{
    // A region of at least count samples keeps TapStep's numerator at 1 or more.
    return regionWidth < t.count || regionHeight < t.count || dstWidth < 1 || dstHeight < 1;
}

template <int Bpp>
void Nearest(const uint8_t* src, int32_t srcStride, int32_t regionX, int32_t regionY, int32_t regionWidth,
             int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstStride)
{
    if (Empty(regionWidth, regionHeight, dstWidth, dstHeight))
        return;
    // Region 3 into output 2 gives step 98304 (1.5), so outputs read columns 0 and 1.
    const int32_t stepX = NearestStep(regionWidth, dstWidth), stepY = NearestStep(regionHeight, dstHeight);
    // Region origin in bytes: regionY rows down and regionX pixels of Bpp bytes across, in 64
    // bits.
    const uint8_t* origin = src + int64_t{regionY} * srcStride + int64_t{regionX} * Bpp;
    for (int32_t i = 0; i < dstHeight; ++i) {
        const uint8_t* row = origin + int64_t{Position(i, stepY) >> 16} * srcStride;
        uint8_t* d = dst + int64_t{i} * dstStride;
        for (int32_t j = 0; j < dstWidth; ++j)
            std::memcpy(d + j * Bpp, row + int64_t{Position(j, stepX) >> 16} * Bpp, Bpp);
    }
}

template <int Bpp>
void Taps(const STaps& t, const uint8_t* src, int32_t srcStride, int32_t regionX, int32_t regionY, int32_t regionWidth,
          int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstStride)
{
    if (TooSmall(t, regionWidth, regionHeight, dstWidth, dstHeight))
        return;
    const int32_t stepX = TapStep(t, regionWidth, dstWidth), stepY = TapStep(t, regionHeight, dstHeight);
    const uint8_t* origin = src + int64_t{regionY} * srcStride + int64_t{regionX} * Bpp;
    for (int32_t i = 0; i < dstHeight; ++i) {
        uint8_t* d = dst + int64_t{i} * dstStride;
        const int32_t y = Position(i, stepY);
        int wy[4];
        // Down weights depend only on the output row, so they are computed once per row.
        t.down((y >> 8) & 255, wy);
        for (int32_t j = 0; j < dstWidth; ++j) {
            const int32_t x = Position(j, stepX);
            int wx[4];
            // Across weights are shared by the channels of one output pixel.
            t.across((x >> 8) & 255, wx);
            // Only bytes 0..2 of each pixel are filtered; with Bpp 4, byte 3 of each output pixel
            // is not written.
            for (int ch = 0; ch < 3; ++ch) {
                // Each channel is a plane whose samples sit Bpp bytes apart, starting ch bytes
                // into the region origin.
                const SPlane plane = {origin + ch, Bpp, srcStride, regionWidth - 1, regionHeight - 1};
                d[j * Bpp + ch] = plane.Weigh(t, x >> 16, y >> 16, wx, wy);
            }
        }
    }
}

void UyvyTaps(const STaps& t, const uint8_t* src, int32_t srcStride, int32_t regionX, int32_t regionY,
              int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
              int32_t dstStride)
{
    if (TooSmall(t, regionWidth, regionHeight, dstWidth, dstHeight))
        return;
    const int32_t stepX = TapStep(t, regionWidth, dstWidth), stepY = TapStep(t, regionHeight, dstHeight);
    // UYVY keeps two pixels per 4-byte group U Y0 V Y1, so an odd regionX starts at the group
    // holding that pixel.
    const uint8_t* origin = src + int64_t{regionY} * srcStride + int64_t{regionX / 2} * 4;
    const int32_t lastRow = regionHeight - 1;
    // Luma bytes sit at odd offsets two apart; U and V sit at offsets 0 and 2 of each group, four
    // apart, with half as many columns.
    const SPlane luma = {origin + 1, 2, srcStride, regionWidth - 1, lastRow};
    const SPlane u = {origin, 4, srcStride, regionWidth / 2 - 1, lastRow};
    const SPlane v = {origin + 2, 4, srcStride, regionWidth / 2 - 1, lastRow};
    for (int32_t i = 0; i < dstHeight; ++i) {
        uint8_t* d = dst + int64_t{i} * dstStride;
        const int32_t y = Position(i, stepY);
        // Each k writes one output group U Y V Y for output pixels 2k and 2k + 1; with an odd
        // dstWidth the last pixel is not written.
        for (int32_t k = 0; k < dstWidth / 2; ++k) {
            // x1 is the position of output pixel 2k + 1, one step after x0.
            const int32_t x0 = Position(2 * int64_t{k}, stepX), x1 = x0 + stepX;
            // Chroma uses x0 at half scale: x0 >> 17 is the chroma column and bits 9..16 its
            // fraction, so x0 = 0x30000 (3.0) gives chroma column 1, fraction 128.
            d[4 * k] = u.Filter(t, x0 >> 17, (x0 >> 9) & 255, y);
            // The two luma samples use the full-scale positions x0 and x1.
            d[4 * k + 1] = luma.Filter(t, x0, y);
            d[4 * k + 2] = v.Filter(t, x0 >> 17, (x0 >> 9) & 255, y);
            d[4 * k + 3] = luma.Filter(t, x1, y);
        }
    }
}

// One plane scaled with the given steps.
void PlaneTaps(const STaps& t, const SPlane& plane, uint8_t* dst, int32_t dstStride, int32_t width, int32_t height,
               int32_t stepX, int32_t stepY)
{
    for (int32_t i = 0; i < height; ++i)
        for (int32_t j = 0; j < width; ++j)
            dst[int64_t{i} * dstStride + j] = plane.Filter(t, Position(j, stepX), Position(i, stepY));
}

void I420Taps(const STaps& t, const uint8_t* srcY, int32_t srcWidth, int32_t srcHeight, int32_t srcYStride,
              const uint8_t* srcU, int32_t srcChromaStride, const uint8_t* srcV, uint8_t* dstY, int32_t dstWidth,
              int32_t dstHeight, int32_t dstYStride, uint8_t* dstU, int32_t dstChromaStride, uint8_t* dstV)
{
    if (TooSmall(t, srcWidth, srcHeight, dstWidth, dstHeight))
        return;
    // The steps from the luma size are reused for the chroma planes, whose source and output are
    // both half size.
    const int32_t stepX = TapStep(t, srcWidth, dstWidth), stepY = TapStep(t, srcHeight, dstHeight);
    PlaneTaps(t, {srcY, 1, srcYStride, srcWidth - 1, srcHeight - 1}, dstY, dstYStride, dstWidth, dstHeight, stepX,
              stepY);
    // Chroma clamp limits come from half the luma size, kept at 0 or above.
    const int32_t lastColumn = std::max(0, srcWidth / 2 - 1), lastRow = std::max(0, srcHeight / 2 - 1);
    // Chroma output size is the luma output size halved and rounded down.
    PlaneTaps(t, {srcU, 1, srcChromaStride, lastColumn, lastRow}, dstU, dstChromaStride, dstWidth / 2, dstHeight / 2,
              stepX, stepY);
    PlaneTaps(t, {srcV, 1, srcChromaStride, lastColumn, lastRow}, dstV, dstChromaStride, dstWidth / 2, dstHeight / 2,
              stepX, stepY);
}

} // namespace

// The two unnamed ints are not read; the region is given relative to src and strides are in bytes.
void ScaleRgb32Nearest(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                       int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                       int32_t dstStride)
{
    Nearest<4>(src, srcStride, regionX, regionY, regionWidth, regionHeight, dst, dstWidth, dstHeight, dstStride);
}

void ScaleRgb24Nearest(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                       int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                       int32_t dstStride)
{
    Nearest<3>(src, srcStride, regionX, regionY, regionWidth, regionHeight, dst, dstWidth, dstHeight, dstStride);
}

void ScaleUyvyNearest(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                      int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                      int32_t dstStride)
{
    // Output is written in pixel pairs, so fewer than two output columns writes nothing.
    if (Empty(regionWidth, regionHeight, dstWidth, dstHeight) || dstWidth < 2)
        return;
    const int32_t stepX = NearestStep(regionWidth, dstWidth), stepY = NearestStep(regionHeight, dstHeight);
    // An odd regionX starts at the 4-byte group holding that pixel.
    const uint8_t* origin = src + int64_t{regionY} * srcStride + int64_t{regionX / 2} * 4;
    for (int32_t i = 0; i < dstHeight; ++i) {
        const uint8_t* row = origin + int64_t{Position(i, stepY) >> 16} * srcStride;
        uint8_t* d = dst + int64_t{i} * dstStride;
        for (int32_t k = 0; k < dstWidth / 2; ++k) {
            // p0 and p1 are the source pixels of output pixels 2k and 2k + 1.
            const int32_t p0 = Position(2 * int64_t{k}, stepX) >> 16,
                          p1 = (Position(2 * int64_t{k}, stepX) + stepX) >> 16;
            // Copying the whole source group that holds p0 supplies U and V; its luma bytes are
            // then overwritten, since pixel p's Y is at byte 2p + 1. Region 4 into 2 gives step
            // 2.0, p0 = 0, p1 = 2, and Y from bytes 1 and 5.
            std::memcpy(d + 4 * k, row + 4 * (p0 / 2), 4);
            d[4 * k + 1] = row[2 * p0 + 1];
            d[4 * k + 3] = row[2 * p1 + 1];
        }
    }
}

void ScaleI420Nearest(const uint8_t* srcY, int32_t, int32_t, int32_t srcYStride, const uint8_t* srcU,
                      int32_t srcChromaStride, const uint8_t* srcV, int32_t regionX, int32_t regionY,
                      int32_t regionWidth, int32_t regionHeight, uint8_t* dstY, int32_t dstWidth, int32_t dstHeight,
                      int32_t dstYStride, uint8_t* dstU, int32_t dstChromaStride, uint8_t* dstV)
{
    // Output is written in 2x2 blocks, so fewer than two output rows writes nothing.
    if (Empty(regionWidth, regionHeight, dstWidth, dstHeight) || dstHeight < 2)
        return;
    const int32_t stepX = NearestStep(regionWidth, dstWidth), stepY = NearestStep(regionHeight, dstHeight);
    const uint8_t* luma = srcY + int64_t{regionY} * srcYStride + regionX;
    const int64_t chromaOrigin = int64_t{regionY / 2} * srcChromaStride + regionX / 2;
    for (int32_t i = 0; i < dstHeight / 2; ++i) {
        const int32_t y = Position(2 * int64_t{i}, stepY);
        // The second output row of each pair reads the source row directly below the first,
        // clamped to the region, and not the row at its own position: with step 4.0, i = 1 reads
        // rows 4 and 5.
        const int32_t row = y >> 16, below = std::min(row + 1, regionHeight - 1);
        // Chroma rows are taken at half scale (y >> 17), counted from the chroma origin at regionY
        // / 2.
        const int64_t chromaRow = chromaOrigin + int64_t{y >> 17} * srcChromaStride;
        for (int32_t k = 0; k < dstWidth / 2; ++k) {
            const int32_t x0 = Position(2 * int64_t{k}, stepX), x1 = x0 + stepX;
            for (int line = 0; line < 2; ++line) {
                const uint8_t* s = luma + int64_t{line == 0 ? row : below} * srcYStride;
                uint8_t* d = dstY + int64_t{2 * i + line} * dstYStride;
                d[2 * k] = s[x0 >> 16];
                d[2 * k + 1] = s[x1 >> 16];
            }
            // Chroma column is x0 at half scale, shared by both luma rows of the block.
            dstU[int64_t{i} * dstChromaStride + k] = srcU[chromaRow + (x0 >> 17)];
            dstV[int64_t{i} * dstChromaStride + k] = srcV[chromaRow + (x0 >> 17)];
        }
    }
}

// Scales only vertically: rows are rowBytes apart in both buffers and output row i copies source
// row (i * step) >> 16.
void ScaleRowsNearest(const uint8_t* src, int32_t srcRows, int32_t rowBytes, uint8_t* dst, int32_t dstRows)
{
    if (srcRows < 1 || dstRows < 1 || rowBytes < 1)
        return;
    const int32_t step = NearestStep(srcRows, dstRows);
    for (int32_t i = 0; i < dstRows; ++i)
        std::memcpy(dst + int64_t{i} * rowBytes, src + int64_t{Position(i, step) >> 16} * rowBytes,
                    static_cast<size_t>(rowBytes));
}

// The unnamed ints are not read.
void ScaleRgb32Tap3(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                    int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                    int32_t dstStride)
{
    Taps<4>(kTap3, src, srcStride, regionX, regionY, regionWidth, regionHeight, dst, dstWidth, dstHeight, dstStride);
}

void ScaleRgb32Tap4(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                    int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                    int32_t dstStride)
{
    Taps<4>(kTap4, src, srcStride, regionX, regionY, regionWidth, regionHeight, dst, dstWidth, dstHeight, dstStride);
}

void ScaleRgb24Tap3(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                    int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                    int32_t dstStride)
{
    Taps<3>(kTap3, src, srcStride, regionX, regionY, regionWidth, regionHeight, dst, dstWidth, dstHeight, dstStride);
}

void ScaleRgb24Tap4(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                    int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                    int32_t dstStride)
{
    Taps<3>(kTap4, src, srcStride, regionX, regionY, regionWidth, regionHeight, dst, dstWidth, dstHeight, dstStride);
}

void ScaleUyvyTap3(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                   int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                   int32_t dstStride)
{
    UyvyTaps(kTap3, src, srcStride, regionX, regionY, regionWidth, regionHeight, dst, dstWidth, dstHeight, dstStride);
}

void ScaleUyvyTap4(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                   int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                   int32_t dstStride)
{
    UyvyTaps(kTap4, src, srcStride, regionX, regionY, regionWidth, regionHeight, dst, dstWidth, dstHeight, dstStride);
}

// Scales the whole source image; there is no region argument.
void ScaleI420Tap3(const uint8_t* srcY, int32_t srcWidth, int32_t srcHeight, int32_t srcYStride, const uint8_t* srcU,
                   int32_t srcChromaStride, const uint8_t* srcV, uint8_t* dstY, int32_t dstWidth, int32_t dstHeight,
                   int32_t dstYStride, uint8_t* dstU, int32_t dstChromaStride, uint8_t* dstV)
{
    I420Taps(kTap3, srcY, srcWidth, srcHeight, srcYStride, srcU, srcChromaStride, srcV, dstY, dstWidth, dstHeight,
             dstYStride, dstU, dstChromaStride, dstV);
}

void ScaleI420Tap4(const uint8_t* srcY, int32_t srcWidth, int32_t srcHeight, int32_t srcYStride, const uint8_t* srcU,
                   int32_t srcChromaStride, const uint8_t* srcV, uint8_t* dstY, int32_t dstWidth, int32_t dstHeight,
                   int32_t dstYStride, uint8_t* dstU, int32_t dstChromaStride, uint8_t* dstV)
{
    I420Taps(kTap4, srcY, srcWidth, srcHeight, srcYStride, srcU, srcChromaStride, srcV, dstY, dstWidth, dstHeight,
             dstYStride, dstU, dstChromaStride, dstV);
}
