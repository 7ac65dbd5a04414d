/*
 * Fills, blends and copies rectangles in 4-byte, 3-byte and two-pixel U-Y-V-Y buffers. Most entry
 * points pass the rectangle through Clip, which trims it to the W x H picture and records how far
 * a negative position moves the source start, and return early when it comes out empty. Solid
 * fills write one row and copy it down; FillAround paints every picture row, splitting rows that
 * cross the rectangle into outside and inside spans; Blit copies rows or blends them pixel by
 * pixel through a BlendPixel callback.
 */
#include "kernels/RectFills.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

// A rectangle clipped to the picture; empty when width or height is not positive.
struct SClip {
    int64_t x, y, width, height;
    int64_t srcX, srcY; // first source pixel of the blits
    bool empty() const { return width <= 0 || height <= 0; }
};

// Size left inside [0, limit): pos 15, size 10, limit 20 gives 5; pos -3, size 10 gives 10 - 3 =
// 7; a start at or past limit gives zero or less, which SClip::empty treats as nothing to draw.
int64_t ClippedSize(int64_t pos, int64_t size, int64_t limit)
{
    return (pos + size > limit ? limit - pos : size) + std::min<int64_t>(pos, 0);
}

SClip Clip(int32_t W, int32_t H, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // A negative x or y moves the start to 0 and the skipped amount into srcX or srcY, so blits
    // begin that far into the source.
    return {std::max<int64_t>(x, 0), std::max<int64_t>(y, 0),           ClippedSize(x, w, W),
            ClippedSize(y, h, H),    std::max<int64_t>(-int64_t{x}, 0), std::max<int64_t>(-int64_t{y}, 0)};
}

// floor(t / 255) for 0 <= t <= 65025.
int Div255(int t) { return (t + (t >> 8) + 1) >> 8; }

uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16 |
           static_cast<uint32_t>(b3) << 24;
}

// Writes the first clipped row with `writeRow`, then copies it into the other rows.
template <typename WriteRow>
void FillRows(uint8_t* dst, int32_t stride, const SClip& c, int bpp, WriteRow writeRow)
{
    // Later rows copy the first with memcpy, so rows must not overlap: stride is expected to be at
    // least width * bpp.
    uint8_t* first = dst + c.y * stride + c.x * bpp;
    writeRow(first);
    for (int64_t r = 1; r < c.height; ++r)
        std::memcpy(first + r * stride, first, static_cast<size_t>(c.width * bpp));
}

// Division truncates toward zero: 3 gives 2, -3 gives -2.
int64_t EvenTowardZero(int64_t v) { return v / 2 * 2; }

using BlendPixel = void (*)(uint8_t* d, const uint8_t* s);

// Computes d + (s - d) * a / 255 per colour byte; the scaled sum stays within 0..65025, as Div255
// needs. With d 100, s 200, a 128: 25500 + 12800 = 38300, giving 150. The destination's fourth
// byte is kept.
void BlendAlpha(uint8_t* d, const uint8_t* s)
{
    for (int i = 0; i < 3; ++i)
        d[i] = static_cast<uint8_t>(Div255(255 * d[i] + (s[i] - d[i]) * s[3]));
}

// Source colour is taken as already multiplied by its alpha, so only the destination is scaled, by
// 255 - a.
void BlendPremultiplied(uint8_t* d, const uint8_t* s)
{
    for (int i = 0; i < 3; ++i)
        d[i] = static_cast<uint8_t>(s[i] + Div255(d[i] * (255 - s[3])));
}

