#pragma once

#include <media/MediaAudioFormat.h>
#include <media/MediaAudioRawFrame.h>
#include <media/MediaEncodedAudio.h>
#include <media/MediaStream.h>

#include <base/SharedObj.h>
#include <utils/CRetainableBase.h>

#include <cstdint>

// Base of every audio encoder; as itself, the pass-through encoder of raw sound.
class AudioEncoder : public MediaStream, public utils::CRetainableBase {
public:
    class Setting;
    class SettingAac;
    class SettingMf;
    class SettingAacMulti;

    // Receives every encoded frame, on the thread that called Encode.
    class EncodeCompleteObserver {
    public:
        virtual void OnEncodeComplete(base::CSharedObj<MediaEncodedAudio>& encoded) = 0;

    protected:
        ~EncodeCompleteObserver() = default;
    };

    using SettingRef = base::CSharedObj<Setting>;

    AudioEncoder(EncodeCompleteObserver* observer, const SettingRef& setting);
    ~AudioEncoder() override;

    // The MediaSampleType code of the output; the base's is the input's.
    virtual int32_t GetEncodedType();
    // Encodes one frame of interleaved PCM; with use_frame_time the results carry the frame's time
    // stamp, otherwise a running count of encoded samples.
    virtual void Encode(const base::CSharedObj<MediaAudioRawFrame>& frame, bool use_frame_time);

    // A new encoder (count 1) for the setting's type; MediaException 21 for a null setting.
    static AudioEncoder* Create(EncodeCompleteObserver* observer, const SettingRef& setting);
    // By codec: 322 AAC, 16, 24 or 32 raw PCM of that type; MediaException 21 for any other.
    static AudioEncoder* CreateForCodec(EncodeCompleteObserver* observer, int32_t codec, const MediaAudioFormat& format,
                                        int32_t tag, int32_t kbps);

protected:
    EncodeCompleteObserver* m_Observer;
    SettingRef m_Setting;
};

#include "encoders/AudioEncoderSettings.h"
