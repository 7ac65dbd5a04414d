/*
 * Base audio encoder and its two factories. Create chooses by the setting's dynamic type: an AAC
 * or MF encoder, or else this pass-through base. CreateForCodec builds from a codec id and gives
 * AAC or raw PCM. The base Encode wraps the raw frame unchanged with tag 0 and hands it to the
 * observer at once.
 */
#include "encoders/AudioEncoder.h"

#include "encoders/AudioEncoderAac.h"
#include "encoders/AudioEncoderMf.h"
#include "encoders/AudioEncoderRaw.h"

namespace {

const char kUnknownEncoder[] = "AudioEncoder: Unknown encoder";

} // namespace

AudioEncoder::AudioEncoder(EncodeCompleteObserver* observer, const SettingRef& setting)
    : m_Observer(observer), m_Setting(setting)
{
}

AudioEncoder::~AudioEncoder() = default;

int32_t AudioEncoder::GetEncodedType() { return m_Setting->format.sampleType; }

void AudioEncoder::Encode(const base::CSharedObj<MediaAudioRawFrame>& frame, bool)
{
    if (!frame || !m_Observer)
        return;
    base::CSharedObj<MediaEncodedAudio> wrapper(new MediaEncodedAudioRaw(frame, 0));
    m_Observer->OnEncodeComplete(wrapper);
}

AudioEncoder* AudioEncoder::Create(EncodeCompleteObserver* observer, const SettingRef& setting)
{
    // A null setting throws the same unknown-encoder error as an unmatched codec.
    if (!setting)
        throw MediaException(AUDIO_ENCODER_SETUP, kUnknownEncoder);
    if (auto aac = setting.DynamicCast<SettingAac>())
        return new AudioEncoderAac(observer, aac);
    if (auto mf = setting.DynamicCast<SettingMf>())
        return new AudioEncoderMf(observer, mf);
    // Any other setting type gets the pass-through base, whose GetEncodedType reports the input
    // sample type.
    return new AudioEncoder(observer, setting);
}

AudioEncoder* AudioEncoder::CreateForCodec(EncodeCompleteObserver* observer, int32_t codec,
                                           const MediaAudioFormat& format, int32_t tag, int32_t kbps)
{
    switch (codec) {
    case MST_Aac:
        return new AudioEncoderAac(observer, base::CSharedObj<SettingAac>(new SettingAac(format, tag, kbps)));
    case MST_Pcm16:
    case MST_Pcm24:
    case MST_Pcm32:
        // The raw encoder converts to the codec's PCM type and keeps the given tag.
        return new AudioEncoderRaw(observer, SettingRef(new Setting(format, tag)), codec);
    default:
        throw MediaException(AUDIO_ENCODER_SETUP, kUnknownEncoder);
    }
}
