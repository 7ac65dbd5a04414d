/*
 * Grabs one display on a dedicated thread. Start checks that the screen still exists, resets the
 * pacing and stride state, installs the observer and queues RunLoop. Each turn of the loop
 * advances one refresh tick and uses credit from TakeRate to decide whether that tick is grabbed.
 * A grab copies the platform image into a new packed RGB32 frame, draws the cursor when asked, and
 * hands the frame to the observer; any failure hands over a copy of a shared black frame instead.
 * Stop clears the running flag, wakes the loop, waits out any observer call in progress, and waits
 * for the loop to end. Rate settings cross threads under m_RateMutex.
 */
#include "display/DisplayCaptureMac.h"

#include <base/FmtTxt.h>
#include <base/ToString.h>
#include <kernels/RectFills.h>
#include <mmedia/DeviceExceptions.h>
#include <posix/Clock.h>
#include <utils/CWLogManager.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Grab failures of every display grabber; the 1st and every 300th are logged.
std::atomic<uint64_t> g_GrabErrors{0};

void Log(const std::string& text) { utils::LogWrite(utils::LogInfo, text.data(), text.size()); }

// Built once per grabber and shared by every black delivery. For a width of 1920 the stride is
// 7680 bytes, and at a height of 1080 the size is 8,294,400 bytes. A zero-sized format skips the
// memset.
base::CSharedObj<MediaVideoRawFrame> MakeBlack(const MediaVideoFormat& format)
{
    const int64_t stride = static_cast<int64_t>(format.width) * 4;
    const uint64_t size = format.height * stride;
    auto black = base::CSharedObj<MediaVideoRawFrame>(new GenericMediaVideoRawFrame(0, 0, size, stride));
    if (size != 0)
        std::memset(black->GetData(), 0, size);
    return black;
}

} // namespace

DisplayCaptureMac::DisplayCaptureMac(const DisplayConfiguration::DisplayConfig& config,
                                     std::shared_ptr<display_platform::IDisplaySource> source)
    : DisplayCapture(config), m_Source(std::move(source)), m_Stride(static_cast<int64_t>(config.width) * 4),
      m_Black(MakeBlack(m_Format))
{
    // A default period of 1001/10000 s, about 10 grabs a second. It sets m_RateChanged, so the
    // loop's first TakeRate applies it.
    SetRate(1001, 10000);
}

// On a grabber that never started, m_LoopEnded is already set, so Stop returns at once.
DisplayCaptureMac::~DisplayCaptureMac() { Stop(); }

int64_t DisplayCaptureMac::ToDeviceTicks(int64_t hostTime)
{
    // Multiplied in 128 bits so that large host times cannot overflow. At 100-ns units, one second
    // (10,000,000) becomes 240000 ticks.
    return static_cast<int64_t>(static_cast<__int128>(hostTime) * kTimescale / posix::kHostTimeUnitsPerSecond);
}

void DisplayCaptureMac::SetRate(int64_t numerator, int64_t denominator)
{
    // Only records the values; the loop applies them at its next TakeRate, so calling this while
    // the loop runs is allowed.
    utils::CAutoLock<utils::CMutex> lock(m_RateMutex);
    m_PeriodNumerator = numerator;
    m_PeriodDenominator = denominator;
    m_RateChanged = true;
}

void DisplayCaptureMac::SetCaptureMouseCursor(bool capture) { m_CaptureMouseCursor = capture; }

void DisplayCaptureMac::SetGrabOption(bool) {}

void DisplayCaptureMac::Start(Observer* observer)
{
    // While a loop is running, a second Start returns without touching the observer.
    if (m_Running.exchange(true))
        return;
    if (!ScreenIsPresent()) {
        // Cleared again so that a later Start can retry.
        m_Running = false;
        throw mmedia::CDeviceNotExist();
    }
    m_Tick = 0;
    m_StrideMode = false;
    m_FirstGrab = true;
    m_Stride = 0;
    // TickTime counts every tick from this instant.
    m_StartTime = posix::HostTime100ns();
    // Installed before the task is queued, so the first grab sees it.
    m_Observer.Set(observer);
    m_StopEvent.SetFalse();
    // Cleared before the task is queued, so a Stop right after Start waits for the loop.
    m_LoopEnded.SetFalse();
    m_GrabThread.AppendTask(CaptureLoop, this);
}

bool DisplayCaptureMac::ScreenIsPresent() const
{
    const auto screens = m_Source->GetScreens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const display_platform::SScreen& screen) { return screen.id == m_Config.captureDisplayId; });
}

