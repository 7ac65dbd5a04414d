#pragma once

#include <string>
#include <vector>

// Test-only inputs of the ALSA system.
namespace audio_testing {

// PCMs of the ALSA configuration (by name) that the ALSA system lists, and opens, as inputs after
// the cards' own; empty restores the cards alone.
void SetAlsaConfiguredInputs(const std::vector<std::string>& pcms);

} // namespace audio_testing
