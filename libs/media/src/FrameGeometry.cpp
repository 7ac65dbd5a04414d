/*
 * Works out a video frame's row stride from the device's proposed stride and the buffer size, and
 * packs a reduced aspect ratio into 32 bits. GetFrameStride picks candidate strides by pixel class
 * and keeps the first whose implied size equals the buffer exactly; otherwise Fallback chooses
 * between the proposal and the size per line.
 */
#include "media/FrameGeometry.h"

#include "media/MediaPixelType.h"

#include <cstdlib>

namespace {

struct SStrideSearch {
    bool matched = false;
    uint64_t found = 0;
    uint64_t quotient = 0; // size per line, for the fallback
    uint64_t expected = 0; // bytes the proposed stride implies
};

// Lines of a 4:2:0 picture counted with their chroma: h × 3 / 2.
uint64_t PlanarLines(uint64_t h) { return (h * 3) >> 1; }

SStrideSearch SearchPacked(uint64_t proposed, uint64_t width, uint64_t h, uint64_t size)
{
    // Candidates after the proposal: twice the width rounded up to 8 and to 4; width 642 gives
    // 1288 and 1284.
    const uint64_t candidates[] = {proposed, (2 * width + 7) & ~uint64_t(7), (2 * width + 3) & ~uint64_t(3)};
    for (uint64_t c : candidates) {
        if (c * h == size)
            return {true, c, 0, 0};
    }
    return {false, 0, size / h, proposed * h};
}

SStrideSearch SearchPlanar(uint64_t proposed, uint64_t width, uint64_t h, uint64_t size)
{
    const uint64_t candidates[] = {proposed, (width + 7) & ~uint64_t(7), (width + 3) & ~uint64_t(3)};
    for (uint64_t c : candidates) {
        if (PlanarLines(c * h) == size)
            return {true, c, 0, 0};
    }
    return {false, 0, size / PlanarLines(h), PlanarLines(proposed * h)};
}

SStrideSearch Search10Bit(uint64_t proposed, uint64_t width, uint64_t h, uint64_t size)
{
    // Whole groups of 48 pixels at 128 bytes each: width 1920 gives 40 × 128 = 5120.
    const uint64_t candidates[] = {proposed, ((width + 47) / 48) * 128};
    for (uint64_t c : candidates) {
        if (c * h == size)
            return {true, c, 0, 0};
    }
    return {false, 0, size / h, proposed * h};
}

uint64_t Fallback(uint64_t proposed, const SStrideSearch& s, uint64_t size)
{
    // Proposals of 0 or 1 give no usable row length, so the size per line is used.
    if (proposed < 2)
        return s.quotient;
    // A quotient that is a multiple of 8 and within 16 of the proposal wins, compared on the low
    // 32 bits as signed: quotient 1288 against 1280 differs by 8.
    const int64_t difference = int64_t(int32_t(uint32_t(s.quotient))) - int64_t(int32_t(uint32_t(proposed)));
    if (s.quotient % 8 == 0 && std::llabs(difference) < 17)
        return s.quotient;
    // The proposal would need more bytes than the buffer holds.
    if (s.expected > size)
        return s.quotient;
    return proposed;
}

} // namespace

uint64_t GetFrameStride(uint64_t proposed, uint32_t width, int32_t height, int32_t pixelType, uint64_t size)
{
    if (pixelType < MPT_Rgb24 || pixelType > MPT_Nv12)
        return proposed;
    // Types MPT_Mjpeg through MPT_Wmv3 get stride 1 without any search.
    if (pixelType >= MPT_Mjpeg && pixelType <= MPT_Wmv3)
        return 1;
    if (height == 0) // no lines to divide the buffer by: keep what the device said
        return proposed;
    // The sign of height is ignored; only the row count matters.
    const uint64_t h = static_cast<uint64_t>(std::llabs(static_cast<long long>(height)));
    SStrideSearch search;
    switch (GetPixelTypeClass(pixelType)) {
    case PIXEL_CLASS_PLANAR_420:
        search = SearchPlanar(proposed, width, h, size);
        break;
    default:
        search =
            pixelType == MPT_Uyvy10 ? Search10Bit(proposed, width, h, size) : SearchPacked(proposed, width, h, size);
        break;
    }
    if (search.matched)
        return search.found;
    return Fallback(proposed, search, size);
}

// Divides both parts by their greatest common divisor, halves both until each fits in 15 bits, and
// packs numerator high and denominator low: 1920:1080 reduces to 16:9 and gives 0x00100009; a zero
// part gives 0.
uint32_t ReduceAspectRatio(uint32_t numerator, uint32_t denominator)
{
    if (numerator == 0 || denominator == 0)
        return 0;
    uint32_t a = numerator, b = denominator;
    while (b != 0) {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    numerator /= a;
    denominator /= a;
    while ((numerator | denominator) >= 0x8000) {
        numerator >>= 1;
        denominator >>= 1;
    }
    return (numerator << 16) | denominator;
}
