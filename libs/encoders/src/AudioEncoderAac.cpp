/*
 * AAC audio encoder over the vssaac kit. The constructor routes the kit's log once per process,
 * creates the kit, configures LC mode with VBR off from the setting's format and bitrate, and
 * sizes one output buffer. Encode pushes interleaved PCM, then DeliverReady pulls every finished
 * frame and wraps it with a timestamp and the setting's tag for the observer. The destructor
 * flushes the kit and delivers what is left. Timestamps come from the input frame when asked;
 * otherwise they come from a running count that grows by FRAME_SAMPLES per frame.
 */
#include "encoders/AudioEncoderAac.h"

#include <media/MediaSampleType.h>

#include <base/FmtTxt.h>
#include <utils/CWLogManager.h>

#include <vssaac/vssaac.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

namespace {

// The codec's warnings and errors, in the program's log.
void LogKitMessage(void*, int32_t level, const char* text)
{
    // snprintf truncates longer text to the buffer, prefix included.
    char record[1152]; // a kit line is under 1 KiB
    std::snprintf(record, sizeof(record), "AudioEncoderAac:: %s", text);
    // Only the error level maps to LogError; every other level is logged as a warning.
    utils::LogText(level == VSSAAC_LOG_ERROR ? utils::LogError : utils::LogWarning, record);
}

void RouteKitLog()
{
    // A function-local static is initialised once, and thread-safely, so only the first encoder
    // installs the sink.
    static const bool routed = (vssaac_set_log_sink(&LogKitMessage, nullptr), true);
    static_cast<void>(routed);
}

// Pcm24 and every other type not listed throw here during construction, before any audio is
// encoded.
int32_t KitInputFormat(int32_t sampleType)
{
    switch (sampleType) {
    case MST_Pcm32f:
        return VSSAAC_PCM32F;
    case MST_Pcm32:
        return VSSAAC_PCM32;
    case MST_Pcm16:
        return VSSAAC_PCM16;
    default:
        throw MediaStream::MediaException(MediaStream::UNSUPPORTED_SAMPLE_FORMAT,
                                          std::string("AudioEncoderAac:: Invalid audio format") +
                                              SampleTypeToString(sampleType));
    }
}

} // namespace

// Deleter that m_Kit uses, so the kit is destroyed through vssaac_destroy.
void AudioEncoderAac::KitDeleter::operator()(vssaac_encoder* kit) const { vssaac_destroy(kit); }

AudioEncoderAac::AudioEncoderAac(EncodeCompleteObserver* observer, const base::CSharedObj<SettingAac>& setting)
    : AudioEncoder(observer, setting)
{
    const MediaAudioFormat& format = setting->format;
    const int channels = format.GetChannels();
    const uint64_t rate = format.GetSampleRate();
    RouteKitLog();
    // Rates above 96000 never reach the kit and end in the same setup exception as a failed
    // create.
    m_Kit.reset(rate <= 96000 ? vssaac_create(channels, static_cast<int>(rate)) : nullptr);
    if (!m_Kit)
        throw MediaException(AUDIO_ENCODER_SETUP, "AudioEncoderAac:: Can't initialize VSoft Aac encoder");
    vssaac_config_t config;
    vssaac_get_config(m_Kit.get(), &config);
    config.sample_rate = static_cast<int32_t>(rate);
    config.channels = channels;
    // Kilobits to bits per second: 128 becomes 128000.
    config.bitrate = setting->kbps * 1000;
    config.raw_frames = 1;
    config.mode = VSSAAC_MODE_LC;
    config.vbr = 0;
    config.input_format = KitInputFormat(format.sampleType);
    // The kit fills m_ConfiguredBytes, which later sets a lower bound on the output buffer.
    if (vssaac_configure(m_Kit.get(), &config, &m_ConfiguredBytes) != 0)
        throw MediaException(AUDIO_ENCODER_SETUP, "AudioEncoderAac:: Can't configure VSoft Aac encoder");
    // 2 bytes for 16-bit input; 4 for both 32-bit integer and float input.
    m_BytesPerSample = format.sampleType == MST_Pcm16 ? 2 : 4;
    // The buffer holds at least one second of input PCM, 48000 Hz stereo float giving 48000 × 2 ×
    // 4 = 384000 bytes, or the kit's byte count if that is larger.
    const int64_t oneSecond = static_cast<int64_t>(rate) * channels * m_BytesPerSample;
    m_Output.resize(static_cast<size_t>(std::max<int64_t>(oneSecond, m_ConfiguredBytes)));

    base::CFmtTxt<char> text("AudioEncoderAac::vssaac_get_encoder_version() = %0%");
    text.Arg(vssaac_get_encoder_version());
    base::LogRecord(text, utils::LogInfo);
}

AudioEncoderAac::~AudioEncoderAac()
{
    try {
        // The tail is delivered with counter timestamps; observer exceptions are logged here and
        // not rethrown, because the destructor must not throw.
        if (vssaac_flush(m_Kit.get()) == 0)
            DeliverReady(nullptr);
    } catch (const std::exception& e) {
        utils::LogText(utils::LogError, e.what());
    } catch (...) {
        utils::LogText(utils::LogError, "AudioEncoderAac:: unknown error at end of stream");
    }
}

int32_t AudioEncoderAac::GetEncodedType() { return MST_Aac; }

void AudioEncoderAac::Encode(const base::CSharedObj<MediaAudioRawFrame>& frame, bool use_frame_time)
{
    if (!frame)
        return;
    const int channels = m_Setting->format.GetChannels();
    // Whole samples per channel; bytes of a partial sample are dropped. For 4100 bytes of 16-bit
    // stereo, 4100 / 2 / 2 = 1025.
    const uint64_t samples = frame->GetSize() / m_BytesPerSample / channels;
    if (samples > 0)
        vssaac_push_pcm(m_Kit.get(), frame->GetData(), static_cast<int>(samples), -1);
    // With use_frame_time, every frame produced in this call gets this input frame's timestamp.
    DeliverReady(use_frame_time ? frame.Get() : nullptr);
}

void AudioEncoderAac::DeliverReady(const MediaAudioRawFrame* frame)
{
    for (;;) {
        int64_t unused = 0;
        // Loops until the kit returns a size of 0 or less, meaning no more frames are ready.
        const int size = vssaac_encode_frame(m_Kit.get(), m_Output.data(), static_cast<int>(m_Output.size()), &unused);
        if (size <= 0)
            return;
        const int64_t timestamp = frame ? frame->GetTimestamp() : m_SampleCounter;
        // The counter advances even when the frame's timestamp is used.
        m_SampleCounter += FRAME_SAMPLES;
        base::CSharedObj<MediaEncodedAudio> encoded(new MediaEncodedAudioGeneric(
            timestamp, FRAME_SAMPLES, static_cast<uint64_t>(size), m_Output.data(), m_Setting->tag));
        if (m_Observer)
            m_Observer->OnEncodeComplete(encoded);
    }
}
