/*
 * Copies the rectangle [x0, x1) x [y0, y1) of a UYVY source into a same-sized W x H destination,
 * with edges that fade between source and destination instead of cutting hard. SCopy bundles the
 * two pictures and the rectangle, and offers clipped row steps: plain copies, per-column ramps
 * through BlendRowUyvyRamp, one-weight segments through BlendRowUyvy, and elliptical corner rows.
 * Each fade shape works out its column and row bounds once, clamped to the picture, and then walks
 * the rows. Fades are 16.16 ramps that run between 0 and kFull across `fade` pixels or rows. The
 * Outside variants write the complement of the rectangle instead, with the ramps mirrored.
 */
#include "kernels/SoftCopies.h"

#include "EdgeMath.h"
#include "kernels/RectFills.h"
#include "kernels/RowBlenders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using kernels_detail::Clamp;
using kernels_detail::Midpoint;

// Top of every ramp; its integer part, 0xffff00 >> 16, is weight 255.
constexpr int64_t kFull = 0xffff00;

// Ramp increment per pixel or row: fade 16 gives 0xffff0, which reaches kFull after 16 steps. A
// non-positive fade gives 0, a flat ramp.
int64_t StepOf(int64_t fade) { return fade > 0 ? kFull / fade : 0; }

// Clears bit 0, rounding down to even: 7 gives 6 and -3 gives -4.
int32_t Even(int64_t v) { return static_cast<int32_t>(v & ~int64_t{1}); }

// A ramp's 16.16 value at p: rising from 0 or falling from 0xffff00 at the anchor.
int64_t Ramp(bool rising, int64_t anchor, int64_t p, int64_t step)
{
    // A falling ramp starts at kFull on the anchor and reaches 0 fade steps later; values past
    // either end are not clamped here.
    return rising ? (p - anchor) * step : kFull - (p - anchor) * step;
}

// One picture pair with the rectangle's common values.
struct SCopy {
    uint8_t* dst;
    int64_t dstStride;
    const uint8_t* src;
    int64_t srcStride;
    // Picture size W x H in pixels and the rectangle [x0, x1) x [y0, y1), which may stick out of
    // the picture.
    int32_t W, H, x0, y0, x1, y1;

    // Clipped rectangle bounds; Bottom and Right never fall below Top and Left, so an empty
    // rectangle gives empty loops.
    int32_t Top() const { return Clamp(y0, 0, H); }
    int32_t Bottom() const { return Clamp(y1, Top(), H); }
    int32_t Left() const { return Clamp(x0, 0, W); }
    int32_t Right() const { return Clamp(x1, Left(), W); }

    // Two bytes per pixel, with y * stride formed in 64 bits.
    uint8_t* D(int32_t y, int32_t x) const { return dst + y * dstStride + 2 * int64_t{x}; }
    const uint8_t* S(int32_t y, int32_t x) const { return src + y * srcStride + 2 * int64_t{x}; }

    // Every segment is limited to the row; a cut ramp starts at the value of its first column.
    void Copy(int32_t y, int32_t from, int32_t to) const
    {
        from = std::max(from, 0), to = std::min(to, W);
        if (to > from)
            std::memcpy(D(y, from), S(y, from), 2 * static_cast<size_t>(to - from));
    }
    // Copies the largest even pixel count starting at `from`: from 3 to 8 copies columns 3 to 6.
    void CopyPairs(int32_t y, int32_t from, int32_t to) const { Copy(y, from, from + Even(int64_t{to} - from)); }
    void RampAcross(int32_t y, int32_t from, int32_t to, bool rising, int64_t anchor, int64_t step) const
    {
        // Falling ramps pass a negative step, so the weights decrease along the row.
        const int32_t first = std::max(from, 0), end = std::min(to, W);
        if (end > first)
            BlendRowUyvyRamp(D(y, first), S(y, first), end - first,
                             static_cast<int32_t>(Ramp(rising, anchor, first, step)),
                             static_cast<int32_t>(rising ? step : -step));
    }
    void Weigh(int32_t y, int32_t from, int32_t to, int64_t value) const
    {
        from = std::max(from, 0), to = std::min(to, W);
        if (to > from)
            BlendRowUyvy(D(y, from), S(y, from), to - from, static_cast<int32_t>(value >> 16));
    }
    void PlainCopy() const { CopyRectUyvy(dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1); }
};

