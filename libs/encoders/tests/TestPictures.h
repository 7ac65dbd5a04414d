/*
 * Builds small synthetic test pictures whose content changes with the picture index, so successive
 * inputs differ for the encoder. PictureFormat wraps the format constructor with progressive scan
 * as the default. MovingI420 writes one contiguous planar buffer. MovingUyvy writes packed rows
 * with the same luma gradient and similar chroma patterns. Each frame's timestamp is index times
 * duration, so pictures are evenly spaced, and each is returned in a shared reference that owns
 * the new frame.
 */
#pragma once

#include <media/MediaPixelType.h>
#include <media/MediaVideoFormat.h>
#include <media/MediaVideoRawFrame.h>

#include <base/SharedObj.h>

#include <cstdint>

// Test pictures that move from one picture to the next, so that the encoder has work to do.

inline MediaVideoFormat PictureFormat(int32_t pixelType, uint64_t width, uint64_t height, uint64_t timescale,
                                      uint64_t duration, uint64_t scan = VS_Progressive)
{
    // Keeps the argument order the format constructor expects: pixel type and scan come before the
    // size and timing, with the third argument fixed at 0.
    return MediaVideoFormat(pixelType, scan, 0, width, height, timescale, duration);
}

// Picture `index` of a moving gradient with a moving square, I420 in one buffer.
inline base::CSharedObj<MediaFrame> MovingI420(uint64_t width, uint64_t height, int64_t index, int64_t duration)
{
    // The planes follow one another in a single buffer: Y, then U at lumaSize, then V a quarter
    // plane later. For 96x64 that is 6144 + 1536 + 1536 = 9216 bytes, which equals lumaSize * 3 /
    // 2. Width and height are assumed even so the half-size chroma planes line up.
    const uint64_t lumaSize = width * height;
    auto* frame = new GenericMediaVideoRawFrame(index * duration, duration, lumaSize * 3 / 2, width);
    uint8_t* y = frame->GetData();
    uint8_t* u = y + lumaSize;
    uint8_t* v = u + lumaSize / 4;
    // The square moves right by 3 columns per picture and wraps within width - 32, so it always
    // fits in the row. For width 96 the left edge is index * 3 % 64. Widths of 32 or less use
    // modulus 1, which pins the square at column 0.
    const uint64_t square = index * 3 % (width > 32 ? width - 32 : 1);
    for (uint64_t row = 0; row < height; ++row) {
        for (uint64_t col = 0; col < width; ++col) {
            const bool inSquare = col >= square && col < square + 32 && row >= height / 4 && row < height / 4 + 32;
            // The square is flat luma 235. Elsewhere a diagonal gradient in 16..215 shifts by 4
            // per picture, so every pixel changes between pictures.
            y[row * width + col] = inSquare ? 235 : static_cast<uint8_t>(16 + (col + 2 * row + 4 * index) % 200);
        }
    }
    for (uint64_t row = 0; row < height / 2; ++row) {
        for (uint64_t col = 0; col < width / 2; ++col) {
            u[row * (width / 2) + col] = static_cast<uint8_t>(64 + (col + index) % 128);
            v[row * (width / 2) + col] = static_cast<uint8_t>(64 + (row + 2 * index) % 128);
        }
    }
    return base::CSharedObj<MediaFrame>(frame);
}

// The same picture as UYVY rows of 2 x width bytes.
inline base::CSharedObj<MediaFrame> MovingUyvy(uint64_t width, uint64_t height, int64_t index, int64_t duration)
{
    // Two bytes per pixel, and the last constructor argument is the row stride of 2 * width bytes.
    auto* frame = new GenericMediaVideoRawFrame(index * duration, duration, width * height * 2, width * 2);
    uint8_t* out = frame->GetData();
    for (uint64_t row = 0; row < height; ++row) {
        // Each step writes one two-pixel group in U, Y0, V, Y1 order, so width must be even. The
        // two luma bytes use col and col + 1 of the same gradient as MovingI420.
        for (uint64_t col = 0; col < width; col += 2) {
            uint8_t* pair = out + row * width * 2 + col * 2;
            pair[0] = static_cast<uint8_t>(64 + (col / 2 + index) % 128);
            pair[1] = static_cast<uint8_t>(16 + (col + 2 * row + 4 * index) % 200);
            pair[2] = static_cast<uint8_t>(64 + (row + 2 * index) % 128);
            pair[3] = static_cast<uint8_t>(16 + (col + 1 + 2 * row + 4 * index) % 200);
        }
    }
    return base::CSharedObj<MediaFrame>(frame);
}
