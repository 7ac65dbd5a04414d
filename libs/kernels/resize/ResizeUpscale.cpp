// Enlargement class: linear interpolation between two neighbouring source samples on both axes,
// end-aligned (first output sample on the first source sample, last on the last).
#include "resize/ResizeTapKernels.h"

#include <algorithm>
#include <cmath>

using namespace resize_detail;

namespace {

constexpr float kWeightScale = 64.99f;

int Weight(float share) { return static_cast<int>(share * kWeightScale); }

void WriteLineRecord(uint8_t* record, int weight0, int32_t line0, int32_t line1)
{
    record[0] = static_cast<uint8_t>(weight0);
    record[1] = static_cast<uint8_t>(64 - weight0);
    WriteLe32(record + 2, line0);
    WriteLe32(record + 6, line1);
}

void WriteProgressiveLine(uint8_t* record, int32_t i, float step, int32_t srcHeight)
{
    const float g = static_cast<float>(i) * step;
    const int32_t l = static_cast<int32_t>(g);
    const int w = Weight(g - std::floor(g));
    WriteLineRecord(record, 64 - w, l, std::min(l + 1, srcHeight - 1));
}

// Output line i interpolates between two source lines of its own field (i mod 2).
void WriteFieldLine(uint8_t* record, int32_t i, float step, int32_t srcHeight)
{
    const float g = static_cast<float>(i) * step;
    const int32_t h = static_cast<int32_t>(g);
    const float x = (1.0f - (g - std::floor(g))) * 0.5f;
    const bool sameField = h % 2 == i % 2;
    const int w = Weight(sameField ? x + 0.5f : x);
    if (sameField) {
        const int32_t limit = i % 2 == 0 ? srcHeight - 3 : srcHeight - 2;
        WriteLineRecord(record, w, h, h >= limit ? h : h + 2);
    } else {
        const int32_t limit = i % 2 == 0 ? srcHeight - 2 : srcHeight - 1;
        WriteLineRecord(record, w, h == 0 ? h + 1 : h - 1, h >= limit ? h - 1 : h + 1);
    }
}

void WriteLineTable(uint8_t* lineTable, int32_t activeHeight, int32_t srcHeight, bool interlaced)
{
    // A single output line has no step: it sits on the first source line.
    const float step =
        activeHeight > 1 ? static_cast<float>(srcHeight - 1) / static_cast<float>(activeHeight - 1) : 0.0f;
    for (int32_t i = 0; i < activeHeight; ++i) {
        uint8_t* record = lineTable + static_cast<ptrdiff_t>(i) * SResizeUpscale::kLineBytes;
        if (interlaced)
            WriteFieldLine(record, i, step, srcHeight);
        else
            WriteProgressiveLine(record, i, step, srcHeight);
    }
}

// Position of an output pixel: held just inside the last source pixel (below it also where
// last - 0.01 rounds back to last, from 2^18 pixels on).
float HeldPosition(float position, float last)
{
    return position < last ? position : std::min(last - 0.01f, std::nextafter(last, 0.0f));
}

int TapWeight(float position) { return 64 - Weight(position - std::floor(position)); }

void WriteRowTable(uint8_t* rowTable, int32_t activeWidth, int32_t srcWidth)
{
    if (activeWidth < 2)
        return;
    const float last = static_cast<float>(srcWidth - 1);
    const float l = last / static_cast<float>(activeWidth - 1);
    int32_t j = 0;
    for (int32_t q = 0; q < activeWidth / 2; ++q) {
        uint8_t* r = rowTable + static_cast<ptrdiff_t>(q) * SResizeUpscale::kPairBytes;
        const float m = static_cast<float>(2 * q) * l;
        const float y0 = HeldPosition(m, last);
        const float y1 = HeldPosition(static_cast<float>(2 * q + 1) * l, last);
        const float chroma = m * 0.5f;
        // Where the window has stopped at the right edge, the chroma position lies in window pair 1:
        // all its weight goes there, so equal widths copy exactly.
        r[0] = static_cast<uint8_t>(static_cast<int32_t>(chroma) == j / 2 ? TapWeight(chroma) : 0);
        r[1] = static_cast<uint8_t>(TapWeight(y0));
        r[2] = static_cast<uint8_t>(TapWeight(y1));
        const int a = static_cast<int32_t>(y0) - j;
        const int b = static_cast<int32_t>(y1) - j;
        int s = 0;
        if (static_cast<int32_t>(static_cast<float>(2 * q + 2) * l) > j + 1 && j < srcWidth - 4) {
            s = 1;
            j += 2;
        }
        r[3] = static_cast<uint8_t>(a + 3 * b + 9 * s);
    }
}

void RowPlain(uint8_t* dst, int32_t width, const ResizeSourceRow* rows, const uint8_t* pairs)
{
    ResizeUyvyRowUpscale(dst, width, rows[0].line, rows[1].line, static_cast<uint32_t>(rows[0].weight),
                         static_cast<uint32_t>(rows[1].weight), pairs);
}

const ResizeRowKernel kPlain[] = {RowPlain};
const ResizeRowKernelSsse3 kSsse3[] = {ResizeRowTapsSsse3<SResizeUpscale, 2>};

} // namespace

void SetupUyvyResizeUpscale(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight,
                            int32_t interlaced, uint8_t* lineTable, uint8_t* rowTable, ResizeRowCallback* callback)
{
    *callback = ResizeUyvyRowsUpscale;
    // One source line has no second field: it is interpolated as progressive.
    WriteLineTable(lineTable, activeHeight, srcHeight, interlaced != 0 && srcHeight >= 2);
    WriteRowTable(rowTable, activeWidth, srcWidth);
}

void ResizeUyvyRowsUpscale(uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, const uint8_t* src,
                           int32_t srcStride, int32_t, int32_t, const uint8_t* lineTable, const uint8_t* rowTable)
{
    ResizeRowsTaps<SResizeUpscale>(dst, dstStride, width, height, src, srcStride, lineTable, rowTable, kPlain, kSsse3);
}

void ResizeUyvyRowUpscale(uint8_t* dst, int32_t width, const uint8_t* src0, const uint8_t* src1, uint32_t weight0,
                          uint32_t weight1, const uint8_t* pairs)
{
    const int w0 = static_cast<int>(weight0);
    const int w1 = static_cast<int>(weight1);
    int32_t p = 0;
    for (int32_t q = 0; q < width / 2; ++q) {
        const uint8_t* r = pairs + 4 * static_cast<ptrdiff_t>(q);
        const auto v = [&](int x) { return (w0 * src0[p + x] + w1 * src1[p + x]) >> 6; };
        const int c = r[0], y0 = r[1], y1 = r[2];
        const int code = r[3];
        const int a = code % 3, b = code / 3 % 3;
        uint8_t* out = dst + 4 * static_cast<ptrdiff_t>(q);
        out[0] = static_cast<uint8_t>((v(0) * c + v(4) * (64 - c)) >> 6);
        out[1] = static_cast<uint8_t>((v(2 * a + 1) * y0 + v(2 * a + 3) * (64 - y0)) >> 6);
        out[2] = static_cast<uint8_t>((v(2) * c + v(6) * (64 - c)) >> 6);
        out[3] = static_cast<uint8_t>((v(2 * b + 1) * y1 + v(2 * b + 3) * (64 - y1)) >> 6);
        p += 4 * (code / 9);
    }
}
