#pragma once

#include <audio/AudioSystem.h>
#include <camera/CameraSystem.h>
#include <media/MediaVideoRawFrame.h>

#include <base/SharedObj.h>

#include <cstdint>
#include <optional>
#include <string>

// Conversions between device sample-format codes, capture settings and the audio controller's
// format record, the texts that describe a stream format, and the copy of a captured picture.

// The audio controller's format record; the empty record is {0, 0, -1, 0, 0}.
struct MacAudiosampleformat {
    uint32_t formatID = 0;
    uint32_t format_flags = 0;
    int32_t channel_count = -1;
    uint32_t codec = 0;
    uint32_t bits_per_chanel = 0;

    bool operator==(const MacAudiosampleformat& other) const
    {
        return formatID == other.formatID && format_flags == other.format_flags &&
               channel_count == other.channel_count && codec == other.codec && bits_per_chanel == other.bits_per_chanel;
    }
};

// Linear PCM settings of a code at a rate (channels from the low byte); none for a code whose
// top byte is not 0x44, 0x04 or 0x02.
std::optional<audio::SAudioSettings> AudioSettingsFromSampleFormat(uint32_t code, int sampleRate);
// The channel count OR 0x44000000 (float), 0x02000000 (16 bits), 0x04000000 (32 bits) or 0.
uint32_t SampleFormatFromAudioSettings(const audio::SAudioSettings& settings);

MacAudiosampleformat MacFormatFromSampleFormat(uint32_t code);
uint32_t SampleFormatFromMacFormat(const MacAudiosampleformat& format);
// `topByte` is a code AND 0xFF000000.
bool FormatFlagsMatchSampleFormat(uint32_t formatFlags, uint32_t topByte);

std::wstring DescribeStreamFormat(const audio::SStreamDescription& description);
std::wstring DescribeFormatFlags(uint32_t formatFlags);
std::wstring DescribeLinearPCM(uint32_t formatId);

// A new frame holding a copy of the picture's bytes per row × height bytes.
base::CSharedObj<MediaVideoRawFrame> CopySampleBufferPicture(const camera::SPicture& picture, int64_t time);
