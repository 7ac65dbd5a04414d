/*
 * Runs as a media-thread stage that encodes raw audio frames to AAC. OnStart takes the session's
 * SPipelineContext from the thread context and builds the encoder from its sample type, rate and
 * channel count. Process hands each audio frame to that encoder, whose output goes to the observer
 * given at construction. When the thread ends, ReportStageEnd logs an error end and passes it to
 * the failure observer.
 */
#include "vl_fieldcast/CAudioEncoderThread.h"

#include "base/FmtTxt.h"
#include "encoders/AudioEncoderAac.h"
#include "media/MediaSampleType.h"
#include "utils/CWLogManager.h"

namespace vl_fieldcast {

CAudioEncoderThread::CAudioEncoderThread(AudioEncoder::EncodeCompleteObserver* observer, IStageFailureObserver* failure)
    : m_Observer(observer), m_Failure(failure)
{
}

void CAudioEncoderThread::OnThreadEnd(const std::exception* error)
{
    ReportStageEnd("[AUDIO ENCODER]", error, m_Failure);
}

CAudioEncoderThread::~CAudioEncoderThread()
{
    utils::LogText(utils::LogInfo, "[AUDIO ENCODER] Stopped...");
    // The encoder is released between the two log lines, so "Stopped Done" marks the end of its
    // teardown.
    m_Encoder.reset();
    utils::LogText(utils::LogInfo, "[AUDIO ENCODER] Stopped Done");
}

void CAudioEncoderThread::OnStart(void* context)
{
    // Process uses m_Encoder, which exists only after this call, so OnStart must run first.
    m_Context = static_cast<SPipelineContext*>(context);
    const std::string type = SampleTypeToString(m_Context->audioSampleType);
    base::LogRecord(base::CFmtTxt<char>("[AUDIO ENCODER]: Start Audio Encoder %0%x%1% %2% ")
                        .Arg(std::to_string(m_Context->audioSampleRate))
                        .Arg(std::to_string(m_Context->audioChannelCount))
                        .Arg(type),
                    utils::LogInfo);
    // The 64-bit channel count is narrowed to 32 bits for the format.
    const MediaAudioFormat format(m_Context->audioSampleType, static_cast<uint32_t>(m_Context->audioChannelCount),
                                  m_Context->audioSampleRate, 1);
    const base::CSharedObj<AudioEncoder::SettingAac> setting(new AudioEncoder::SettingAac(format, 0, kBitRate));
    m_Encoder.reset(new AudioEncoderAac(m_Observer, setting));
    base::LogRecord(base::CFmtTxt<char>("[AUDIO ENCODER] Has Started (Format: sample_rate=%0%, channel_count=%1%, "
                                        "audio_format=%2%, bit_rate=%3%)")
                        .Arg(std::to_string(format.GetSampleRate()))
                        .Arg(std::to_string(format.GetChannels()))
                        .Arg(type)
                        .Arg(std::to_string(kBitRate)),
                    utils::LogInfo);
}

void CAudioEncoderThread::Process(uint64_t, base::CSharedObj<MediaFrame>& frame, uint64_t)
{
    // Frames that are not raw audio are dropped without a log.
    const auto audio = frame.DynamicCast<MediaAudioRawFrame>();
    if (audio)
        m_Encoder->Encode(audio, true);
}

} // namespace vl_fieldcast
