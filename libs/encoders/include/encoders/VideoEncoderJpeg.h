#pragma once

#include "encoders/VideoEncoder.h"

#include <jpeg/JpegEncoder.h>

#include <cstddef>
#include <cstdint>

// Motion-JPEG encoder of packed UYVY pictures: each picture becomes one baseline JPEG with an
// "AVI1" APP0 segment, or, for an interlaced format, one JPEG per field back to back (odd rows
// first). Before each picture a bit-rate regulator picks the quantiser scale that should bring
// the encoded size to the setting's bit rate.
class VideoEncoderJpeg : public VideoEncoder {
public:
    // Smoothed model of encoded size against (scale + 1): the next (scale + 1) is the one that
    // would have met the target, blended with the old value.
    class RateWindow {
    public:
        void Init(double targetBytes, double startValue);
        void Update(double encodedBytes, int32_t scale);
        double GetQuality() const { return m_Value - 1; }

        double TargetBytes() const { return m_TargetBytes; }
        double Value() const { return m_Value; }

    private:
        double m_TargetBytes = 0;
        double m_SmoothedScale = 0;
        double m_SmoothedSize = 0;
        double m_Value = 1;
    };

    // Throws std::invalid_argument for a picture size the JPEG frame header cannot carry.
    VideoEncoderJpeg(FrameEncodeCompleteObserver* observer, const base::CSharedObj<SettingMjpg>& setting);
    ~VideoEncoderJpeg() override;

    int32_t GetEncodedType() override;
    // Codes a raw UYVY picture and delivers it before returning; other frames and pictures smaller
    // than the format are dropped with a warning.
    void Encode(base::CSharedObj<MediaFrame>& frame) override;

    // The first quality value for a setting: a model of the scale that meets its bit rate.
    static double EstimateInitialQuality(const SettingMjpg& setting);
    // Writes value1 and value2 big-endian as 32 bits at the two positions.
    static void PatchSizeFields(uint8_t* buffer, size_t position1, size_t position2, uint32_t value1, uint32_t value2);

    double GetQuality() const { return m_Quality; }
    int32_t GetAppliedScale() const { return m_AppliedScale; }
    int32_t GetAppliedCutoff() const { return m_AppliedCutoff; }
    const RateWindow& GetRateWindow() const { return m_RateWindow; }

private:
    void ApplyQuality();
    bool Interlaced() const;

    int32_t m_FieldHeight;
    JpegEncoder m_CoderFirst;
    JpegEncoder m_CoderSecond;
    double m_Quality = 0;
    int32_t m_AppliedScale = -1;
    int32_t m_AppliedCutoff = 63;
    RateWindow m_RateWindow;
};
