#include "mac/MacVideoCaptureDevice.h"

#include "LogText.h"

#include <base/FmtTxt.h>
#include <base/TextConv.h>
#include <base/ToString.h>
#include <media/CMediaVideoFrame.h>
#include <mmedia/CDirectVideoFrameInput.h>
#include <utils/CWLogManager.h>

#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace {

// The last picture and host times of every camera of the process; they feed the first-picture log.
std::atomic<bool> g_HaveLastTimes{false};
std::atomic<int64_t> g_LastPictureTime{0};
std::atomic<int64_t> g_LastHostTime{0};

// The same prefix the video manager uses for its URIs.
const char kUriPrefix[] = "macvideo://";

} // namespace

MacVideoCaptureDevice::MacVideoCaptureDevice(const std::wstring& uid)
    : m_LinkedUid(LinkedDeviceUidOfCamera(uid)), m_Camera(new AVFVideoCaptureDevice(uid, this))
{
}

MacVideoCaptureDevice::~MacVideoCaptureDevice()
{
    // The capture ends (its delivery thread joined) before any member goes.
    m_Camera.reset();
}

void MacVideoCaptureDevice::AddRef() { m_RefCount.fetch_add(1); }

void MacVideoCaptureDevice::Release()
{
    if (m_RefCount.fetch_sub(1) <= 1)
        delete this;
}

void MacVideoCaptureDevice::GetInputName(int, std::wstring& name) { name.clear(); }

void MacVideoCaptureDevice::GetAudioSourceName(int, std::wstring& name) { name.clear(); }

int MacVideoCaptureDevice::GetInputMediaTypeCount() { return m_Camera->GetFormatsCount(); }

void MacVideoCaptureDevice::GetInputMediaTypeDescription(int index, std::wstring& name, std::wstring& text,
                                                         std::wstring& extra)
{
    const MediaVideoFormat format = m_Camera->GetFormatAtIndex(index);
    std::wostringstream stream;
    // Example: 1920x1080, timescale 240000, duration 8000, aspect 16:9 gives "1920x1080p 30.00fps
    // 16:9"; each aspect term is 15 bits from the high or low half.
    stream << format.width << L"x" << format.height << L"p " << std::fixed << std::setprecision(2)
           << double(format.timescale) / double(format.frameDuration) << L"fps "
           << ((format.displayAspect >> 16) & 0x7fff) << L":" << (format.displayAspect & 0x7fff);
    name = stream.str();
    text.clear();
    extra.clear();
}

int MacVideoCaptureDevice::GetCurrentInputMediaType() { return m_CurrentMediaType; }

void MacVideoCaptureDevice::SetCurrentInputMediaType(int index)
{
    // Only the index is stored; Start and GetVideoChannelParams read the format for it.
    if (index < 0 || index >= m_Camera->GetFormatsCount())
        throw std::out_of_range("Media Type index out of range");
    m_CurrentMediaType = index;
}

void MacVideoCaptureDevice::GetTimescale(mmedia::STimescale& out)
{
    out.ticksPerSecond = kTicksPerSecond;
    out.hasMetadata = 0;
}

void MacVideoCaptureDevice::GetVideoChannelParams(mmedia::SVideoChannelParams& out)
{
    out = mmedia::SVideoChannelParams();
    // With no formats, or an index past them, all fields keep their defaults.
    if (m_CurrentMediaType >= m_Camera->GetFormatsCount())
        return; // a camera without usable formats
    const MediaVideoFormat format = m_Camera->GetFormatAtIndex(m_CurrentMediaType);
    out.pixelCode = format.devicePixelCode;
    out.scan = int64_t(format.scan);
    out.width = int64_t(format.width);
    out.height = int64_t(format.height);
    out.aspect = format.displayAspect;
    out.frameDuration = int64_t(format.frameDuration);
}

void MacVideoCaptureDevice::GetAudioFormat(mmedia::SAudioFormat& out)
{
    // A camera reports no audio.
    out.sampleFormat = 0;
    out.ticksPerSample = 5;
}

