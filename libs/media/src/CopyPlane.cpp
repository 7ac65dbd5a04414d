/*
 * Copies rows bytesPerRow bytes long between planes whose pitches may differ; zero or negative
 * rows copy nothing.
 */
#include "media/CopyPlane.h"

#include <cstring>

void CopyPlane(uint8_t* destination, int64_t destinationPitch, const uint8_t* source, int64_t sourcePitch,
               uint64_t bytesPerRow, int64_t rows)
{
    for (int64_t row = 0; row < rows; ++row) {
        std::memcpy(destination, source, bytesPerRow);
        source += sourcePitch;
        destination += destinationPitch;
    }
}
