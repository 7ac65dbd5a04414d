/*
 * Draws lines into 4-byte pixels and converts 8x8-sample blocks to and from 4-bit indices into a
 * fixed 16-colour palette. DrawLine32 steps the longer axis through Run, which advances the other
 * coordinate in 16.16 fixed point. The encoders average each block, pick the nearest entry and OR
 * its index into a nibble, two blocks per byte with the even block high; DrawPaletteBlocks32 reads
 * those nibbles back.
 */
#include "kernels/PaletteLines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0},    {255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0},
    {63, 63, 63}, {127, 127, 127}, {0, 0, 127}, {0, 127, 0}, {127, 0, 0}, {0, 127, 127}, {127, 0, 127}, {127, 127, 0}};

// Steps a run from `start` (inclusive) to `end` (exclusive) along one axis; `plot` gets the run
// coordinate and the other one. Only the part of the run inside [0, limit) is walked.
template <class Plot>
void Run(int64_t start, int64_t end, int64_t otherStart, int64_t otherEnd, int64_t limit, Plot&& plot)
{
    if (end <= start)
        return;
    // Slope in 16.16 fixed point, truncated toward zero: from 0 to 4 while the other axis goes 0
    // to 2, step is 32768 and the plotted coordinates are 0, 0, 1, 1.
    const int64_t step = (otherEnd - otherStart) * 65536 / (end - start);
    // Only the stepped axis is clipped here; the other coordinate can still fall outside and is
    // left to plot to reject.
    for (int64_t i = std::max<int64_t>(start, 0); i < std::min(end, limit); ++i) {
        const int64_t position = otherStart * 65536 + step * (i - start);
        plot(i, position >> 16);
    }
}

void SetNibble(uint8_t* codes, int32_t block, int index)
{
    codes[block / 2] = static_cast<uint8_t>(codes[block / 2] | (block % 2 ? index : index << 4));
}

int CodeOf(const uint8_t* codes, int32_t block) { return block % 2 ? codes[block / 2] & 15 : codes[block / 2] >> 4; }

} // namespace

void DrawLine32(uint8_t* pixels, int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                uint32_t colour)
{
    // Differences are taken in 64 bits so endpoints at opposite ends of the int32 range cannot
    // overflow them.
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    auto put = [&](int64_t x, int64_t y) {
        if (x < 0 || x >= width || y < 0 || y >= height)
            return;
        // Rows are taken as width * 4 bytes apart; the first three bytes get colour's low three
        // bytes and the fourth keeps its value.
        uint8_t* p = pixels + (y * width + x) * 4;
        p[0] = static_cast<uint8_t>(colour), p[1] = static_cast<uint8_t>(colour >> 8),
        p[2] = static_cast<uint8_t>(colour >> 16);
    };
    // The longer axis is stepped so the line has no gaps; equal spans take the vertical branch,
    // and a single point (dx = dy = 0) draws nothing because its run is empty.
    if (std::llabs(dx) > std::llabs(dy)) {
        const bool swap = x1 < x0;
        Run(swap ? x1 : x0, swap ? x0 : x1, swap ? y1 : y0, swap ? y0 : y1, width,
            [&](int64_t x, int64_t y) { put(x, y); });
    } else {
        const bool swap = y1 < y0;
        Run(swap ? y1 : y0, swap ? y0 : y1, swap ? x1 : x0, swap ? x0 : x1, height,
            [&](int64_t y, int64_t x) { put(x, y); });
    }
}

int32_t NearestPaletteIndex(int32_t c0, int32_t c1, int32_t c2)
{
    // A candidate wins only with an L1 distance below 512 and strictly below the best so far, so
    // ties keep the lower index and 0 is returned when none qualifies.
    int64_t best = 512;
    int32_t index = 0;
    for (int32_t i = 0; i < 16; ++i) {
        const int64_t distance = std::llabs(int64_t{kPalette[i][0]} - c0) + std::llabs(int64_t{kPalette[i][1]} - c1) +
                                 std::llabs(int64_t{kPalette[i][2]} - c2);
        if (distance < best)
            best = distance, index = i;
    }
    return index;
}

void EncodePaletteBlocks32(const uint8_t* pixels, int32_t stride, uint8_t* codes, int32_t n, int32_t blockBytes)
{
    if (n <= 0)
        return;
    // Cleared first because SetNibble only ORs bits in; n bytes hold 2 * n blocks.
    std::memset(codes, 0, static_cast<size_t>(n));
    // Each block spans blockBytes bytes of a row, sampled at eight points: with blockBytes 32 the
    // step is 4, so a block covers eight consecutive 4-byte pixels.
    const int32_t sampleStep = blockBytes / 8;
    for (int32_t block = 0; block < 2 * n; ++block) {
        int sum[3] = {};
        for (int32_t row = 0; row < 8; ++row)
            for (int32_t s = 0; s < 8; ++s) {
                const uint8_t* p = pixels + int64_t{row} * stride + int64_t{block} * sampleStep * 8 + s * sampleStep;
                sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
            }
        SetNibble(codes, block, NearestPaletteIndex(sum[0] / 64, sum[1] / 64, sum[2] / 64));
    }
}

void EncodePaletteBlocksUyvy(const uint8_t* pixels, int32_t stride, uint8_t* codes, int32_t n)
{
    if (n <= 0)
        return;
    std::memset(codes, 0, static_cast<size_t>(n));
    for (int32_t block = 0; block < 2 * n; ++block) {
        int sum[3] = {};
        for (int32_t row = 0; row < 8; ++row)
            for (int32_t pair = 0; pair < 4; ++pair) {
                // Each block is 16 bytes wide, four U-Y-V-Y groups of two pixels, so 8 rows of 8
                // pixels again give 64 samples.
                const uint8_t* p = pixels + int64_t{row} * stride + 16 * int64_t{block} + 4 * pair;
                const int u = p[0] - 128, v = p[2] - 128;
                for (int y : {p[1], p[3]}) {
                    sum[0] += (298 * y + 457 * v - 4512) >> 8;
                    sum[1] += (298 * y - 54 * u - 136 * v - 4512) >> 8;
                    sum[2] += (298 * y + 539 * u - 4512) >> 8;
                }
            }
        SetNibble(codes, block, NearestPaletteIndex(sum[0] / 64, sum[1] / 64, sum[2] / 64));
    }
}

void DrawPaletteBlocks32(uint8_t* pixels, int32_t stride, const uint8_t* codes, int32_t n, int32_t blockBytes)
{
    const int32_t sampleStep = blockBytes / 8;
    for (int32_t block = 0; block < 2 * n; ++block) {
        // Only the first three bytes of each sample are written, at the positions
        // EncodePaletteBlocks32 reads.
        const uint8_t* entry = kPalette[CodeOf(codes, block)];
        for (int32_t row = 0; row < 8; ++row)
            for (int32_t s = 0; s < 8; ++s)
                std::memcpy(pixels + int64_t{row} * stride + int64_t{block} * sampleStep * 8 + s * sampleStep, entry,
                            3);
    }
}
