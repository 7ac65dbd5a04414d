/*
 * Encodes one input audio stream into several AAC streams. For each stream the constructor builds
 * an AudioConvertor from the input format to that stream's format, an AacObserver that forwards to
 * the outer observer, and an AudioEncoderAac whose tag is the stream index. Encode converts each
 * frame for every stream in index order and encodes it, without frame timestamps, so each stream
 * counts its own samples.
 */
#include "encoders/AudioEncoderAacMulti.h"

// Passes the frame on unchanged; with no outer observer the output is dropped.
void AudioEncoderAacMulti::AacObserver::OnEncodeComplete(base::CSharedObj<MediaEncodedAudio>& encoded)
{
    // The stream's encoder was made with the stream index as its tag, so the frame carries it.
    if (m_Observer)
        m_Observer->OnEncodeComplete(encoded);
}

AudioEncoderAacMulti::AudioEncoderAacMulti(EncodeCompleteObserver* observer,
                                           const base::CSharedObj<SettingAacMulti>& setting)
    : AudioEncoder(observer, setting), m_MultiSetting(setting)
{
    // A count of 0 is accepted, and the encoder then produces nothing.
    if (setting->stream_count < 0 || setting->stream_count > SettingAacMulti::MAX_STREAMS)
        throw MediaException(AUDIO_ENCODER_SETUP, "AudioEncoderAacMulti:: Invalid stream count");
    const MediaAudioFormat& input = setting->format;
    m_Convertors.reserve(setting->stream_count);
    m_Observers.reserve(setting->stream_count);
    m_Encoders.reserve(setting->stream_count);
    for (int32_t i = 0; i < setting->stream_count; ++i) {
        const MediaAudioFormat& output = setting->stream_formats[i];
        m_Convertors.emplace_back(new AudioConvertor(static_cast<int>(input.GetSampleRate()), input.sampleType,
                                                     input.GetChannels(), static_cast<int>(output.GetSampleRate()),
                                                     output.sampleType, output.GetChannels(), true));
        m_Observers.emplace_back(new AacObserver(i, observer));
        base::CSharedObj<SettingAac> streamSetting(new SettingAac(output, i, setting->stream_kbps[i]));
        // Each encoder reports to its own AacObserver, which lives in m_Observers alongside it.
        m_Encoders.emplace_back(new AudioEncoderAac(m_Observers.back().Get(), streamSetting));
    }
}

int32_t AudioEncoderAacMulti::GetEncodedType() { return MST_Aac; }

void AudioEncoderAacMulti::Encode(const base::CSharedObj<MediaAudioRawFrame>& frame, bool)
{
    if (!frame)
        return;
    for (size_t i = 0; i < m_Encoders.size(); ++i)
        m_Encoders[i]->Encode(m_Convertors[i]->Convert(frame, false), false);
}
