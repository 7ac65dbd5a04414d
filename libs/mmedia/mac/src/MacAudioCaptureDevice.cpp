/*
 * Adapts one audio input to the capture device interface. Construction builds an AVFCaptureDevice
 * for the uid and reads its actual rate and format. Start stores the observer and starts the
 * input, which then calls OnAudioSamples for each block. Each block becomes a start and end time
 * in 1/240000 s ticks and goes to the observer under m_ObserverLock, so once Stop clears the
 * observer no later block reaches it. Loopback routing is installed by Start and removed by Stop.
 */
#include "MacAudioCaptureDevice.h"

#include "CSharedBufferData.h"

#include <media/MediaSampleType.h>

#include <stdexcept>
#include <string>

namespace {

constexpr int64_t kTicksPerSecond = 240000;
// At 48000 Hz each sample spans 240000 / 48000 = 5 ticks.
constexpr int64_t kTicksPerSample = kTicksPerSecond / MacAudioCaptureDevice::kRequestedRate;

} // namespace

// m_ActualFormat and m_TargetFormat read from m_Input, so m_Input must stay declared before both
// formats.
MacAudioCaptureDevice::MacAudioCaptureDevice(const std::wstring& uid)
    : m_Input(new AVFCaptureDevice(uid, kRequestedFormat, kRequestedRate, this)),
      m_ActualFormat(uint64_t(m_Input->GetOutputRate()), mmedia::SAudioFormat{m_Input->GetOutputFormat(), 1}),
      m_TargetFormat(MST_Pcm32f, m_ActualFormat.GetChannels(), kRequestedRate, 1)
{
}

MacAudioCaptureDevice::~MacAudioCaptureDevice()
{
    // The stream ends (its delivery thread joined) before any member goes.
    m_Input.reset();
}

void MacAudioCaptureDevice::AddRef() { m_RefCount.fetch_add(1); }

void MacAudioCaptureDevice::Release()
{
    // fetch_sub returns the count before the decrement, so the call that takes the count from 1 to
    // 0 deletes.
    if (m_RefCount.fetch_sub(1) <= 1)
        delete this;
}

void MacAudioCaptureDevice::GetInputMediaTypeDescription(int index, std::wstring& name, std::wstring& text,
                                                         std::wstring& extra)
{
    if (index != 0)
        throw std::out_of_range("Media Type index out of range");
    // For a 48000 Hz stereo input the name is "48000Hz 2ch".
    name = std::to_wstring(m_ActualFormat.GetSampleRate()) + L"Hz " + std::to_wstring(m_ActualFormat.GetChannels()) +
           L"ch";
    text.clear();
    const std::string type = SampleTypeToString(m_ActualFormat.sampleType);
    // Each byte of the sample type text becomes one wide character.
    extra.assign(type.begin(), type.end());
}

void MacAudioCaptureDevice::SetCurrentInputMediaType(int index)
{
    if (index != 0)
        throw std::runtime_error("MfCaptureDevice: SetCurrentInputMediaType: Invalid index: " + std::to_string(index));
}

void MacAudioCaptureDevice::GetTimescale(mmedia::STimescale& out)
{
    out.ticksPerSecond = kTicksPerSecond;
    out.hasMetadata = 0;
}

void MacAudioCaptureDevice::GetVideoChannelParams(mmedia::SVideoChannelParams& out)
{
    out.pixelCode = 0;
    out.scan = 0;
    out.width = 100;
    out.height = 100;
    out.aspect = 0x100009;
    out.frameDuration = 5000;
}

void MacAudioCaptureDevice::GetAudioFormat(mmedia::SAudioFormat& out)
{
    // A negative audio source reports no audio (0); otherwise the float32 flag is OR'd with the
    // channel count.
    out.sampleFormat =
        m_CurrentAudioSource < 0 ? 0 : mmedia::AUDIO_SAMPLE_FORMAT_FLOAT32 | m_TargetFormat.GetChannels();
    out.ticksPerSample = kTicksPerSample;
}

void MacAudioCaptureDevice::Start(IObserver* observer, const std::set<int>&, base::ETaskImportance,
                                  base::ETaskImportance, base::ETaskImportance)
{
    {
        utils::CAutoLock<utils::CMutex> lock(m_ObserverLock);
        m_Observer = observer;
    }
    // Routing is installed before the audio source check, so it is on even when no capture starts.
    if (m_Input->IsLoopbackDevice())
        m_Input->InstallLoopbackRouting();
    if (m_CurrentAudioSource != 0)
        return; // the routing stays on until Stop
    try {
        m_Input->Start();
    } catch (...) {
        // Stop clears the observer, stops the input and removes the routing, so a failed Start
        // leaves none of these in place.
        Stop();
        throw;
    }
}

void MacAudioCaptureDevice::Stop()
{
    {
        utils::CAutoLock<utils::CMutex> lock(m_ObserverLock);
        m_Observer = nullptr;
    }
    m_Input->Stop();
    if (m_Input->IsLoopbackDevice())
        m_Input->UninstallLoopbackRouting();
}

void MacAudioCaptureDevice::OnAudioSamples(const MediaBufferRef& block, size_t length, int64_t endTime,
                                           int64_t hostTime)
{
    // endTime counts samples at the input rate.
    const auto samples = int64_t(BytesToSamples(length, m_ActualFormat.GetChannels(), m_ActualFormat.sampleType));
    utils::CAutoLock<utils::CMutex> lock(m_ObserverLock);
    if (!m_Observer)
        return;
    // Example: endTime 48000 and a block of 480 samples give an event at 240000 ticks and audio
    // starting at (48000 - 480) * 5 = 237600 ticks.
    m_Observer->OnEvent(endTime * kTicksPerSample, hostTime);
    mmedia::CSharedBufferData* data = mmedia::CSharedBufferData::Create(block, length);
    mmedia::CDirectDataInput input(*data);
    data->Release();
    m_Observer->OnAudio((endTime - samples) * kTicksPerSample, input, uint32_t(samples));
}

void MacAudioCaptureDevice::OnCaptureFailed()
{
    // Failures arriving after Stop or before Start find no observer and are dropped.
    utils::CAutoLock<utils::CMutex> lock(m_ObserverLock);
    if (m_Observer)
        m_Observer->OnFailed();
}
