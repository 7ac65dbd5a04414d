/*
 * Adapts one DisplayCaptureMac grabber to the mmedia capture device interface: one input, one
 * RGB32 media type, no audio and no metadata. Start stores the caller's observer and starts the
 * grabber with this object as its observer, so pictures arrive in OnFrame on the grab thread and
 * are passed on as an event, then as video. Stop halts the grabber before it clears the observer.
 * The object counts its own references, starting at one, and deletes itself when the last is
 * released.
 */
#include "display/DisplayCaptureDevice.h"

#include "display/DisplayCaptureMac.h"

#include <media/CMediaVideoFrame.h>
#include <mmedia/CDirectVideoFrameInput.h>

#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace {

// The device pixel code that maps to RGB32.
constexpr int64_t kRgb32PixelCode = 0x10008001;

} // namespace

// m_Format's initializer reads m_Grabber, which works only because m_Grabber is declared before
// m_Format. The format is taken from the grabber, then its pixel type and device pixel code are
// set to RGB32.
DisplayCaptureDevice::DisplayCaptureDevice(const DisplayConfiguration::DisplayConfig& config, bool,
                                           std::shared_ptr<display_platform::IDisplaySource> source)
    : m_Config(config), m_Grabber(new DisplayCaptureMac(config, std::move(source))), m_Format(m_Grabber->GetFormat())
{
    m_Format.pixelType = MPT_Rgb32;
    m_Format.devicePixelCode = kRgb32PixelCode;
}

DisplayCaptureDevice::~DisplayCaptureDevice() = default;

void DisplayCaptureDevice::AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

void DisplayCaptureDevice::Release()
{
    // fetch_sub returns the count before the decrement, so a value of 1 means this call dropped
    // the last reference; acq_rel makes the other threads' earlier writes visible before the
    // delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) <= 1)
        delete this;
}

void DisplayCaptureDevice::GetInputName(int, std::wstring& name) { name.clear(); }

void DisplayCaptureDevice::SetCurrentInput(int) {}

void DisplayCaptureDevice::GetAudioSourceName(int, std::wstring& name) { name.clear(); }

void DisplayCaptureDevice::CheckMediaType(int index) const
{
    // Only index 0 is valid, matching the single type that GetInputMediaTypeCount reports.
    if (index < 0 || index >= 1)
        throw std::out_of_range("DisplayCaptureDevice: no media type " + std::to_string(index));
}

void DisplayCaptureDevice::GetInputMediaTypeDescription(int index, std::wstring& name, std::wstring& text,
                                                        std::wstring& extra)
{
    CheckMediaType(index);
    // The aspect packs the reduced width into the high 16 bits and the height into the low ones. A
    // 1920 x 1080 display at 60 Hz has a frame duration of 1000 * 240000 / 60000 = 4000 ticks, so
    // the name reads "1920x1080p 60.00fps 16:9".
    const uint32_t aspect = m_Format.displayAspect;
    std::wostringstream out;
    out << m_Format.width << L"x" << m_Format.height << L"p " << std::fixed << std::setprecision(2)
        << static_cast<double>(m_Format.timescale) / static_cast<double>(m_Format.frameDuration) << L"fps "
        << ((aspect >> 16) & 0x7fff) << L":" << (aspect & 0x7fff);
    name = out.str();
    text = L"";
    extra.clear();
}

void DisplayCaptureDevice::SetCurrentInputMediaType(int index)
{
    CheckMediaType(index);
    m_MediaType = index;
}

// The same 240000 ticks a second that the grabber stamps its frames in.
void DisplayCaptureDevice::GetTimescale(mmedia::STimescale& out) { out = {DisplayCapture::kTimescale, 0}; }

void DisplayCaptureDevice::GetVideoChannelParams(mmedia::SVideoChannelParams& out)
{
    out.pixelCode = m_Format.devicePixelCode;
    out.scan = static_cast<int64_t>(m_Format.scan);
    out.width = static_cast<int64_t>(m_Format.width);
    out.height = static_cast<int64_t>(m_Format.height);
    out.aspect = m_Format.displayAspect;
    out.frameDuration = static_cast<int64_t>(m_Format.frameDuration);
}

void DisplayCaptureDevice::GetAudioFormat(mmedia::SAudioFormat& out) { out = {0, 5}; }

void DisplayCaptureDevice::GetMetadataFormat(unsigned, mmedia::SMetadataFormat&) {}

void DisplayCaptureDevice::Start(IObserver* observer, const std::set<int>&, base::ETaskImportance,
                                 base::ETaskImportance, base::ETaskImportance)
{
    // Set before the grabber starts, so the first picture already finds an observer.
    m_Observer = observer;
    m_Grabber->Start(this);
}

void DisplayCaptureDevice::Stop()
{
    // The grabber's Stop returns only after its loop has ended and no OnFrame is running, so
    // clearing the observer afterwards cannot race with a delivery.
    m_Grabber->Stop();
    m_Observer = nullptr;
}

void DisplayCaptureDevice::OnFrame(const base::CSharedObj<MediaFrame>& frame, int64_t hostTime)
{
    // Frames that are not raw pictures, and any frame arriving while no observer is set, are
    // dropped.
    const auto picture = frame.DynamicCast<MediaVideoRawFrame>();
    if (!picture || m_Observer == nullptr)
        return;
    // The timestamp is in device ticks and hostTime in 100-ns units; the event is reported before
    // the video.
    m_Observer->OnEvent(picture->GetTimestamp(), hostTime);
    CMediaVideoFrame* wrapper = CMediaVideoFrame::Create(picture);
    {
        mmedia::CDirectVideoFrameInput input(*wrapper);
        // The wrapper's own reference is released once the input has been built on it; the input
        // is used only inside this scope.
        wrapper->Release();
        m_Observer->OnVideo(picture->GetTimestamp(), input);
    }
}

void DisplayCaptureDevice::OnVideoConvert(const base::CSharedObj<MediaFrame>&, const base::CSharedObj<MediaFrame>&)
{
    throw std::runtime_error("DisplayCaptureDevice::OnVideoConvert is not supported");
}

void DisplayCaptureDevice::SetCaptureMouseCursor(bool capture) { m_Grabber->SetCaptureMouseCursor(capture); }

void DisplayCaptureDevice::SetRate(int64_t numerator, int64_t denominator)
{
    m_Grabber->SetRate(numerator, denominator);
}

void DisplayCaptureDevice::SetGrabOption(bool option) { m_Grabber->SetGrabOption(option); }

// Display coordinates have their origin at the main display's lower-left corner, so only that
// display sits at (0, 0).
bool DisplayCaptureDevice::IsMainDisplay() const { return m_Config.x == 0 && m_Config.y == 0; }
