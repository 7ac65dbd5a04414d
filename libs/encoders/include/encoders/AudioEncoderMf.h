#pragma once

#include "encoders/AudioEncoder.h"

// The platform's audio encoder, which this system does not have: construction always throws
// std::runtime_error "Unsupported audio encoder type".
class AudioEncoderMf : public AudioEncoder {
public:
    AudioEncoderMf(EncodeCompleteObserver* observer, const base::CSharedObj<SettingMf>& setting);
};
