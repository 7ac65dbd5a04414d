/*
 * Copies a rectangle of a picture stored two bytes per pixel, with pixel pairs written as u, luma,
 * v, luma, and paints a colour frame or band around it. Framed turns the rectangle and border
 * widths into clamped, ordered column and row edges, then fills the border parts of each row with
 * colour and copies the rest from the source. The band variants draw a colour band along the
 * bottom or top edge; with a positive softness they fade between source and colour over `softness`
 * rows through the row blenders, using 8-bit weights taken from a fixed-point ramp, and without
 * softness they fall back to Framed.
 */
#include "kernels/FramedCopies.h"

#include "EdgeMath.h"
#include "kernels/RowBlenders.h"

#include <algorithm>
#include <cstring>

namespace {

using kernels_detail::Clamp;
using kernels_detail::Midpoint;

constexpr int64_t kFull = 0xffff00;

// Weight(kFull) is 255. With softness 8 the step is 16776960 / 8 = 2097120, and four rows into a
// ramp Weight gives 8388480 >> 16 = 127.
int32_t Weight(int64_t ramp) { return static_cast<int32_t>(ramp >> 16); }

struct SPicture {
    uint8_t* dst;
    int64_t dstStride;
    const uint8_t* src;
    int64_t srcStride;
    int32_t luma, u, v;

    uint8_t* D(int32_t y, int32_t x) const { return dst + y * dstStride + 2 * int64_t{x}; }
    const uint8_t* S(int32_t y, int32_t x) const { return src + y * srcStride + 2 * int64_t{x}; }

    void Fill(int32_t y, int32_t from, int32_t to) const
    {
        const uint8_t pair[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(luma), static_cast<uint8_t>(v),
                                 static_cast<uint8_t>(luma)};
        // Writes (to - from) / 2 whole pixel pairs, so an odd span leaves its last pixel unwritten
        // and an empty or reversed span writes nothing.
        for (int32_t k = 0; k < (to - from) / 2; ++k)
            std::memcpy(D(y, from + 2 * k), pair, 4);
    }
    void Copy(int32_t y, int32_t from, int32_t to) const
    {
        if (to > from)
            std::memcpy(D(y, from), S(y, from), 2 * static_cast<size_t>(to - from));
    }
};

void Framed(const SPicture& p, int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t top,
            int32_t bottom, int32_t left, int32_t right)
{
    // The midpoints cap the inner edges so the left and top borders stop halfway across the
    // rectangle.
    const int32_t midX = Midpoint(int64_t{x0} + left, int64_t{x1} - right, W);
    const int32_t midY = Midpoint(int64_t{y0} + top, int64_t{y1} - bottom, H);
    // Columns a0 <= a1 <= a2 <= a3 split each row into left border, copied interior, right border.
    // For W 100, x0 10, x1 50, left and right 5: midX 30, so a0 10, a1 15, a2 45, a3 50; a
    // negative x0 starts at column 0.
    const int32_t a0 = x0 < 0 ? 0 : std::min(x0, midX), a1 = Clamp(int64_t{x0} + left, a0, midX);
    const int32_t a2 = Clamp(int64_t{x1} - right, a1, W), a3 = Clamp(x1, a2, W);
    const int32_t b0 = y0 < 0 ? 0 : std::min(y0, midY), b1 = Clamp(int64_t{y0} + top, b0, midY);
    const int32_t b2 = Clamp(int64_t{y1} - bottom, b1, H), b3 = Clamp(y1, b2, H);
    for (int32_t y = b0; y < b3; ++y) {
        // Rows in the top or bottom border are colour across the whole span.
        if (y < b1 || y >= b2) {
            p.Fill(y, a0, a3);
        } else {
            p.Fill(y, a0, a1);
            p.Copy(y, a1, a2);
            p.Fill(y, a2, a3);
        }
    }
}

struct SBandSetup {
    int32_t x0e, x1e, band, soft, L, R, n, top;
    int64_t step;
};

SBandSetup SetupOf(int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t softness, int32_t bandHeight)
{
    SBandSetup s = {};
    // Columns, band height and softness are rounded down to even values, keeping pixel pairs
    // whole.
    s.x0e = x0 & ~1, s.x1e = x1 & ~1, s.band = bandHeight & ~1, s.soft = softness & ~1;
    s.L = Clamp(s.x0e, 0, W), s.R = Clamp(s.x1e, s.L, W), s.n = s.R - s.L;
    // A zero step is only used when softness is not positive, and those callers take the
    // hard-edged path first.
    s.step = s.soft > 0 ? kFull / s.soft : 0;
    s.top = Clamp(y0, 0, H);
    return s;
}

} // namespace

