/*
 * Pass-through PCM encoder that can change the sample format. The constructor picks a conversion
 * kernel from a fixed table unless input and output types match. Encode then either forwards the
 * frame as it is or writes a converted copy, and wraps the result with the setting's tag for the
 * observer.
 */
#include "encoders/AudioEncoderRaw.h"

#include <media/MediaSampleType.h>

#include <string>

AudioEncoderRaw::AudioEncoderRaw(EncodeCompleteObserver* observer, const SettingRef& setting, int32_t output_type)
    : AudioEncoder(observer, setting), m_OutputType(output_type)
{
    const int32_t input = setting->format.sampleType;
    // Matching types leave m_Kernel empty, and Encode forwards frames untouched.
    if (input == output_type)
        return;
    m_Kernel = ConversionFor(input, output_type);
    if (!m_Kernel)
        throw MediaException(AUDIO_ENCODER_SETUP, std::string("AudioEncoderRaw can't convert from ") +
                                                      SampleTypeToString(input) + " to " +
                                                      SampleTypeToString(output_type));
}

// Linear search over nine pairs. No entry outputs Pcm24, so any Pcm24 target from another input
// type throws in the constructor.
SampleConvertFn AudioEncoderRaw::ConversionFor(int32_t input_type, int32_t output_type)
{
    static const struct {
        int32_t input;
        int32_t output;
        SampleConvertFn kernel;
    } kKernels[] = {
        {MST_Pcm16, MST_Pcm32, ConvertSamplesInt16ToInt32},  {MST_Pcm16, MST_Pcm32f, ConvertSamplesInt16ToFloat},
        {MST_Pcm24, MST_Pcm16, ConvertSamplesInt24ToInt16},  {MST_Pcm24, MST_Pcm32, ConvertSamplesInt24ToInt32},
        {MST_Pcm24, MST_Pcm32f, ConvertSamplesInt24ToFloat}, {MST_Pcm32, MST_Pcm16, ConvertSamplesInt32ToInt16},
        {MST_Pcm32, MST_Pcm32f, ConvertSamplesInt32ToFloat}, {MST_Pcm32f, MST_Pcm16, ConvertSamplesFloatToInt16},
        {MST_Pcm32f, MST_Pcm32, ConvertSamplesFloatToInt32},
    };
    for (const auto& entry : kKernels) {
        if (entry.input == input_type && entry.output == output_type)
            return entry.kernel;
    }
    return nullptr;
}

int32_t AudioEncoderRaw::GetEncodedType() { return m_OutputType; }

void AudioEncoderRaw::Encode(const base::CSharedObj<MediaAudioRawFrame>& frame, bool)
{
    if (!frame || !m_Observer)
        return;
    base::CSharedObj<MediaAudioRawFrame> output = frame;
    if (m_Kernel) {
        // The output size is the value count times the output type's byte width; timestamp and
        // duration come from the source frame.
        const uint64_t samples = BytesToSampleValues(frame->GetSize(), m_Setting->format.sampleType);
        output = base::CSharedObj<MediaAudioRawFrame>(new GenericMediaAudioRawFrame(
            frame->GetTimestamp(), frame->GetDuration(), samples * BytesPerSample(m_OutputType)));
        m_Kernel(frame->GetData(), output->GetData(), samples);
    }
    base::CSharedObj<MediaEncodedAudio> wrapper(new MediaEncodedAudioRaw(output, m_Setting->tag));
    m_Observer->OnEncodeComplete(wrapper);
}
