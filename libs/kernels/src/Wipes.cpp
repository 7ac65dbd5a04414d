/*
 * Blends a source UYVY picture into a destination picture in the shapes of wipe transitions: four
 * corners or the cross between them, four boxes cut by two column and two row ranges, one band
 * between two sloped edges, and two such bands. Each shape is split, row by row, into ordered
 * column segments. A CWipeRow then copies each segment, leaves it, or blends it with a linear
 * ramp, a flat weight or an ellipse through the row blenders. Soft edges step by kFull / softness
 * per pixel. The public entry points only choose the shape helper and the inverse flag.
 */
#include "kernels/Wipes.h"

#include "EdgeMath.h"
#include "kernels/RowBlenders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using kernels_detail::Clamp;
using kernels_detail::Midpoint;

// Ramp value of a fully blended pixel; its top byte sits in bits 16 to 23, so Flat's shift by 16
// turns it into the weight 255.
constexpr int32_t kFull = 0xffff00;

// Per-pixel ramp step for a soft edge `softness` pixels wide: softness 4 gives 0x3fffc0, so four
// pixels take 0, 0x3fffc0, 0x7fff80 and 0xbfff40. A softness below 1 gives step 0.
int32_t StepOf(int32_t softness) { return softness < 1 ? 0 : kFull / softness; }

// 16.16 products kept in 32 bits the way the ramps wrap.
int32_t Ramp32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// A float edge truncated toward zero, then down to an even column.
int32_t EvenEdge(float x)
{
    // NaN becomes 0 and the range is limited first, so the float-to-int conversion is always
    // defined; an edge far off the picture still lands far outside it.
    const float limited = std::isnan(x) ? 0.0f : std::max(-1.0e9f, std::min(1.0e9f, x));
    // Clearing bit 0 rounds down in two's complement, so 5.9 becomes 4 and -3.7 becomes -3, then
    // -4; edges thus fall on UYVY pixel pairs.
    return static_cast<int32_t>(limited) & ~1;
}

// One row of a wipe. "Source" segments show the source and "keep" segments the destination;
// the inverse wipe swaps the two, mirrors every ramp value v to 0xffff00 - v and blends rounded
// corners from the outside. Every segment is limited to [0, width), a cut ramp starting at the
// value it has at its first written pixel.
class CWipeRow {
public:
    // dst and src point at column 0 of one row; each column is one pixel of two bytes, so column x
    // starts at byte 2x.
    CWipeRow(uint8_t* dst, const uint8_t* src, int32_t width, bool inverse)
        : m_Dst(dst), m_Src(src), m_Width(width), m_Inverse(inverse)
    {
    }

    // Without inverse, Source copies the source and Keep writes nothing, so the destination shows
    // through; the inverse row does the opposite.
    void Source(int32_t from, int32_t to) const { Copy(from, to, !m_Inverse); }
    void Keep(int32_t from, int32_t to) const { Copy(from, to, m_Inverse); }

    // Linear blend where column `from` has ramp value `value` and each following column adds
    // `step`, so negative steps fall; the row blender gets the value at the first written column
    // and the step.
    void Ramp(int32_t from, int32_t to, int32_t value, int32_t step) const
    {
        const int32_t first = std::max(from, 0), end = std::min(to, m_Width);
        if (end <= first)
            return;
        // A ramp cut on the left starts part-way: from = -3, value 0 and step 0x100000 give
        // 0x300000 at column 0.
        int32_t v = Ramp32(value + int64_t{step} * (first - from));
        // Mirroring the start value and negating the step gives every column kFull minus its
        // non-inverse value.
        if (m_Inverse) {
            v = Ramp32(int64_t{kFull} - v);
            step = -step;
        }
        BlendRowUyvyRamp(m_Dst + 2 * first, m_Src + 2 * first, end - first, v, step);
    }

    // One weight for the whole segment: the top byte of the ramp value, mirrored first for the
    // inverse wipe, so 0x7fff80 gives 127.
    void Flat(int32_t from, int32_t to, int32_t value) const
    {
        const int32_t first = std::max(from, 0), end = std::min(to, m_Width);
        if (end > first)
            BlendRowUyvy(m_Dst + 2 * first, m_Src + 2 * first, end - first,
                         (m_Inverse ? Ramp32(int64_t{kFull} - value) : value) >> 16);
    }

