#pragma once

#include <string>

// Test-only hook of the card library binding.
namespace decklink_testing {

// Binds the creators to the library at `path` from now on (the next creator call loads it).
// Call while no card object is alive.
void SetApiLibraryPath(const std::string& path);

} // namespace decklink_testing
