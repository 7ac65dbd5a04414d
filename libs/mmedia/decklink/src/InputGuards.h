#pragma once

#include "decklink/DeckLinkAPI.h"

#include <base/NoCopy.h>
#include <base/SharedComObj.h>

namespace decklink {

// Keeps video input enabled for its life. Throws std::runtime_error
// "IDeckLinkInput::EnableVideoInput failed".
class CVideoInputGuard : private base::CNoCopy {
public:
    CVideoInputGuard(IDeckLinkInput* input, BMDPixelFormat pixelFormat, BMDDisplayMode displayMode,
                     BMDVideoInputFlags flags);
    virtual ~CVideoInputGuard();

protected:
    base::CSharedComObj<IDeckLinkInput> m_Input;
};

// Video input, then audio input; throws std::runtime_error "IDeckLinkInput::EnableAudioInput
// failed" after disabling video input again.
class CVideoAudioInputGuard final : public CVideoInputGuard {
public:
    CVideoAudioInputGuard(IDeckLinkInput* input, BMDPixelFormat pixelFormat, BMDDisplayMode displayMode,
                          BMDVideoInputFlags flags, BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,
                          uint32_t channels);
    ~CVideoAudioInputGuard() override;
};

// The right-eye picture of a 3D frame, with one reference for the caller.
base::CSharedComObj<IDeckLinkVideoFrame> GetFrameForRightEye(IDeckLinkVideoFrame* frame);

} // namespace decklink