    // Rounded corner around column `centre`: horizontal term a, vertical term c.
    void Round(int32_t from, int32_t to, int32_t centre, float a, float c) const
    {
        const int32_t first = std::max(from, 0), end = std::min(to, m_Width);
        if (end <= first)
            return;
        // The blender takes the centre relative to the first written column; the difference is
        // formed in 64 bits and clamped so a far-off centre cannot wrap.
        const int32_t cx = Clamp(int64_t{centre} - first, INT32_MIN, INT32_MAX);
        if (m_Inverse)
            BlendRowUyvyEllipseOutside(m_Dst + 2 * first, m_Src + 2 * first, end - first, cx, a, c);
        else
            BlendRowUyvyEllipseInside(m_Dst + 2 * first, m_Src + 2 * first, end - first, cx, a, c);
    }

private:
    // Copies two bytes per pixel of the clipped range when `copy` is set; otherwise the segment
    // keeps what dst already holds.
    void Copy(int32_t from, int32_t to, bool copy) const
    {
        const int32_t first = std::max(from, 0), end = std::min(to, m_Width);
        if (copy && end > first)
            std::memcpy(m_Dst + 2 * first, m_Src + 2 * first, 2 * static_cast<size_t>(end - first));
    }

    uint8_t* m_Dst;
    const uint8_t* m_Src;
    int32_t m_Width;
    bool m_Inverse;
};

struct SPicture {
    uint8_t* dst;
    int64_t dstStride;
    const uint8_t* src;
    int64_t srcStride;
    int32_t width, height;

    // y times the 64-bit stride is formed in 64 bits, so the row offset of a large picture does
    // not overflow.
    CWipeRow Row(int32_t y, bool inverse) const
    {
        return CWipeRow(dst + y * dstStride, src + y * srcStride, width, inverse);
    }
    // Copies the source into rows [rowFrom, rowTo) clipped to the picture; it always builds a
    // non-inverse row, so Source copies even inside the inverse wipes.
    void CopyBox(int32_t rowFrom, int32_t rowTo, int32_t colFrom, int32_t colTo) const
    {
        for (int32_t y = std::max(rowFrom, 0); y < std::min(rowTo, height); ++y)
            Row(y, false).Source(colFrom, colTo);
    }
};

// Squared row distance k over squared softness, as the vertical term of the ellipse blender: k =
// 2, soft = 4 gives 0.25.
float VerticalTerm(int64_t k, int32_t soft)
{
    return static_cast<float>(k * k) / static_cast<float>(int64_t{soft} * soft);
}