void Blit(uint8_t* dst, int32_t W, int32_t H, int32_t dstStride, const uint8_t* src, int32_t srcWidth,
          int32_t srcHeight, int32_t srcStride, int32_t x, int32_t y, BlendPixel blend)
{
    const SClip c = Clip(W, H, x, y, srcWidth, srcHeight);
    // A zero or negative source stride also returns without drawing.
    if (c.empty() || c.height * srcStride <= 0)
        return;
    for (int64_t r = 0; r < c.height; ++r) {
        uint8_t* d = dst + (c.y + r) * dstStride + c.x * 4;
        const uint8_t* s = src + (c.srcY + r) * srcStride + c.srcX * 4;
        // A null blend means a plain copy of each clipped row.
        if (!blend) {
            std::memcpy(d, s, static_cast<size_t>(c.width * 4));
            continue;
        }
        for (int64_t i = 0; i < c.width; ++i)
            blend(d + 4 * i, s + 4 * i);
    }
}

void FillRowWords(uint8_t* row, int64_t from, int64_t to, uint32_t word)
{
    if (to > from)
        FillWords32(row + 4 * from, word, static_cast<uint64_t>(to - from));
}

// Surround of the clipped rectangle; the rectangle's own pixels get `inside` when it is given.
void FillAround(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h,
                uint32_t outside, const uint32_t* inside)
{
    if (W <= 0 || H <= 0)
        return;
    const SClip c = Clip(W, H, x, y, w, h);
    // A rectangle right of or below the picture leaves all of it to the surround.
    const int64_t top = std::min<int64_t>(c.y, H), left = std::min<int64_t>(c.x, W);
    // A rectangle with no width also gets no height, so every row takes the outside branch.
    const int64_t width = std::max<int64_t>(c.width, 0), height = c.width > 0 ? std::max<int64_t>(c.height, 0) : 0;
    for (int64_t r = 0; r < H; ++r) {
        uint8_t* row = dst + r * stride;
        if (r < top || r >= top + height) {
            FillRowWords(row, 0, W, outside);
            continue;
        }
        FillRowWords(row, 0, left, outside);
        // Without inside, the rectangle's span is skipped and keeps its pixels.
        if (inside)
            FillRowWords(row, left, left + width, *inside);
        FillRowWords(row, left + width, W, outside);
    }
}

} // namespace

void FillWords32(void* dst, uint32_t word, uint64_t count)
{
    uint8_t* p = static_cast<uint8_t*>(dst);
    // Four copies of word fill one unaligned 16-byte store; the remaining zero to three words are
    // copied singly.
    const __m128i words = _mm_set1_epi32(static_cast<int>(word));
    uint64_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), words);
    for (; i < count; ++i)
        std::memcpy(p + 4 * i, &word, 4);
}

int32_t ClampInt(int32_t value, int32_t low, int32_t high) { return value < low ? low : std::min(value, high); }

void FillRect32(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h,
                uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    const SClip c = Clip(W, H, x, y, w, h);
    if (c.empty())
        return;
    // Word packs its first argument lowest, so memory gets blue, green, red, alpha.
    const uint32_t word = Word(blue, green, red, alpha);
    FillRows(dst, stride, c, 4, [&](uint8_t* row) { FillWords32(row, word, static_cast<uint64_t>(c.width)); });
}

void FillRect24(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h,
                uint8_t red, uint8_t green, uint8_t blue)
{
    const SClip c = Clip(W, H, x, y, w, h);
    if (c.empty())
        return;
    FillRows(dst, stride, c, 3, [&](uint8_t* row) {
        for (int64_t i = 0; i < c.width; ++i) {
            row[3 * i] = blue;
            row[3 * i + 1] = green;
            row[3 * i + 2] = red;
        }
    });
}

void FillRectUyvy(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h,
                  uint8_t luma, uint8_t u, uint8_t v)
{
    // Positions and widths are in pixels, rounded toward zero to even numbers since UYVY keeps two
    // pixels per 4-byte group.
    int64_t left = EvenTowardZero(x), width = EvenTowardZero(w);
    if (left + width > W)
        width = EvenTowardZero(W - left);
    // A negative left edge shortens the width by the part outside: x -3, w 10 gives left -2, width
    // 10, then width 8 from 0, covering pixels 0 to 7.
    if (left < 0) {
        width = EvenTowardZero(width + left);
        left = 0;
    }
    if (width <= 0)
        return;
    // Rows are clipped on their own through Clip over the full picture width.
    const SClip rows = Clip(W, H, 0, y, W, h);
    if (rows.height <= 0)
        return;
    // One word holds U, Y, V, Y with the same luma in both pixels; each row gets width / 2 words
    // starting 2 * left bytes in.
    const uint32_t word = Word(u, luma, v, luma);
    for (int64_t r = 0; r < rows.height; ++r)
        FillWords32(dst + (rows.y + r) * stride + 2 * left, word, static_cast<uint64_t>(width / 2));
}

