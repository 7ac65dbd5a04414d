/*
 * Construction always throws, so Create never returns an encoder for a SettingMf.
 */
#include "encoders/AudioEncoderMf.h"

#include <stdexcept>

AudioEncoderMf::AudioEncoderMf(EncodeCompleteObserver* observer, const base::CSharedObj<SettingMf>& setting)
    : AudioEncoder(observer, setting)
{
    throw std::runtime_error("Unsupported audio encoder type");
}
