/*
 * Runs one audio input's capture session and, on its delivery thread, checks each sample block,
 * logs the first and hands the rest to the owning AVFCaptureDevice. The owner pointer is read
 * under m_mutex and cleared before the session is released, so a late block finds no owner. It can
 * also make the loopback driver the system's default output, remembering the former output to
 * restore it and previewing the input on it.
 */
#include "CaptureDeviceController.h"

#include "AVFCaptureDevice.h"

#include "mac/MacAudioDevices.h"

#include <base/FmtTxt.h>
#include <base/TextConv.h>
#include <base/ToString.h>
#include <posix/Clock.h>
#include <utils/CWLogManager.h>

#include <stdexcept>

namespace {

// The unique id of a system device; empty when there is none.
std::string UidOfSystemDevice(int32_t id)
{
    for (const audio::SSystemDevice& device : audio::System().SystemDevices())
        if (device.id == id)
            return device.uid;
    return {};
}

} // namespace

CaptureDeviceController::~CaptureDeviceController() { teardownAVCompute(); }

void CaptureDeviceController::setupAVCapture(const std::wstring& uid, AVFCaptureDevice* obj,
                                             const audio::SAudioSettings& settings)
{
    {
        utils::CAutoLock<utils::CMutex> lock(m_mutex);
        // Set under the lock so the delivery thread's Owner() sees it once the session opens; any
        // earlier speaker preview is dropped first.
        m_obj = obj;
    }
    m_Uid = uid;
    m_speakersAudioOutput.reset();
    m_session = audio::System().OpenCapture(uid, settings, *this);
}

void CaptureDeviceController::teardownAVCompute()
{
    {
        // The owner is cleared before the session is released, so a block arriving meanwhile finds
        // no owner and is dropped.
        utils::CAutoLock<utils::CMutex> lock(m_mutex);
        m_obj = nullptr;
    }
    m_session.reset(); // joins the delivery thread
}

audio::SAudioSettings CaptureDeviceController::audioSettings() const
{
    return m_session ? m_session->Settings() : audio::SAudioSettings();
}

void CaptureDeviceController::start()
{
    // Stopping first lets start restart a running session. The per-run state is reset while
    // nothing is being delivered.
    m_session->Stop();
    m_first_frame_log = true;
    m_failed = false;
    m_old_timestamp = 0;
    m_session->Start();
}

void CaptureDeviceController::stop() { m_session->Stop(); }

void CaptureDeviceController::LogFirstBuffer(const audio::SSampleBlock& block) const
{
    base::CFmtTxt<wchar_t> text(L"AudioCaptureDeviceController: first audio sample: time_value=%0%, time_scale=%1%, "
                                L"num_samples=%2%, dataLength=%3%, duration=%4%, sample format=%5%");
    text.Arg(base::ToString<wchar_t>(block.timeValue)).Arg(base::ToString<wchar_t>(block.timeScale));
    text.Arg(base::ToString<wchar_t>(block.samples)).Arg(base::ToString<wchar_t>(block.bytes));
    text.Arg(base::ToString<wchar_t>(block.duration)).Arg(DescribeStreamFormat(block.description));
    base::LogRecord(text, utils::LogInfo);
}

AVFCaptureDevice* CaptureDeviceController::Owner()
{
    utils::CAutoLock<utils::CMutex> lock(m_mutex);
    return m_obj;
}

void CaptureDeviceController::OnSamples(const audio::SSampleBlock& block)
{
    // After a failure nothing more is delivered until the next start.
    if (m_failed)
        return;
    AVFCaptureDevice* owner = Owner();
    if (!owner) {
        utils::LogText(utils::LogInfo, "[CaptureDeviceController (audio)] AVFCaptureDevice is null");
        return;
    }
    const int64_t hostTime = posix::HostTime100ns();
    // A block earlier than the last one ends the run. With m_old_timestamp at 4800 and a block at
    // 4700, the failure is reported once.
    if (block.timeValue < m_old_timestamp) {
        base::CFmtTxt<char> text("[CaptureDeviceController (audio)] time_value (%0%) < m_old_timestamp (%1%)");
        text.Arg(base::ToString(block.timeValue)).Arg(base::ToString(m_old_timestamp));
        base::LogRecord(text, utils::LogInfo);
        m_failed = true;
        owner->ReportFailure();
        return;
    }
    // The end time handed on is timeValue plus duration, so 4800 + 480 gives 5280; the host time
    // was read on arrival, before any check.
    m_old_timestamp = block.timeValue;
    // The first block of each run is only logged, not delivered.
    if (m_first_frame_log) {
        LogFirstBuffer(block);
        m_first_frame_log = false;
        return;
    }
    // The owner ends this stream before it lets go of the controller, so it outlives this call.
    owner->DeliverSamples(MediaBufferRef::Make(block.bytes, block.data), block.bytes, block.timeValue + block.duration,
                          hostTime);
}

void CaptureDeviceController::OnEnded()
{
    utils::LogText(utils::LogWarning, "[CaptureDeviceController (audio)] the capture ended by itself");
    AVFCaptureDevice* owner = Owner();
    if (m_failed || !owner)
        return; // a failure was reported already, or nobody listens
    m_failed = true;
    owner->ReportFailure();
}

void CaptureDeviceController::installAudioDriverOutput()
{
    int32_t current = -1;
    // If the default output cannot be read, the uid stays empty and the prefix test fails. The
    // install below then finds no output to replace and does nothing.
    const std::string currentUid = audio::System().GetDefaultOutput(current) ? UidOfSystemDevice(current) : "";
    if (currentUid.compare(0, std::char_traits<char>::length(kSoundtapUidPrefix), kSoundtapUidPrefix) == 0)
        return; // the driver already is the default output
    InstallAudioDriverOutputAU();
    // Without a former output to play on, the sound would loop back into the driver.
    if (!currentUid.empty())
        m_speakersAudioOutput = audio::System().StartPreview(m_Uid, currentUid, 1.0f);
}

void CaptureDeviceController::uninstallAudioDriverOutput()
{
    UninstallAudioDriverOutputAU();
    m_speakersAudioOutput.reset();
}

bool CaptureDeviceController::InstallAudioDriverOutputAU()
{
    int32_t former = -1;
    if (!audio::System().GetDefaultOutput(former))
        return false;
    // Looks the driver up by its input name and makes its id the default output. The former output
    // is kept only once that switch succeeds.
    const int32_t driver = GetAudioDeviceIdByName(kSoundtapDeviceName, true);
    if (driver == -1 || !audio::System().SetDefaultOutput(driver))
        return false;
    m_default_device_id = former;
    return true;
}

bool CaptureDeviceController::UninstallAudioDriverOutputAU()
{
    // -1 means nothing was installed. Restoring sets it back to -1, so a second call does nothing.
    if (m_default_device_id == -1)
        return false;
    audio::System().SetDefaultOutput(m_default_device_id);
    m_default_device_id = -1;
    return true;
}

int32_t CaptureDeviceController::GetAudioDeviceIdByName(const std::wstring& name, bool isInput)
{
    // Every device is checked, so when several share the name the last one's id is returned; -1
    // when none matches.
    int32_t found = -1;
    for (const audio::SSystemDevice& device : audio::System().SystemDevices())
        if ((isInput ? device.inputName : device.outputName) == name)
            found = device.id;
    return found;
}
