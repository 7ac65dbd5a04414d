#pragma once

#include "encoders/AudioEncoder.h"

#include <kernels/AudioSampleConvert.h>

#include <cstdint>

// PCM passed on unchanged or converted to another sample type.
class AudioEncoderRaw : public AudioEncoder {
public:
    // MediaException 21 when no kernel converts the setting's sample type to output_type.
    AudioEncoderRaw(EncodeCompleteObserver* observer, const SettingRef& setting, int32_t output_type);

    int32_t GetEncodedType() override;
    void Encode(const base::CSharedObj<MediaAudioRawFrame>& frame, bool use_frame_time) override;

    // The kernel from one sample type to another; none for equal types or a pair without one.
    static SampleConvertFn ConversionFor(int32_t input_type, int32_t output_type);

private:
    int32_t m_OutputType;
    SampleConvertFn m_Kernel = nullptr;
};
