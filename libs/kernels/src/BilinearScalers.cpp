/*
 * Scales 8-bit pictures and blocks of rows by bilinear interpolation, using 16.16 fixed-point
 * positions whose top 8 fraction bits weigh neighbours out of 256. The end-aligned scalers (RGB32,
 * RGB24, gray) map the first and last output pixels onto the region's first and last. They compute
 * all but the last row and column with InnerPlain or the SSE2 paths, then EndAlignedEdges places
 * the last row, column and corner exactly. The UYVY and I420 scalers use start-aligned steps of
 * (size - 1) / out and clamp neighbours at the edges. For large or negative steps the SSE2 RGB32
 * path gathers pixel pairs directly; otherwise it weighs source rows down in column chunks before
 * weighing across. ScaleUyvyBilinearFit keeps the picture's aspect by filling bars with
 * FillRectUyvy and scaling into the rest.
 */
#include "kernels/BilinearScalers.h"

#include "SimdDispatch.h"
#include "kernels/RectFills.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

using kernels_detail::BestSimd;
using kernels_detail::ESimd;

// Bits 8 to 15 of a 16.16 position: 1.5 (0x18000) gives 128.
int Fraction(int32_t position) { return (position >> 8) & 255; }

int Bilerp(int s00, int s10, int s01, int s11, int fx, int fy)
{
    // The four weights sum to 65536, so the shift returns a weighted average in 0 to 255; with fx
    // = fy = 128 each sample weighs a quarter.
    return ((256 - fx) * (256 - fy) * s00 + fx * (256 - fy) * s10 + (256 - fx) * fy * s01 + fx * fy * s11) >> 16;
}

// The two weights sum to 256.
int Lerp(int a, int b, int f) { return ((256 - f) * a + f * b) >> 8; }

int32_t EndAlignedStep(int32_t regionSize, int32_t outSize)
{
    // Computes (size - 1) / (out - 1) in 16.16, so output out - 1 lands on the last pixel: size 5
    // with out 3 gives 2.0 and positions 0, 2, 4. A single output gives step 0.
    return outSize > 1 ? static_cast<int32_t>((int64_t{regionSize} - 1) * 65536 / (outSize - 1)) : 0;
}

int32_t StartAlignedStep(int32_t regionSize, int32_t outSize)
{
    // Computes (size - 1) / out: size 5 with out 4 gives 1.0 and positions 0 to 3, so the last
    // output falls short of the last pixel. out must be non-zero.
    return static_cast<int32_t>((int64_t{regionSize} - 1) * 65536 / outSize);
}

// A region of a picture: byte offsets to the right neighbour and the row below are 0 where the
// region is one column or one row wide, so no read leaves it.
struct SRegion {
    // First pixel of the region.
    const uint8_t* origin;
    int64_t stride;
    int nextCol;
    int64_t nextRow;
    int32_t width, height;

    // r is promoted to 64 bits with the stride, so the row offset is a 64-bit product.
    const uint8_t* Row(int32_t r) const { return origin + r * stride; }
};

template <int Bpp>
SRegion RegionOf(const uint8_t* src, int32_t stride, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The offsets are taken in 64 bits.
    return {src + int64_t{y} * stride + int64_t{x} * Bpp,
            stride,
            width >= 2 ? Bpp : 0,
            height >= 2 ? int64_t{stride} : 0,
            width,
            height};
}

// The four-weight formula over columns [fromCol, toCol) of `rows` output rows; with clampRight
// the right neighbour of the region's last column is that column itself.
template <int Bpp>
void InnerPlain(const SRegion& s, uint8_t* dst, int32_t dstStride, int32_t fromCol, int32_t toCol, int32_t rows,
                int32_t stepX, int32_t stepY, bool clampRight)
{
    // Positions advance in 64 bits: the step past the last column may leave the 32-bit range.
    int64_t y = 0;
    for (int32_t i = 0; i < rows; ++i, y += stepY) {
        // y >> 16 is the source row and its low 16 bits the fraction.
        const uint8_t* row = s.Row(static_cast<int32_t>(y >> 16));
        const uint8_t* below = row + s.nextRow;
        const int fy = Fraction(static_cast<int32_t>(y));
        uint8_t* out = dst + int64_t{i} * dstStride;
        int64_t x = int64_t{fromCol} * stepX;
        for (int32_t j = fromCol; j < toCol; ++j, x += stepX) {
            const int32_t c = static_cast<int32_t>(x >> 16);
            // The right neighbour is one pixel on, or the pixel itself at the region's last
            // column. The dst index j * Bpp uses the absolute column, so two calls can split the
            // columns of a row.
            const int right = clampRight ? (std::min(c + 1, s.width - 1) - c) * Bpp : s.nextCol;
            const int fx = Fraction(static_cast<int32_t>(x));
            const uint8_t* a = row + c * Bpp;
            const uint8_t* b = below + c * Bpp;
            for (int ch = 0; ch < Bpp; ++ch)
                out[j * Bpp + ch] = static_cast<uint8_t>(Bilerp(a[ch], a[right + ch], b[ch], b[right + ch], fx, fy));
        }
    }
}

