/*
 * Converts between three audio format encodings: a packed uint32 sample-format code (sample type
 * in the top byte, channel count in the low byte), audio::SAudioSettings and MacAudiosampleformat.
 * It also formats stream descriptions and flags as log text, and copies a camera picture into a
 * raw video frame.
 */
#include "mac/MacConversions.h"

#include <cstdio>

namespace {

constexpr uint32_t kTopFloat32 = 0x44000000;
constexpr uint32_t kTopInt32 = 0x04000000;
constexpr uint32_t kTopInt16 = 0x02000000;

// Each byte becomes one wide character, so only ASCII text widens unchanged.
std::wstring Widen(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

template <class... Args>
std::wstring Printf(const char* format, Args... args)
{
    // snprintf cuts output longer than 127 characters.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return Widen(buffer);
}

} // namespace

std::optional<audio::SAudioSettings> AudioSettingsFromSampleFormat(uint32_t code, int sampleRate)
{
    audio::SAudioSettings settings;
    // Example: kTopInt16 | 2 at 44100 gives 16-bit integer PCM, 2 channels, 44100 Hz. An unknown
    // top byte gives nullopt, and the middle two bytes are ignored.
    switch (code & 0xFF000000) {
    case kTopFloat32:
        settings.bitDepth = 32;
        settings.isFloat = true;
        break;
    case kTopInt32:
        settings.bitDepth = 32;
        break;
    case kTopInt16:
        settings.bitDepth = 16;
        break;
    default:
        return std::nullopt;
    }
    settings.formatId = audio::kFormatLinearPcm;
    settings.sampleRate = sampleRate;
    // The low byte alone holds the channel count, so at most 255.
    settings.channels = int32_t(code & 0xFF);
    return settings;
}

uint32_t SampleFormatFromAudioSettings(const audio::SAudioSettings& settings)
{
    const uint32_t channels = uint32_t(settings.channels);
    // Float takes precedence over bit depth; a depth other than 16 or 32 returns the channel count
    // with top byte 0, which AudioSettingsFromSampleFormat rejects.
    if (settings.isFloat)
        return channels | kTopFloat32;
    if (settings.bitDepth == 16)
        return channels | kTopInt16;
    if (settings.bitDepth == 32)
        return channels | kTopInt32;
    return channels;
}

MacAudiosampleformat MacFormatFromSampleFormat(uint32_t code)
{
    MacAudiosampleformat format;
    const uint32_t top = code & 0xFF000000;
    // An unknown top byte returns the default-constructed format.
    if (top != kTopFloat32 && top != kTopInt32 && top != kTopInt16)
        return format;
    format.formatID = audio::kFormatLinearPcm;
    // Example: kTopInt32 | 2 gives flags 4, 32 bits, 2 channels; kTopInt16 | 1 gives flags 0, 16
    // bits, 1 channel.
    format.format_flags = top == kTopInt32 ? 4 : 0;
    format.channel_count = int32_t(code & 0xFF);
    format.bits_per_chanel = top == kTopInt16 ? 16 : 32;
    return format;
}

uint32_t SampleFormatFromMacFormat(const MacAudiosampleformat& format)
{
    return uint32_t(format.channel_count) | kTopFloat32;
}

bool FormatFlagsMatchSampleFormat(uint32_t formatFlags, uint32_t topByte)
{
    // Float32 needs flags exactly 0, int32 needs bit 4 set, and any other top byte, int16
    // included, never matches.
    if (topByte == kTopFloat32)
        return formatFlags == 0;
    if (topByte == kTopInt32)
        return (formatFlags & 4) != 0;
    return false;
}

std::wstring DescribeStreamFormat(const audio::SStreamDescription& d)
{
    // The four bytes of formatId, high to low, end with a terminating nul so they print as a
    // string.
    const char id[5] = {char(d.formatId >> 24), char(d.formatId >> 16), char(d.formatId >> 8), char(d.formatId), 0};
    std::wstring text = Printf("Sample Rate:         %10.0f \n", d.sampleRate);
    text += Printf("Format ID:           %10s \n", id);
    text += Printf("Format Flags:        %10X \n", d.formatFlags);
    text += Printf("Bytes per Packet:    %10d \n", int(d.bytesPerPacket));
    text += Printf("Frames per Packet:   %10d \n", int(d.framesPerPacket));
    text += Printf("Bytes per Frame:     %10d \n", int(d.bytesPerFrame));
    text += Printf("Channels per Frame:  %10d \n", int(d.channelsPerFrame));
    text += Printf("Bits per Channel:    %10d \n", int(d.bitsPerChannel));
    return text + DescribeFormatFlags(d.formatFlags);
}

std::wstring DescribeFormatFlags(uint32_t formatFlags)
{
    static const struct {
        const char* name;
        uint32_t value;
    } kFlags[] = {
        {"kAudioFormatFlagIsFloat", 0x1},
        {"kAudioFormatFlagIsBigEndian", 0x2},
        {"kAudioFormatFlagIsSignedInteger", 0x4},
        {"kAudioFormatFlagIsPacked", 0x8},
        {"kAudioFormatFlagIsAlignedHigh", 0x10},
        {"kAudioFormatFlagIsNonInterleaved", 0x20},
        {"kAudioFormatFlagIsNonMixable", 0x40},
        {"kAudioFormatFlagsAreAllClear", 0x80000000},
        {"kLinearPCMFormatFlagIsFloat", 0x1},
        {"kLinearPCMFormatFlagIsBigEndian", 0x2},
        {"kLinearPCMFormatFlagIsSignedInteger", 0x4},
        {"kLinearPCMFormatFlagIsPacked", 0x8},
        {"kLinearPCMFormatFlagIsAlignedHigh", 0x10},
        {"kLinearPCMFormatFlagIsNonInterleaved", 0x20},
        {"kLinearPCMFormatFlagIsNonMixable", 0x40},
        {"kLinearPCMFormatFlagsSampleFractionShift", 0x7},
        {"kLinearPCMFormatFlagsSampleFractionMask", 0x1F80},
        {"kLinearPCMFormatFlagsAreAllClear", 0x80000000},
        {"kAppleLosslessFormatFlag_16BitSourceData", 0x1},
        {"kAppleLosslessFormatFlag_20BitSourceData", 0x2},
        {"kAppleLosslessFormatFlag_24BitSourceData", 0x3},
        {"kAppleLosslessFormatFlag_32BitSourceData", 0x4},
    };
    std::wstring text;
    // Every entry sharing any bit with formatFlags is printed. Several names share values, so one
    // bit can yield several lines, and flags 0 yield empty text.
    for (const auto& flag : kFlags)
        if (formatFlags & flag.value)
            text += Widen(flag.name) + L" \n";
    return text;
}

std::wstring DescribeLinearPCM(uint32_t formatId)
{
    return formatId == audio::kFormatLinearPcm ? L"(kAudioFormatLinearPCM true)" : L"(kAudioFormatLinearPCM false)";
}

base::CSharedObj<MediaVideoRawFrame> CopySampleBufferPicture(const camera::SPicture& picture, int64_t time)
{
    // Computed in 64 bits so the byte count cannot overflow for large pictures.
    const uint64_t size = uint64_t(picture.bytesPerRow) * uint64_t(picture.height);
    return base::CSharedObj<MediaVideoRawFrame>(
        new GenericMediaVideoRawFrame(time, picture.duration, size, picture.bytesPerRow, picture.data));
}
