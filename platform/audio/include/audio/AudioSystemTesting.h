#pragma once

#include "audio/AudioSystem.h"

// Test-only selection of the audio system.
namespace audio_testing {

void SetSystem(audio::IAudioSystem* system); // null restores the real one
audio::IAudioSystem* CurrentOverride();

// Selects an audio system for one scope.
class CScopedAudioSystem {
public:
    explicit CScopedAudioSystem(audio::IAudioSystem& system) : m_Previous(CurrentOverride()) { SetSystem(&system); }
    ~CScopedAudioSystem() { SetSystem(m_Previous); }
    CScopedAudioSystem(const CScopedAudioSystem&) = delete;
    CScopedAudioSystem& operator=(const CScopedAudioSystem&) = delete;

private:
    audio::IAudioSystem* m_Previous;
};

} // namespace audio_testing