// Stretched fraction f + (f >> 7): 0 to 127 kept, 128 to 255 become 129 to 256.
int Stretched(int32_t position)
{
    const int f = Fraction(position);
    // Maps 255 to 256, so a position just short of the next pixel gives that pixel its full
    // weight; 200 becomes 201. With 256, the largest sum of two 8-bit products, 255 * 256, still
    // fits an unsigned 16-bit lane.
    return f + (f >> 7);
}

// Two output pixels (or one, in the low half) from 8-byte loads at columns c0 and c1.
inline __m128i InterpolatePixelsSse2(__m128i top, __m128i bottom, __m128i weightsDown, __m128i weightsUp, int fx0,
                                     int fx1)
{
    const __m128i zero = _mm_setzero_si128();
    // top holds pixel c0 and its right neighbour in its low 8 bytes and c1's pair in its high 8.
    // low and high are those pairs weighed down as 16-bit words; the weights sum to 256, so each
    // sum stays within 16 bits before the logical shift.
    const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), weightsDown),
                                                     _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), weightsUp)),
                                       8);
    const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(top, zero), weightsDown),
                                                      _mm_mullo_epi16(_mm_unpackhi_epi8(bottom, zero), weightsUp)),
                                        8);
    // Left columns of both pixels against their right columns, each pixel with its own weights.
    const __m128i left = _mm_unpacklo_epi64(low, high), right = _mm_unpackhi_epi64(low, high);
    // fx0 and fx1 as words, spread to [fx0, fx0, fx1, fx1] by the shuffle and then to four words
    // each by the 32-bit unpack, one word per channel.
    const __m128i fractions = _mm_shufflelo_epi16(_mm_cvtsi32_si128(fx0 | fx1 << 16), _MM_SHUFFLE(1, 1, 0, 0));
    const __m128i toRight = _mm_unpacklo_epi32(fractions, fractions);
    const __m128i toLeft = _mm_sub_epi16(_mm_set1_epi16(256), toRight);
    const __m128i words =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, toLeft), _mm_mullo_epi16(right, toRight)), 8);
    // Packing the words with themselves puts both pixels in the low 8 bytes.
    return _mm_packus_epi16(words, words);
}

// Eight bytes are a pixel and its right neighbour, so the region needs a second column.
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Two output pixels per step, each from its own pair of 8-byte loads; for steps of more than two
// source pixels, where weighing whole source rows down first would do more work.
void InnerGatherSse2(const SRegion& s, uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, int32_t stepX,
                     int32_t stepY)
{
    int32_t y = 0;
    for (int32_t i = 0; i < height; ++i, y += stepY) {
        const uint8_t* row = s.Row(y >> 16);
        const uint8_t* below = row + s.nextRow;
        const int fy = Stretched(y);
        const __m128i down = _mm_set1_epi16(static_cast<int16_t>(256 - fy));
        const __m128i up = _mm_set1_epi16(static_cast<int16_t>(fy));
        uint8_t* out = dst + int64_t{i} * dstStride;
        int32_t x = 0, j = 0;
        for (; j + 2 <= width; j += 2, x += 2 * stepX) {
            // Byte offsets of the two output pixels' left source columns; each is loaded together
            // with its neighbour.
            const int32_t c0 = (x >> 16) * 4, c1 = ((x + stepX) >> 16) * 4;
            const __m128i top = _mm_unpacklo_epi64(Load8(row + c0), Load8(row + c1));
            const __m128i bottom = _mm_unpacklo_epi64(Load8(below + c0), Load8(below + c1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * j),
                             InterpolatePixelsSse2(top, bottom, down, up, Stretched(x), Stretched(x + stepX)));
        }
        // An odd width leaves one pixel: fx1 is 0 and only the low 4 bytes are kept.
        if (j < width) {
            const int32_t c = (x >> 16) * 4;
            const int value =
                _mm_cvtsi128_si32(InterpolatePixelsSse2(Load8(row + c), Load8(below + c), down, up, Stretched(x), 0));
            std::memcpy(out + 4 * j, &value, 4);
        }
    }
}

