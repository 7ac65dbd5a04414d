#pragma once

#include "display/DisplayConfiguration.h"

#include <base/SharedObj.h>
#include <media/MediaFrame.h>
#include <media/MediaVideoFormat.h>
#include <utils/CRetainableBase.h>

#include <cstdint>

// Grabs a display's pictures on a thread of its own at a pace set by the display's refresh rate
// and the requested frame period.
class DisplayCapture : public utils::CRetainableBase {
public:
    static constexpr uint64_t kTimescale = 240000;

    class Observer {
    public:
        // A picture (RGB32, device ticks) and the host time (100-ns units) it was taken at.
        virtual void OnFrame(const base::CSharedObj<MediaFrame>& frame, int64_t hostTime) = 0;

    protected:
        ~Observer() = default;
    };

    explicit DisplayCapture(const DisplayConfiguration::DisplayConfig& config);

    // The frame period numerator / denominator seconds.
    virtual void SetRate(int64_t numerator, int64_t denominator) = 0;
    virtual void SetCaptureMouseCursor(bool capture) = 0;
    virtual void SetGrabOption(bool option) = 0;
    virtual void Start(Observer* observer) = 0;
    // Returns once the grab loop has ended and no frame call runs.
    virtual void Stop() = 0;

    const MediaVideoFormat& GetFormat() const { return m_Format; }

protected:
    const DisplayConfiguration::DisplayConfig m_Config;
    const MediaVideoFormat m_Format;
};
