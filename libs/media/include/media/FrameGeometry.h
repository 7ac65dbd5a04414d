#pragma once

#include <cstdint>

// The line stride that a frame buffer of `size` bytes really has.
uint64_t GetFrameStride(uint64_t proposed, uint32_t width, int32_t height, int32_t pixelType, uint64_t size);

// Display aspect word (numerator << 16 | denominator, 15 bits each) of a ratio; 0 when either is 0.
uint32_t ReduceAspectRatio(uint32_t numerator, uint32_t denominator);

constexpr uint64_t RoundUp16(uint64_t x) { return (x + 15) & ~uint64_t(15); }
