/*
 * Converts raw audio frames in sample type, channel count and sample rate, always in that order,
 * each step making a new frame and running only when its input and output values differ. The
 * constructor checks counts and rates and picks every step's routine up front, so an unsupported
 * combination throws there rather than during conversion. Because samples are converted first, the
 * channel and rate steps always see data already in the output type, which is why their routines
 * are chosen by output type. The rate step keeps running input and output positions and an
 * interpolation state across calls.
 */
#include "media/AudioConvertor.h"

#include <cstdlib>
#include <string>

#include "media/MediaSampleType.h"

namespace {

// One table row: the routines that turn samples of type input into type output, as a flat run of
// values and in the strided form that is also given the channel count.
struct SSampleStep {
    int32_t input;
    int32_t output;
    SampleConvertFn elementwise;
    StridedSampleConvertFn strided;
};

// Pcm24 appears only as an input, so asking for Pcm24 output finds no row and throws.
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

// The same three types ConvertRate switches on; CheckRateStep relies on this so that ConvertRate's
// default branch only ever receives Pcm32f.
bool HasRateRoutine(int32_t type) { return type == MST_Pcm16 || type == MST_Pcm32 || type == MST_Pcm32f; }

} // namespace

AudioConvertor::AudioConvertor(int inputRate, int32_t inputType, int inputChannels, int outputRate, int32_t outputType,
                               int outputChannels, bool elementwise)
    : m_InputRate(inputRate), m_OutputRate(outputRate), m_InputType(inputType), m_OutputType(outputType),
      m_InputChannels(inputChannels), m_OutputChannels(outputChannels)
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
                                                        SampleTypeToString(m_InputType) + " to " +
                                                        SampleTypeToString(m_OutputType));
}

void AudioConvertor::ChooseSampleStep(bool elementwise)
{
    // Convert skips ConvertSamples when the types match, so this case needs no step; on every path
    // at most one of the two step pointers is set here.
    if (elementwise && m_InputType == m_OutputType)
        return;
    const SSampleStep* step = FindSampleStep(m_InputType, m_OutputType);
    if (!step)
        ThrowSampleTypes();
    if (elementwise)
        m_SampleStep = step->elementwise;
    else
        m_StridedSampleStep = step->strided;
}

void AudioConvertor::ChooseChannelStep()
{
    if (m_InputChannels == m_OutputChannels)
        return;
    // Chosen by output type because ConvertSamples has already produced that type when
    // ConvertChannels runs; any other output type calls no selector, and the null check below
    // throws.
    switch (m_OutputType) {
    case MST_Pcm16:
        m_ChannelStep = SelectChannelConverterInt16(m_InputChannels, m_OutputChannels);
        break;
    case MST_Pcm32:
        m_ChannelStep = SelectChannelConverterInt32(m_InputChannels, m_OutputChannels);
        break;
    case MST_Pcm32f:
        m_ChannelStep = SelectChannelConverterFloat(m_InputChannels, m_OutputChannels);
        break;
    default:
        break;
    }
    if (!m_ChannelStep)
        throw MediaException(INVALID_CHANNEL_COUNT, std::string("AudioConvertor Error: Cant convert channels from ") +
                                                        ChannelCountToString(m_InputChannels) + " to " +
                                                        ChannelCountToString(m_OutputChannels));
}

// A rate step needs an interpolation routine for the output type.
void AudioConvertor::CheckRateStep() const
{
    if (m_InputRate != m_OutputRate && !HasRateRoutine(m_OutputType))
        ThrowSampleTypes();
}

void AudioConvertor::ResetRateConverter()
{
    // Also called on resync in ConvertRate, so a timestamp jump restarts interpolation from a
    // fresh state instead of blending across the gap.
    if (m_InputRate != m_OutputRate)
        InitRateConverter(&m_RateState, m_InputRate, m_OutputRate, m_OutputChannels);
}

