/*
 * Warps a two-byte-per-pixel picture between a top and a bottom edge that move linearly across its
 * width: each destination column x takes source row (y - top[x]) * scale[x], stretching the
 * column's span between the edges over the full height. Pixels outside the region covered by the
 * edges stay zero. WalkBands walks the rows of that region in three bands and hands FillRow each
 * row's covered columns. Columns run in strips of kStrip so the per-column tables fit on the
 * stack, and an optional mask marks written pixels with 255.
 */
#include "kernels/Keystone.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kStrip = 1920;

// Pixels [first, end) of a row; the tables hold the columns from `tableColumn` on.
void FillRow(const uint8_t* src, int64_t srcStride, uint8_t* dstRow, int32_t height, int32_t y, int32_t first,
             int32_t end, int32_t grouped, const float* top, const float* scale, int32_t tableColumn)
{
    const float last = static_cast<float>(height - 1);
    for (int32_t x = first; x < end; ++x) {
        // Tables are indexed relative to tableColumn, so the caller's tables must start at that
        // column.
        const float r = (static_cast<float>(y) - top[x - tableColumn]) * scale[x - tableColumn];
        int32_t row = 0;
        // Columns below `grouped` round to nearest and clamp to [0, height - 1]; the others
        // truncate, sending NaN or negative rows to 0. For r = 2.6 these give rows 3 and 2.
        if (x < grouped)
            row = static_cast<int32_t>(std::nearbyint(std::max(0.0f, std::min(last, r))));
        else
            row = !(r >= 0.0f) ? 0 : r >= static_cast<float>(height) ? height - 1 : static_cast<int32_t>(r);
        std::memcpy(dstRow + 2 * int64_t{x}, src + row * srcStride + 2 * int64_t{x}, 2);
    }
}

// Which columns a band row covers.
enum class ECover { kNone, kToXl, kAll, kToXr, kXrToXl, kXrToEnd, kXlToEnd, kXlToXr };

struct SBand {
    int32_t from, to;
    ECover cover;
};

bool UsesXl(ECover c)
{
    return c == ECover::kToXl || c == ECover::kXrToXl || c == ECover::kXlToEnd || c == ECover::kXlToXr;
}
bool UsesXr(ECover c)
{
    return c == ECover::kToXr || c == ECover::kXrToXl || c == ECover::kXrToEnd || c == ECover::kXlToXr;
}

// Clamping to ±1e9 keeps the float-to-int conversion in range for extreme edge values.
int32_t Truncated(float v) { return static_cast<int32_t>(std::max(-1.0e9f, std::min(1.0e9f, v))); }

struct SGeometry {
    float tl, bl, tr, br;
    int32_t width, height;
};

// Walks the band rows in order, handing each row and its covered columns [p, q) to `row`.
template <class RowFn>
void WalkBands(const SGeometry& g, RowFn&& row)
{
    const float w = static_cast<float>(g.width);
    // Column steps per row at which each edge's crossing point moves; with width 100, tl 0 and tr
    // 50, ct is 2. Flat edges give 0.
    const float ct = g.tr != g.tl ? w / (g.tr - g.tl) : 0.0f;
    const float cb = g.br != g.bl ? w / (g.br - g.bl) : 0.0f;
    const int32_t TL = Truncated(g.tl), BL = Truncated(g.bl), TR = Truncated(g.tr), BR = Truncated(g.br);
    SBand bands[3] = {};
    float xl = 0.0f, xr = 0.0f;
    // The three bands come from the order of the four edge heights, and xl and xr start at the
    // side each edge enters from, 0 or the full width.
    if (g.tl <= g.tr) {
        if (g.br <= g.bl) {
            bands[0] = {TL, TR, ECover::kToXl}, bands[1] = {TR, BR, ECover::kAll}, bands[2] = {BR, BL, ECover::kToXr};
            xr = w;
        } else if (g.bl < g.tr) {
            bands[0] = {TL, BL, ECover::kToXl}, bands[1] = {BL, TR, ECover::kXrToXl};
            bands[2] = {TR, BR, ECover::kXrToEnd};
        } else {
            bands[0] = {TL, TR, ECover::kToXl}, bands[1] = {TR, BL, ECover::kAll},
            bands[2] = {BL, BR, ECover::kXrToEnd};
        }
    } else {
        xl = w;
        if (g.bl <= g.br) {
            bands[0] = {TR, TL, ECover::kXlToEnd}, bands[1] = {TL, BL, ECover::kAll};
            bands[2] = {BL, BR, ECover::kXrToEnd};
        } else if (g.br < g.tl) {
            bands[0] = {TR, BR, ECover::kXlToEnd}, bands[1] = {BR, TL, ECover::kXlToXr},
            bands[2] = {TL, BL, ECover::kToXr};
            xr = w;
        } else {
            bands[0] = {TR, TL, ECover::kXlToEnd}, bands[1] = {TL, BR, ECover::kAll},
            bands[2] = {BR, BL, ECover::kToXr};
            xr = w;
        }
    }
    for (const SBand& band : bands) {
        // Edge positions are read before the step, so the first row of a kToXl band covers [0, 0),
        // the next [0, 2) in the example above.
        for (int32_t y = band.from; y < band.to; ++y) {
            const int32_t l = Truncated(xl), r = Truncated(xr);
            int32_t p = 0, q = g.width;
            switch (band.cover) {
            case ECover::kToXl:
                q = l;
                break;
            case ECover::kToXr:
                q = r;
                break;
            case ECover::kXrToXl:
                p = r, q = l;
                break;
            case ECover::kXrToEnd:
                p = r;
                break;
            case ECover::kXlToEnd:
                p = l;
                break;
            case ECover::kXlToXr:
                p = l, q = r;
                break;
            default:
                break;
            }
            // Rows outside the picture are skipped, but the edges below still advance, keeping
            // later rows aligned.
            if (y >= 0 && y < g.height)
                row(y, std::clamp(p, 0, g.width), std::clamp(q, 0, g.width));
            xl += UsesXl(band.cover) ? ct : 0.0f;
            xr += UsesXr(band.cover) ? cb : 0.0f;
        }
    }
}

