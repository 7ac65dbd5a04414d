#pragma once

#include "audio/AudioSystem.h"

namespace audio {

// Throws std::runtime_error "audio settings not supported" unless the settings ask for
// interleaved linear PCM of 16-bit or 32-bit integers or 32-bit floats, with channels and a rate.
void CheckCaptureSettings(const SAudioSettings& settings);
// The packed stream those settings describe.
SStreamDescription DescriptionOf(const SAudioSettings& settings);

} // namespace audio