constexpr int32_t kSpanPixels = 1024;   // source pixels weighed down per row of a column chunk
constexpr int32_t kChunkColumns = 1024; // output pixels of a column chunk

// Output columns [from, from + count) of every row: the byte offset of each one's left source
// pixel from the chunk's first source column, and its stretched fraction over four channel words.
struct SColumnChunk {
    // Source column of the chunk's first output pixel, the origin of offsets.
    int32_t firstColumn;
    // Bytes of the weighed row that the chunk reads: the last left column's offset plus that pixel
    // and its neighbour.
    int32_t spanBytes;
    int32_t count;
    // One entry past count repeats the last column, so a pair read at an odd count's last pixel
    // stays within the span.
    int32_t offsets[kChunkColumns + 1];
    // Aligned for _mm_load_si128: four words per column, and reads start at even columns, which
    // are multiples of 16 bytes.
    alignas(16) int16_t toRight[4 * (kChunkColumns + 1)];
};

// Output columns from `from` on whose source columns fit the span.
int32_t ChunkColumns(int32_t from, int32_t width, int32_t stepX)
{
    // Limits the chunk so its first through last left column, plus the neighbour, fit kSpanPixels:
    // step 1.0 gives 1022 columns, and step 2.0 gives 1021 * 65536 / 131072 + 1 = 511.
    const int64_t fit = stepX > 0 ? int64_t{kSpanPixels - 3} * 65536 / stepX + 1 : kChunkColumns;
    return static_cast<int32_t>(std::min<int64_t>({int64_t{width} - from, fit, kChunkColumns}));
}

void PrepareChunk(SColumnChunk& c, int32_t from, int32_t count, int32_t stepX)
{
    c.firstColumn = static_cast<int32_t>(int64_t{from} * stepX >> 16);
    c.count = count;
    for (int32_t j = 0; j <= count; ++j) {
        // Index count repeats column count - 1, filling the extra entry; count must be at least 1.
        const int32_t x = static_cast<int32_t>(int64_t{from + std::min(j, count - 1)} * stepX);
        c.offsets[j] = ((x >> 16) - c.firstColumn) * 4;
        for (int ch = 0; ch < 4; ++ch)
            c.toRight[4 * j + ch] = static_cast<int16_t>(Stretched(x));
    }
    c.spanBytes = c.offsets[count - 1] + 8;
}

// ((256 - fy) S + fy S') >> 8 for the bytes of a and b.
inline __m128i WeighDown(__m128i a, __m128i b, __m128i down, __m128i up)
{
    const __m128i zero = _mm_setzero_si128();
    // down and up sum to 256, so each word sum is at most 255 * 256 and fits before the logical
    // shift; the pack then returns bytes.
    const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), down),
                                                     _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), up)),
                                       8);
    const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), down),
                                                      _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), up)),
                                        8);
    return _mm_packus_epi16(low, high);
}

// A row and the row below weighed down into `out`; bytes is a multiple of 4, at least 8. The last
// vector ends on the last byte, overlapping the one before, so no read passes the span.
void WeighRowDown(const uint8_t* row, const uint8_t* below, int32_t bytes, __m128i down, __m128i up, uint8_t* out)
{
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // Spans of 8 or 12 bytes take two 8-byte halves, the second ending on the last byte: 12 bytes
    // writes 0 to 7 and then 4 to 11.
    if (bytes < 16) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), WeighDown(Load8(row), Load8(below), down, up));
        const int32_t last = bytes - 8;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + last),
                         WeighDown(Load8(row + last), Load8(below + last), down, up));
        return;
    }
    int32_t k = 0;
    for (; k + 16 <= bytes; k += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), WeighDown(load(row + k), load(below + k), down, up));
    // The overlapping bytes get the same values again.
    if (k < bytes) {
        const int32_t last = bytes - 16;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + last),
                         WeighDown(load(row + last), load(below + last), down, up));
    }
}

