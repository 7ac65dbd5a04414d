/*
 * Picks the audio backend for the whole program. A system set through the testing hooks wins
 * whenever one is present. Otherwise the first call chooses PulseAudio or ALSA once and keeps that
 * choice for the rest of the process.
 */
#include "audio/AudioSystem.h"
#include "audio/AudioSystemTesting.h"

#include "CAlsaAudioSystem.h"
#include "CPulseAudioSystem.h"
#include "CPulseContext.h"

#include <atomic>
#include <stdexcept>

namespace {

std::atomic<audio::IAudioSystem*> g_Override{nullptr};

// PulseAudio when a sound server answers at the first use, ALSA otherwise.
std::unique_ptr<audio::IAudioSystem> RealSystem()
{
    try {
        // Only whether the connection succeeds matters here. The probe is dropped when the
        // function returns.
        audio::CPulseContext probe("VLFieldcast");
        return std::make_unique<audio::CPulseAudioSystem>();
    } catch (const std::runtime_error&) {
        return std::make_unique<audio::CAlsaAudioSystem>();
    }
}

} // namespace

namespace audio {

IAudioSystem& System()
{
    if (IAudioSystem* selected = g_Override.load())
        return *selected;
    // Initialised on the first call made without an override, so a sound server that starts later
    // does not change the choice.
    static const std::unique_ptr<IAudioSystem> real = RealSystem();
    return *real;
}

} // namespace audio

namespace audio_testing {

void SetSystem(audio::IAudioSystem* system) { g_Override.store(system); }
audio::IAudioSystem* CurrentOverride() { return g_Override.load(); }

} // namespace audio_testing
