#include "media/AudioConvertor.h"

#include <cstdlib>
#include <string>

#include "media/MediaSampleType.h"

namespace {

struct SSampleStep {
    int32_t input;
    int32_t output;
    SampleConvertFn elementwise;
    StridedSampleConvertFn strided;
};

const SSampleStep kSampleSteps[] = {
    {MST_Pcm16, MST_Pcm16, nullptr, ConvertSamplesStridedInt16ToInt16},
    {MST_Pcm16, MST_Pcm32, ConvertSamplesInt16ToInt32, ConvertSamplesStridedInt16ToInt32},
    {MST_Pcm16, MST_Pcm32f, ConvertSamplesInt16ToFloat, ConvertSamplesStridedInt16ToFloat},
    {MST_Pcm24, MST_Pcm16, ConvertSamplesInt24ToInt16, ConvertSamplesStridedInt24ToInt16},
    {MST_Pcm24, MST_Pcm32, ConvertSamplesInt24ToInt32, ConvertSamplesStridedInt24ToInt32},
    {MST_Pcm24, MST_Pcm32f, ConvertSamplesInt24ToFloat, ConvertSamplesStridedInt24ToFloat},
    {MST_Pcm32, MST_Pcm16, ConvertSamplesInt32ToInt16, ConvertSamplesStridedInt32ToInt16},
    {MST_Pcm32, MST_Pcm32, nullptr, ConvertSamplesStridedInt32ToInt32},
    {MST_Pcm32, MST_Pcm32f, ConvertSamplesInt32ToFloat, ConvertSamplesStridedInt32ToFloat},
    {MST_Pcm32f, MST_Pcm16, ConvertSamplesFloatToInt16, ConvertSamplesStridedFloatToInt16},
    {MST_Pcm32f, MST_Pcm32, ConvertSamplesFloatToInt32, ConvertSamplesStridedFloatToInt32},
    {MST_Pcm32f, MST_Pcm32f, nullptr, ConvertSamplesStridedFloatToFloat},
};

const SSampleStep* FindSampleStep(int32_t input, int32_t output)
{
    for (const SSampleStep& step : kSampleSteps)
        if (step.input == input && step.output == output)
            return &step;
    return nullptr;
}

bool HasRateRoutine(int32_t type) { return type == MST_Pcm16 || type == MST_Pcm32 || type == MST_Pcm32f; }

} // namespace

AudioConvertor::AudioConvertor(int inputRate, int32_t inputType, int inputChannels, int outputRate, int32_t outputType,
                               int outputChannels, bool elementwise)
    : m_inputRate(inputRate), m_outputRate(outputRate), m_inputType(inputType), m_outputType(outputType),
      m_inputChannels(inputChannels), m_outputChannels(outputChannels)
{
    if (inputChannels < 1 || outputChannels < 1)
        throw MediaException(INVALID_CHANNEL_COUNT, "AudioConvertor Error: invalid channel count");
    if (inputRate < 1000 || outputRate < 1000)
        throw MediaException(INVALID_SAMPLE_RATE, "AudioConvertor Error: invalid sample rate");
    ChooseSampleStep(elementwise);
    ChooseChannelStep();
    CheckRateStep();
    ResetRateConverter();
}

void AudioConvertor::ThrowSampleTypes() const
{
    throw MediaException(UNSUPPORTED_SAMPLE_FORMAT, std::string("AudioConvertor Error: Cant convert from ") +
                                                        SampleTypeToString(m_inputType) + " to " +
                                                        SampleTypeToString(m_outputType));
}

void AudioConvertor::ChooseSampleStep(bool elementwise)
{
    if (elementwise && m_inputType == m_outputType)
        return;
    const SSampleStep* step = FindSampleStep(m_inputType, m_outputType);
    if (!step)
        ThrowSampleTypes();
    if (elementwise)
        m_sampleStep = step->elementwise;
    else
        m_stridedSampleStep = step->strided;
}