void DisplayCaptureMac::Stop()
{
    m_Running = false; // before the event, so that a woken loop ends instead of running ahead
    m_StopEvent.SetTrue();
    // Reset waits for any OnFrame call in progress, and later grabs find no observer.
    m_Observer.Reset();
    m_LoopEnded.Wait();
}

void DisplayCaptureMac::CaptureLoop(void* self) { static_cast<DisplayCaptureMac*>(self)->RunLoop(); }

int64_t DisplayCaptureMac::TickTime(int64_t tick) const
{
    // Tick times are computed from the start instead of being summed, so rounding does not drift.
    // At 60 Hz (a frame duration of 4000 ticks), tick 3 is 3 * 4000 * 10^7 / 240000 = 500,000
    // units, or 50 ms after the start.
    const __int128 offset =
        static_cast<__int128>(tick) * m_Format.frameDuration * posix::kHostTimeUnitsPerSecond / kTimescale;
    return m_StartTime + static_cast<int64_t>(offset);
}

void DisplayCaptureMac::RunLoop()
{
    // However the loop ends, a later Start can run it again and Stop does not wait for ever.
    struct SEndSignal {
        std::atomic<bool>& running;
        utils::CWaitableCondition& ended;
        ~SEndSignal()
        {
            running = false;
            ended.SetTrue();
        }
    } endSignal{m_Running, m_LoopEnded};
    try {
        while (m_Running) {
            TakeRate();
            // One grab's worth of credit at most, so a stall does not turn into a burst.
            m_Credit = std::min(m_Credit + m_Step, m_Threshold + m_Step);
            const int64_t now = posix::HostTime100ns();
            // A tick more than kLateLimit late (10 ms) is not grabbed and spends no credit; the
            // cap keeps the credit from piling up.
            if (m_Credit >= m_Threshold && TickTime(m_Tick) + kLateLimit >= now) {
                m_Credit -= m_Threshold;
                GrabAndDeliver(now);
            }
            // The tick advances whether or not it was grabbed.
            ++m_Tick;
            // Rounded up, so that no tick is taken before it is due; the stop event ends the loop.
            const int64_t wait = (TickTime(m_Tick) - posix::HostTime100ns() + 9999) / 10000;
            // A wait that reports the stop event ends the loop.
            if (wait > 0 && m_StopEvent.Wait(static_cast<uint32_t>(std::min<int64_t>(wait, UINT32_MAX))))
                break;
        }
    } catch (const std::exception& e) {
        // Only exceptions that escape GrabAndDeliver reach this point, for example one thrown
        // while the black frame is delivered.
        Log(base::CFmtTxt<char>("[DisplayCaptureMac::CaptureLoop] grab loop ended: %0%").Arg(e.what()).Str());
    } catch (...) {
        Log("[DisplayCaptureMac::CaptureLoop] grab loop ended: unknown exception");
    }
}

void DisplayCaptureMac::TakeRate()
{
    utils::CAutoLock<utils::CMutex> lock(m_RateMutex);
    if (!m_RateChanged)
        return;
    m_RateChanged = false;
    // Old credit is dropped so that it does not carry over into the new rate.
    m_Credit = 0;
    // With a frame duration of 4000 ticks (60 Hz) and a period of 1/30 s, the step is 120000 and
    // the threshold 240000, so every second tick is grabbed. The default 1001/10000 gives about
    // one grab every 6.006 ticks.
    m_Step = static_cast<int64_t>(m_Format.frameDuration) * m_PeriodDenominator;
    m_Threshold = static_cast<int64_t>(kTimescale) * m_PeriodNumerator;
}