// Output pixels j and j + 1 of a chunk as words, from the weighed-down row.
inline __m128i WeighAcrossTwo(const uint8_t* weighed, const SColumnChunk& c, int32_t j)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i pixels = _mm_unpacklo_epi64(Load8(weighed + c.offsets[j]), Load8(weighed + c.offsets[j + 1]));
    // The dwords [left j, right j, left j+1, right j+1] are reordered to [left j, left j+1, right
    // j, right j+1], so the low 8 bytes widen to the left pixels and the high 8 to the right.
    const __m128i lefts = _mm_shuffle_epi32(pixels, _MM_SHUFFLE(3, 1, 2, 0));
    // j is always even here, so this aligned load matches the 16-byte alignment of toRight.
    const __m128i toRight = _mm_load_si128(reinterpret_cast<const __m128i*>(c.toRight + 4 * j));
    const __m128i toLeft = _mm_sub_epi16(_mm_set1_epi16(256), toRight);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(lefts, zero), toLeft),
                                        _mm_mullo_epi16(_mm_unpackhi_epi8(lefts, zero), toRight)),
                          8);
}

void WeighRowAcross(const uint8_t* weighed, const SColumnChunk& c, uint8_t* out)
{
    int32_t j = 0;
    for (; j + 4 <= c.count; j += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j),
                         _mm_packus_epi16(WeighAcrossTwo(weighed, c, j), WeighAcrossTwo(weighed, c, j + 2)));
    }
    // An odd count ends with a pair whose second pixel comes from the repeated offset and is not
    // stored.
    for (; j < c.count; j += 2) {
        const __m128i words = WeighAcrossTwo(weighed, c, j);
        const __m128i bytes = _mm_packus_epi16(words, words);
        if (j + 2 <= c.count) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * j), bytes);
        } else {
            const int value = _mm_cvtsi128_si32(bytes);
            std::memcpy(out + 4 * j, &value, 4);
        }
    }
}

// Chunks of output columns: each output row's two source rows are weighed down over the chunk's
// source columns once, then each output pixel weighs its two columns across.
void InnerRowsFirstSse2(const SRegion& s, uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, int32_t stepX,
                        int32_t stepY)
{
    SColumnChunk chunk;
    // ChunkColumns keeps spanBytes within these 4 * kSpanPixels bytes.
    alignas(16) uint8_t weighed[4 * kSpanPixels];
    for (int32_t from = 0; from < width; from += chunk.count) {
        PrepareChunk(chunk, from, ChunkColumns(from, width, stepX), stepX);
        int32_t y = 0;
        for (int32_t i = 0; i < height; ++i, y += stepY) {
            const uint8_t* row = s.Row(y >> 16) + int64_t{chunk.firstColumn} * 4;
            const int fy = Stretched(y);
            // Each output row weighs its two source rows once over the whole span, and every pixel
            // of the chunk shares the result.
            WeighRowDown(row, row + s.nextRow, chunk.spanBytes, _mm_set1_epi16(static_cast<int16_t>(256 - fy)),
                         _mm_set1_epi16(static_cast<int16_t>(fy)), weighed);
            // The chunk's outputs start at column `from`.
            WeighRowAcross(weighed, chunk, dst + int64_t{i} * dstStride + int64_t{from} * 4);
        }
    }
}

// Needs a region at least two columns wide. The column chunks need positions that grow from
// left to right; a negative step gathers each pixel from its own position.
void InnerSse2(const SRegion& s, uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, int32_t stepX,
               int32_t stepY)
{
    if (stepX < 0 || stepX > 2 * 65536)
        InnerGatherSse2(s, dst, dstStride, width, height, stepX, stepY);
    else
        InnerRowsFirstSse2(s, dst, dstStride, width, height, stepX, stepY);
}

