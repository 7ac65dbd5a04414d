/*
 * Converts between packed pixel layouts (RGB555, 3-byte, 4-byte, 4444 and 4-bit nibble planes) and
 * builds 1-bit brightness masks. Whole-buffer converters treat the image as width * height
 * contiguous pixels through PixelCount, which gives 0 for a non-positive side; the stride-taking
 * ones walk rows with ForEachRow. Masks are bands of eight rows, one byte per column and one bit
 * per row; BuildMask fills them, and ExpandMaskToRgb32 and CopyMaskRect read them back.
 * PackNibbles puts two pixels in each byte, first pixel high.
 */
#include "kernels/RgbPacking.h"

#include "SimdDispatch.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

using kernels_detail::BestSimd;
using kernels_detail::ESimd;
using kernels_detail::SplitRow;

int64_t PixelCount(int32_t width, int32_t height) { return width > 0 && height > 0 ? int64_t{width} * height : 0; }

uint32_t Word16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }

// Each 5-bit field moves to the top of its byte with the low three bits zero, so 0x7FFF gives 248,
// 248, 248. Bits 0-4 go to byte 0, 5-9 to byte 1 and 10-14 to byte 2; bit 15 is dropped, and with
// bpp 4 the fourth byte is not written.
void Rgb555ToBgr(const uint8_t* src, int64_t count, uint8_t* dst, int bpp)
{
    for (int64_t i = 0; i < count; ++i, src += 2, dst += bpp) {
        const uint32_t w = Word16(src);
        dst[0] = static_cast<uint8_t>((w & 31) << 3);
        dst[1] = static_cast<uint8_t>((w >> 2) & 0xF8);
        dst[2] = static_cast<uint8_t>((w >> 7) & 0xF8);
    }
}

// count RGB24 pixels to RGB32, four bytes a move except the last.
void Rgb24RowToRgb32(const uint8_t* src, int64_t count, uint8_t* dst)
{
    // Each 4-byte copy puts the next source pixel's first byte into the destination's fourth byte;
    // the last pixel copies three so the read stays inside the source. count must be at least 1,
    // which the callers check.
    for (int64_t i = 0; i + 1 < count; ++i)
        std::memcpy(dst + 4 * i, src + 3 * i, 4);
    std::memcpy(dst + 4 * (count - 1), src + 3 * (count - 1), 3);
}

template <class RowFn>
void ForEachRow(int32_t height, RowFn&& row)
{
    for (int32_t r = 0; r < height; ++r)
        row(r);
}

void ReverseRowPlain(const uint8_t* src, uint8_t* dst, int32_t first, int32_t end)
{
    for (int32_t x = first; x < end; ++x) {
        const uint8_t* s = src + 4 * x;
        uint8_t* d = dst + 4 * x;
        d[0] = s[3], d[1] = s[2], d[2] = s[1], d[3] = s[0];
    }
}

__attribute__((target("ssse3"))) void ReverseRowSsse3(const uint8_t* src, uint8_t* dst, int32_t count)
{
    // Reverses the byte order inside each 4-byte pixel, four pixels per 16-byte vector; count is
    // stepped by four, so it is expected to be a multiple of four.
    const __m128i order = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    for (int32_t x = 0; x < count; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_shuffle_epi8(pixels, order));
    }
}

int SumOf(const uint8_t* p) { return p[0] + p[1] + p[2]; }

// Clears the whole bands, then sets bit j of column x in band b where brighter(x, row) holds.
template <class Brighter>
void BuildMask(int32_t width, int32_t height, uint8_t* mask, int32_t maskStride, Brighter&& brighter)
{
    if (width <= 0)
        return;
    // Only whole bands are built: height 20 gives bands 0 and 1, and rows 16 to 19 are never read.
    for (int32_t band = 0; band < height / 8; ++band) {
        uint8_t* m = mask + int64_t{band} * maskStride;
        std::memset(m, 0, static_cast<size_t>(width));
        for (int j = 0; j < 8; ++j)
            for (int32_t x = 0; x < width; ++x)
                if (brighter(x, 8 * band + j))
                    m[x] = static_cast<uint8_t>(m[x] | 1 << j);
    }
}

// Pixel pairs of a row packed two nibbles to a byte; an odd last pixel fills the high nibble of
// one more byte.
template <class Nibble>
void PackNibbles(int32_t width, int32_t height, uint8_t* dst, int32_t dstStride, bool oddToo, Nibble&& nibble)
{
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* d = dst + int64_t{row} * dstStride;
        for (int32_t k = 0; k < width / 2; ++k)
            d[k] = static_cast<uint8_t>(nibble(2 * k, row) << 4 | nibble(2 * k + 1, row));
        if (oddToo && width % 2 == 1)
            d[width / 2] = static_cast<uint8_t>(nibble(width - 1, row) << 4);
    }
}