void MacVideoCaptureDevice::Start(IObserver* observer, const std::set<int>&, base::ETaskImportance,
                                  base::ETaskImportance, base::ETaskImportance)
{
    {
        utils::CAutoLock<utils::CMutex> lock(m_DeviceLock);
        m_Observer = observer;
        // Reset on each Start, so each capture logs its own first picture.
        m_FirstPicture = true;
    }
    try {
        m_Camera->Start(m_CurrentMediaType, kUriPrefix + base::WideToUtf8(m_Camera->GetUid()));
    } catch (...) {
        // A failed start clears the observer, so no later callback reaches it, and the error is
        // rethrown.
        utils::CAutoLock<utils::CMutex> lock(m_DeviceLock);
        m_Observer = nullptr;
        throw;
    }
}

void MacVideoCaptureDevice::Stop()
{
    {
        utils::CAutoLock<utils::CMutex> lock(m_DeviceLock);
        m_Observer = nullptr;
    }
    m_Camera->Stop();
}

std::string MacVideoCaptureDevice::GetLinkedDeviceUri() const
{
    return m_LinkedUid.empty() ? std::string() : "was://" + base::WideToUtf8(m_LinkedUid);
}

void MacVideoCaptureDevice::LogFirstPicture(const MediaVideoRawFrame& frame, int64_t hostTime)
{
    const MediaVideoFormat format = m_Camera->GetFormatAtIndex(m_CurrentMediaType);
    base::CFmtTxt<wchar_t> text(L"AVFVideoCaptureDevice:: first current buffer: wdth=%0%, height=%1%, frame "
                                L"time=%2%(%5%), duration=%3%, timer_tick=%4%(%6%)");
    text.Arg(base::ToString<wchar_t>(format.width)).Arg(base::ToString<wchar_t>(format.height));
    text.Arg(base::ToString<wchar_t>(frame.GetTimestamp())).Arg(base::ToString<wchar_t>(frame.GetDuration()));
    text.Arg(base::ToString<wchar_t>(hostTime));
    // Differences from the previous picture of any camera in the process; for the process's first
    // picture both are 0 because of the seeding in OnVideoFrame.
    text.Arg(base::ToString<wchar_t>(frame.GetTimestamp() - g_LastPictureTime.load()));
    text.Arg(base::ToString<wchar_t>(hostTime - g_LastHostTime.load()));
    base::LogRecord(text, utils::LogInfo);
}

void MacVideoCaptureDevice::OnCaptureEnded()
{
    // Reported once; the pipeline still calls Stop.
    utils::CAutoLock<utils::CMutex> lock(m_DeviceLock);
    // Clearing before the call means the end is reported once, and later frames find no observer.
    if (IObserver* observer = m_Observer) {
        m_Observer = nullptr;
        observer->OnStopped();
    }
}

void MacVideoCaptureDevice::OnVideoFrame(const base::CSharedObj<MediaVideoRawFrame>& frame, int64_t hostTime)
{
    const int64_t pictureTime = frame->GetTimestamp();
    // The first picture in the process seeds the last times, so its logged differences are 0.
    if (!g_HaveLastTimes.exchange(true)) {
        g_LastPictureTime = pictureTime;
        g_LastHostTime = hostTime;
    }
    // Logged once per Start; see m_FirstPicture.
    if (m_FirstPicture) {
        m_FirstPicture = false;
        LogFirstPicture(*frame, hostTime);
    }
    // Updated after the log so the log sees the previous picture's times.
    g_LastPictureTime = pictureTime;
    g_LastHostTime = hostTime;

    utils::CAutoLock<utils::CMutex> lock(m_DeviceLock);
    if (!m_Observer)
        return;
    // The event is sent before the picture, both under the lock, so Stop cannot clear the observer
    // between them.
    m_Observer->OnEvent(pictureTime, hostTime);
    CMediaVideoFrame* adapter = CMediaVideoFrame::Create(frame);
    {
        mmedia::CDirectVideoFrameInput input(*adapter);
        adapter->Release();
        m_Observer->OnVideo(pictureTime, input);
    }
}
