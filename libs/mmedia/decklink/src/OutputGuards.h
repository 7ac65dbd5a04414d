#pragma once

#include "decklink/DeckLinkAPI.h"

#include <base/NoCopy.h>
#include <base/SharedComObj.h>

namespace decklink {

// Keeps video output enabled for its life. Throws std::runtime_error
// "IDeckLinkOutput::EnableVideoOutput failed".
class CVideoOutputGuard : private base::CNoCopy {
public:
    CVideoOutputGuard(IDeckLinkOutput* output, BMDDisplayMode displayMode, BMDVideoOutputFlags flags);
    virtual ~CVideoOutputGuard();

protected:
    base::CSharedComObj<IDeckLinkOutput> m_Output;
};

// Video output, then time-stamped audio output; throws std::runtime_error
// "IDeckLinkOutput::EnableAudioOutput failed" after disabling video output again.
class CVideoAudioOutputGuard final : public CVideoOutputGuard {
public:
    CVideoAudioOutputGuard(IDeckLinkOutput* output, BMDDisplayMode displayMode, BMDVideoOutputFlags flags,
                           BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType, uint32_t channels);
    ~CVideoAudioOutputGuard() override;
};

} // namespace decklink
