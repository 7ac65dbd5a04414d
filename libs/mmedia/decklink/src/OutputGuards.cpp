/*
 * Turns enabling card output into scoped objects. Constructors enable video, then audio, and
 * destructors disable them in the reverse order. CheckResult turns a failed call into the
 * std::runtime_error the header names. The shared handle keeps the output object alive for the
 * guard's life.
 */
#include "OutputGuards.h"

#include "DeckLinkCalls.h"

namespace decklink {

CVideoOutputGuard::CVideoOutputGuard(IDeckLinkOutput* output, BMDDisplayMode displayMode, BMDVideoOutputFlags flags)
    : m_Output(base::CSharedComObj<IDeckLinkOutput>::Share(output))
{
    // If this throws, the guard's destructor never runs, so DisableVideoOutput is not called; only
    // m_Output is cleaned up.
    CheckResult(m_Output->EnableVideoOutput(displayMode, flags), "IDeckLinkOutput::EnableVideoOutput failed");
}

CVideoOutputGuard::~CVideoOutputGuard() { m_Output->DisableVideoOutput(); }

CVideoAudioOutputGuard::CVideoAudioOutputGuard(IDeckLinkOutput* output, BMDDisplayMode displayMode,
                                               BMDVideoOutputFlags flags, BMDAudioSampleRate sampleRate,
                                               BMDAudioSampleType sampleType, uint32_t channels)
    : CVideoOutputGuard(output, displayMode, flags)
{
    // On failure the base's destructor disables video output again.
    CheckResult(m_Output->EnableAudioOutput(sampleRate, sampleType, channels, kAudioOutputStreamTimestamped),
                "IDeckLinkOutput::EnableAudioOutput failed");
}

// Runs before the base destructor, so audio output is disabled before video output.
CVideoAudioOutputGuard::~CVideoAudioOutputGuard() { m_Output->DisableAudioOutput(); }

} // namespace decklink