// Shows the source in the four corners outside columns [x0, x1) and rows [y0, y1), or inverse the
// cross between them. Soft edges lie just outside that rectangle: columns [x0 - sx, x0) and [x1,
// x1 + sx), rows [y0 - sy, y0) and [y1, y1 + sy), each limited by the midpoint Midpoint gives.
void Corners(const SPicture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sy, int32_t sx, bool inverse)
{
    const int32_t W = p.width, H = p.height;
    // With no softness only whole copies are needed, with columns rounded down to even so each
    // copy covers whole pixel pairs; rightEnd is the last even boundary at or below W.
    if (sy == 0 && sx == 0) {
        const int32_t left = std::max(0, 2 * (std::min(W, x0) / 2));
        const int32_t right = 2 * (std::max(0, std::min(W, x1)) / 2);
        const int32_t rightEnd = right + 2 * ((W - right) / 2);
        const int32_t top = std::min(H, y0), bottom = std::max(0, std::min(H, y1));
        // The inverse copies the cross itself: the middle columns above and below the rectangle,
        // then every row inside it across the full even width, instead of using inverse rows.
        if (inverse) {
            p.CopyBox(0, top, left, right);
            p.CopyBox(bottom, H, left, right);
            p.CopyBox(std::max(0, y0), std::min(H, y1), 0, W / 2 * 2);
        } else {
            // Pass 0 covers rows above the rectangle and pass 1 rows below it; each copies the
            // left and the right corner columns.
            for (int32_t rows : {0, 1}) {
                const int32_t from = rows == 0 ? 0 : bottom, to = rows == 0 ? top : H;
                p.CopyBox(from, to, 0, left);
                p.CopyBox(from, to, right, rightEnd);
            }
        }
        return;
    }
    // bl..cl is the left soft zone and cr..er the right one, t0..t1 the top soft rows and u0..u1
    // the bottom ones, each clamped to the picture and to the midpoint.
    const int32_t mx = Midpoint(x0, x1, W);
    const int32_t bl = Clamp(int64_t{x0} - sx, 0, mx), cl = Clamp(x0, bl, mx);
    const int32_t cr = x1 >= mx ? std::min(W, x1) : mx, er = Clamp(int64_t{x1} + sx, cr, W);
    const int32_t my = Midpoint(y0, y1, H);
    const int32_t t0 = Clamp(int64_t{y0} - sy, 0, my), t1 = Clamp(y0, t0, my);
    const int32_t u0 = y1 >= my ? std::min(H, y1) : my, u1 = Clamp(int64_t{y1} + sy, u0, H);
    const int32_t hx = StepOf(sx), hy = StepOf(sy);
    const float a = static_cast<float>(int64_t{sx} * sx);
    // Rounded corners are centred at x0 - sx and x1 + sx, clamped back into int32.
    const int32_t leftCentre = Clamp(int64_t{x0} - sx, INT32_MIN, INT32_MAX);
    const int32_t rightCentre = Clamp(int64_t{x1} + sx, INT32_MIN, INT32_MAX);
    // A row in a vertical soft zone: flat weight `value` beyond the horizontal soft zones, rounded
    // blends inside them with the vertical term from k, and the destination between.
    auto corner = [&](const CWipeRow& row, int32_t value, int64_t k) {
        const float c = VerticalTerm(k, sy);
        row.Flat(0, bl, value);
        row.Round(bl, cl, leftCentre, a, c);
        row.Keep(cl, cr);
        row.Round(cr, er, rightCentre, a, c);
        row.Flat(er, W, value);
    };
    for (int32_t y = 0; y < H; ++y) {
        const CWipeRow row = p.Row(y, inverse);
        // Rows outside the vertical soft zones get full horizontal ramps: the left one starts at
        // kFull on column x0 - sx and falls by hx, the right one starts at 0 on x1 and rises. sx =
        // 4 gives kFull, 0xbfff40, 0x7fff80, 0x3fffc0 on the left.
        if (y < t0 || y >= u1) {
            row.Source(0, bl);
            row.Ramp(bl, cl, Ramp32(kFull - int64_t{hx} * (bl - (int64_t{x0} - sx))), -hx);
            row.Keep(cl, cr);
            row.Ramp(cr, er, Ramp32(int64_t{hx} * (cr - int64_t{x1})), hx);
            row.Source(er, W);
        } else if (y < t1) {
            // k counts from y0 - sy, so with sy = 4 the rows y0 - 4 to y0 - 1 get flat weights
            // 255, 191, 127 and 63.
            const int64_t k = y - (int64_t{y0} - sy);
            corner(row, Ramp32(kFull - k * hy), k);
        } else if (y >= u0) {
            // Bottom soft rows rise from 0 at y1, with k counting down toward row y1 + sy.
            corner(row, Ramp32(int64_t{hy} * (y - int64_t{y1})), int64_t{y1} + sy - y);
        } else {
            row.Keep(0, W);
        }
    }
}

// The cuts of one axis of the four-box wipe: edges e0..e3 over n with softness s.
struct SBoxCuts {
    // Cuts in order: [k0, a1) rises into the first box, [A, a2) falls out of it, [B2, a3) rises
    // into the second, [M2, a4) falls out; the source lies between a rise and its fall.
    int32_t k0, a1, A, a2, B2, a3, M2, a4;
};

