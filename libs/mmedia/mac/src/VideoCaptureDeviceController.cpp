/*
 * Runs one camera's session for an AVFVideoCaptureDevice. Construction lists the camera's formats,
 * logs each one and keeps only the usable ones. setupAVCapture picks a format and the owner, and
 * it must run before start. start opens a session that calls OnPicture for each picture and
 * OnStreamEnded at the end. Pictures are copied, stamped in 1/240000 s ticks and passed to the
 * owner. The owner pointer is guarded by m_mutex, and teardown ends the session before clearing
 * it.
 */
#include "VideoCaptureDeviceController.h"

#include "mac/AVFVideoCaptureDevice.h"
#include "mac/MacConversions.h"

#include <base/FmtTxt.h>
#include <base/ToString.h>
#include <posix/Clock.h>
#include <utils/CWLogManager.h>

#include <numeric>
#include <stdexcept>

namespace {

bool IsUsableAspect(double aspect)
{
    // Exact comparisons work because width / height rounds like the constant: 1280x720 equals 16.0
    // / 9.0 and passes, while 1280x1024 (1.25) fails.
    return aspect == 4.0 / 3.0 || aspect == 16.0 / 9.0 || aspect == 1.6 || aspect == 2.0;
}

void LogFormat(int32_t width, int32_t height, double aspect, double fps)
{
    base::CFmtTxt<wchar_t> text(L"supported formats: width=%0%, height=%1%, aspect=%2%, fps=%3%");
    text.Arg(base::ToString<wchar_t>(width)).Arg(base::ToString<wchar_t>(height));
    text.Arg(base::ToString<wchar_t>(aspect)).Arg(base::ToString<wchar_t>(fps));
    base::LogRecord(text, utils::LogInfo);
}

} // namespace

VideoCaptureDeviceController::VideoCaptureDeviceController(const std::wstring& uid)
    : m_Uid(uid), m_filtered_formats(getFilteredFormats(uid))
{
}

VideoCaptureDeviceController::~VideoCaptureDeviceController() { teardownAVCapture(); }

std::vector<camera::SCameraFormat> VideoCaptureDeviceController::getFilteredFormats(const std::wstring& uid)
{
    std::vector<camera::SCameraFormat> usable;
    for (const camera::SCameraFormat& format : camera::System().ListFormats(uid)) {
        const double aspect = double(format.width) / double(format.height);
        // A format with no rates gets 0 and is dropped, so every kept format has a first rate;
        // FormatRecord relies on that.
        const double fps = format.maxFrameRates.empty() ? 0.0 : format.maxFrameRates.front();
        LogFormat(format.width, format.height, aspect, fps);
        if (IsUsableAspect(aspect) && fps > 0.0)
            usable.push_back(format);
    }
    return usable;
}

MediaVideoFormat VideoCaptureDeviceController::FormatRecord(const camera::SCameraFormat& format)
{
    const uint64_t width = uint64_t(format.width), height = uint64_t(format.height);
    const uint64_t g = std::gcd(width, height);
    // Example: 1920x1080 has gcd 120, giving 16:9 packed as 16 << 16 | 9; a zero dimension gives
    // 0.
    const uint32_t aspect = (width == 0 || height == 0) ? 0 : uint32_t((width / g) << 16 | (height / g));
    // Example: 30 fps gives 8000 ticks, and 29.97 fps gives 8008.
    const uint64_t duration = uint64_t(240000.0 / format.maxFrameRates.front());
    MediaVideoFormat record(MPT_Uyvy, 0, aspect, width, height, 240000, duration);
    record.devicePixelCode = 0x20500011;
    return record;
}

MediaVideoFormat VideoCaptureDeviceController::getFormatAtIndex(int index) const
{
    if (index < 0 || index >= getFormatsCount())
        throw std::out_of_range("Media Type index out of range");
    return FormatRecord(m_filtered_formats[size_t(index)]);
}

void VideoCaptureDeviceController::setupAVCapture(const std::wstring& uid, AVFVideoCaptureDevice* obj, int formatNumber)
{
    // The index counts filtered formats only, the same list getFormatAtIndex uses.
    if (formatNumber < 0 || formatNumber >= getFormatsCount())
        throw std::runtime_error("camera has no usable format at the selected index");
    m_Uid = uid;
    m_selected_format = m_filtered_formats[size_t(formatNumber)];
    // Only the owner pointer is shared with the session's callbacks, so only it is set under the
    // lock.
    utils::CAutoLock<utils::CMutex> lock(m_mutex);
    m_obj = obj;
}

// Opens with the format and uid stored by setupAVCapture.
void VideoCaptureDeviceController::start() { m_session = camera::System().Open(m_Uid, m_selected_format, *this); }

void VideoCaptureDeviceController::stop() { m_session.reset(); }

void VideoCaptureDeviceController::teardownAVCapture()
{
    // The session ends before the owner is cleared; the callbacks also check for a null owner.
    stop();
    utils::CAutoLock<utils::CMutex> lock(m_mutex);
    m_obj = nullptr;
}

int64_t VideoCaptureDeviceController::HostTimeToTicks(int64_t hostTime)
{
    // 240000 / 10000000 = 3 / 125, split so the product cannot overflow.
    return hostTime / 125 * 3 + hostTime % 125 * 3 / 125;
}

AVFVideoCaptureDevice* VideoCaptureDeviceController::Owner()
{
    // Returns a copy taken under the lock, so callbacks never read m_obj while setup or teardown
    // writes it.
    utils::CAutoLock<utils::CMutex> lock(m_mutex);
    return m_obj;
}

void VideoCaptureDeviceController::OnStreamEnded()
{
    // As for pictures: the session ends before the owner lets go of the controller.
    if (AVFVideoCaptureDevice* owner = Owner())
        owner->DeliverEnd();
}

void VideoCaptureDeviceController::OnPicture(const camera::SPicture& picture)
{
    AVFVideoCaptureDevice* owner = Owner();
    if (!owner)
        return;
    const int64_t hostTime = posix::HostTime100ns();
    const int64_t pictureTime = HostTimeToTicks(posix::HostTime100ns());
    // The session is ended before the owner lets go of the controller, so the owner outlives
    // this call.
    owner->DeliverFrame(CopySampleBufferPicture(picture, pictureTime), hostTime);
}