void DisplayCaptureMac::GrabAndDeliver(int64_t now)
{
    // The call object marks the observer busy until this method returns, which is what makes
    // Stop's Reset wait.
    utils::LockFreeObserver<Observer>::LockFreeObserverCall call(m_Observer);
    Observer* observer = call.Get();
    if (observer == nullptr)
        return;
    std::string failure;
    try {
        // The grab and the observer's own call share this try, so a throw from either one leads to
        // a black frame.
        observer->OnFrame(GrabFrame(now, m_CaptureMouseCursor), now);
        return;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Called outside the catch, so a throw from here ends the loop.
    DeliverBlack(*observer, now, failure.c_str());
}

void DisplayCaptureMac::DeliverBlack(Observer& observer, int64_t now, const char* what)
{
    const auto copy = base::CSharedObj<MediaFrame>(
        new MediaVideoRawFrameCopy(ToDeviceTicks(now), static_cast<int64_t>(m_Format.frameDuration), m_Black));
    observer.OnFrame(copy, now);
    // fetch_add returns the earlier count, so the failures with earlier counts 0, 300, 600 and so
    // on are logged.
    if (g_GrabErrors.fetch_add(1) % 300 == 0)
        Log(base::CFmtTxt<char>("DisplayCaptureMac: Error grab frame: %0%").Arg(what).Str());
}

const display_platform::SScreenImage& DisplayCaptureMac::GrabImage()
{
    if (!m_Grabber)
        m_Grabber = m_Source->OpenGrabber();
    // m_Image is reused by every grab; the returned reference holds only until the next grab.
    if (!m_Grabber->Grab(m_Config.captureDisplayId, m_Image))
        throw std::runtime_error("CGImage is NULL");
    // The copy below assumes 4 bytes per pixel.
    if (m_Image.bitsPerPixel != 32)
        throw std::runtime_error("display image is not 32 bits per pixel");
    return m_Image;
}

base::CSharedObj<MediaFrame> DisplayCaptureMac::GrabFrame(int64_t now, bool drawCursor)
{
    const display_platform::SScreenImage& image = GrabImage();
    const int64_t rowBytes = static_cast<int64_t>(m_Config.width) * 4;
    // For a width of 1920 the packed row is 7680 bytes. If the first grab reports 7744, stride
    // mode keeps 7744. A different line length later throws, and so does any mismatch once the
    // first grab was packed.
    if (image.bytesPerLine != rowBytes) {
        if (m_FirstGrab) {
            Log("[DisplayCaptureMac::GrabFrame] use_stride param will be  used");
            m_StrideMode = true;
            m_Stride = image.bytesPerLine;
        } else if (!m_StrideMode) {
            Log(base::CFmtTxt<char>("[DisplayCaptureMac::GrabFrame] invalid allocated params: %0%  %1%")
                    .Arg(base::ToString(image.bytesPerLine))
                    .Arg(base::ToString(rowBytes))
                    .Str());
            throw std::runtime_error("invalid allocated params");
        } else if (image.bytesPerLine != m_Stride) {
            throw std::runtime_error("invalid allocated params");
        }
    }
    // Cleared only after a grab passes the checks, so a failed first grab leaves stride detection
    // pending.
    m_FirstGrab = false;
    const int64_t height = m_Config.height;
    // The frame is always packed at width * 4 bytes a row, whatever the source's line length.
    auto frame = base::CSharedObj<MediaVideoRawFrame>(new GenericMediaVideoRawFrame(
        ToDeviceTicks(now), static_cast<int64_t>(m_Format.frameDuration), height * rowBytes, rowBytes));
    // Within the bounds of both pictures; the rest of the frame is black.
    const int64_t copyRows = std::min<int64_t>(height, image.height);
    const int64_t copyBytes = std::min<int64_t>({rowBytes, static_cast<int64_t>(image.width) * 4, image.bytesPerLine});
    uint8_t* out = frame->GetData();
    // The clear is needed only when the copy will not cover the whole frame.
    if (copyRows < height || copyBytes < rowBytes)
        std::memset(out, 0, height * rowBytes);
    // The copy goes row by row because the source's line length can differ from the frame's.
    for (int64_t row = 0; row < copyRows; ++row)
        std::memcpy(out + row * rowBytes, image.data + row * image.bytesPerLine, copyBytes);
    if (drawCursor)
        DrawCursor(*frame);
    return frame;
}

void DisplayCaptureMac::DrawCursor(MediaVideoRawFrame& frame)
{
    display_platform::SCursorImage cursor;
    // With no cursor, or an empty cursor image, the frame is left unchanged.
    if (!m_Grabber->GetCursor(cursor) || cursor.pixels.empty())
        return;
    const int64_t left = m_Config.x, bottom = m_Config.y;
    // Display coordinates have their origin at the main display's lower left with y pointing up; a
    // pointer outside this display draws nothing.
    if (cursor.pointerX < left || cursor.pointerX >= left + m_Config.width || cursor.pointerY < bottom ||
        cursor.pointerY >= bottom + m_Config.height)
        return;
    // The hot spot goes on the pointer, in the picture's top-down coordinates.
    const int64_t column = cursor.pointerX - left;
    // Flips y: with a bottom of 0 and a height of 1080, pointerY 0 maps to row 1079 and pointerY
    // 1079 to row 0.
    const int64_t row = bottom + m_Config.height - 1 - cursor.pointerY;
    // The cursor image is placed with its hot spot on the pointer, using the frame's own stride.
    BlitRgb32Premultiplied(frame.GetData(), m_Config.width, m_Config.height, static_cast<int32_t>(frame.GetStride()),
                           reinterpret_cast<const uint8_t*>(cursor.pixels.data()), cursor.width, cursor.height,
                           cursor.width * 4, static_cast<int32_t>(column - cursor.hotX),
                           static_cast<int32_t>(row - cursor.hotY));
}