// Soft zones lie inside each box, from its edge inward by s, each capped at a midpoint Midpoint
// gives. With e0 = 10, e1 = 40, s = 4, a box midpoint between 14 and 36 and a gap midpoint at or
// beyond 40, the first box gives k0 = 10, a1 = 14, A = 36, a2 = 40.
SBoxCuts BoxCuts(int32_t e0, int32_t e1, int32_t e2, int32_t e3, int32_t n, int32_t s)
{
    SBoxCuts c = {};
    c.k0 = Clamp(e0, 0, n);
    c.A = Midpoint(e0, e1, n);
    const int32_t B = Midpoint(e1, e2, n);
    c.a1 = Clamp(int64_t{e0} + s, c.k0, c.A);
    // The fall starts at e1 - s unless that comes before the midpoint, and never beyond the gap
    // midpoint B.
    if (int64_t{e1} - s >= c.A)
        c.A = std::min<int32_t>(B, e1 - s);
    c.a2 = Clamp(e1, c.A, B);
    const int32_t M = Midpoint(e2, e3, n);
    // The second box follows the same rules: its rise starts at e2 or B, and its fall end a4 never
    // comes before M2.
    c.B2 = e2 >= B ? std::min(n, e2) : B;
    c.a3 = Clamp(int64_t{e2} + s, c.B2, M);
    c.M2 = int64_t{e3} - s >= M ? static_cast<int32_t>(std::min<int64_t>(n, int64_t{e3} - s)) : M;
    c.a4 = e3 < c.M2 ? c.M2 : std::min(n, e3);
    return c;
}

// Copy-only four boxes: the source shows in columns [c0, c1) and [c2, c3) on rows in [r0, r1) or
// [r2, r3), the destination elsewhere; inverse rows swap the two.
void FourBoxesHard(const SPicture& p, const int32_t (&c)[4], const int32_t (&r)[4], bool inverse)
{
    // Clips a column range to the picture and rounds it to whole pixel pairs; a range ending
    // before it starts gives end < first, an empty segment.
    auto columns = [&](int32_t from, int32_t to, int32_t& first, int32_t& end) {
        const int32_t q = Clamp(to, 0, p.width);
        first = 2 * (Clamp(from, 0, p.width) / 2);
        end = first + 2 * ((q - first) / 2);
    };
    int32_t col[4];
    columns(c[0], c[1], col[0], col[1]);
    columns(c[2], c[3], col[2], col[3]);
    for (int32_t y = 0; y < p.height; ++y) {
        const bool inRows = (y >= r[0] && y < r[1]) || (y >= r[2] && y < r[3]);
        const CWipeRow row = p.Row(y, inverse);
        if (!inRows) {
            row.Keep(0, p.width);
            continue;
        }
        row.Keep(0, col[0]);
        row.Source(col[0], col[1]);
        row.Keep(col[1], col[2]);
        row.Source(col[2], col[3]);
        // The trailing keep starts after whichever box ends later, so it never covers a box.
        row.Keep(std::max(col[1], col[3]), p.width);
    }
}