constexpr uint8_t kLevelTable[17] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 8, 10, 11, 12, 13, 14, 15};

} // namespace

void ConvertRgb555ToRgb32(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    Rgb555ToBgr(src, PixelCount(width, height), dst, 4);
}

void ConvertRgb555ToRgb24(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    Rgb555ToBgr(src, PixelCount(width, height), dst, 3);
}

void ConvertRgb24ToRgb32(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    const int64_t count = PixelCount(width, height);
    if (src && dst && count > 0)
        Rgb24RowToRgb32(src, count, dst);
}

void ConvertRgb32ToRgb24(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    const int64_t count = PixelCount(width, height);
    if (!src || !dst)
        return;
    for (int64_t i = 0; i < count; ++i)
        std::memcpy(dst + 3 * i, src + 4 * i, 3);
}

void ConvertRgb24ToRgb32Rows(const uint8_t* src, int32_t srcStride, int32_t width, int32_t height, uint8_t* dst,
                             int32_t dstStride)
{
    if (!src || !dst || width <= 0)
        return;
    ForEachRow(height,
               [&](int32_t r) { Rgb24RowToRgb32(src + int64_t{r} * srcStride, width, dst + int64_t{r} * dstStride); });
}

void ExpandRgb24ToRgb32InPlace(uint8_t* buffer, int32_t width, int32_t height)
{
    // Runs from the last pixel down so each 4-byte move reads its source before any later write
    // covers it; pixel 0 is already in place. The buffer must hold four bytes per pixel, and each
    // moved pixel's fourth byte gets the next source pixel's first byte.
    for (int64_t i = PixelCount(width, height) - 1; i >= 1; --i)
        std::memmove(buffer + 4 * i, buffer + 3 * i, 4);
}

void PackRgb32ToRgb24InPlace(uint8_t* buffer, int32_t width, int32_t height)
{
    const int64_t count = PixelCount(width, height);
    // Runs forward since each destination lies at or before its source; the fourth byte moved
    // lands on the next pixel's slot and is overwritten by the next step, the last one just past
    // the packed data.
    for (int64_t i = 0; i < count; ++i)
        std::memmove(buffer + 3 * i, buffer + 4 * i, 4);
}

void ExtractAlphaPlane(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst, int32_t srcStride,
                       int32_t dstStride)
{
    ForEachRow(height, [&](int32_t r) {
        const uint8_t* s = src + int64_t{r} * srcStride;
        uint8_t* d = dst + int64_t{r} * dstStride;
        for (int32_t x = 0; x < width; ++x)
            d[x] = s[4 * x + 3];
    });
}

void FillAlpha(uint8_t* buffer, int32_t width, int32_t height, uint8_t alpha)
{
    const int64_t count = PixelCount(width, height);
    for (int64_t i = 0; i < count; ++i)
        buffer[4 * i + 3] = alpha;
}

void ReverseBytes32(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                    int32_t height)
{
    // SplitRow<4> gets the chosen path and two callbacks: one takes a count of whole pixels for
    // the SSSE3 loop, the other a [first, end) range for the byte loop.
    const ESimd path = BestSimd<ESimd::kSsse3>();
    ForEachRow(height, [&](int32_t r) {
        const uint8_t* s = src + int64_t{r} * srcStride;
        uint8_t* d = dst + int64_t{r} * dstStride;
        SplitRow<4>(
            path, width, [&](int32_t whole) { ReverseRowSsse3(s, d, whole); },
            [&](int32_t first, int32_t end) { ReverseRowPlain(s, d, first, end); });
    });
}

void BuildBrightMask(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* mask,
                     int32_t maskStride)
{
    BuildMask(width, height, mask, maskStride,
              [&](int32_t x, int32_t y) { return SumOf(src + int64_t{y} * srcStride + 4 * x) > 384; });
}

void BuildAdaptiveMask(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* mask,
                       int32_t maskStride, const uint8_t* extra, int32_t extraStride)
{
    // height below 8 leaves no whole band; the check also keeps the pixel count positive for the
    // mean's division.
    if (width <= 0 || height < 8)
        return;
    uint64_t sum = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            sum += static_cast<uint64_t>(SumOf(src + int64_t{y} * srcStride + 4 * x));
    const int mean = static_cast<int>(sum / static_cast<uint64_t>(PixelCount(width, height)));
    // The mean channel sum less 48, kept within 96..588: mean 300 gives 252, mean 100 gives 96.
    // The extra byte at the same position is added to each pixel's sum before the comparison.
    const int threshold = std::clamp(mean - 48, 96, 588);
    BuildMask(width, height, mask, maskStride, [&](int32_t x, int32_t y) {
        return SumOf(src + int64_t{y} * srcStride + 4 * x) + extra[int64_t{y} * extraStride + x] > threshold;
    });
}