// Last column (when asked), last row and corner of an end-aligned scale, placed exactly on the
// region's last column and row.
template <int Bpp>
void EndAlignedEdges(const SRegion& s, uint8_t* dst, int32_t dstStride, int32_t w, int32_t h, int32_t stepX,
                     int32_t stepY, bool lastColumn)
{
    // Byte offset of the region's last column.
    const int64_t lastCol = int64_t{s.width - 1} * Bpp;
    if (lastColumn) {
        int32_t y = 0;
        // i + 1 < h leaves the corner to the copy at the end; Lerp weighs vertically along the
        // last column only.
        for (int32_t i = 0; i + 1 < h; ++i, y += stepY) {
            const uint8_t* a = s.Row(y >> 16) + lastCol;
            uint8_t* out = dst + int64_t{i} * dstStride + int64_t{w - 1} * Bpp;
            for (int ch = 0; ch < Bpp; ++ch)
                out[ch] = static_cast<uint8_t>(Lerp(a[ch], a[s.nextRow + ch], Fraction(y)));
        }
    }
    const uint8_t* lastRow = s.Row(s.height - 1);
    uint8_t* out = dst + int64_t{h - 1} * dstStride;
    int32_t x = 0;
    // j + 1 < w keeps x below the last column, so a[nextCol] stays inside the region.
    for (int32_t j = 0; j + 1 < w; ++j, x += stepX) {
        const uint8_t* a = lastRow + (x >> 16) * Bpp;
        for (int ch = 0; ch < Bpp; ++ch)
            out[j * Bpp + ch] = static_cast<uint8_t>(Lerp(a[ch], a[s.nextCol + ch], Fraction(x)));
    }
    // The corner is the region's last pixel, unchanged.
    std::memcpy(out + int64_t{w - 1} * Bpp, lastRow + lastCol, Bpp);
}

bool Empty(int32_t regionWidth, int32_t regionHeight, int32_t dstWidth, int32_t dstHeight)
{
    return regionWidth < 1 || regionHeight < 1 || dstWidth < 1 || dstHeight < 1;
}

// A positive double truncated and limited to [0, limit]; not-a-number counts as 0.
int32_t TruncatedWithin(double v, int32_t limit)
{
    // !(v > 0) is also true for a NaN.
    if (!(v > 0))
        return 0;
    return v >= limit ? limit : static_cast<int32_t>(v);
}

void ScaleI420Plane(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, uint8_t* dst,
                    int32_t width, int32_t height, int32_t dstStride, int32_t stepX, int32_t stepY)
{
    // An empty chroma plane, from a source one pixel wide or high, writes nothing.
    if (srcWidth < 1 || srcHeight < 1)
        return;
    int32_t y = 0;
    for (int32_t i = 0; i < height; ++i, y += stepY) {
        // Start-aligned positions can pass the plane when chroma is scaled with the luma step, so
        // the row, the row below, the column and its right neighbour are all held at the last
        // sample.
        const int32_t r = std::min(y >> 16, srcHeight - 1);
        const uint8_t* row = src + int64_t{r} * srcStride;
        const uint8_t* below = src + int64_t{std::min(r + 1, srcHeight - 1)} * srcStride;
        uint8_t* out = dst + int64_t{i} * dstStride;
        int32_t x = 0;
        for (int32_t j = 0; j < width; ++j, x += stepX) {
            const int32_t c = std::min(x >> 16, srcWidth - 1), right = std::min(c + 1, srcWidth - 1);
            out[j] = static_cast<uint8_t>(Bilerp(row[c], row[right], below[c], below[right], Fraction(x), Fraction(y)));
        }
    }
}

} // namespace

void ScaleRgb32BilinearInner(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                             int32_t height, int32_t stepX, int32_t stepY)
{
    // INT_MAX sizes with fixed neighbour offsets mean no clamping, so every output's right and
    // lower source pixels must exist.
    const SRegion s = {src, srcStride, 4, srcStride, INT_MAX, INT_MAX};
    InnerPlain<4>(s, dst, dstStride, 0, width, height, stepX, stepY, false);
}

void ScaleRgb32BilinearInnerSse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                                 int32_t height, int32_t stepX, int32_t stepY)
{
    InnerSse2({src, srcStride, 4, srcStride, INT_MAX, INT_MAX}, dst, dstStride, width, height, stepX, stepY);
}