void SoftRight(const SCopy& c, int32_t f)
{
    // The fade width and the left edge are rounded down to even so that ramps cover whole pairs.
    const int32_t fe = Even(f), x0e = Even(c.x0), L = Clamp(x0e, 0, c.W);
    const int64_t s = StepOf(fe);
    for (int32_t y = c.Top(); y < c.Bottom(); ++y) {
        // Wider than the fade: copy up to x1 - fe, then ramp down to x1. Example with x0 = 10, x1
        // = 50, fade 16: columns 10..33 are copied, and 34..49 fade from weight 255 at column 34
        // down to 15 at column 49.
        if (int64_t{c.x1} - x0e > fe) {
            const int64_t a = int64_t{c.x1} - fe;
            const int32_t t = Clamp(a, L, c.W), R = Clamp(c.x1, t, c.W);
            c.Copy(y, L, t);
            c.RampAcross(y, t, R, false, a, s);
        } else {
            const int32_t R = Clamp(c.x1, L, c.W);
            c.RampAcross(y, L, L + Even(R - L), false, x0e, s);
        }
    }
}

void SoftLeft(const SCopy& c, int32_t f)
{
    const int32_t fe = Even(f), x0e = Even(c.x0), L = Clamp(x0e, 0, c.W);
    const int64_t s = StepOf(fe);
    for (int32_t y = c.Top(); y < c.Bottom(); ++y) {
        if (int64_t{c.x1} - x0e > fe) {
            // Mirror of SoftRight: a rising ramp over the first fe columns from x0e, then a copy
            // to x1.
            const int32_t t = Clamp(int64_t{x0e} + fe, L, c.W), R = Clamp(c.x1, t, c.W);
            c.RampAcross(y, L, t, true, int64_t{t} - fe, s);
            c.Copy(y, t, R);
        } else {
            const int32_t R = Clamp(c.x1, L, c.W);
            c.RampAcross(y, L, L + Even(R - L), true, x0e, s);
        }
    }
}

void SoftSides(const SCopy& c, int32_t f)
{
    const int32_t midX = Midpoint(c.x0, c.x1, c.W);
    // The left fade starts at x0, or at 0 when x0 is off the picture, and ends at x0 + f but not
    // past midX. The right fade starts at x1 - f but not before the left one ends.
    const int32_t L = c.x0 < 0 ? 0 : std::min(c.x0, midX), a = Clamp(int64_t{c.x0} + f, L, midX);
    const int32_t b = Clamp(int64_t{c.x1} - f, a, c.W), R = Clamp(c.x1, b, c.W);
    const int64_t s = StepOf(f);
    for (int32_t y = c.Top(); y < c.Bottom(); ++y) {
        // Rising from x0 and falling toward x1, so both sides reach 0 at the rectangle's edges.
        c.RampAcross(y, L, a, true, c.x0, s);
        c.Copy(y, a, b);
        c.RampAcross(y, b, R, false, int64_t{c.x1} - f, s);
    }
}

