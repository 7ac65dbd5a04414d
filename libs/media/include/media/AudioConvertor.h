#pragma once

#include <cstdint>

#include "base/SharedObj.h"
#include "kernels/AudioChannelMap.h"
#include "kernels/AudioResampler.h"
#include "kernels/AudioSampleConvert.h"
#include "media/MediaAudioRawFrame.h"
#include "media/MediaStream.h"
#include "utils/CRetainableBase.h"

// Converts raw interleaved PCM frames of one format to another: sample type, then channel count,
// then sample rate, each step only when input and output differ. Frames that pass the rate step
// leave with time stamp and duration in output sample frames; the rate step reads input time
// stamps as positions in input sample frames. One converter serves one thread at a time.
class AudioConvertor : public MediaStream, public utils::CRetainableBase {
public:
    // Throws MediaStream::MediaException: 23 for a channel count below 1 or a channel pair without
    // a routine, 24 for a rate below 1000, 22 for a sample-type pair without a routine (also when
    // the rates differ and the output type has no rate routine).
    AudioConvertor(int inputRate, int32_t inputType, int inputChannels, int outputRate, int32_t outputType,
                   int outputChannels, bool elementwise);

    // The frame itself when no step applies. With resync, a time stamp more than 10 ms of input
    // away from the next expected input position re-anchors the rate step on it.
    base::CSharedObj<MediaAudioRawFrame> Convert(const base::CSharedObj<MediaAudioRawFrame>& frame, bool resync);

    int GetInputRate() const { return m_InputRate; }
    int GetOutputRate() const { return m_OutputRate; }
    int32_t GetInputSampleType() const { return m_InputType; }
    int32_t GetOutputSampleType() const { return m_OutputType; }
    int GetInputChannels() const { return m_InputChannels; }
    int GetOutputChannels() const { return m_OutputChannels; }
    // Restarts the rate step's interpolation; the positions are kept.
    void ResetRateConverter();

private:
    void ChooseSampleStep(bool elementwise);
    void ChooseChannelStep();
    void CheckRateStep() const;
    [[noreturn]] void ThrowSampleTypes() const;

    base::CSharedObj<MediaAudioRawFrame> ConvertSamples(const MediaAudioRawFrame& frame) const;
    base::CSharedObj<MediaAudioRawFrame> ConvertChannels(const MediaAudioRawFrame& frame) const;
    base::CSharedObj<MediaAudioRawFrame> ConvertRate(const MediaAudioRawFrame& frame, bool resync);

    int m_InputRate;
    int m_OutputRate;
    int32_t m_InputType;
    int32_t m_OutputType;
    int m_InputChannels;
    int m_OutputChannels;
    int64_t m_NextInput = 0;
    int64_t m_NextOutput = 0;
    SampleConvertFn m_SampleStep = nullptr;
    StridedSampleConvertFn m_StridedSampleStep = nullptr;
    ChannelConvertFn m_ChannelStep = nullptr;
    RateConverterState m_RateState{};
};