void ExpandMaskToRgb32(const uint8_t* mask, int32_t width, int32_t height, int32_t maskStride, uint8_t* dst,
                       int32_t dstStride)
{
    // Only rows in whole bands are written; row y reads bit y % 8 of band y / 8, giving grey 255
    // or 0 with alpha 255.
    ForEachRow(height / 8 * 8, [&](int32_t y) {
        const uint8_t* m = mask + int64_t{y / 8} * maskStride;
        uint8_t* d = dst + int64_t{y} * dstStride;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t level = (m[x] >> (y % 8) & 1) ? 255 : 0;
            d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = level;
            d[4 * x + 3] = 255;
        }
    });
}

void CopyMaskRect(const uint8_t* srcMask, int32_t height, int32_t srcStride, uint8_t* dst, int32_t firstColumn,
                  int32_t columnCount, int32_t dstStride)
{
    if (columnCount <= 0)
        return;
    // Copies columnCount mask bytes, starting at firstColumn, from each whole band.
    ForEachRow(height / 8, [&](int32_t band) {
        std::memcpy(dst + int64_t{band} * dstStride, srcMask + int64_t{band} * srcStride + firstColumn,
                    static_cast<size_t>(columnCount));
    });
}

void PackLevelsTo4Bit(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t dstStride)
{
    PackNibbles(width, height, dst, dstStride, true,
                [&](int32_t x, int32_t y) { return kLevelTable[std::min<int>(src[int64_t{y} * srcStride + x], 16)]; });
}

void ExpandMaskTo4Bit(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t dstStride)
{
    PackNibbles(width, height, dst, dstStride, true, [&](int32_t x, int32_t y) {
        // Bits are read most significant first: pixel 0 is bit 7 of byte 0 and pixel 9 is bit 6 of
        // byte 1; each bit gives 0xF or 0.
        return (src[int64_t{y} * srcStride + x / 8] >> (7 - x % 8) & 1) ? 0xF : 0x0;
    });
}

void PackAlphaTo4Bit(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                     int32_t dstStride)
{
    // Top four bits of byte 3; an odd last pixel is not written.
    PackNibbles(width, height, dst, dstStride, false,
                [&](int32_t x, int32_t y) { return src[int64_t{y} * srcStride + 4 * x + 3] >> 4; });
}

void PackBlueTo4Bit(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                    int32_t dstStride)
{
    // Same as the alpha packing but from byte 0.
    PackNibbles(width, height, dst, dstStride, false,
                [&](int32_t x, int32_t y) { return src[int64_t{y} * srcStride + 4 * x] >> 4; });
}

void Unpack4BitTo8Bit(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                      int32_t dstStride)
{
    ForEachRow(height, [&](int32_t r) {
        const uint8_t* s = src + int64_t{r} * srcStride;
        uint8_t* d = dst + int64_t{r} * dstStride;
        // Each nibble becomes the high half of a byte with zero low bits: 0xAB gives 0xA0 and
        // 0xB0. An odd last pixel is not written.
        for (int32_t k = 0; k < width / 2; ++k) {
            d[2 * k] = static_cast<uint8_t>(s[k] & 0xF0);
            d[2 * k + 1] = static_cast<uint8_t>(s[k] << 4);
        }
    });
}

void ConvertRgb4444ToRgb32(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                           int32_t dstStride)
{
    ForEachRow(height, [&](int32_t r) {
        const uint8_t* s = src + int64_t{r} * srcStride;
        uint8_t* d = dst + int64_t{r} * dstStride;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t w = Word16(s + 2 * x);
            // Each 4-bit field times 17 spreads it over 0..255 (15 gives 255, 8 gives 136); the
            // top nibble is ignored and alpha is set to 255.
            d[4 * x] = static_cast<uint8_t>((w & 15) * 17);
            d[4 * x + 1] = static_cast<uint8_t>((w >> 4 & 15) * 17);
            d[4 * x + 2] = static_cast<uint8_t>((w >> 8 & 15) * 17);
            d[4 * x + 3] = 255;
        }
    });
}

void ConvertRgb32ToArgb4444(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride, uint8_t* dst,
                            int32_t dstStride)
{
    ForEachRow(height, [&](int32_t r) {
        const uint8_t* s = src + int64_t{r} * srcStride;
        uint8_t* d = dst + int64_t{r} * dstStride;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = s + 4 * x;
            // High nibbles are packed as G|B then A|R: bytes B 0x12, G 0x34, R 0x56, A 0x78 give
            // 0x31 and 0x75.
            d[2 * x] = static_cast<uint8_t>((p[1] & 0xF0) | p[0] >> 4);
            d[2 * x + 1] = static_cast<uint8_t>((p[3] & 0xF0) | p[2] >> 4);
        }
    });
}
