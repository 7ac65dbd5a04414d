#pragma once

#include "display/DisplayCapture.h"
#include "display/LockFreeObserver.h"

#include <display_platform/DisplaySource.h>
#include <media/MediaVideoRawFrame.h>
#include <utils/CDedicatedThreadQueue.h>
#include <utils/CMutex.h>
#include <utils/CWaitableCondition.h>

#include <atomic>
#include <memory>

class DisplayCaptureMac;
namespace display_capture_testing {
inline base::CSharedObj<MediaFrame> GrabFrame(DisplayCaptureMac& grabber, int64_t hostTime, bool drawCursor);
}

// The display grabber over the platform's screens: paced on the monotonic host clock, one
// picture copy per delivered frame, the cursor drawn in on request, a black frame in place of
// each failed grab.
class DisplayCaptureMac final : public DisplayCapture {
public:
    // Ticks more than this late (100-ns units) grab nothing.
    static constexpr int64_t kLateLimit = 100000;

    DisplayCaptureMac(const DisplayConfiguration::DisplayConfig& config,
                      std::shared_ptr<display_platform::IDisplaySource> source);
    // Stops a running loop first.
    ~DisplayCaptureMac() override;

    void SetRate(int64_t numerator, int64_t denominator) override;
    void SetCaptureMouseCursor(bool capture) override;
    void SetGrabOption(bool option) override;
    // Throws mmedia::CDeviceNotExist when the screen is no longer among the platform's screens.
    void Start(Observer* observer) override;
    void Stop() override;

    // Host time (100-ns units) in device ticks.
    static int64_t ToDeviceTicks(int64_t hostTime);

private:
    friend base::CSharedObj<MediaFrame> display_capture_testing::GrabFrame(DisplayCaptureMac&, int64_t, bool);

    bool ScreenIsPresent() const;
    static void CaptureLoop(void* self);
    void RunLoop();
    void TakeRate();
    void GrabAndDeliver(int64_t now);
    void DeliverBlack(Observer& observer, int64_t now, const char* what);
    base::CSharedObj<MediaFrame> GrabFrame(int64_t now, bool drawCursor);
    const display_platform::SScreenImage& GrabImage();
    void DrawCursor(MediaVideoRawFrame& frame);
    int64_t TickTime(int64_t tick) const;

    std::shared_ptr<display_platform::IDisplaySource> m_Source;
    std::unique_ptr<display_platform::IScreenGrabber> m_Grabber; // grab thread only
    display_platform::SScreenImage m_Image;

    std::atomic<bool> m_Running{false};
    int64_t m_StartTime = 0;
    int64_t m_Tick = 0;
    utils::CMutex m_RateMutex;
    int64_t m_PeriodNumerator = 0;
    int64_t m_PeriodDenominator = 0;
    bool m_RateChanged = false;
    bool m_StrideMode = false;
    bool m_FirstGrab = true;
    int64_t m_Stride;
    int64_t m_Credit = 0;
    int64_t m_Step = 0;
    int64_t m_Threshold = 0;
    std::atomic<bool> m_CaptureMouseCursor{false};
    base::CSharedObj<MediaVideoRawFrame> m_Black;
    utils::LockFreeObserver<Observer> m_Observer;
    utils::CWaitableCondition m_StopEvent{false};
    utils::CWaitableCondition m_LoopEnded{true};
    utils::CDedicatedThreadQueue m_GrabThread; // last member: joined before the rest goes
};
