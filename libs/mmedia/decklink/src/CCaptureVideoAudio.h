#pragma once

#include "CCaptureBase.h"

namespace mmedia {

// The session of pictures and one audio source: each packet joins the picture event it came
// with (or the last queued one) and is reported only after that event's clock pairing.
class CBlackMagicCaptureDevice::CCaptureVideoAudioBase : public CCaptureBase {
public:
    CCaptureVideoAudioBase(IDeckLink* device, IObserver* observer, const SInput& input, const SVideoMode& mediaType,
                           const SAudioInput& audio, uint64_t timescale, bool metadataWanted, bool useAllocator,
                           base::ETaskImportance first, base::ETaskImportance second, base::ETaskImportance third)
        : CCaptureBase(device, observer, input, mediaType, &audio, timescale, metadataWanted, useAllocator, first),
          m_SecondImportance(second), m_ThirdImportance(third)
    {
    }

private:
    const base::ETaskImportance m_SecondImportance;
    const base::ETaskImportance m_ThirdImportance;
};

class CBlackMagicCaptureDevice::CCaptureVideoAudio final : public CCaptureVideoAudioBase {
public:
    using CCaptureVideoAudioBase::CCaptureVideoAudioBase;
    ~CCaptureVideoAudio() override { Shutdown(); }
};

} // namespace mmedia