void OutsideColumns(const SCopy& c, int32_t f)
{
    // Without a fade, the columns outside the rectangle are copied in whole pairs: those left of
    // x0 and those from even x1 to W, in the rectangle's rows only.
    if (f <= 0) {
        for (int32_t y = c.Top(); y < c.Bottom(); ++y) {
            c.CopyPairs(y, 0, std::min(c.x0, c.W));
            c.CopyPairs(y, Even(Clamp(c.x1, 0, c.W)), c.W);
        }
        return;
    }
    const int32_t midX = Midpoint(c.x0, c.x1, c.W), L = c.Left();
    // End of the left fade: x0 + f, capped at midX, but never left of L.
    const int32_t a = int64_t{c.x0} + f < L ? L : static_cast<int32_t>(std::min<int64_t>(int64_t{c.x0} + f, midX));
    const int32_t b = Clamp(int64_t{c.x1} - f, midX, c.W), R = Clamp(c.x1, b, c.W);
    const int64_t s = StepOf(f);
    for (int32_t y = c.Top(); y < c.Bottom(); ++y) {
        c.Copy(y, 0, L);
        // Full weight at the rectangle's edge, falling inward, with the mirror on the right;
        // columns between a and b keep the destination.
        c.RampAcross(y, L, a, false, c.x0, s);
        c.RampAcross(y, b, R, true, int64_t{c.x1} - f, s);
        c.Copy(y, R, c.W);
    }
}

// Rows of the top and bottom fades: a = clamp(y0 + f, top, midY), b = clamp(y1 - f, midY, H).
struct SRows {
    int32_t a, b, bottom;
};

SRows RowsOf(const SCopy& c, int32_t f)
{
    const int32_t midY = Midpoint(c.y0, c.y1, c.H);
    // a is capped at midY and b is floored at it, so the top fade never ends below the point where
    // the bottom fade starts.
    const int32_t a = Clamp(int64_t{c.y0} + f, c.Top(), midY), b = Clamp(int64_t{c.y1} - f, midY, c.H);
    return {a, b, Clamp(c.y1, b, c.H)};
}

void SoftTopBottom(const SCopy& c, int32_t f)
{
    const SRows r = RowsOf(c, f);
    const int64_t s = StepOf(f);
    const int32_t L = c.Left(), R = c.Right();
    // Rows rise in weight from y0, are copied in the middle and fall toward y1; rows from bottom
    // on are left alone.
    for (int32_t y = c.Top(); y < r.bottom; ++y) {
        if (y < r.a)
            c.Weigh(y, L, R, Ramp(true, c.y0, y, s));
        else if (y < r.b)
            c.Copy(y, L, R);
        else
            c.Weigh(y, L, R, Ramp(false, int64_t{c.y1} - f, y, s));
    }
}

void OutsideRows(const SCopy& c, int32_t f)
{
    const int32_t L = c.Left(), R = c.Right();
    if (f <= 0) {
        // Without a fade, rows outside [y0, y1) are copied in whole pairs across columns L..R.
        for (int32_t y = 0; y < c.H; ++y)
            if (y < std::min(c.y0, c.H) || y >= Clamp(c.y1, 0, c.H))
                c.CopyPairs(y, L, R);
        return;
    }
    const SRows r = RowsOf(c, f);
    const int64_t s = StepOf(f);
    for (int32_t y = 0; y < c.H; ++y) {
        // In columns L..R, rows above the rectangle or past its fades are copied. Fade rows fall
        // from y0 inward and rise toward y1, and the middle rows keep the destination.
        if (y < c.Top() || y >= r.bottom)
            c.Copy(y, L, R);
        else if (y < r.a)
            c.Weigh(y, L, R, Ramp(false, c.y0, y, s));
        else if (y >= r.b)
            c.Weigh(y, L, R, Ramp(true, int64_t{c.y1} - f, y, s));
    }
}

void SoftBottom(const SCopy& c, int32_t f)
{
    // Columns start at the even left edge and cover whole pairs only.
    const int32_t Le = Even(c.Left()), end = Le + Even(int64_t{c.Right()} - Le);
    const int64_t s = StepOf(f);
    // Taller than the fade: copy down to y1 - f, then the weights fall from that row. Otherwise
    // the fade covers rows from y1 - f (at least 0), which can lie above y0, down to y1.
    if (int64_t{c.y1} - c.y0 > f) {
        const int32_t a = Clamp(int64_t{c.y1} - f, c.Top(), c.H), b = Clamp(c.y1, a, c.H);
        for (int32_t y = c.Top(); y < b; ++y)
            y < a ? c.Copy(y, Le, end) : c.Weigh(y, Le, end, Ramp(false, a, y, s));
    } else {
        const int32_t a = Clamp(int64_t{c.y1} - f, 0, c.H), b = Clamp(c.y1, a, c.H);
        for (int32_t y = a; y < b; ++y)
            c.Weigh(y, Le, end, Ramp(false, int64_t{c.y1} - f, y, s));
    }
}

