/*
 * Wraps one capture device made by the device manager and starts it at construction, with this
 * object receiving its callbacks. Device timestamps are scaled to a common rate and mapped to host
 * time by a sliding linear model, which OnEvent feeds with pairings; SessionTime then maps them to
 * session ticks. Video pictures become frames for capture and card preview, and audio is gained,
 * channel-mapped and packed into fixed frames. All of it goes to the observer under
 * m_ObserverMutex, and Detach cuts the observer off. Separate mutexes guard the model, the packer,
 * the detected formats and the channel and gain settings shared with UpdateAudioSettings and
 * RestartCapture.
 */
#include "vl_fieldcast/CCaptureDevice.h"

#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "base/CSlidingLinearModel.h"
#include "base/FmtTxt.h"
#include "display/DisplayCaptureDevice.h"
#include "kernels/AudioGain.h"
#include "media/CSourceAudioPackerDirect.h"
#include "media/MediaAudioRawFrame.h"
#include "mmedia/CNoCaptureDevice.h"
#include "posix/Clock.h"
#include "utils/CWLogManager.h"
#include "vl_fieldcast/CFieldcastVideoFrame.h"

namespace vl_fieldcast {
namespace {

using Lock = utils::CAutoLock<utils::CMutex>;
using Fmt = base::CFmtTxt<char>;

// Logs `format` at info level with `id` as its one argument.
void Log(const char* format, const std::string& id) { base::LogRecord(Fmt(format).Arg(id), utils::LogInfo); }

std::string AudioFormatText(uint32_t code)
{
    // Code 0 means the device has no audio; otherwise the text reads like "2ch 16bit", with "
    // float" added for float samples.
    if (code == 0)
        return "none";
    return std::to_string(mmedia::AudioSampleFormatChannels(code)) + "ch " +
           std::to_string(8 * mmedia::AudioSampleFormatBytesPerSample(code)) + "bit" +
           (mmedia::AudioSampleFormatIsFloat(code) ? " float" : "");
}

} // namespace

CCaptureDevice::CCaptureDevice(mmedia::IDeviceManager* manager, IObserver* observer, const SCaptureDeviceParams& params,
                               bool capture, bool monitoring)
    : m_Observer(observer), m_DeviceId(params.device->id), m_DeviceManager(manager),
      m_Device(&mmedia::CNoCaptureDevice::Instance()), m_Params(params), m_Capture(capture), m_Monitoring(monitoring)
{
    // An identity mapping is set first, so the converter is defined before MakePacker gives it the
    // real one.
    vl::CChannelMappingAudioInputConverter::ChannelMap identity;
    std::iota(identity.begin(), identity.end(), 0);
    m_Converter.SetChannelMapping(identity);
    // Applied gains start at 1.0, so a stored gain other than 1 ramps in over the first audio
    // block instead of jumping.
    m_AppliedGains.fill(1.0);
    m_Device = base::CSharedComObj<mmedia::ICaptureDevice>(m_DeviceManager->CreateCaptureDevice(m_DeviceId.c_str()));
    Select();
    // Rate and cursor are set only on display devices, and only when both interval values are
    // non-zero; the cursor setting sits inside that test.
    if (auto* display = dynamic_cast<DisplayCaptureDevice*>(m_Device.Get())) {
        if (m_Params.display_interval != 0 && m_Params.display_interval_scale != 0) {
            display->SetRate(m_Params.display_interval, m_Params.display_interval_scale);
            display->SetCaptureMouseCursor(m_Params.capture_mouse_cursor);
        }
    }
    StartCapture();
}

CCaptureDevice::~CCaptureDevice()
{
    // Cleared before Stop so that an OnStopped raised by this stop does not ask for a restart.
    m_Started = false;
    m_Device->Stop();
    Log("[~CCaptureDevice] %0%", m_DeviceId);
}

void CCaptureDevice::Select()
{
    const SDeviceInfo& info = *m_Params.device;
    // The order matters: input, then audio source, then media type, because media type indexes
    // exist per audio source of an input.
    m_Device->SetCurrentInput(info.default_input_index);
    m_Device->SetCurrentAudioSource(info.default_audio_input_index);
    m_Device->SetCurrentInputMediaType(info.default_format_index);
}

void CCaptureDevice::StartCapture()
{
    // The session and device rates are reduced by their gcd. With a session of 240000 and a device
    // of 90000, g = 30000, m_ToCommon = 8 and m_DeviceRatio = 3. Device ticks times 8 are then
    // common ticks at 720000 a second.
    m_Device->GetTimescale(m_DeviceTimescale);
    const int64_t session = m_Params.timescale;
    const int64_t device = static_cast<int64_t>(m_DeviceTimescale.ticksPerSecond);
    // Checked before the gcd and divisions, so a zero or negative rate cannot divide by zero.
    if (session <= 0 || device <= 0)
        throw std::runtime_error("capture device without a time base");
    const int64_t g = std::gcd(session, device);
    m_ToCommon = session / g;
    m_DeviceRatio = device / g;
    m_Device->GetVideoChannelParams(m_VideoParams);
    m_Device->GetAudioFormat(m_AudioFormat);
    // The first OnEvent after each start seeds the model again.
    m_ModelReady = false;
    // The packer is rebuilt on every start, because the audio format is read again just above.
    SetUpPacker();
    if (m_Capture || m_Monitoring)
        base::LogRecord(Fmt("[CCaptureDevice::StartCapture] %0%   OneSecDuration: %1% video: %2%x%3% audio: %4%, %5%")
                            .Arg(m_DeviceId)
                            .Arg(std::to_string(device))
                            .Arg(std::to_string(m_VideoParams.width))
                            .Arg(std::to_string(m_VideoParams.height))
                            .Arg(AudioFormatText(m_AudioFormat.sampleFormat))
                            .Arg(std::to_string(m_AudioFormat.ticksPerSample)),
                        utils::LogInfo);
    m_Device->Start(this, std::set<int>(), base::eTaskImportanceCritical, base::eTaskImportanceCritical,
                    base::eTaskImportanceCritical);
    // Set only after Start returns, so OnStopped cannot ask for a restart while the device is
    // still starting.
    m_Started = true;
}

void CCaptureDevice::StopCapture()
{
    Log("[CCaptureDevice::StopCapture()] %0%", m_DeviceId);
    // Cleared before Stop for the same reason as in the destructor.
    m_Started = false;
    m_Device->Stop();
}

void CCaptureDevice::RestartCapture()
{
    Log("[CCaptureDevice::RestartCapture()] %0%", m_DeviceId);
    StopCapture();
    StartCapture();
}

void CCaptureDevice::RestartCapture(int mediaType)
{
    Log("[CCaptureDevice::RestartCapture()] %0%", m_DeviceId);
    {
        // Written under m_AudioMutex because OnInputMediaTypeDetected reads this index under that
        // lock from the device's callbacks.
        Lock lock(m_AudioMutex);
        m_Params.device->default_format_index = mediaType;
    }
    StopCapture();
    // Set between stop and start, so StartCapture reads the timescale, video params and audio
    // format of the new type.
    m_Device->SetCurrentInputMediaType(mediaType);
    StartCapture();
}

void CCaptureDevice::Detach()
{
    // Once Detach returns, no callback is using the old observer, and later frames, previews and
    // restart requests are dropped.
    Lock lock(m_ObserverMutex);
    m_Observer = nullptr;
}

std::set<int> CCaptureDevice::GetDetectedFormats()
{
    Lock lock(m_DetectedMutex);
    return m_DetectedFormats;
}

void CCaptureDevice::UpdateAudioSettings(const SDeviceInfo& info)
{
    // Gains apply from the next audio block through ApplyGains. The left and right channels are
    // read only by MakePacker, so they take effect at the next start.
    Lock lock(m_AudioMutex);
    m_Params.device->left_audio_channel = info.left_audio_channel;
    m_Params.device->right_audio_channel = info.right_audio_channel;
    m_Params.device->audio_gain = info.audio_gain;
}

void CCaptureDevice::SetCaptureMouseCursor(bool capture)
{
    if (auto* display = dynamic_cast<DisplayCaptureDevice*>(m_Device.Get()))
        display->SetCaptureMouseCursor(capture);
}

bool CCaptureDevice::IsCameraOrDeckLink() const
{
    return m_Params.device->kind == DeviceKindCamera || m_Params.device->kind == DeviceKindDeckLink;
}

void CCaptureDevice::ResetModel(int64_t commonTime, int64_t hostTime)
{
    // Common ticks per second: m_ToCommon times the device rate, e.g. 8 × 90000 = 720000, mapped
    // to host time units.
    const uint64_t rate = static_cast<uint64_t>(m_ToCommon) * m_DeviceTimescale.ticksPerSecond;
    m_Model.Reset(commonTime, hostTime, rate, posix::kHostTimeUnitsPerSecond);
}

void CCaptureDevice::OnEvent(int64_t deviceTime, int64_t hostTime)
{
    // The pairing's device time in common ticks.
    const int64_t s = deviceTime * m_ToCommon;
    Lock lock(m_ModelMutex);
    // The first pairing after a start only seeds the model and the last stream times.
    if (!m_ModelReady) {
        ResetModel(s, hostTime);
        m_LastVideoTime = s;
        m_LastAudioTime = s;
        m_ModelReady = true;
        return;
    }
    try {
        m_Model.AddEventData(s, hostTime);
        // Only the streams the device has hold control points back.
        int64_t oldest = s;
        // Control points older than the oldest position a stream may still convert are discarded,
        // and a stream the device lacks is ignored. Example: with s = 1200, last video at 1000 and
        // last audio at 800, points before 800 go.
        if (m_VideoParams.pixelCode != 0)
            oldest = std::min<int64_t>(oldest, m_LastVideoTime);
        if (m_AudioFormat.sampleFormat != 0)
            oldest = std::min<int64_t>(oldest, m_LastAudioTime);
        m_Model.DiscardBeforeSourceTime(oldest);
    } catch (const base::CSlidingLinearModel::CReset& e) {
        base::LogRecord(Fmt("[CCaptureDevice::OnEvent] %0% %1%").Arg(m_DeviceId).Arg(e.what()), utils::LogInfo);
        // The model is reseeded from this pairing.
        ResetModel(s, hostTime);
    } catch (const base::CTimescaleModel::CTimestampExpired&) {
        // A pairing older than the kept range tells nothing new.
    }
}

void CCaptureDevice::OnFailed()
{
    Log("[CCaptureDevice::OnFailed] -> redirect to OnStopped %0%", m_DeviceId);
    // A failure is handled exactly like a stop.
    OnStopped();
}

void CCaptureDevice::OnStopped()
{
    Log("[CCaptureDevice::OnStopped] %0%", m_DeviceId);
    Lock lock(m_ObserverMutex);
    // A restart is asked for only while capture is meant to run and an observer is attached. Stops
    // made by StopCapture or the destructor have m_Started false.
    if (m_Observer != nullptr && m_Started) {
        Log("[CCaptureDevice::OnStopped] %0%  (Session was stopped immediately, need restart)", m_DeviceId);
        m_Observer->OnRestartRequired(m_DeviceId, posix::HostTime100ns());
    }
}

int64_t CCaptureDevice::SessionTime(int64_t commonTime)
{
    Lock lock(m_ModelMutex);
    // Maps common ticks to host time, takes away the session start, and scales to the session
    // timescale; one second of host time past start_time gives m_Params.timescale ticks.
    // Multiplying before dividing keeps sub-unit precision.
    return (m_Model.ToMeasuredTime(commonTime) - m_Params.start_time) * m_Params.timescale /
           posix::kHostTimeUnitsPerSecond;
}

base::CSharedObj<MediaFrame> CCaptureDevice::MakeFrame(int64_t time, mmedia::IVideoFrameInput& input, int64_t now)
{
    // Without a picture the frame is empty, and Deliver drops it.
    const base::CSharedComObj<mmedia::IVideoFrame> picture(input.GetFrame());
    if (!picture)
        return base::CSharedObj<MediaFrame>();
    // The size follows the picture's own format, not a selection changed since the start.
    const auto size = static_cast<uint64_t>(input.GetPlane(0).pitch * m_VideoParams.height);
    return base::CSharedObj<MediaFrame>(
        new CFieldcastVideoFrame(time, 0, size, picture.Get(), m_DeviceId, m_VideoParams, now));
}

void CCaptureDevice::Deliver(const base::CSharedObj<MediaFrame>& frame, bool capture, bool preview)
{
    if (!frame)
        return;
    // The lock is held across both callbacks, so Detach waits until delivery is done.
    Lock lock(m_ObserverMutex);
    if (m_Observer == nullptr)
        return;
    if (capture)
        m_Observer->OnVideo(frame, m_DeviceId);
    if (preview)
        m_Observer->OnPreviewVideo(frame, m_DeviceId);
}

void CCaptureDevice::OnVideo(int64_t deviceTime, mmedia::IVideoFrameInput& picture)
{
    const int64_t s = deviceTime * m_ToCommon;
    // Recorded even for frames that are not delivered, so OnEvent keeps model points back to this
    // time.
    m_LastVideoTime = s;
    const int64_t now = posix::HostTime100ns();
    const bool preview = IsCard() && m_Monitoring;
    if (m_Capture) {
        // Pictures that arrive before the first OnEvent seeds the model are dropped and logged.
        if (!m_ModelReady) {
            Log("[CCaptureDevice::OnVideo] timescale model is not inited: %0%", m_DeviceId);
            return;
        }
        int64_t time = 0;
        try {
            time = SessionTime(s);
        } catch (const base::CTimescaleModel::CTimestampExpired&) {
            return;
        }
        Deliver(MakeFrame(time, picture, now), true, preview);
    } else if (preview) {
        // Preview-only frames carry time 0, since no session time is needed for them.
        Deliver(MakeFrame(0, picture, now), false, true);
    }
}

// Capture-card samples of any width as 32-bit integers in the top bits.
void CCaptureDevice::ReadCardAudio(const uint8_t* samples, uint32_t frames, std::vector<int32_t>& out)
{
    const uint32_t channels = mmedia::AudioSampleFormatChannels(m_AudioFormat.sampleFormat);
    const uint32_t width = mmedia::AudioSampleFormatBytesPerSample(m_AudioFormat.sampleFormat);
    const size_t count = size_t(frames) * channels;
    // Starts from zeros, so widths outside 1 to 4 yield silence of the right length.
    out.assign(count, 0);
    if (width == 4) {
        std::memcpy(out.data(), samples, count * 4);
    } else if (width >= 1 && width < 4) {
        for (size_t i = 0; i < count; ++i) {
            uint32_t value = 0;
            // Each narrower sample's bytes go to the last bytes of its 32-bit slot, with zeros
            // before them; 2-byte samples fill bytes 2 and 3.
            std::memcpy(reinterpret_cast<uint8_t*>(&value) + (4 - width), samples + i * width, width);
            std::memcpy(&out[i], &value, 4);
        }
    }
    ApplyGains(out, frames, channels);
}

void CCaptureDevice::ApplyGains(std::vector<int32_t>& samples, uint32_t frames, uint32_t channels)
{
    // Held for the whole block so UpdateAudioSettings cannot change a gain part-way through.
    Lock lock(m_AudioMutex);
    // One frame's size in bytes, channels × 4; channel i starts i samples into the buffer.
    const size_t stride = size_t(channels) * 4;
    // Channels past the 16 gain slots are left unscaled.
    for (uint32_t i = 0; i < channels && i < SDeviceInfo::kChannels; ++i) {
        const double gain = m_Params.device->audio_gain[i];
        double& applied = m_AppliedGains[i];
        // A changed gain ramps from the last applied value to the new one across this block, then
        // becomes the applied value; an unchanged gain is applied flat.
        if (!(applied == gain)) {
            ApplyGainRampInt32(samples.data() + i, frames, stride, applied, gain);
            applied = gain;
        } else {
            ApplyGainInt32(samples.data() + i, frames, stride, gain);
        }
    }
}

void CCaptureDevice::OnAudio(int64_t deviceTime, mmedia::IDataInput& samples, uint32_t frames)
{
    const int64_t s = deviceTime * m_ToCommon;
    // Recorded for the same reason as m_LastVideoTime.
    m_LastAudioTime = s;
    const void* data = samples.GetData();
    std::vector<int32_t> card;
    // Card audio is converted and gained before the capture check, so monitoring previews it even
    // when not capturing. Other devices' samples reach the packer as they are, without gains.
    if (IsCard() && data != nullptr) {
        ReadCardAudio(static_cast<const uint8_t*>(data), frames, card);
        data = card.data();
        if (m_Monitoring) {
            Lock lock(m_ObserverMutex);
            if (m_Observer != nullptr)
                m_Observer->OnAudioPreview(m_DeviceId, card.data(), frames);
        }
    }
    if (!m_Capture || data == nullptr)
        return;
    if (!m_ModelReady) {
        Log("[CCaptureDevice::OnAudio] timescale model is not inited: %0%", m_DeviceId);
        return;
    }
    PackAudio(s, data, frames);
}

void CCaptureDevice::SetUpPacker()
{
    Lock lock(m_PackerMutex);
    // Reset first, so the packer stays null when not capturing, when the device has no audio, or
    // when MakePacker throws.
    m_Packer.reset();
    if (!m_Capture || m_AudioFormat.sampleFormat == 0)
        return;
    try {
        // A failure is logged once here, and capture goes on without audio.
        MakePacker();
    } catch (const std::exception& e) {
        m_Packer.reset();
        base::LogRecord(
            Fmt("[CCaptureDevice::StartCapture] %0% audio cannot be packed: %1%").Arg(m_DeviceId).Arg(e.what()),
            utils::LogError);
    }
}

bool CCaptureDevice::PacksAudio()
{
    Lock lock(m_PackerMutex);
    return m_Started && m_Packer != nullptr;
}

void CCaptureDevice::PackAudio(int64_t time, const void* samples, uint32_t frames)
{
    Lock lock(m_PackerMutex);
    if (!m_Packer)
        return; // the set-up failed and was logged once
    try {
        // A failing block is logged and dropped, and the packer is kept for the next one.
        m_Packer->PushSamples(time, samples, frames);
    } catch (const base::CTimescaleModel::CTimestampExpired&) {
        // Sound from before the kept range of the clock model is dropped.
    } catch (const std::exception& e) {
        base::LogRecord(Fmt("[CCaptureDevice::OnAudio] %0% %1%").Arg(m_DeviceId).Arg(e.what()), utils::LogInfo);
    }
}

void CCaptureDevice::MakePacker()
{
    const uint32_t channels = mmedia::AudioSampleFormatChannels(m_AudioFormat.sampleFormat);
    vl::CChannelMappingAudioInputConverter::ChannelMap map;
    std::iota(map.begin(), map.end(), 0);
    // Default stereo takes the first two channels; a mono source feeds channel 0 to both sides.
    map[0] = 0;
    map[1] = channels >= 2 ? 1 : 0;
    uint32_t format = m_AudioFormat.sampleFormat;
    // Cards use the chosen left and right channels, and the format becomes 32-bit integer with the
    // same channel count, matching what ReadCardAudio produced.
    if (IsCard()) {
        Lock lock(m_AudioMutex);
        map[0] = m_Params.device->left_audio_channel;
        map[1] = m_Params.device->right_audio_channel;
        format = mmedia::AUDIO_SAMPLE_FORMAT_INT32 | channels;
    }
    m_Converter.SetChannelMapping(map);
    // Session ticks per output sample, rounded down; an output rate of 48000 at 240000 gives q =
    // 5.
    const int64_t q = m_Params.timescale / kOutputRate;
    // Seconds to output samples, rounded up: with q = 5, 0.002 s gives 96 and 0.04 s gives 1920.
    const auto samplesOf = [&](double seconds) {
        return static_cast<uint64_t>(std::ceil(seconds * static_cast<double>(m_Params.timescale) / double(q)));
    };
    m_Packer = vl::CSourceAudioPackerDirect::Create(
        static_cast<int64_t>(m_AudioFormat.ticksPerSample) * m_ToCommon, static_cast<uint64_t>(q), m_Converter, *this,
        m_NextAudioFrame, samplesOf(0.002), samplesOf(0.04), format, m_Params.output_channels);
}

// Packer positions are session times from the clock model.
int64_t CCaptureDevice::TimeToSamplePosition(int64_t time) { return SessionTime(time); }

int64_t CCaptureDevice::FramesToSamples(int64_t frame, int64_t& firstSample)
{
    // Packed frame n starts at sample n × kFrameSamples.
    firstSample = frame * kFrameSamples;
    return kFrameSamples;
}

int64_t CCaptureDevice::OnPackedFrame(int64_t frame, const MediaBufferRef& block)
{
    // Holds the current frame while the observer is told, then advances to the next.
    m_NextAudioFrame = frame;
    {
        Lock lock(m_ObserverMutex);
        if (m_Observer != nullptr) {
            const int64_t q = m_Params.timescale / kOutputRate;
            // The frame's timestamp in session ticks is its first sample times q.
            const base::CSharedObj<MediaFrame> audio(new GenericMediaAudioRawFrame(
                frame * kFrameSamples * q, kFrameSamples, uint64_t(m_Params.output_channels) * 4096, block));
            m_Observer->OnAudio(audio, m_DeviceId);
        }
    }
    m_NextAudioFrame = frame + 1;
    return frame + 1;
}

int64_t CCaptureDevice::SetNextFrame(int64_t frame)
{
    // Skips ahead: the frame after `frame` comes next.
    m_NextAudioFrame = frame + 1;
    return frame + 1;
}

std::set<int> CCaptureDevice::MatchDetected(const std::set<int>& matching)
{
    Lock lock(m_DetectedMutex);
    // Rebuilt on each call from the indexes that exist under the device's current input and audio
    // source; an unknown input or source leaves the set empty.
    m_DetectedFormats.clear();
    const SDeviceInfo& info = *m_Params.device;
    const auto input = info.inputs.find(m_Device->GetCurrentInput());
    if (input != info.inputs.end()) {
        const auto source = input->second.audio_inputs.find(m_Device->GetCurrentAudioSource());
        if (source != input->second.audio_inputs.end())
            for (int index : matching)
                if (source->second.formats.count(index) != 0)
                    m_DetectedFormats.insert(index);
    }
    return m_DetectedFormats;
}

void CCaptureDevice::OnInputMediaTypeDetected(const std::set<int>& matching)
{
    // A copy is taken, so the rest runs without m_DetectedMutex.
    const std::set<int> detected = MatchDetected(matching);
    const SDeviceInfo& info = *m_Params.device;
    int selected = 0;
    {
        Lock lock(m_AudioMutex);
        selected = info.default_format_index;
    }
    // A mismatch needs format detection on and the selected type outside the detected set; an
    // empty set counts as a mismatch.
    const bool mismatch = info.format_detection && detected.count(selected) == 0;
    Lock lock(m_ObserverMutex);
    if (m_Observer == nullptr)
        return;
    // While capturing, the observer hears only of a mismatch. While monitoring, it always hears
    // the change, plus a preview restart request when only monitoring and mismatched.
    if (m_Capture) {
        if (!info.format_detection)
            Log("[CCaptureDevice::OnInputMediaTypeDetected]  %0% NO NEED CALL OBSERVER", m_DeviceId);
        else if (mismatch)
            m_Observer->OnInputMediaTypeDetected(m_DeviceId, info.default_input_index, info.default_audio_input_index,
                                                 detected);
    }
    if (m_Monitoring) {
        m_Observer->OnMonitoringDeviceChanged(m_DeviceId, info.default_input_index, info.default_audio_input_index,
                                              detected);
        if (!m_Capture && mismatch)
            m_Observer->OnPreviewRestartRequired(m_DeviceId, detected);
    }
}

} // namespace vl_fieldcast
