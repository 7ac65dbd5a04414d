#pragma once

#include <media/MediaEncodedVideo.h>
#include <media/MediaFrame.h>
#include <media/MediaStream.h>
#include <media/MediaVideoFormat.h>

#include <base/SharedObj.h>
#include <utils/CRetainableBase.h>

#include <cstdint>
#include <map>

// Base of every video encoder; as itself, the pass-through encoder of raw pictures. The settings
// record's dynamic type selects the encoder class that Create builds.
class VideoEncoder : public MediaStream, public utils::CRetainableBase {
public:
    class Setting;
    class SettingRaw;
    class SettingH264;
    class SettingH264Mf;
    class SettingMjpg;
    class SettingDnxhd;
    class Avcc;

    // Receives every encoded picture with the picture it came from.
    class FrameEncodeCompleteObserver {
    public:
        virtual void OnFrameEncodeComplete(base::CSharedObj<MediaFrame>& source,
                                           base::CSharedObj<MediaEncodedVideo>& encoded) = 0;

    protected:
        ~FrameEncodeCompleteObserver() = default;
    };

    // Receives each layer's decoder configuration record once, when both parameter sets are known.
    class H264AvccObserver {
    public:
        virtual void OnH264Avcc(base::CSharedObj<Avcc>& avcc, int32_t layer) = 0;

    protected:
        ~H264AvccObserver() = default;
    };

    using SettingRef = base::CSharedObj<Setting>;

    VideoEncoder(FrameEncodeCompleteObserver* observer, const SettingRef& setting);
    ~VideoEncoder() override;

    // The MediaPixelType code of the output.
    virtual int32_t GetEncodedType();
    // Writes the effective encoder settings to a file; nothing for encoders without any.
    virtual void SaveSettings(const char* path);
    // Encodes one picture; the results go to the observer.
    virtual void Encode(base::CSharedObj<MediaFrame>& frame);

    // A new encoder (count 1) for the setting's type; throws MediaException 15 for an unknown or
    // null setting.
    static VideoEncoder* Create(FrameEncodeCompleteObserver* observer, const SettingRef& setting,
                                H264AvccObserver* avccObserver);
    // The factory of the parallel encoder's instances: never builds a parallel encoder.
    static VideoEncoder* CreateSingle(FrameEncodeCompleteObserver* observer, const SettingRef& setting,
                                      H264AvccObserver* avccObserver);
    // The MediaPixelType code that an encoder of this setting produces.
    static int32_t EncodedTypeOf(const SettingRef& setting);

protected:
    FrameEncodeCompleteObserver* m_Observer;
    SettingRef m_Setting;
    std::map<int32_t, base::CSharedObj<Avcc>> m_ParameterSets;
};

#include "encoders/VideoEncoderAvcc.h"
#include "encoders/VideoEncoderSettings.h"