base::CSharedObj<MediaAudioRawFrame> AudioConvertor::Convert(const base::CSharedObj<MediaAudioRawFrame>& frame,
                                                             bool resync)
{
    // When type, channels and rate all match, the caller's own handle comes back unchanged.
    base::CSharedObj<MediaAudioRawFrame> current = frame;
    if (m_InputType != m_OutputType)
        current = ConvertSamples(*current);
    if (m_InputChannels != m_OutputChannels)
        current = ConvertChannels(*current);
    if (m_InputRate != m_OutputRate)
        current = ConvertRate(*current, resync);
    return current;
}

base::CSharedObj<MediaAudioRawFrame> AudioConvertor::ConvertSamples(const MediaAudioRawFrame& frame) const
{
    const uint64_t frames = BytesToSamples(frame.GetSize(), m_InputChannels, m_InputType);
    // For 1200 frames of stereo, values is 2400; the strided routine additionally receives the
    // channel count.
    const uint64_t values = frames * static_cast<uint64_t>(m_InputChannels);
    // The size keeps m_InputChannels because channel mapping happens after this step; only the
    // sample width changes.
    base::CSharedObj<MediaAudioRawFrame> converted(new GenericMediaAudioRawFrame(
        frame.GetTimestamp(), frame.GetDuration(), SamplesToBytes(frames, m_InputChannels, m_OutputType)));
    if (m_SampleStep)
        m_SampleStep(frame.GetData(), converted->GetData(), values);
    else
        m_StridedSampleStep(frame.GetData(), converted->GetData(), values, m_InputChannels);
    return converted;
}

// Whole frames only: a trailing partial frame is dropped rather than scaled into the output.
base::CSharedObj<MediaAudioRawFrame> AudioConvertor::ConvertChannels(const MediaAudioRawFrame& frame) const
{
    // Uses the output type because the samples have already been converted to it.
    const uint64_t frames = BytesToSamples(frame.GetSize(), m_InputChannels, m_OutputType);
    base::CSharedObj<MediaAudioRawFrame> converted(new GenericMediaAudioRawFrame(
        frame.GetTimestamp(), frame.GetDuration(), SamplesToBytes(frames, m_OutputChannels, m_OutputType)));
    m_ChannelStep(frame.GetData(), m_InputChannels, converted->GetData(), m_OutputChannels, frames);
    return converted;
}

base::CSharedObj<MediaAudioRawFrame> AudioConvertor::ConvertRate(const MediaAudioRawFrame& frame, bool resync)
{
    // Timestamps are compared with the running input position, in input samples; a gap above a
    // hundredth of a second (480 at 48000 Hz) resets the state. The output position is then
    // rescaled, multiplying before dividing: 96000 at 48000 to 44100 Hz becomes 88200.
    if (resync && std::llabs(m_NextInput - frame.GetTimestamp()) > m_InputRate / 100) {
        ResetRateConverter();
        m_NextInput = frame.GetTimestamp();
        m_NextOutput = frame.GetTimestamp() * m_OutputRate / m_InputRate;
    }
    const int n = static_cast<int>(BytesToSamples(frame.GetSize(), m_OutputChannels, m_OutputType));
    const int m = GetRateConverterOutputCount(&m_RateState, n);
    // The new frame is stamped at the running output position, and its duration is the output
    // sample count m.
    base::CSharedObj<MediaAudioRawFrame> converted(
        new GenericMediaAudioRawFrame(m_NextOutput, m, SamplesToBytes(m, m_OutputChannels, m_OutputType)));
    // Both positions advance before the n < 1 return, so an empty input still yields an empty
    // frame at the current output position.
    m_NextInput += n;
    m_NextOutput += m;
    if (n < 1)
        return converted;
    const void* in = frame.GetData();
    void* out = converted->GetData();
    switch (m_OutputType) {
    case MST_Pcm16:
        ConvertRateInt16(&m_RateState, n, static_cast<const int16_t*>(in), static_cast<int16_t*>(out));
        break;
    case MST_Pcm32:
        ConvertRateInt32(&m_RateState, n, static_cast<const int32_t*>(in), static_cast<int32_t*>(out));
        break;
    default:
        ConvertRateFloat(&m_RateState, n, static_cast<const float*>(in), static_cast<float*>(out));
        break;
    }
    return converted;
}
