#pragma once

#include "encoders/AudioEncoder.h"

#include <cstdint>
#include <memory>
#include <vector>

struct vssaac_encoder;

// AAC-LC over the AAC encoder kit: 1024-sample frames, raw (no ADTS header).
class AudioEncoderAac : public AudioEncoder {
public:
    static constexpr int64_t FRAME_SAMPLES = 1024;

    AudioEncoderAac(EncodeCompleteObserver* observer, const base::CSharedObj<SettingAac>& setting);
    // Delivers what the kit still holds, time-stamped by the sample counter.
    ~AudioEncoderAac() override;

    int32_t GetEncodedType() override;
    void Encode(const base::CSharedObj<MediaAudioRawFrame>& frame, bool use_frame_time) override;

private:
    struct KitDeleter {
        void operator()(vssaac_encoder* kit) const;
    };

    // Passes on every frame the kit has ready.
    void DeliverReady(const MediaAudioRawFrame* frame);

    std::unique_ptr<vssaac_encoder, KitDeleter> m_Kit;
    int32_t m_ConfiguredBytes = 0;
    int64_t m_SampleCounter = 0;
    std::vector<uint8_t> m_Output;
    int32_t m_BytesPerSample = 0;
};
