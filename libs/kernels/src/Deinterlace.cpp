/*
 * Deinterlacing kernels for 8-bit and packed 10-bit rows: a vertical blend of each row with its
 * two neighbours, building a frame from two separate fields, averaging odd rows in place,
 * line-doubling a single field, and weaving. Plain per-byte loops handle any length; the SSE/SSE2
 * versions process only whole 16-byte blocks, and SplitRow, given the path from BestSimd, sends
 * whole blocks to them and the remaining bytes to the plain loop. The first and last rows of a
 * picture lack a neighbour and are copied. The plain rule rounds down at each step while
 * _mm_avg_epu8 rounds up, so the two paths can differ by one.
 */
#include "kernels/Deinterlace.h"

#include "SimdDispatch.h"

#include <immintrin.h>

#include <cstring>

namespace {

using kernels_detail::BestSimd;
using kernels_detail::ESimd;
using kernels_detail::SplitRow;

// Average of the neighbours, then averaged with the own row, truncating each time: above 10, below
// 21, own 40 gives (15 + 40) >> 1 = 27.
uint8_t Blend(int above, int below, int own) { return static_cast<uint8_t>((((above + below) >> 1) + own) >> 1); }

// Row copies of a length that is not positive copy nothing.
void CopyRow(uint8_t* dst, const uint8_t* src, int64_t bytes)
{
    if (bytes > 0)
        std::memcpy(dst, src, static_cast<size_t>(bytes));
}

uint8_t AverageDown(int a, int b) { return static_cast<uint8_t>((a + b) >> 1); }

__m128i LoadBlock(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

void StoreBlock(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

__m128i BlendBlock(const uint8_t* own, int64_t stride)
{
    // _mm_avg_epu8 computes (a + b + 1) >> 1, so for 10, 21, 40 this gives avg(16, 40) = 28, one
    // above the plain Blend.
    const __m128i neighbours = _mm_avg_epu8(LoadBlock(own + stride), LoadBlock(own - stride));
    return _mm_avg_epu8(neighbours, LoadBlock(own));
}

// Plain blend of `count` bytes from `from`, pixel step `step` bytes and `channels` bytes of each.
void BlendRows(uint8_t* dst, const uint8_t* above, const uint8_t* own, const uint8_t* below, int32_t pixels, int step,
               int channels)
{
    // Byte i = x * step + c; with step 4 and 3 channels, the fourth byte of each pixel in dst is
    // never written.
    for (int32_t x = 0; x < pixels; ++x) {
        for (int c = 0; c < channels; ++c) {
            const int i = x * step + c;
            dst[i] = Blend(above[i], below[i], own[i]);
        }
    }
}

void AverageRows(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t pixels, int step, int channels)
{
    for (int32_t x = 0; x < pixels; ++x) {
        for (int c = 0; c < channels; ++c) {
            const int i = x * step + c;
            dst[i] = AverageDown(a[i], b[i]);
        }
    }
}

uint32_t LoadWord(const uint8_t* p)
{
    uint32_t w = 0;
    // memcpy reads the four bytes without alignment or aliasing requirements.
    std::memcpy(&w, p, 4);
    return w;
}

uint32_t BlendTenBitWord(uint32_t above, uint32_t own, uint32_t below)
{
    uint32_t out = 0;
    // Three 10-bit fields at bits 0, 10 and 20 each get the Blend rule; bits 30 and 31 of the
    // result are always zero.
    for (int shift = 0; shift < 30; shift += 10) {
        const int a = (above >> shift) & 1023, o = (own >> shift) & 1023, b = (below >> shift) & 1023;
        out |= static_cast<uint32_t>((((a + b) >> 1) + o) >> 1) << shift;
    }
    return out;
}

template <int Bpp>
void BlendFields(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t fieldHeight, int32_t stride,
                 uint8_t* dst)
{
    // The frame has 2 * fieldHeight rows, each row of top, bottom and dst being `stride` bytes
    // apart.
    if (fieldHeight < 1)
        return;
    const int64_t rowBytes = int64_t{width} * Bpp;
    const int channels = Bpp == 4 ? 3 : Bpp;
    auto t = [&](int64_t i) { return top + i * stride; };
    auto b = [&](int64_t i) { return bottom + i * stride; };
    auto f = [&](int64_t i) { return dst + i * stride; };
    CopyRow(f(0), t(0), rowBytes);
    for (int32_t i = 0; i + 1 < fieldHeight; ++i) {
        // Odd frame row 2i+1 is bottom line i blended with top lines i and i+1 as its above and
        // below neighbours; even row 2i+2 is top line i+1 between bottom lines i and i+1. For
        // fieldHeight 3, rows 0 and 5 are copies and rows 1 to 4 are blended.
        BlendRows(f(2 * i + 1), t(i), b(i), t(i + 1), width, Bpp, channels);
        BlendRows(f(2 * i + 2), b(i), t(i + 1), b(i + 1), width, Bpp, channels);
    }
    // The last frame row; with one row per field this completes the two-row frame.
    CopyRow(f(2 * int64_t{fieldHeight} - 1), b(fieldHeight - 1), rowBytes);
}

template <int Bpp>
void InterpolateOdd(uint8_t* picture, int32_t width, int32_t height, int32_t stride)
{
    const int channels = Bpp == 4 ? 3 : Bpp;
    // Odd rows 1, 3, ... up to 2 * (height / 2 - 1) - 1 are replaced by the truncated average of
    // the rows above and below; for height 6 that is rows 1 and 3, and heights below 4 change
    // nothing.
    for (int32_t i = 0; i < height / 2 - 1; ++i) {
        uint8_t* odd = picture + (2 * int64_t{i} + 1) * stride;
        AverageRows(odd, odd - stride, odd + stride, width, Bpp, channels);
    }
}

// Rows doubled for `pairs` row pairs over bytes [from, to) of each row.
void DoubleRowsPlain(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int64_t from, int64_t to,
                     int32_t pairs)
{
    for (int32_t i = 0; i < pairs; ++i) {
        const uint8_t* s = src + 2 * i * srcStride;
        uint8_t* d = dst + 2 * i * dstStride;
        // Destination row 2i copies source row 2i; row 2i+1 averages source rows 2i and 2i+2, the
        // next line of the same field.
        CopyRow(d + from, s + from, to - from);
        AverageRows(d + dstStride + from, s + from, s + 2 * srcStride + from, static_cast<int32_t>(to - from), 1, 1);
    }
}

// The doubled rows of one field: SSE2 blocks first, the row's last bytes on the plain rule.
void DoubleField(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int64_t rowBytes,
                 int32_t pairs)
{
    SplitRow<16>(
        BestSimd<ESimd::kSse2>(), rowBytes,
        [&](int64_t whole) { LineDoubleFieldSse2(src, srcStride, dst, dstStride, whole, pairs); },
        [&](int64_t first, int64_t end) { DoubleRowsPlain(src, srcStride, dst, dstStride, first, end, pairs); });
}

} // namespace

void DeinterlaceBlendRow(uint8_t* dstRow, const uint8_t* srcRow, int32_t srcStride, int32_t count)
{
    // Reads one row above and one below srcRow, so both neighbours must exist.
    BlendRows(dstRow, srcRow - srcStride, srcRow, srcRow + srcStride, count, 1, 1);
}

void DeinterlaceBlendRowSse(uint8_t* dstRow, const uint8_t* srcRow, int32_t srcStride, int32_t count)
{
    // Bytes past the last whole 16-byte block are left for the plain path.
    for (int32_t x = 0; x + 16 <= count; x += 16)
        StoreBlock(dstRow + x, BlendBlock(srcRow + x, srcStride));
}

void DeinterlaceBlend(const uint8_t* src, int32_t rowBytes, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t dstStride)
{
    if (height < 1)
        return;
    CopyRow(dst, src, rowBytes);
    if (height == 1)
        return;
    // A row of one block or less stays on the plain path.
    const ESimd path = rowBytes > 16 ? BestSimd<ESimd::kSse>() : ESimd::kPlain;
    // Interior rows only; rows 0 and height - 1 are copied since they lack one neighbour.
    for (int32_t y = 1; y < height - 1; ++y) {
        const uint8_t* own = src + int64_t{y} * srcStride;
        uint8_t* out = dst + int64_t{y} * dstStride;
        SplitRow<16>(
            path, rowBytes, [&](int32_t whole) { DeinterlaceBlendRowSse(out, own, srcStride, whole); },
            [&](int32_t first, int32_t end) { DeinterlaceBlendRow(out + first, own + first, srcStride, end - first); });
    }
    CopyRow(dst + int64_t{height - 1} * dstStride, src + int64_t{height - 1} * srcStride, rowBytes);
}

void DeinterlaceBlend10BitUyvy(const uint8_t* src, int32_t width, int32_t height, int32_t stride, uint8_t* dst)
{
    if (height < 1)
        return;
    // Every six pixels take 16 bytes, so width 1920 gives 320 * 16 = 5120 bytes; pixels beyond a
    // multiple of six are not processed.
    const int32_t rowBytes = width / 6 * 16;
    CopyRow(dst, src, rowBytes);
    if (height == 1)
        return;
    for (int32_t y = 1; y < height - 1; ++y) {
        const uint8_t* own = src + int64_t{y} * stride;
        uint8_t* out = dst + int64_t{y} * stride;
        // One 32-bit word per step, each holding three 10-bit values; dst uses the same stride as
        // src.
        for (int32_t x = 0; x < rowBytes; x += 4) {
            const uint32_t word =
                BlendTenBitWord(LoadWord(own - stride + x), LoadWord(own + x), LoadWord(own + stride + x));
            std::memcpy(out + x, &word, 4);
        }
    }
    CopyRow(dst + int64_t{height - 1} * stride, src + int64_t{height - 1} * stride, rowBytes);
}

void DeinterlaceBlendFields(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t fieldHeight,
                            int32_t bitsPerPixel, int32_t stride, uint8_t* dst)
{
    // Any other bit depth writes nothing.
    if (bitsPerPixel == 16)
        DeinterlaceBlendFields16(top, bottom, width, fieldHeight, stride, dst);
    else if (bitsPerPixel == 24)
        DeinterlaceBlendFields24(top, bottom, width, fieldHeight, stride, dst);
    else if (bitsPerPixel == 32)
        DeinterlaceBlendFields32(top, bottom, width, fieldHeight, stride, dst);
}

void DeinterlaceBlendFields16(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t fieldHeight,
                              int32_t stride, uint8_t* dst)
{
    BlendFields<2>(top, bottom, width, fieldHeight, stride, dst);
}

void DeinterlaceBlendFields24(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t fieldHeight,
                              int32_t stride, uint8_t* dst)
{
    BlendFields<3>(top, bottom, width, fieldHeight, stride, dst);
}

void DeinterlaceBlendFields32(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t fieldHeight,
                              int32_t stride, uint8_t* dst)
{
    BlendFields<4>(top, bottom, width, fieldHeight, stride, dst);
}

void InterpolateOddRows(uint8_t* picture, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t stride)
{
    if (bitsPerPixel == 24)
        InterpolateOddRows24(picture, width, height, stride);
    else if (bitsPerPixel == 32)
        InterpolateOddRows32(picture, width, height, stride);
    else if (bitsPerPixel == 16)
        InterpolateOddRows32(picture, width / 2, height, stride);
}

void InterpolateOddRows24(uint8_t* picture, int32_t width, int32_t height, int32_t stride)
{
    InterpolateOdd<3>(picture, width, height, stride);
}

void InterpolateOddRows32(uint8_t* picture, int32_t width, int32_t height, int32_t stride)
{
    InterpolateOdd<4>(picture, width, height, stride);
}

void LineDoubleField(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int64_t rowBytes,
                     int32_t pairs)
{
    DoubleRowsPlain(src, srcStride, dst, dstStride, 0, rowBytes, pairs);
}

void LineDoubleFieldSse2(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int64_t rowBytes,
                         int32_t pairs)
{
    for (int32_t i = 0; i < pairs; ++i) {
        const uint8_t* s = src + 2 * i * srcStride;
        uint8_t* d = dst + 2 * i * dstStride;
        // Whole blocks only; the caller handles trailing bytes of the row.
        for (int64_t x = 0; x + 16 <= rowBytes; x += 16) {
            const __m128i upper = LoadBlock(s + x);
            StoreBlock(d + x, upper);
            // The interpolated row uses rounding-up averages, unlike the truncating plain path.
            StoreBlock(d + dstStride + x, _mm_avg_epu8(upper, LoadBlock(s + 2 * srcStride + x)));
        }
    }
}

void LineDoubleTopFieldUyvy(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int32_t width,
                            int32_t height)
{
    if (height < 2)
        return;
    // Two bytes per pixel.
    const int64_t rowBytes = 2 * int64_t{width};
    // For height 8, pairs is 3: destination rows 0 to 5 come from DoubleField and rows 6 and 7
    // both copy source row 6, the last top-field line.
    const int32_t pairs = height / 2 - 1;
    DoubleField(src, srcStride, dst, dstStride, rowBytes, pairs);
    const uint8_t* last = src + 2 * pairs * srcStride;
    CopyRow(dst + 2 * pairs * dstStride, last, rowBytes);
    CopyRow(dst + (2 * pairs + 1) * dstStride, last, rowBytes);
}

void LineDoubleBottomFieldUyvy(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int32_t width,
                               int32_t height)
{
    if (height < 2)
        return;
    const int64_t rowBytes = 2 * int64_t{width};
    const int32_t pairs = height / 2 - 1;
    // The bottom field starts at source row 1; destination row 0 duplicates it so the output
    // starts on a full row.
    CopyRow(dst, src + srcStride, rowBytes);
    DoubleField(src + srcStride, srcStride, dst + dstStride, dstStride, rowBytes, pairs);
    // For height 8 the doubled rows fill destination rows 1 to 6 and row 7 copies source row 7.
    CopyRow(dst + (2 * pairs + 1) * dstStride, src + (2 * pairs + 1) * srcStride, rowBytes);
}

void WeaveFields(const uint8_t* first, const uint8_t* second, int64_t rowBytes, int64_t rows, uint8_t* dst)
{
    // Even rows come from `first` and odd rows from `second`, both laid out at full height with
    // rowBytes per row; with an odd `rows` the last row is not written.
    for (int64_t k = 0; k < rows / 2; ++k) {
        CopyRow(dst + 2 * k * rowBytes, first + 2 * k * rowBytes, rowBytes);
        CopyRow(dst + (2 * k + 1) * rowBytes, second + (2 * k + 1) * rowBytes, rowBytes);
    }
}