void ScaleRgb24BilinearInner(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                             int32_t height, int32_t stepX, int32_t stepY)
{
    InnerPlain<3>({src, srcStride, 3, srcStride, INT_MAX, INT_MAX}, dst, dstStride, 0, width, height, stepX, stepY,
                  false);
}

void ScaleGray8BilinearInner(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                             int32_t height, int32_t stepX, int32_t stepY)
{
    InnerPlain<1>({src, srcStride, 1, srcStride, INT_MAX, INT_MAX}, dst, dstStride, 0, width, height, stepX, stepY,
                  false);
}

// The unnamed source width and height are not consulted; the region must lie within the source.
void ScaleRgb32Bilinear(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                        int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                        int32_t dstStride)
{
    if (Empty(regionWidth, regionHeight, dstWidth, dstHeight))
        return;
    const SRegion s = RegionOf<4>(src, srcStride, regionX, regionY, regionWidth, regionHeight);
    const int32_t stepX = EndAlignedStep(regionWidth, dstWidth), stepY = EndAlignedStep(regionHeight, dstHeight);
    // SSE2 reads each pixel with its right neighbour, so a one-column region stays on InnerPlain.
    // Both paths cover all but the last output row and column.
    if (regionWidth >= 2 && BestSimd<ESimd::kSse2>() == ESimd::kSse2)
        InnerSse2(s, dst, dstStride, dstWidth - 1, dstHeight - 1, stepX, stepY);
    else
        InnerPlain<4>(s, dst, dstStride, 0, dstWidth - 1, dstHeight - 1, stepX, stepY, false);
    // Fills the last column, the last row and the corner.
    EndAlignedEdges<4>(s, dst, dstStride, dstWidth, dstHeight, stepX, stepY, true);
}

void ScaleRgb24Bilinear(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                        int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                        int32_t dstStride)
{
    if (Empty(regionWidth, regionHeight, dstWidth, dstHeight))
        return;
    const SRegion s = RegionOf<3>(src, srcStride, regionX, regionY, regionWidth, regionHeight);
    const int32_t stepX = EndAlignedStep(regionWidth, dstWidth), stepY = EndAlignedStep(regionHeight, dstHeight);
    // Columns whose right neighbour is certainly inside the region need no clamp.
    int32_t unclamped = 0;
    // For these columns c < regionWidth - 3. Example: a region 10 wide scaled into 4 gives step
    // 3.0 and unclamped = 7 * 65536 / 196608 = 2. Columns 0 and 1 (positions 0 and 3) run
    // unclamped and columns 2 and 3 (positions 6 and 9) clamped. The last column, at 9, is its own
    // neighbour, which is why EndAlignedEdges skips it here.
    if (stepX > 0 && regionWidth >= 3)
        unclamped = static_cast<int32_t>(std::min<int64_t>(dstWidth, (int64_t{regionWidth} - 3) * 65536 / stepX));
    InnerPlain<3>(s, dst, dstStride, 0, unclamped, dstHeight - 1, stepX, stepY, false);
    InnerPlain<3>(s, dst, dstStride, unclamped, dstWidth, dstHeight - 1, stepX, stepY, true);
    EndAlignedEdges<3>(s, dst, dstStride, dstWidth, dstHeight, stepX, stepY, false);
}

void ScaleGray8Bilinear(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                        int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                        int32_t dstStride)
{
    if (Empty(regionWidth, regionHeight, dstWidth, dstHeight))
        return;
    const SRegion s = RegionOf<1>(src, srcStride, regionX, regionY, regionWidth, regionHeight);
    const int32_t stepX = EndAlignedStep(regionWidth, dstWidth), stepY = EndAlignedStep(regionHeight, dstHeight);
    InnerPlain<1>(s, dst, dstStride, 0, dstWidth - 1, dstHeight - 1, stepX, stepY, false);
    EndAlignedEdges<1>(s, dst, dstStride, dstWidth, dstHeight, stepX, stepY, true);
}