void CopyRectUyvyFramed(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                        int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t top, int32_t bottom, int32_t left,
                        int32_t right, int32_t luma, int32_t u, int32_t v)
{
    Framed({dst, dstStride, src, srcStride, luma, u, v}, W, H, x0, y0, x1, y1, top, bottom, left, right);
}

void CopyRectUyvyBandBottom(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                            int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t softness,
                            int32_t bandHeight, int32_t luma, int32_t u, int32_t v)
{
    const SPicture p = {dst, dstStride, src, srcStride, luma, u, v};
    const SBandSetup s = SetupOf(W, H, x0, y0, x1, softness, bandHeight);
    if (s.soft <= 0) {
        Framed(p, W, H, s.x0e, y0, s.x1e, y1, 0, s.band, 0, 0);
        return;
    }
    // Rows by position: source up to d = y1 - band - soft, fade towards colour up to g where the
    // band starts, solid band, then fading out over the last `soft` rows before y1. The clamps
    // keep F <= P <= G <= Q <= E inside [top, H].
    const int64_t g = int64_t{y1} - s.band, d = g - s.soft, e = int64_t{y1} - s.soft;
    const int32_t F = Clamp(d, s.top, H), G = Clamp(g, F, H), P = Clamp(e, F, G), Q = Clamp(e, G, H);
    const int32_t E = Clamp(y1, Q, H);
    for (int32_t y = s.top; y < E; ++y) {
        // rising grows from 0 at row d and falling shrinks from 255 at row e; each branch uses
        // only the weights it needs.
        const int32_t rising = Weight((y - d) * s.step), falling = Weight(kFull - (y - e) * s.step);
        if (y < F)
            p.Copy(y, s.L, s.R);
        else if (y < P)
            BlendRowUyvyColorFrom(p.D(y, s.L), p.S(y, s.L), luma, u, v, s.n, rising);
        else if (y < G)
            BlendRowUyvyTinted(p.D(y, s.L), p.S(y, s.L), luma, u, v, s.n, falling, rising);
        else if (y < Q)
            p.Fill(y, s.L, s.R);
        else
            BlendRowUyvyColor(p.D(y, s.L), luma, u, v, s.n, falling);
    }
}

void CopyRectUyvyBandTop(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                         int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t softness, int32_t bandHeight,
                         int32_t luma, int32_t u, int32_t v)
{
    const SPicture p = {dst, dstStride, src, srcStride, luma, u, v};
    const SBandSetup s = SetupOf(W, H, x0, y0, x1, softness, bandHeight);
    if (s.soft <= 0) {
        Framed(p, W, H, s.x0e, y0, s.x1e, y1, s.band, 0, 0, 0);
        return;
    }
    const int64_t h = int64_t{y0} + s.band, f = int64_t{y0} + s.soft, k = h + s.soft;
    // Mirrors the bottom band: colour fading in over `soft` rows from y0, solid to y0 + band, then
    // back to source over the next `soft` rows; A <= P <= Bq <= S <= E are clamped in order.
    const int32_t P = Clamp(h, s.top, H), A = Clamp(f, s.top, P), Bq = Clamp(f, P, H), S = Clamp(k, Bq, H);
    const int32_t E = Clamp(y1, S, H);
    for (int32_t y = s.top; y < E; ++y) {
        const int32_t rising = Weight((int64_t{y} - y0) * s.step), falling = Weight(kFull - (y - h) * s.step);
        if (y < A)
            BlendRowUyvyColor(p.D(y, s.L), luma, u, v, s.n, rising);
        else if (y < P)
            p.Fill(y, s.L, s.R);
        else if (y < Bq)
            BlendRowUyvyTinted(p.D(y, s.L), p.S(y, s.L), luma, u, v, s.n, rising, falling);
        else if (y < S)
            BlendRowUyvyColorFrom(p.D(y, s.L), p.S(y, s.L), luma, u, v, s.n, falling);
        else
            p.Copy(y, s.L, s.R);
    }
}