void SoftTop(const SCopy& c, int32_t f)
{
    const int32_t Le = Even(c.Left()), end = Le + Even(int64_t{c.Right()} - Le);
    const int64_t s = StepOf(f);
    // When the rectangle is not taller than the fade, every row lies in the rising fade and none
    // is copied.
    const int32_t a = int64_t{c.y1} - c.y0 > f ? Clamp(int64_t{c.y0} + f, c.Top(), c.H) : c.Bottom();
    const int32_t b = int64_t{c.y1} - c.y0 > f ? Clamp(c.y1, a, c.H) : c.Bottom();
    for (int32_t y = c.Top(); y < b; ++y)
        y < a ? c.Weigh(y, Le, end, Ramp(true, c.y0, y, s)) : c.Copy(y, Le, end);
}

// Rows top to bottom with an edge that starts at `start` in row y0 and moves by `slope`.
template <class RowFn>
void Slanted(const SCopy& c, float slope, int32_t start, RowFn&& row)
{
    // Edge column at the first visible row, so rows clipped off the top still advance it by slope.
    float xe = static_cast<float>(int64_t{c.Top()} - c.y0) * slope + static_cast<float>(start);
    for (int32_t y = c.Top(); y < c.Bottom(); ++y, xe += slope) {
        // NaN becomes 0 and the float is limited to ±1e9, keeping the conversion to int32 in
        // range; the edge is then rounded down to even.
        const float limited = std::isnan(xe) ? 0.0f : std::max(-1.0e9f, std::min(1.0e9f, xe));
        row(y, Even(static_cast<int32_t>(limited)));
    }
}

// Rounded corners: the ellipse of a corner row, centred on column xi with the horizontal radius
// fH and the vertical term (y - yi)^2 / fV^2.
void Corner(const SCopy& c, int32_t y, int32_t from, int32_t to, int64_t xi, int64_t yi, int32_t fH, int32_t fV,
            bool inside)
{
    const int32_t first = std::max(from, 0), end = std::min(to, c.W);
    if (end <= first)
        return;
    const int32_t dy = static_cast<int32_t>(y - yi);
    // a is the squared horizontal radius, and v is the vertical part of the ellipse term, passed
    // as the constant.
    const float a = static_cast<float>(fH * fH), v = static_cast<float>(dy * dy) / static_cast<float>(fV * fV);
    // The centre is measured from the first written pixel, because the row pointers start there.
    const int32_t cx = Clamp(xi - first, INT32_MIN, INT32_MAX);
    if (inside)
        BlendRowUyvyEllipseInside(c.D(y, first), c.S(y, first), end - first, cx, a, v);
    else
        BlendRowUyvyEllipseOutside(c.D(y, first), c.S(y, first), end - first, cx, a, v);
}

// Whole pairs of a row range, from its first column.
void CopyPairRows(const SCopy& c, int32_t rowFrom, int32_t rowTo, int32_t from, int32_t to)
{
    for (int32_t y = std::max(rowFrom, 0); y < std::min(rowTo, c.H); ++y)
        c.CopyPairs(y, from, to);
}

