/*
 * Capture sessions that carry pictures only. The base class hands CCaptureBase a null audio input
 * and the first importance, and it keeps the second importance in its own field.
 */
#pragma once

#include "CCaptureBase.h"

namespace mmedia {

// The session of pictures only.
class CBlackMagicCaptureDevice::CCaptureVideoBase : public CCaptureBase {
public:
    CCaptureVideoBase(IDeckLink* device, IObserver* observer, const SInput& input, const SVideoMode& mediaType,
                      uint64_t timescale, bool metadataWanted, bool useAllocator, base::ETaskImportance first,
                      base::ETaskImportance second)
        : CCaptureBase(device, observer, input, mediaType, nullptr, timescale, metadataWanted, useAllocator, first),
          m_SecondImportance(second)
    {
    }

private:
    const base::ETaskImportance m_SecondImportance;
};

class CBlackMagicCaptureDevice::CCaptureVideo final : public CCaptureVideoBase {
public:
    using CCaptureVideoBase::CCaptureVideoBase;
    // Shutdown runs here, in the most derived destructor, so the card's streams and callbacks stop
    // and the observer is told before any base part is destroyed.
    ~CCaptureVideo() override { Shutdown(); }
};

} // namespace mmedia