// Soft four boxes: the same layout as FourBoxesHard with ramps sx and sy wide inside each box
// edge, cut on each axis by BoxCuts; rows in a vertical soft zone get rounded corners.
void FourBoxes(const SPicture& p, const int32_t (&c)[4], const int32_t (&r)[4], int32_t sy, int32_t sx, bool inverse)
{
    if (sy == 0 && sx == 0) {
        FourBoxesHard(p, c, r, inverse);
        return;
    }
    const SBoxCuts x = BoxCuts(c[0], c[1], c[2], c[3], p.width, sx);
    const SBoxCuts y = BoxCuts(r[0], r[1], r[2], r[3], p.height, sy);
    const int32_t hx = StepOf(sx), hy = StepOf(sy);
    const float a = static_cast<float>(int64_t{sx} * sx);
    auto edge = [](int64_t v) { return Clamp(v, INT32_MIN, INT32_MAX); };
    // A row fully inside a box's rows gets horizontal ramps rising from 0 at c0 and c2 and falling
    // from kFull at c1 - sx and c3 - sx, with the source between.
    auto full = [&](const CWipeRow& row) {
        row.Keep(0, x.k0);
        row.Ramp(x.k0, x.a1, Ramp32((int64_t{x.k0} - c[0]) * hx), hx);
        row.Source(x.a1, x.A);
        row.Ramp(x.A, x.a2, Ramp32(kFull + int64_t{hx} * (int64_t{c[1]} - sx - x.A)), -hx);
        row.Keep(x.a2, x.B2);
        row.Ramp(x.B2, x.a3, Ramp32((int64_t{x.B2} - c[2]) * hx), hx);
        row.Source(x.a3, x.M2);
        row.Ramp(x.M2, x.a4, Ramp32(kFull + int64_t{hx} * (int64_t{c[3]} - sx - x.M2)), -hx);
        row.Keep(x.a4, p.width);
    };
    // A row in a vertical soft zone: flat `value` in each box middle, rounded blends centred on
    // the inner ends of the horizontal soft zones, destination elsewhere.
    auto soft = [&](const CWipeRow& row, int32_t value, int64_t k) {
        const float cv = VerticalTerm(k, sy);
        row.Keep(0, x.k0);
        row.Round(x.k0, x.a1, edge(int64_t{c[0]} + sx), a, cv);
        row.Flat(x.a1, x.A, value);
        row.Round(x.A, x.a2, edge(int64_t{c[1]} - sx), a, cv);
        row.Keep(x.a2, x.B2);
        row.Round(x.B2, x.a3, edge(int64_t{c[2]} + sx), a, cv);
        row.Flat(x.a3, x.M2, value);
        row.Round(x.M2, x.a4, edge(int64_t{c[3]} - sx), a, cv);
        row.Keep(x.a4, p.width);
    };
    // Crossed row edges make the segments overlap: a row takes its box from the segment it is in.
    auto in = [](int32_t row, int32_t from, int32_t to) { return row >= from && row < to; };
    for (int32_t row = 0; row < p.height; ++row) {
        const CWipeRow w = p.Row(row, inverse);
        // Rising rows count from the box's top edge: r0 = 10, sy = 4 gives values 0, 0x3fffc0,
        // 0x7fff80, 0xbfff40 on rows 10 to 13 and k = 4, 3, 2, 1.
        if (in(row, y.k0, y.a1) || in(row, y.B2, y.a3)) {
            const int64_t rise = in(row, y.k0, y.a1) ? r[0] : r[2];
            soft(w, Ramp32((row - rise) * hy), rise + sy - row);
        } else if (in(row, y.a1, y.A) || in(row, y.a3, y.M2)) {
            full(w);
        } else if (in(row, y.A, y.a2) || in(row, y.M2, y.a4)) {
            // Falling rows count from r1 - sy (or r3 - sy) toward the bottom edge, mirroring the
            // rise.
            const int64_t fall = (in(row, y.A, y.a2) ? int64_t{r[1]} : int64_t{r[3]}) - sy;
            soft(w, Ramp32(kFull - (row - fall) * hy), row - fall);
        } else {
            w.Keep(0, p.width);
        }
    }
}

// One row of a band between even edges L and R.
void BandRow(const CWipeRow& row, int32_t width, float xl, float xr, int32_t ls, int32_t rs)
{
    // L and R are the even left and right edges. The left ramp spans [L, L + ls) and the right one
    // [R - rs, R); e1 never passes the midpoint m and e2 never precedes it, so the ramps cannot
    // overlap.
    const int32_t L = EvenEdge(xl), R = EvenEdge(xr);
    const int64_t sum = int64_t{L} + R;
    const int32_t m = sum < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(width, sum >> 1));
    // A left edge before column 0 starts the band at 0, and the ramp then begins part-way, at (0 -
    // L) * gl.
    const int32_t s = std::trunc(xl) < 0.0f ? 0 : std::min(width, L);
    const int32_t e1 = Clamp(int64_t{L} + ls, s, m);
    const int64_t rightSoft = int64_t{R} - rs;
    const int32_t e2 = rightSoft >= m ? static_cast<int32_t>(std::min<int64_t>(width, rightSoft)) : m;
    const int32_t e3 = Clamp(R, e2, width);
    const int32_t gl = StepOf(ls), gr = StepOf(rs);
    // xl = 10.7, xr = 30.2, ls = rs = 4 and width 100 give L = 10, R = 30, m = 20, and segments
    // keep [0, 10), rise [10, 14), source [14, 26), fall [26, 30), keep [30, 100).
    row.Keep(0, s);
    row.Ramp(s, e1, Ramp32((int64_t{s} - L) * gl), gl);
    row.Source(e1, e2);
    row.Ramp(e2, e3, Ramp32(kFull - int64_t{gr} * (e2 - rightSoft)), -gr);
    row.Keep(e3, width);
}

