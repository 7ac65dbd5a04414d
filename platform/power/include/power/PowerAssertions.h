#pragma once

#include <cstdint>

// The two assertions that keep the display awake and the user counted as active while the core
// exists; 0 means the assertion is not held. The caller owns the pair.
struct SPowerAssertions {
    uint32_t noDisplaySleep = 0;
    uint32_t userIsActive = 0;
};

// Takes both assertions into the pair; one that cannot be taken stays 0.
void TakePowerAssertions(SPowerAssertions& assertions);

// Releases the assertions the pair holds and sets their ids to 0.
void ReleasePowerAssertions(SPowerAssertions& assertions);
