/*
 * Wraps an audio input's capture controller. The constructor turns a sample-format code and a rate
 * into capture settings and opens the stream. The controller then calls DeliverSamples and
 * ReportFailure on its delivery thread, and these pass on to the observer. Start and Stop drive
 * the stream, and the loopback routines switch the system output to the driver and back. The free
 * routines look inputs up in the audio system's list.
 */
#include "AVFCaptureDevice.h"

#include "CaptureDeviceController.h"
#include "LogText.h"

#include "mac/MacAudioDevices.h"

#include <base/FmtTxt.h>
#include <base/TextConv.h>
#include <base/ToString.h>
#include <utils/CWLogManager.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Logs the format asked for, decoded from the code, next to the format the audio system reports as
// active for the input, so any mismatch shows up in the log.
void LogFormats(const std::wstring& uid, uint32_t code, int rate)
{
    const MacAudiosampleformat format = MacFormatFromSampleFormat(code);
    base::CFmtTxt<wchar_t> requested(
        L"AVFCaptureDevice:: set sample format: %0% - \n%1% - \n%2% - ChannelsPerFrame(%3%) - SampleRate(%4%)");
    requested.Arg(EscapeForLog(uid)).Arg(DescribeLinearPCM(format.formatID));
    requested.Arg(DescribeFormatFlags(format.format_flags)).Arg(base::ToString<wchar_t>(format.channel_count));
    requested.Arg(base::ToString<wchar_t>(rate));
    base::LogRecord(requested, utils::LogInfo);
    base::CFmtTxt<wchar_t> active(L"AVFCaptureDevice:: ative sample format: %0% \n%1%");
    active.Arg(EscapeForLog(uid)).Arg(DescribeStreamFormat(audio::System().ActiveFormat(uid)));
    base::LogRecord(active, utils::LogInfo);
}

} // namespace

AVFCaptureDevice::AVFCaptureDevice(const std::wstring& uid, uint32_t sampleFormat, int sampleRate, Observer* observer)
    : m_Observer(observer), m_Uid(uid), m_Controller(new CaptureDeviceController)
{
    // An unsupported code throws here, before any stream is opened. The controller gets this
    // object as its owner, so its deliveries reach DeliverSamples.
    const auto settings = AudioSettingsFromSampleFormat(sampleFormat, sampleRate);
    if (!settings)
        throw std::runtime_error("AVFCaptureDevice: unsupported sample format");
    m_Controller->setupAVCapture(uid, this, *settings);
    LogFormats(uid, sampleFormat, sampleRate);
}

AVFCaptureDevice::~AVFCaptureDevice() { m_Controller->teardownAVCompute(); }

uint32_t AVFCaptureDevice::GetOutputFormat() const
{
    return SampleFormatFromAudioSettings(m_Controller->audioSettings());
}

int AVFCaptureDevice::GetOutputRate() const { return m_Controller->audioSettings().sampleRate; }

// True when the UTF-8 unique id begins with kSoundtapUidPrefix; an id shorter than the prefix
// compares unequal.
bool AVFCaptureDevice::IsLoopbackDevice() const
{
    return base::WideToUtf8(m_Uid).compare(0, std::char_traits<char>::length(kSoundtapUidPrefix), kSoundtapUidPrefix) ==
           0;
}

void AVFCaptureDevice::InstallLoopbackRouting() { m_Controller->installAudioDriverOutput(); }

void AVFCaptureDevice::UninstallLoopbackRouting() { m_Controller->uninstallAudioDriverOutput(); }

// Start and Stop rely on the stream that the constructor opened, which the destructor tears down.
void AVFCaptureDevice::Start() { m_Controller->start(); }

void AVFCaptureDevice::Stop() { m_Controller->stop(); }

void AVFCaptureDevice::ReportFailure()
{
    if (m_Observer)
        m_Observer->OnCaptureFailed();
}

void AVFCaptureDevice::DeliverSamples(const MediaBufferRef& block, size_t length, int64_t endTime, int64_t hostTime)
{
    if (m_Observer)
        m_Observer->OnAudioSamples(block, length, endTime, hostTime);
}

// The name of the first listed input with this unique id; empty when none matches.
std::wstring LocalizedNameOfAudioDevice(const std::wstring& uid)
{
    for (const audio::SAudioInput& input : audio::System().ListInputs())
        if (input.uid == uid)
            return input.name;
    return {};
}

std::wstring DefaultAudioDeviceUid() { return audio::System().DefaultInputUid(); }

std::string GetDefaultAudioDeviceUri() { return "was://" + base::WideToUtf8(DefaultAudioDeviceUid()); }

bool IsSoundtapDevicePresent()
{
    const auto inputs = audio::System().ListInputs();
    return std::any_of(inputs.begin(), inputs.end(),
                       [](const audio::SAudioInput& input) { return input.name == kSoundtapDeviceName; });
}

std::string GetSoundtapDeviceUid()
{
    for (const audio::SAudioInput& input : audio::System().ListInputs())
        if (input.name == kSoundtapDeviceName)
            return base::WideToUtf8(input.uid);
    return {};
}