void RoundCorner(const SCopy& c, int32_t fV, int32_t fH, bool leftCorner, bool topCorner, bool inside)
{
    // With no fades, inside is a plain copy. Outside copies, in whole pairs, the quadrant beyond
    // the corner: beside the rectangle on the corner's side, and above or below it from the
    // picture edge to the rectangle's far side.
    if (fV == 0 && fH == 0) {
        if (inside) {
            c.PlainCopy();
            return;
        }
        const int32_t rightPart = Even(Clamp(c.x1, 0, c.W)), leftEnd = std::min(c.x0, c.W);
        const int32_t beyondFrom = leftCorner ? 0 : Even(c.Left()), beyondTo = leftCorner ? c.Right() : c.W;
        CopyPairRows(c, c.Top(), std::min(c.y1, c.H), leftCorner ? 0 : rightPart, leftCorner ? leftEnd : c.W);
        if (topCorner)
            CopyPairRows(c, 0, std::min(c.y0, c.H), beyondFrom, beyondTo);
        else
            CopyPairRows(c, Clamp(c.y1, 0, c.H), c.H, beyondFrom, beyondTo);
        return;
    }
    // Centre of the corner ellipse, fH columns and fV rows in from the corner.
    const int64_t xi = leftCorner ? int64_t{c.x0} + fH : int64_t{c.x1} - fH;
    const int64_t yi = topCorner ? int64_t{c.y0} + fV : int64_t{c.y1} - fV;
    // k splits the columns into the corner part, between the corner's side and k, and the inner
    // part; r splits the rows the same way.
    const int32_t L = c.Left(), k = Clamp(xi, L, c.W), R = Clamp(c.x1, k, c.W);
    const int32_t top = c.Top(), r = Clamp(yi, top, c.H), B = Clamp(c.y1, r, c.H);
    const int32_t cornerFrom = leftCorner ? L : k, cornerTo = leftCorner ? k : R;
    const int32_t innerFrom = leftCorner ? k : L, innerTo = leftCorner ? R : k;
    const int64_t sV = StepOf(fV), sH = StepOf(fH);
    // The horizontal ramp rises into the rectangle from a left corner and falls from a right one;
    // the vertical ramp likewise from a top or bottom corner. Outside, both are mirrored.
    const bool rampRises = leftCorner == inside, rowRises = topCorner == inside;
    // Left ramps rise from x0 to the centre and right ramps fall from the centre to x1; rows
    // likewise run from y0 or from yi.
    const int64_t rampAnchor = leftCorner ? c.x0 : xi, rowAnchor = topCorner ? c.y0 : yi;
    if (!inside) {
        // Outside: rows beyond the corner's edge are copied across the corner's half, from the
        // picture edge to the rectangle's opposite side.
        const int32_t quadFrom = leftCorner ? 0 : L, quadTo = leftCorner ? R : c.W;
        for (int32_t y = topCorner ? 0 : B; y < (topCorner ? top : c.H); ++y)
            c.Copy(y, quadFrom, quadTo);
    }
    for (int32_t y = top; y < B; ++y) {
        if (!inside)
            leftCorner ? c.Copy(y, 0, L) : c.Copy(y, R, c.W);
        // Rows between the corner edge and the centre row get the ellipse in the corner columns
        // and the vertical ramp in the inner ones. Other rows get a horizontal ramp in the corner
        // columns and, when inside, a copy of the rest.
        const bool cornerRow = topCorner ? y < r : y >= r;
        if (cornerRow) {
            c.Weigh(y, innerFrom, innerTo, Ramp(rowRises, rowAnchor, y, sV));
            Corner(c, y, cornerFrom, cornerTo, xi, yi, fH, fV, inside);
        } else {
            c.RampAcross(y, cornerFrom, cornerTo, rampRises, rampAnchor, sH);
            if (inside)
                c.Copy(y, innerFrom, innerTo);
        }
    }
}

struct SFades {
    int32_t top, bottom, left, right;
};