// Rows [a, b) of a band wipe with edges that start at `first` and move by their slopes.
template <int N, class RowFn>
void BandRows(const SPicture& p, int32_t first, int32_t end, const float (&edges)[N], const float (&slopes)[N],
              RowFn&& rowFn)
{
    // Rows are clipped to [0, height), and each edge starts where it would be on row a: first =
    // -5, edge 100, slope 2 give 110 on row 0. Edges then move by their slopes one row at a time,
    // accumulated in float.
    const int32_t a = Clamp(first, 0, p.height), b = Clamp(end, a, p.height);
    float x[N];
    for (int i = 0; i < N; ++i)
        x[i] = edges[i] + static_cast<float>(int64_t{a} - first) * slopes[i];
    for (int32_t y = a; y < b; ++y) {
        rowFn(y, x);
        for (int i = 0; i < N; ++i)
            x[i] += slopes[i];
    }
}

// One sloped band between a left and a right edge on rows [firstRow, endRow).
void Band(const SPicture& p, float leftSlope, float rightSlope, int32_t leftEdge, int32_t firstRow, int32_t rightEdge,
          int32_t endRow, int32_t ls, int32_t rs, bool inverse)
{
    const float edges[2] = {static_cast<float>(leftEdge), static_cast<float>(rightEdge)};
    const float slopes[2] = {leftSlope, rightSlope};
    BandRows<2>(p, firstRow, endRow, edges, slopes,
                [&](int32_t y, const float(&x)[2]) { BandRow(p.Row(y, inverse), p.width, x[0], x[1], ls, rs); });
}

// Two bands from the even edges P1..P4, the first from P1 to P2 and the second from P3 to P4;
// rises use softness sa, falls use sb, and each soft zone is capped at a midpoint.
void TwoBandsRow(const CWipeRow& row, int32_t W, const float (&x)[4], int32_t sa, int32_t sb)
{
    const int64_t P1 = EvenEdge(x[0]), P2 = EvenEdge(x[1]), P3 = EvenEdge(x[2]), P4 = EvenEdge(x[3]);
    const int32_t ga = StepOf(sa), gb = StepOf(sb);
    // J first holds the midpoint between the bands, then moves to the second band's midpoint and
    // on to its fall start; L likewise moves from the first band's midpoint to its fall start.
    int32_t J = P2 + P3 < -1 ? 0 : Clamp((P2 + P3) >> 1, 0, W);
    int32_t L = P1 + P2 < -1 ? 0 : static_cast<int32_t>(std::min<int64_t>(J, (P1 + P2) / 2));
    const int32_t s = P1 < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(W, P1));
    const int32_t q1 = Clamp(P1 + sa, s, L);
    if (P2 - sb >= L)
        L = static_cast<int32_t>(std::min<int64_t>(J, P2 - sb));
    const int32_t o1 = Clamp(P2, L, J);
    if (std::min<int64_t>(W, (P3 + P4) / 2) >= J)
        J = static_cast<int32_t>(std::min<int64_t>(W, (P3 + P4) / 2));
    const int32_t s2 = Clamp(P3, o1, W);
    const int32_t q2 = Clamp(P3 + sa, s2, J);
    if (P4 - sb >= J)
        J = static_cast<int32_t>(std::min<int64_t>(W, P4 - sb));
    const int32_t e4 = Clamp(P4, J, W);
    row.Keep(0, s);
    row.Ramp(s, q1, Ramp32((s - P1) * ga), ga);
    row.Source(q1, L);
    row.Ramp(L, o1, Ramp32(kFull - gb * (L - (P2 - sb))), -gb);
    row.Keep(o1, s2);
    row.Ramp(s2, q2, Ramp32((s2 - P3) * ga), ga);
    row.Source(q2, J);
    row.Ramp(J, e4, Ramp32(kFull - gb * (J - (P4 - sb))), -gb);
    row.Keep(e4, W);
}