void ScaleUyvyBilinear(const uint8_t* src, int32_t, int32_t, int32_t srcStride, int32_t regionX, int32_t regionY,
                       int32_t regionWidth, int32_t regionHeight, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                       int32_t dstStride)
{
    if (Empty(regionWidth, regionHeight, dstWidth, dstHeight))
        return;
    // Rounds regionX down to even, so the origin starts a U Y V Y group of two pixels.
    const int32_t pairX = regionX - (regionX & 1);
    const uint8_t* origin = src + int64_t{regionY} * srcStride + int64_t{pairX} * 2;
    const int64_t nextRow = regionHeight >= 2 ? srcStride : 0;
    const int32_t stepX = StartAlignedStep(regionWidth, dstWidth), stepY = StartAlignedStep(regionHeight, dstHeight);
    // Luma n sits at byte 2n + 1; chroma pair p has U at 4p and V at 4p + 2. Neighbours are held
    // at these last indices.
    const int32_t lastLuma = regionWidth - 1, lastPair = (regionWidth - 1) / 2;
    int32_t y = 0;
    for (int32_t i = 0; i < dstHeight; ++i, y += stepY) {
        // Start-aligned steps keep y >> 16 within the region's rows, so rows are not clamped.
        const uint8_t* row = origin + int64_t{y >> 16} * srcStride;
        const uint8_t* below = row + nextRow;
        const int fy = Fraction(y);
        uint8_t* out = dst + int64_t{i} * dstStride;
        auto luma = [&](int32_t x) {
            const int32_t n = x >> 16, right = std::min(n + 1, lastLuma);
            return Bilerp(row[2 * n + 1], row[2 * right + 1], below[2 * n + 1], below[2 * right + 1], Fraction(x), fy);
        };
        // An odd dstWidth leaves its last pixel unwritten.
        for (int32_t k = 0; k < dstWidth / 2; ++k) {
            const int32_t x0 = static_cast<int32_t>(int64_t{2 * k} * stepX);
            // x0 >> 17 is the position in pixel pairs, and (x0 >> 9) & 255 is that half-position's
            // fraction: x0 = 3.5 (0x38000) gives pair 1 and g = 192, i.e. 1.75 pairs.
            const int32_t p = x0 >> 17, right = std::min(p + 1, lastPair), g = (x0 >> 9) & 255;
            uint8_t* pair = out + 4 * k;
            // Chroma is taken at the even pixel's position, luma at each of the two pixels'
            // positions.
            pair[0] = static_cast<uint8_t>(Bilerp(row[4 * p], row[4 * right], below[4 * p], below[4 * right], g, fy));
            pair[1] = static_cast<uint8_t>(luma(x0));
            pair[2] = static_cast<uint8_t>(
                Bilerp(row[4 * p + 2], row[4 * right + 2], below[4 * p + 2], below[4 * right + 2], g, fy));
            pair[3] = static_cast<uint8_t>(luma(x0 + stepX));
        }
    }
}

void ScaleUyvyBilinearFit(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, uint8_t* dst,
                          int32_t dstWidth, int32_t dstHeight, int32_t dstStride, double srcPixelAspect,
                          double targetPixelAspect)
{
    // Comparing across with ratio * down decides the layout: a larger across leaves bars above and
    // below, a larger down leaves bars at the sides.
    const double ratio = targetPixelAspect / srcPixelAspect;
    const double across = static_cast<double>(srcWidth) / dstWidth, down = static_cast<double>(srcHeight) / dstHeight;
    const double tolerance = static_cast<double>(0.01f);
    uint8_t* active = dst;
    int32_t activeWidth = dstWidth, activeHeight = dstHeight;
    // Example: 1920 x 1080 into 1920 x 1440 with equal aspects gives across 1 and down 0.75, so
    // the picture is scaled into a = 1080 rows and 180 rows of bars fill each side.
    if (across - tolerance > ratio * down) {
        const int32_t a = TruncatedWithin(ratio * srcHeight / across, dstHeight);
        if (a < dstHeight) {
            const int32_t top = (dstHeight - a) / 2;
            FillRectUyvy(dst, dstWidth, dstHeight, dstStride, 0, 0, dstWidth, top, 16, 128, 128);
            FillRectUyvy(dst, dstWidth, dstHeight, dstStride, 0, top + a, dstWidth, dstHeight - top - a, 16, 128, 128);
            active = dst + int64_t{top} * dstStride;
            activeHeight = a;
        }
    } else if (ratio * down - tolerance > across) {
        // The width is rounded down to a multiple of 4, keeping whole pixel pairs.
        const int32_t a = TruncatedWithin(srcWidth / down / ratio, dstWidth) / 4 * 4;
        if (a < dstWidth) {
            const int32_t left = (dstWidth - a) / 2;
            FillRectUyvy(dst, dstWidth, dstHeight, dstStride, 0, 0, left, dstHeight, 16, 128, 128);
            FillRectUyvy(dst, dstWidth, dstHeight, dstStride, left + a, 0, dstWidth - left - a, dstHeight, 16, 128,
                         128);
            // Two bytes per UYVY pixel.
            active = dst + 2 * int64_t{left};
            activeWidth = a;
        }
    }
    // Scales the whole source into the remaining area, keeping the full dstStride.
    if (activeWidth >= 1 && activeHeight >= 1)
        ScaleUyvyBilinear(src, srcWidth, srcHeight, srcStride, 0, 0, srcWidth, srcHeight, active, activeWidth,
                          activeHeight, dstStride);
}

