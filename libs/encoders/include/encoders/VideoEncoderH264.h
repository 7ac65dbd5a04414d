#pragma once

#include "encoders/VideoEncoder.h"

#include <media/MediaBufferBlock.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct v4e_encoder;
struct v4e_picture_t;
struct v4e_settings_t;
struct v4e_unit_t;

// H.264 over the encoder kit: decides the kit's settings, feeds it pictures and frames the NAL units
// it returns into access units with 4-byte lengths, start codes or both. Each layer's SPS and PPS
// become a decoder configuration record reported once.
class VideoEncoderH264 : public VideoEncoder {
public:
    // The bytes of one access unit under construction; reused from picture to picture.
    class SliceBuffer {
    public:
        explicit SliceBuffer(size_t capacity = 65536);

        // Makes room for `needed` more bytes, growing to size + 2 x needed.
        void Reserve(size_t needed);
        // Each writes nothing when it would pass the capacity.
        void Append(const uint8_t* bytes, size_t length);
        void AppendBigEndian32(uint32_t value);
        void Clear() { m_Size = 0; }

        const uint8_t* Bytes() const { return m_Block.Payload(); }
        size_t Size() const { return m_Size; }
        size_t Capacity() const { return m_Capacity; }

    private:
        MediaBufferRef m_Block;
        size_t m_Capacity;
        size_t m_Size = 0;
    };

    class VsoftPacket;

    VideoEncoderH264(FrameEncodeCompleteObserver* observer, const base::CSharedObj<SettingH264>& setting,
                     H264AvccObserver* avccObserver);
    ~VideoEncoderH264() override;

    int32_t GetEncodedType() override;
    void SaveSettings(const char* path) override;
    void Encode(base::CSharedObj<MediaFrame>& frame) override;

    // The kit's picture-release callback.
    static int OnPictureReleased(void* context, v4e_picture_t* picture);

    // Settings files.
    static bool LoadDefaultSettings(v4e_settings_t& record);
    static bool LoadSettingsFile(v4e_settings_t& record, const wchar_t* path);
    static bool ReadSettingsFile(const wchar_t* path, int& kbps, int& width, int& height);
    static std::string ReadTextFile(const wchar_t* path);

private:
    void Configure(const SettingH264& setting);
    void ConfigureLayers(const SettingH264& setting);
    void Open(const SettingH264& setting);
    bool FillPicture(MediaFrame& frame, v4e_picture_t& picture) const;
    void DrainOutput();
    void OnUnit(const v4e_unit_t& unit, std::vector<bool>& keys);
    void DeliverAccessUnit(int32_t layer, VsoftPacket& packet, bool key);
    void AppendNal(int32_t layer, const uint8_t* bytes, size_t length);
    void OnParameterSet(int type, const v4e_unit_t& unit, int32_t layer);
    void ReleaseAccessUnit(VsoftPacket& packet);
    void Close() noexcept;

    const SettingH264& H264Setting() const;

    H264AvccObserver* m_AvccObserver;
    std::unique_ptr<v4e_settings_t> m_Record;
    v4e_encoder* m_Kit = nullptr;
    std::vector<SliceBuffer> m_LengthPrefixed;
    std::vector<SliceBuffer> m_StartCodes;
    // Pictures whose access units are not all delivered yet, oldest first.
    std::deque<VsoftPacket*> m_InFlight;
    int32_t m_UnitsPerPicture = 1;
};