void FillRectAndSurround32(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t x, int32_t y, int32_t w,
                           int32_t h, uint32_t outsideWord, uint32_t insideWord)
{
    FillAround(dst, W, H, stride, x, y, w, h, outsideWord, &insideWord);
}

void FillSurround32(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h,
                    uint32_t word)
{
    FillAround(dst, W, H, stride, x, y, w, h, word, nullptr);
}

void BlitRgb32(uint8_t* dst, int32_t W, int32_t H, int32_t dstStride, const uint8_t* src, int32_t srcWidth,
               int32_t srcHeight, int32_t srcStride, int32_t x, int32_t y)
{
    Blit(dst, W, H, dstStride, src, srcWidth, srcHeight, srcStride, x, y, nullptr);
}

void BlitRgb32Alpha(uint8_t* dst, int32_t W, int32_t H, int32_t dstStride, const uint8_t* src, int32_t srcWidth,
                    int32_t srcHeight, int32_t srcStride, int32_t x, int32_t y)
{
    Blit(dst, W, H, dstStride, src, srcWidth, srcHeight, srcStride, x, y, BlendAlpha);
}

void BlitRgb32Premultiplied(uint8_t* dst, int32_t W, int32_t H, int32_t dstStride, const uint8_t* src, int32_t srcWidth,
                            int32_t srcHeight, int32_t srcStride, int32_t x, int32_t y)
{
    Blit(dst, W, H, dstStride, src, srcWidth, srcHeight, srcStride, x, y, BlendPremultiplied);
}

void BlendRectColorRgb(uint8_t* dst, int32_t W, int32_t H, int32_t stride, int32_t extraBytesPerPixel, int32_t x,
                       int32_t y, int32_t w, int32_t h, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    const SClip c = Clip(W, H, x, y, w, h);
    if (c.empty() || c.height * stride <= 0)
        return;
    const int64_t step = 3 + extraBytesPerPixel;
    // The colour is multiplied by alpha once, in B, G, R byte order; each destination byte then
    // adds itself scaled by 255 - alpha. Pixels are 3 + extraBytesPerPixel bytes apart and the
    // extra bytes are left alone.
    const int colour[3] = {Div255(blue * alpha), Div255(green * alpha), Div255(red * alpha)};
    for (int64_t r = 0; r < c.height; ++r) {
        uint8_t* row = dst + (c.y + r) * stride + c.x * step;
        for (int64_t i = 0; i < c.width; ++i) {
            for (int b = 0; b < 3; ++b)
                row[i * step + b] = static_cast<uint8_t>(colour[b] + Div255(row[i * step + b] * (255 - alpha)));
        }
    }
}

void CopyRectUyvy(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t W, int32_t H,
                  int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int32_t left = ClampInt(x0, 0, W);
    const int32_t right = std::max(std::min(x1, W), left);
    const int32_t top = ClampInt(y0, 0, H);
    const int32_t bottom = std::min(y1, H);
    if (right <= left || bottom <= top)
        return;
    // The left edge drops to the start of its pair and the byte count takes whole pairs only: left
    // 3, right 8 copies pixels 2 to 7 (12 bytes); right 7 copies pixels 2 to 5.
    const int32_t start = left & ~1;
    const size_t bytes = static_cast<size_t>((right - start) / 2) * 4;
    for (int32_t r = top; r < bottom; ++r)
        std::memcpy(dst + r * dstStride + 2 * start, src + r * srcStride + 2 * start, bytes);
}