void AudioConvertor::ChooseChannelStep()
{
    if (m_inputChannels == m_outputChannels)
        return;
    switch (m_outputType) {
    case MST_Pcm16:
        m_channelStep = SelectChannelConverterInt16(m_inputChannels, m_outputChannels);
        break;
    case MST_Pcm32:
        m_channelStep = SelectChannelConverterInt32(m_inputChannels, m_outputChannels);
        break;
    case MST_Pcm32f:
        m_channelStep = SelectChannelConverterFloat(m_inputChannels, m_outputChannels);
        break;
    default:
        break;
    }
    if (!m_channelStep)
        throw MediaException(INVALID_CHANNEL_COUNT, std::string("AudioConvertor Error: Cant convert channels from ") +
                                                        ChannelCountToString(m_inputChannels) + " to " +
                                                        ChannelCountToString(m_outputChannels));
}

// A rate step needs an interpolation routine for the output type.
void AudioConvertor::CheckRateStep() const
{
    if (m_inputRate != m_outputRate && !HasRateRoutine(m_outputType))
        ThrowSampleTypes();
}

void AudioConvertor::ResetRateConverter()
{
    if (m_inputRate != m_outputRate)
        InitRateConverter(&m_rateState, m_inputRate, m_outputRate, m_outputChannels);
}

base::CSharedObj<MediaAudioRawFrame> AudioConvertor::Convert(const base::CSharedObj<MediaAudioRawFrame>& frame,
                                                             bool resync)
{
    base::CSharedObj<MediaAudioRawFrame> current = frame;
    if (m_inputType != m_outputType)
        current = ConvertSamples(*current);
    if (m_inputChannels != m_outputChannels)
        current = ConvertChannels(*current);
    if (m_inputRate != m_outputRate)
        current = ConvertRate(*current, resync);
    return current;
}

base::CSharedObj<MediaAudioRawFrame> AudioConvertor::ConvertSamples(const MediaAudioRawFrame& frame) const
{
    const uint64_t frames = BytesToSamples(frame.GetSize(), m_inputChannels, m_inputType);
    const uint64_t values = frames * static_cast<uint64_t>(m_inputChannels);
    base::CSharedObj<MediaAudioRawFrame> converted(new GenericMediaAudioRawFrame(
        frame.TimeStamp(), frame.Duration(), SamplesToBytes(frames, m_inputChannels, m_outputType)));
    if (m_sampleStep)
        m_sampleStep(frame.GetData(), converted->GetData(), values);
    else
        m_stridedSampleStep(frame.GetData(), converted->GetData(), values, m_inputChannels);
    return converted;
}

// Whole frames only: a trailing partial frame is dropped rather than scaled into the output.
base::CSharedObj<MediaAudioRawFrame> AudioConvertor::ConvertChannels(const MediaAudioRawFrame& frame) const
{
    const uint64_t frames = BytesToSamples(frame.GetSize(), m_inputChannels, m_outputType);
    base::CSharedObj<MediaAudioRawFrame> converted(new GenericMediaAudioRawFrame(
        frame.TimeStamp(), frame.Duration(), SamplesToBytes(frames, m_outputChannels, m_outputType)));
    m_channelStep(frame.GetData(), m_inputChannels, converted->GetData(), m_outputChannels, frames);
    return converted;
}

base::CSharedObj<MediaAudioRawFrame> AudioConvertor::ConvertRate(const MediaAudioRawFrame& frame, bool resync)
{
    if (resync && std::llabs(m_nextInput - frame.TimeStamp()) > m_inputRate / 100) {
        ResetRateConverter();
        m_nextInput = frame.TimeStamp();
        m_nextOutput = frame.TimeStamp() * m_outputRate / m_inputRate;
    }
    const int n = static_cast<int>(BytesToSamples(frame.GetSize(), m_outputChannels, m_outputType));
    const int m = GetRateConverterOutputCount(&m_rateState, n);
    base::CSharedObj<MediaAudioRawFrame> converted(
        new GenericMediaAudioRawFrame(m_nextOutput, m, SamplesToBytes(m, m_outputChannels, m_outputType)));
    m_nextInput += n;
    m_nextOutput += m;
    if (n < 1)
        return converted;
    const void* in = frame.GetData();
    void* out = converted->GetData();
    switch (m_outputType) {
    case MST_Pcm16:
        ConvertRateInt16(&m_rateState, n, static_cast<const int16_t*>(in), static_cast<int16_t*>(out));
        break;
    case MST_Pcm32:
        ConvertRateInt32(&m_rateState, n, static_cast<const int32_t*>(in), static_cast<int32_t*>(out));
        break;
    default:
        ConvertRateFloat(&m_rateState, n, static_cast<const float*>(in), static_cast<float*>(out));
        break;
    }
    return converted;
}
