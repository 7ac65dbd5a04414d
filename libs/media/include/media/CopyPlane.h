#pragma once

#include <cstdint>

// Copies `rows` rows of `bytesPerRow` bytes from one picture plane to another, each side
// advancing by its own pitch. No rows copy nothing.
void CopyPlane(uint8_t* destination, int64_t destinationPitch, const uint8_t* source, int64_t sourcePitch,
               uint64_t bytesPerRow, int64_t rows);
