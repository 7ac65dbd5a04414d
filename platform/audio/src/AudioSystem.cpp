#include "audio/AudioSystem.h"
#include "audio/AudioSystemTesting.h"

#include "CPulseAudioSystem.h"

#include <atomic>

namespace {

std::atomic<audio::IAudioSystem*> g_Override{nullptr};

} // namespace

namespace audio {

IAudioSystem& System() {
    if (IAudioSystem* selected = g_Override.load())
        return *selected;
    static CPulseAudioSystem pulse;
    return pulse;
}

} // namespace audio

namespace audio_testing {

void SetSystem(audio::IAudioSystem* system) { g_Override.store(system); }
audio::IAudioSystem* CurrentOverride() { return g_Override.load(); }

} // namespace audio_testing
