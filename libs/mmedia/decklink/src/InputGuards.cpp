/*
 * Enables card input in a constructor and disables it in the destructor, video first with audio on
 * top, and fetches the right-eye picture of a 3D frame.
 */
#include "InputGuards.h"

#include "DeckLinkCalls.h"

namespace decklink {

CVideoInputGuard::CVideoInputGuard(IDeckLinkInput* input, BMDPixelFormat pixelFormat, BMDDisplayMode displayMode,
                                   BMDVideoInputFlags flags)
    : m_Input(base::CSharedComObj<IDeckLinkInput>::Share(input))
{
    // If this throws, the guard's destructor does not run, so video input is not disabled; the
    // shared input reference is still released.
    CheckResult(m_Input->EnableVideoInput(displayMode, pixelFormat, flags), "IDeckLinkInput::EnableVideoInput failed");
}

CVideoInputGuard::~CVideoInputGuard() { m_Input->DisableVideoInput(); }

CVideoAudioInputGuard::CVideoAudioInputGuard(IDeckLinkInput* input, BMDPixelFormat pixelFormat,
                                             BMDDisplayMode displayMode, BMDVideoInputFlags flags,
                                             BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,
                                             uint32_t channels)
    : CVideoInputGuard(input, pixelFormat, displayMode, flags)
{
    // The base guard is complete at this point, so its destructor disables video input again while
    // this throw unwinds.
    CheckResult(m_Input->EnableAudioInput(sampleRate, sampleType, channels), "IDeckLinkInput::EnableAudioInput failed");
}

// Audio is disabled first, and the base destructor then disables video; both results are ignored.
CVideoAudioInputGuard::~CVideoAudioInputGuard() { m_Input->DisableAudioInput(); }

base::CSharedComObj<IDeckLinkVideoFrame> GetFrameForRightEye(IDeckLinkVideoFrame* frame)
{
    // Throws CNotSupported when the frame has no 3D extensions; the extensions reference is
    // released on return.
    auto extensions = Query<IDeckLinkVideoFrame3DExtensions>(
        frame, IID_IDeckLinkVideoFrame3DExtensions, "failed to query interface IDeckLinkVideoFrame3DExtensions");
    base::CSharedComObj<IDeckLinkVideoFrame> right;
    if (FAILED(extensions->GetFrameForRightEye(right.Receive())) || !right)
        throw std::runtime_error("IDeckLinkVideoFrame3DExtensions::GetFrameForRightEye failed");
    return right;
}

} // namespace decklink
