#pragma once

#include "encoders/AudioEncoder.h"
#include "encoders/AudioEncoderAac.h"

#include <media/AudioConvertor.h>

#include <cstdint>
#include <vector>

// One input split into up to 8 AAC streams, each with its own format and bit rate; stream i's
// frames carry the codec tag i and time stamps of its own sample counter.
class AudioEncoderAacMulti : public AudioEncoder {
public:
    class AacObserver : public EncodeCompleteObserver, public utils::CRetainableBase {
    public:
        AacObserver(int32_t index, EncodeCompleteObserver* observer) : m_Index(index), m_Observer(observer) {}
        void OnEncodeComplete(base::CSharedObj<MediaEncodedAudio>& encoded) override;
        int32_t GetIndex() const { return m_Index; }

    private:
        int32_t m_Index;
        EncodeCompleteObserver* m_Observer;
    };

    AudioEncoderAacMulti(EncodeCompleteObserver* observer, const base::CSharedObj<SettingAacMulti>& setting);

    int32_t GetEncodedType() override;
    void Encode(const base::CSharedObj<MediaAudioRawFrame>& frame, bool use_frame_time) override;

private:
    base::CSharedObj<SettingAacMulti> m_MultiSetting;
    std::vector<base::CSharedObj<AacObserver>> m_Observers;
    std::vector<base::CSharedObj<AudioConvertor>> m_Convertors;
    std::vector<base::CSharedObj<AudioEncoderAac>> m_Encoders;
};