double Fraction(double f) { return std::min(1.0, std::max(0.0, f)); }

} // namespace

void KeystoneRowUyvy(const uint8_t* src, int64_t srcStride, uint8_t* dstRow, int32_t height, int32_t y, int32_t first,
                     int32_t count, const float* top, const float* scale)
{
    if (count <= 0 || height < 1)
        return;
    // Tables are indexed by absolute column; all but the last count % 4 pixels use rounding to
    // nearest.
    FillRow(src, srcStride, dstRow, height, y, first, first + count, first + count / 4 * 4, top, scale, 0);
}

void KeystoneWarpUyvy(int32_t width, int32_t height, const uint8_t* src, int64_t srcStride, uint8_t* dst,
                      int64_t dstStride, double f0, double f1, double f2, double f3, uint8_t* mask, int64_t maskStride,
                      uint8_t writeMask)
{
    if (width < 1 || height < 1)
        return;
    // The whole picture is cleared first, so an early return on NaN fractions leaves it zero and
    // the mask untouched.
    for (int32_t y = 0; y < height; ++y)
        std::memset(dst + y * dstStride, 0, 2 * static_cast<size_t>(width));
    if (std::isnan(f0) || std::isnan(f1) || std::isnan(f2) || std::isnan(f3))
        return;
    f0 = Fraction(f0), f1 = Fraction(f1), f2 = Fraction(f2), f3 = Fraction(f3);
    const float h = static_cast<float>(height), w = static_cast<float>(width);
    // Taking min with the bottom fraction keeps each top edge at or above its bottom edge.
    const SGeometry g = {static_cast<float>(std::min(f0, f1)) * h,
                         static_cast<float>(f1) * h,
                         static_cast<float>(std::min(f2, f3)) * h,
                         static_cast<float>(f3) * h,
                         width,
                         height};
    // Edges advance per column and carry across strips, so strips are visited in order.
    const float topStep = (g.tr - g.tl) / w, bottomStep = (g.br - g.bl) / w;
    float topEdge = g.tl, bottomEdge = g.bl;
    for (int32_t strip = 0; strip < width; strip += kStrip) {
        const int32_t stripEnd = std::min(width, strip + kStrip);
        float top[kStrip], scale[kStrip];
        for (int32_t x = strip; x < stripEnd; ++x, topEdge += topStep, bottomEdge += bottomStep) {
            top[x - strip] = topEdge;
            // A zero-height span gives scale 0, so every row of that column reads source row 0.
            scale[x - strip] = bottomEdge - topEdge > 0.0f ? h / (bottomEdge - topEdge) : 0.0f;
        }
        if (writeMask)
            for (int32_t y = 0; y < height; ++y)
                std::memset(mask + y * maskStride + strip, 0, static_cast<size_t>(stripEnd - strip));
        WalkBands(g, [&](int32_t y, int32_t p, int32_t q) {
            const int32_t from = std::max(p, strip), to = std::min(q, stripEnd);
            if (to <= from)
                return;
            // The first multiple of four columns from p round to nearest: for p 0 and q 10,
            // grouped is 8, so columns 8 and 9 truncate.
            FillRow(src, srcStride, dst + y * dstStride, height, y, from, to, p + (q - p) / 4 * 4, top, scale, strip);
            if (writeMask)
                std::memset(mask + y * maskStride + from, 255, static_cast<size_t>(to - from));
        });
    }
}