// Same scheme as RoundCorner with all four corners: columns split at a and b and rows at p and q,
// each bounded by midX or midY.
void Rounded(const SCopy& c, const SFades& f, bool inside)
{
    const int32_t midX = Midpoint(c.x0, c.x1, c.W), midY = Midpoint(c.y0, c.y1, c.H);
    const int32_t L = c.Left(), a = Clamp(int64_t{c.x0} + f.left, L, midX);
    const int32_t b = Clamp(int64_t{c.x1} - f.right, midX, c.W), R = Clamp(c.x1, b, c.W);
    const int32_t top = c.Top(), p = Clamp(int64_t{c.y0} + f.top, top, midY);
    const int32_t q = Clamp(int64_t{c.y1} - f.bottom, midY, c.H), B = Clamp(c.y1, q, c.H);
    const int64_t sT = StepOf(f.top), sB = StepOf(f.bottom), sL = StepOf(f.left), sR = StepOf(f.right);
    const int64_t cxL = int64_t{c.x0} + f.left, cxR = int64_t{c.x1} - f.right;
    const int64_t cyT = int64_t{c.y0} + f.top, cyB = int64_t{c.y1} - f.bottom;
    // Outside: rows off the rectangle are copied whole, and in its rows the columns left of L and
    // right of R are copied.
    if (!inside) {
        for (int32_t y = 0; y < c.H; ++y)
            if (y < top || y >= B)
                c.Copy(y, 0, c.W);
    }
    for (int32_t y = top; y < B; ++y) {
        if (!inside) {
            c.Copy(y, 0, L);
            c.Copy(y, R, c.W);
        }
        if (y < p || y >= q) {
            const bool upper = y < p;
            const int64_t cy = upper ? cyT : cyB;
            const int32_t fV = upper ? f.top : f.bottom;
            Corner(c, y, L, a, cxL, cy, f.left, fV, inside);
            // Inside, upper rows rise from y0 and lower rows fall from cyB; outside, the opposite.
            const bool rises = upper == inside;
            c.Weigh(y, a, b, Ramp(rises, upper ? c.y0 : cyB, y, upper ? sT : sB));
            Corner(c, y, b, R, cxR, cy, f.right, fV, inside);
        } else {
            // Inside, the left ramp rises from x0 and the right ramp falls from cxR; outside, both
            // are mirrored and the middle keeps the destination.
            c.RampAcross(y, L, a, inside, c.x0, sL);
            if (inside)
                c.Copy(y, a, b);
            c.RampAcross(y, b, R, !inside, cxR, sR);
        }
    }
}

} // namespace

void CopyRectUyvySoftRight(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                           int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade)
{
    const SCopy c = {dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1};
    // A fade of 0 or below gives a plain rectangle copy.
    if (fade > 0)
        SoftRight(c, fade);
    else
        c.PlainCopy();
}

void CopyRectUyvySoftLeft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                          int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade)
{
    const SCopy c = {dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1};
    if (fade > 0)
        SoftLeft(c, fade);
    else
        c.PlainCopy();
}

void CopyRectUyvySoftSides(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                           int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade)
{
    const SCopy c = {dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1};
    if (fade > 0)
        SoftSides(c, fade);
    else
        c.PlainCopy();
}

void CopyRectUyvySoftTop(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                         int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade)
{
    const SCopy c = {dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1};
    if (fade > 0)
        SoftTop(c, fade);
    else
        c.PlainCopy();
}

void CopyRectUyvySoftBottom(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                            int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade)
{
    const SCopy c = {dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1};
    if (fade > 0)
        SoftBottom(c, fade);
    else
        c.PlainCopy();
}

void CopyRectUyvySoftTopBottom(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                               int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade)
{
    const SCopy c = {dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1};
    if (fade > 0)
        SoftTopBottom(c, fade);
    else
        c.PlainCopy();
}

void CopyRectUyvyOutsideColumnsSoft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                    int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade)
{
    // A fade of 0 or below takes OutsideColumns' whole-pair copy.
    OutsideColumns({dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1}, fade);
}

void CopyRectUyvyOutsideRowsSoft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                 int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade)
{
    OutsideRows({dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1}, fade);
}

void CopyRectUyvySlantedRight(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                              int32_t H, float slope, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade)
{
    const SCopy c = {dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1};
    const int64_t s = StepOf(fade);
    Slanted(c, slope, x1, [&](int32_t y, int32_t e) {
        // Rows whose edge is at or left of x0 are skipped entirely.
        if (e <= x0)
            return;
        // Each row copies from the clipped left edge to e - fade and then fades out toward the
        // edge e.
        const int64_t a = int64_t{e} - fade;
        const int32_t L = c.Left(), t = Clamp(a, L, W), r = Clamp(e, t, W);
        c.Copy(y, L, t);
        c.RampAcross(y, t, r, false, a, s);
    });
}