// Two sloped bands on rows [firstRow, endRow), with edges and slopes in the order P1..P4.
void TwoBands(const SPicture& p, const float (&slopes)[4], const float (&edges)[4], int32_t firstRow, int32_t endRow,
              int32_t sa, int32_t sb, bool inverse)
{
    BandRows<4>(p, firstRow, endRow, edges, slopes,
                [&](int32_t y, const float(&x)[4]) { TwoBandsRow(p.Row(y, inverse), p.width, x, sa, sb); });
}

} // namespace

// The corners wipe runs Corners without inverse; the cross wipe below runs the same cuts inverse.
void WipeUyvyCorners(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                     int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t softY, int32_t softX)
{
    Corners({dst, dstStride, src, srcStride, width, height}, x0, y0, x1, y1, softY, softX, false);
}

void WipeUyvyCross(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                   int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t softY, int32_t softX)
{
    Corners({dst, dstStride, src, srcStride, width, height}, x0, y0, x1, y1, softY, softX, true);
}

void WipeUyvyFourBoxes(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                       int32_t height, int32_t c0, int32_t c1, int32_t c2, int32_t c3, int32_t r0, int32_t r1,
                       int32_t r2, int32_t r3, int32_t softY, int32_t softX)
{
    FourBoxes({dst, dstStride, src, srcStride, width, height}, {c0, c1, c2, c3}, {r0, r1, r2, r3}, softY, softX, false);
}

// The inverse variants share the cuts of their plain forms, with source and destination roles
// swapped.
void WipeUyvyFourBoxesInverse(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                              int32_t height, int32_t c0, int32_t c1, int32_t c2, int32_t c3, int32_t r0, int32_t r1,
                              int32_t r2, int32_t r3, int32_t softY, int32_t softX)
{
    FourBoxes({dst, dstStride, src, srcStride, width, height}, {c0, c1, c2, c3}, {r0, r1, r2, r3}, softY, softX, true);
}

void WipeUyvyBand(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width, int32_t height,
                  float leftSlope, float rightSlope, int32_t leftEdge, int32_t firstRow, int32_t rightEdge,
                  int32_t endRow, int32_t leftSoftness, int32_t rightSoftness)
{
    Band({dst, dstStride, src, srcStride, width, height}, leftSlope, rightSlope, leftEdge, firstRow, rightEdge, endRow,
         leftSoftness, rightSoftness, false);
}

void WipeUyvyBandInverse(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                         int32_t height, float leftSlope, float rightSlope, int32_t leftEdge, int32_t firstRow,
                         int32_t rightEdge, int32_t endRow, int32_t leftSoftness, int32_t rightSoftness)
{
    Band({dst, dstStride, src, srcStride, width, height}, leftSlope, rightSlope, leftEdge, firstRow, rightEdge, endRow,
         leftSoftness, rightSoftness, true);
}

void WipeUyvyTwoBands(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                      int32_t height, float slope1, float slope2, float slope3, float slope4, int32_t e1, int32_t e2,
                      int32_t e3, int32_t e4, int32_t firstRow, int32_t endRow, int32_t risingSoftness,
                      int32_t fallingSoftness)
{
    TwoBands({dst, dstStride, src, srcStride, width, height}, {slope1, slope2, slope3, slope4},
             {static_cast<float>(e1), static_cast<float>(e2), static_cast<float>(e3), static_cast<float>(e4)}, firstRow,
             endRow, risingSoftness, fallingSoftness, false);
}

void WipeUyvyTwoBandsInverse(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t width,
                             int32_t height, float slope1, float slope2, float slope3, float slope4, int32_t e1,
                             int32_t e2, int32_t e3, int32_t e4, int32_t firstRow, int32_t endRow,
                             int32_t risingSoftness, int32_t fallingSoftness)
{
    TwoBands({dst, dstStride, src, srcStride, width, height}, {slope1, slope2, slope3, slope4},
             {static_cast<float>(e1), static_cast<float>(e2), static_cast<float>(e3), static_cast<float>(e4)}, firstRow,
             endRow, risingSoftness, fallingSoftness, true);
}
