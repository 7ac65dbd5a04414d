#pragma once

// Device records for the window tests: a capture card with two inputs, cameras, a display and an
// audio input, and pictures and tones as the core hands them over.

#include <base/SharedObj.h>
#include <media/MediaBufferBlock.h>
#include <mmedia/DeviceFormats.h>
#include <vl_fieldcast/CFieldcastPreviewVideoFrame.h>
#include <vl_fieldcast/SDeviceInfo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace window_tests {

using vl_fieldcast::SDeviceAudioInput;
using vl_fieldcast::SDeviceAudioInputFormat;
using vl_fieldcast::SDeviceInfo;
using vl_fieldcast::SDeviceInput;

inline SDeviceAudioInputFormat Format(const wchar_t* name, std::uint64_t timescale, std::uint64_t duration,
                                      std::uint64_t width, std::uint64_t height, std::uint32_t channels)
{
    SDeviceAudioInputFormat format;
    format.name = name;
    format.video_format.timescale = timescale;
    format.video_format.frameDuration = duration;
    format.video_format.devicePixelCode = 0x32767579;
    format.video_format.width = width;
    format.video_format.height = height;
    format.video_format.displayAspect = (16u << 16) | 9u;
    format.audio_format.channels = channels;
    format.default_left_audio_channel = 0;
    format.default_right_audio_channel = channels > 1 ? 1 : 0;
    return format;
}

// Keys 0..3 by rate and size; names sort in another order than keys.
inline std::map<int, SDeviceAudioInputFormat> CardFormats(std::uint32_t channels)
{
    return {{0, Format(L"HD 1080p 30", 30000, 1000, 1920, 1080, channels)},
            {1, Format(L"HD 1080p 29.97", 30000, 1001, 1920, 1080, channels)},
            {2, Format(L"HD 720p 60", 60000, 1000, 1280, 720, channels)},
            {3, Format(L"4K 2160p 25", 25000, 1000, 3840, 2160, channels)}};
}

// A card: input keys 0 "SDI" and 1 "HDMI"; each with "Disable" (-1), "Embedded" (0) and
// "Analog" (1, 8 channels, formats keyed 10.. so that keys differ from positions).
inline std::shared_ptr<SDeviceInfo> Card(const std::string& id, std::uint32_t channels = 2)
{
    auto card = std::make_shared<SDeviceInfo>();
    card->id = id;
    card->name = L"Card " + std::wstring(id.begin(), id.end());
    card->kind = vl_fieldcast::DeviceKindDeckLink;
    card->is_active = false;
    card->is_available = true;
    for (int key = 0; key < 2; ++key) {
        SDeviceInput input;
        input.name = key == 0 ? L"SDI" : L"HDMI";
        SDeviceAudioInput none;
        none.formats = CardFormats(0);
        none.auto_default_format_index = false;
        SDeviceAudioInput embedded;
        embedded.name = L"Embedded";
        embedded.formats = CardFormats(channels);
        embedded.auto_default_format_index = false;
        SDeviceAudioInput analog;
        analog.name = L"Analog";
        for (const auto& format : CardFormats(8))
            analog.formats.emplace(format.first + 10, format.second);
        analog.default_format_index = 10;
        analog.auto_default_format_index = false;
        input.audio_inputs = {{-1, none}, {0, embedded}, {1, analog}};
        input.default_audio_input_index = 0;
        card->inputs.emplace(key, input);
    }
    card->default_input_index = 0;
    card->default_audio_input_index = 0;
    card->default_format_index = 0;
    card->format_detection = false;
    card->left_audio_channel = 0;
    card->right_audio_channel = 1;
    return card;
}

inline std::shared_ptr<SDeviceInfo> Plain(const std::string& id, int kind, const wchar_t* name)
{
    auto device = std::make_shared<SDeviceInfo>();
    device->id = id;
    device->name = name;
    device->kind = kind;
    device->is_available = true;
    return device;
}

// A UYVY picture filled with one colour (luma y, chroma u and v); a bright bar at column `bar`
// when it is not negative.
inline MediaBufferRef Picture(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v, int bar = -1)
{
    const std::size_t size = static_cast<std::size_t>(width) * height * 2;
    MediaBufferRef block = MediaBufferRef::Make(size);
    std::uint8_t* p = block.Payload();
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; x += 2) {
            const bool lit = bar >= 0 && x >= bar && x < bar + width / 8;
            std::uint8_t* pair = p + (static_cast<std::size_t>(row) * width + x) * 2;
            pair[0] = lit ? 128 : u;
            pair[1] = lit ? 235 : y;
            pair[2] = lit ? 128 : v;
            pair[3] = lit ? 235 : y;
        }
    }
    return block;
}

// Seven colour bars (BT.709, limited range) moved right by `shift` pixels.
inline MediaBufferRef Bars(int width, int height, int shift)
{
    static const std::uint8_t kBars[7][3] = {{235, 128, 128}, {219, 16, 138}, {188, 154, 16}, {173, 42, 26},
                                             {78, 214, 230},  {63, 102, 240}, {32, 240, 118}}; // Y, U, V
    MediaBufferRef block = MediaBufferRef::Make(static_cast<std::size_t>(width) * height * 2);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; x += 2) {
            const std::uint8_t* bar = kBars[((x + shift) % width) * 7 / width];
            std::uint8_t* pair = block.Payload() + (static_cast<std::size_t>(row) * width + x) * 2;
            const std::uint8_t y = row > height * 3 / 4 ? static_cast<std::uint8_t>(16 + x * 219 / width) : bar[0];
            pair[0] = row > height * 3 / 4 ? 128 : bar[1];
            pair[1] = y;
            pair[2] = row > height * 3 / 4 ? 128 : bar[2];
            pair[3] = y;
        }
    }
    return block;
}

// The core's preview record of a picture.
inline base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame> Record(const std::string& id, MediaBufferRef block,
                                                                          int width, int height, std::int64_t time)
{
    return base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>(new vl_fieldcast::CFieldcastPreviewVideoFrame(
        id, std::move(block), 0x32767579, 0, width, height, (16 << 16) | 9, 1000, time));
}

inline mmedia::SVideoChannelParams Params(int width, int height)
{
    mmedia::SVideoChannelParams params;
    params.pixelCode = 0x32767579;
    params.width = width;
    params.height = height;
    params.aspect = (16 << 16) | 9;
    params.frameDuration = 1000;
    return params;
}

// Interleaved 32-bit samples: a square wave of the given peak on every channel.
inline std::vector<std::int32_t> Tone(int channels, int frames, std::int32_t peak)
{
    std::vector<std::int32_t> samples(static_cast<std::size_t>(channels) * frames);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(i) * channels + c] = (i / 24) % 2 ? peak : -peak;
    }
    return samples;
}

} // namespace window_tests