void CopyRectUyvySlantedLeft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                             int32_t H, float slope, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fade)
{
    const SCopy c = {dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1};
    const int64_t s = StepOf(fade);
    Slanted(c, slope, x0, [&](int32_t y, int32_t e) {
        // Rows whose edge has reached x1 are skipped; the others get a rising fade from e over
        // fade columns, then a copy up to x1.
        if (e >= x1)
            return;
        const int32_t L = Clamp(e, 0, W), t = Clamp(int64_t{e} + fade, L, W), r = Clamp(x1, t, W);
        c.RampAcross(y, L, t, true, e, s);
        c.Copy(y, t, r);
    });
}

void CopyRectUyvyRoundTopLeft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                              int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeV, int32_t fadeH)
{
    // The inside variants copy the rectangle with one soft corner; the Outside variants below
    // write the corner's quadrant beyond the rectangle.
    RoundCorner({dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1}, fadeV, fadeH, true, true, true);
}

void CopyRectUyvyRoundTopRight(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                               int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeV, int32_t fadeH)
{
    RoundCorner({dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1}, fadeV, fadeH, false, true, true);
}

void CopyRectUyvyRoundBottomLeft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                 int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeV,
                                 int32_t fadeH)
{
    RoundCorner({dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1}, fadeV, fadeH, true, false, true);
}

void CopyRectUyvyRoundBottomRight(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                  int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeV,
                                  int32_t fadeH)
{
    RoundCorner({dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1}, fadeV, fadeH, false, false, true);
}

void CopyOutsideRectUyvyRoundTopLeft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                     int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeV,
                                     int32_t fadeH)
{
    RoundCorner({dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1}, fadeV, fadeH, true, true, false);
}

void CopyOutsideRectUyvyRoundTopRight(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                      int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeV,
                                      int32_t fadeH)
{
    RoundCorner({dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1}, fadeV, fadeH, false, true, false);
}

void CopyOutsideRectUyvyRoundBottomLeft(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride,
                                        int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                        int32_t fadeV, int32_t fadeH)
{
    RoundCorner({dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1}, fadeV, fadeH, true, false, false);
}

void CopyOutsideRectUyvyRoundBottomRight(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride,
                                         int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                         int32_t fadeV, int32_t fadeH)
{
    RoundCorner({dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1}, fadeV, fadeH, false, false, false);
}

void CopyRectUyvyRounded(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                         int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeTop, int32_t fadeBottom,
                         int32_t fadeLeft, int32_t fadeRight)
{
    const SCopy c = {dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1};
    // With all fades 0, the rectangle is copied plainly.
    if (fadeTop == 0 && fadeBottom == 0 && fadeLeft == 0 && fadeRight == 0)
        c.PlainCopy();
    else
        Rounded(c, {fadeTop, fadeBottom, fadeLeft, fadeRight}, true);
}

void CopyOutsideRectUyvyRounded(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W,
                                int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t fadeTop,
                                int32_t fadeBottom, int32_t fadeLeft, int32_t fadeRight)
{
    const SCopy c = {dst, dstStride, src, srcStride, W, H, x0, y0, x1, y1};
    if (fadeTop == 0 && fadeBottom == 0 && fadeLeft == 0 && fadeRight == 0) {
        // With all fades 0, whole pairs are copied above and below the rectangle across the full
        // width, then in its rows the columns left of x0 and from even x1 on.
        CopyPairRows(c, 0, std::min(y0, H), 0, W);
        CopyPairRows(c, Clamp(y1, 0, H), H, 0, W);
        CopyPairRows(c, c.Top(), std::min(y1, H), 0, std::min(x0, W));
        CopyPairRows(c, c.Top(), std::min(y1, H), Even(Clamp(x1, 0, W)), W);
    } else {
        Rounded(c, {fadeTop, fadeBottom, fadeLeft, fadeRight}, false);
    }
}