void ScaleI420Bilinear(const uint8_t* srcY, int32_t srcWidth, int32_t srcHeight, int32_t srcYStride,
                       const uint8_t* srcU, int32_t srcChromaStride, const uint8_t* srcV, uint8_t* dstY,
                       int32_t dstWidth, int32_t dstHeight, int32_t dstYStride, uint8_t* dstU, int32_t dstChromaStride,
                       uint8_t* dstV)
{
    if (Empty(srcWidth, srcHeight, dstWidth, dstHeight))
        return;
    // The chroma planes reuse the luma steps over half as many outputs.
    const int32_t stepX = StartAlignedStep(srcWidth, dstWidth), stepY = StartAlignedStep(srcHeight, dstHeight);
    ScaleI420Plane(srcY, srcWidth, srcHeight, srcYStride, dstY, dstWidth, dstHeight, dstYStride, stepX, stepY);
    // Chroma positions beyond the last sample read that sample again.
    const int32_t cw = srcWidth / 2, ch = srcHeight / 2;
    ScaleI420Plane(srcU, cw, ch, srcChromaStride, dstU, dstWidth / 2, dstHeight / 2, dstChromaStride, stepX, stepY);
    ScaleI420Plane(srcV, cw, ch, srcChromaStride, dstV, dstWidth / 2, dstHeight / 2, dstChromaStride, stepX, stepY);
}

void InterpolateRowsLinear(const uint8_t* src, int32_t rowBytes, uint8_t* dst, int32_t rows, int32_t step)
{
    int32_t y = 0;
    // Only rows - 1 rows are written here; the caller copies the last row. The end-aligned step
    // keeps y >> 16 below the last source row, so s1 exists.
    for (int32_t i = 0; i + 1 < rows; ++i, y += step) {
        const uint8_t* s0 = src + int64_t{y >> 16} * rowBytes;
        const uint8_t* s1 = s0 + rowBytes;
        // A full 16-bit fraction here, not 8 bits.
        const int64_t f = y & 65535;
        uint8_t* out = dst + int64_t{i} * rowBytes;
        for (int32_t x = 0; x < rowBytes; ++x)
            out[x] = static_cast<uint8_t>((s0[x] * (65536 - f) + s1[x] * f) >> 16);
    }
}

void ScaleRowsLinear(const uint8_t* src, int32_t srcRows, int32_t rowBytes, uint8_t* dst, int32_t dstRows)
{
    if (srcRows < 1 || dstRows < 1 || rowBytes < 1)
        return;
    if (srcRows == 1) {
        // No row below to weigh: every row is the one source row.
        for (int32_t i = 0; i + 1 < dstRows; ++i)
            std::memcpy(dst + int64_t{i} * rowBytes, src, static_cast<size_t>(rowBytes));
    } else if (dstRows >= 2) {
        // 3 source rows into 5 gives step 0.5 and rows at 0, 0.5, 1 and 1.5; the copy below then
        // supplies row 2.
        InterpolateRowsLinear(src, rowBytes, dst, dstRows, EndAlignedStep(srcRows, dstRows));
    }
    // The last output row is always the last source row; with one output row it is the only row
    // written.
    std::memcpy(dst + int64_t{dstRows - 1} * rowBytes, src + int64_t{srcRows - 1} * rowBytes,
                static_cast<size_t>(rowBytes));
}
