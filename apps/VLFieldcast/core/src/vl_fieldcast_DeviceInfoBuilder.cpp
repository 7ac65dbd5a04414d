/*
 * Describes a capture device and picks its default selection. It opens the device through its
 * manager, then walks each input, each audio source (plus -1 for none) and each media type,
 * recording the video and audio formats offered. A default input, source and format is then chosen
 * by scoring every format against a target that depends on the device kind. The score packs fields
 * so that one integer comparison ranks them in order of importance. Any exception while building
 * makes BuildDeviceInfo return false.
 */
#include "vl_fieldcast/DeviceInfoBuilder.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <numeric>

#include "base/FmtTxt.h"
#include "base/SharedComObj.h"
#include "display/DisplayCaptureDevice.h"
#include "display/DisplayDeviceManager.h"
#include "mac/MacAudioDeviceManager.h"
#include "mac/MacVideoCaptureDevice.h"
#include "mac/MacVideoDeviceManager.h"
#include "media/MediaPixelType.h"
#include "media/MediaSampleType.h"
#include "utils/CWLogManager.h"

namespace vl_fieldcast {
namespace {

constexpr const wchar_t* kCardMediaTypeText = L"YUV 4:2:2 8-bit";
constexpr int64_t kCardPixelCode = 0x20500010;
constexpr const wchar_t* kEmbeddedAudio = L"Embedded";

uint32_t TargetAspect()
{
    const uint32_t g = std::gcd(16u, 9u);
    // The gcd of 16 and 9 is 1, so this is 0x00100009.
    return (16u / g) << 16 | (9u / g);
}

MediaVideoFormat TargetVideo(const SDeviceInfo& info)
{
    // An audio-only device gets an empty format, which shares no aspect, rate or pixel preference
    // with any type.
    if (info.audio_only)
        return MediaVideoFormat();
    switch (info.kind) {
    case DeviceKindDisplay:
        // Display sources aim at RGB32 at 240000/8000 = 30 frames per second.
        return MediaVideoFormat(MPT_Rgb32, 0, TargetAspect(), 1280, 720, 240000, 8000);
    case DeviceKindDeckLink:
        // A zero duration makes the rate flag false in ScoreMediaType, so every card type scores 0
        // in the rate fields.
        return MediaVideoFormat(MPT_Yuv12, 0, TargetAspect(), 1280, 720, 0, 0);
    default:
        return MediaVideoFormat(MPT_Yuv12, 0, TargetAspect(), 1280, 720, 240000, 8000);
    }
}

MediaAudioFormat TargetAudio(const SDeviceInfo& info)
{
    // Only audio-only and card devices aim at two-channel 48000 Hz float audio; all others get an
    // empty target.
    if (info.audio_only || info.kind == DeviceKindDeckLink)
        return MediaAudioFormat(MST_Pcm32f, 2, 48000, 1);
    return MediaAudioFormat(MST_None, 0, 0, 0);
}

uint64_t PixelPreference(int32_t type)
{
    // RGB32 ranks 2, UYVY 1 and any other type 0.
    if (type == MPT_Rgb32)
        return 2;
    return type == MPT_Uyvy ? 1 : 0;
}

uint64_t Closeness(double distance, uint64_t top)
{
    const double d = std::trunc(std::fabs(distance));
    // Counts down from top by the whole part of the distance. Distance 3.7 with top 15 gives 12,
    // and any distance above top gives 0.
    return d <= static_cast<double>(top) ? top - static_cast<uint64_t>(d) : 0;
}

uint64_t RateCloseness(const MediaVideoFormat& v, const MediaVideoFormat& t)
{
    const double target = static_cast<double>(t.timescale) / static_cast<double>(t.frameDuration);
    const double value = static_cast<double>(v.timescale) / static_cast<double>(v.frameDuration);
    // With a 30 fps target, a 25 fps source gives 30.5 - 25 = 5.5, truncated to 5, for a score of
    // 10. A 29.97 source gives 0.53, truncated to 0, for the full 15.
    return Closeness(target + 0.5 - value, 15);
}

double AspectValue(uint32_t aspect)
{
    // The ratio uses 15 bits from each half, so 0x00100009 gives 16/9, about 1.778.
    return static_cast<double>((aspect >> 16) & 0x7fff) / static_cast<double>(aspect & 0x7fff);
}

uint64_t AspectCloseness(uint32_t v, uint32_t t)
{
    // A missing aspect or a zero denominator scores 0 instead of dividing by zero.
    if (v == 0 || t == 0 || (v & 0x7fff) == 0 || (t & 0x7fff) == 0)
        return 0;
    // 16:9 against 4:3 differs by 0.444; times 10 that is 4.44, truncated to 4, which scores 27 of
    // 31.
    return Closeness(10.0 * (AspectValue(t) - AspectValue(v)), 31);
}

uint64_t HeightCloseness(uint64_t v, uint64_t t)
{
    // Height 1080 against target 720 gives 360 / 10 = 36, which scores 219 of 255.
    const double d = std::fabs(static_cast<double>(static_cast<int32_t>(t) - static_cast<int32_t>(v))) / 10.0;
    return Closeness(d, 255);
}

// A scan value whose low four bits are zero counts as progressive.
bool Progressive(uint64_t scan) { return (scan & 0xf) == 0; }

void Select(SDeviceInfo& info, int input, int source, int format, const SDeviceAudioInputFormat& type)
{
    info.default_input_index = input;
    info.default_audio_input_index = source;
    info.default_format_index = format;
    info.left_audio_channel = 0;
    // The right channel is 1 only when the type has two or more channels; mono maps both sides to
    // channel 0.
    info.right_audio_channel = type.audio_format.GetChannels() > 1 ? 1 : 0;
}

std::wstring ComposeName(int kind, const std::wstring& name, const std::wstring& text, const std::wstring& extra)
{
    std::wstring composed = name;
    // Card names leave out the type text, which after filtering is always the same.
    if (kind != DeviceKindDeckLink && !text.empty())
        composed += L" - " + text;
    if (!extra.empty())
        composed += L" - " + extra;
    return composed;
}

// Reads the media types of the current input and audio source; returns how many were offered.
int DescribeMediaTypes(int kind, mmedia::ICaptureDevice& device, SDeviceInfo& info, SDeviceAudioInput& source)
{
    const int count = device.GetInputMediaTypeCount();
    for (int f = 0; f < count; ++f) {
        std::wstring name, text, extra;
        device.GetInputMediaTypeDescription(f, name, text, extra);
        // Card types with other description texts are skipped before they are made current.
        if (kind == DeviceKindDeckLink && text != kCardMediaTypeText)
            continue;
        SDeviceAudioInputFormat type;
        type.name = ComposeName(kind, name, text, extra);
        // The type must be made current first, because the timescale, channel and audio queries
        // below read the current type.
        device.SetCurrentInputMediaType(f);
        mmedia::SVideoChannelParams params;
        mmedia::SAudioFormat audio;
        device.GetTimescale(type.timescale);
        device.GetVideoChannelParams(params);
        device.GetAudioFormat(audio);
        // Any type with a pixel code marks the device as having video.
        if (params.pixelCode != 0)
            info.audio_only = false;
        type.video_format = MediaVideoFormat(type.timescale.ticksPerSecond, params);
        type.audio_format = MediaAudioFormat(type.timescale.ticksPerSecond, audio);
        type.default_left_audio_channel = 0;
        type.default_right_audio_channel = type.audio_format.GetChannels() > 1 ? 1 : 0;
        // The low two bits of the pixel code are ignored, so codes that differ only there pass as
        // card types.
        if (kind == DeviceKindDeckLink && (params.pixelCode & ~int64_t(3)) != kCardPixelCode)
            continue;
        source.formats[f] = type;
    }
    // The count includes skipped types, so a card input whose types were all filtered out still
    // counts as offering some.
    return count;
}

// Reads every input; returns how many media types were offered in all.
int DescribeInputs(int kind, mmedia::ICaptureDevice& device, int inputCount, SDeviceInfo& info)
{
    int offered = 0;
    for (int i = 0; i < inputCount; ++i) {
        // This is reset at each input, so the value left afterwards comes from the last input
        // walked.
        info.audio_only = kind != DeviceKindCamera;
        SDeviceInput input;
        device.GetInputName(i, input.name);
        device.SetCurrentInput(i);
        const int sources = device.GetAudioSourceCount();
        // Source -1 is walked first and stored under key -1, as the input with no audio source
        // selected.
        for (int s = -1; s < sources; ++s) {
            SDeviceAudioInput source;
            device.SetCurrentAudioSource(s);
            if (s >= 0)
                device.GetAudioSourceName(s, source.name);
            offered += DescribeMediaTypes(kind, device, info, source);
            source.default_format_index = 0;
            source.auto_default_format_index = true;
            input.audio_inputs[s] = std::move(source);
        }
        // The first real source is the default when one exists; otherwise -1 is.
        input.default_audio_input_index = sources > 0 ? 0 : -1;
        info.inputs[i] = std::move(input);
    }
    return offered;
}

void DescribeKind(int kind, mmedia::ICaptureDevice& device, SDeviceInfo& info)
{
    if (kind == DeviceKindCamera) {
        if (const auto* camera = dynamic_cast<const MacVideoCaptureDevice*>(&device))
            info.linked_id = camera->GetLinkedDeviceUri();
    } else if (kind == DeviceKindDisplay) {
        if (const auto* display = dynamic_cast<const DisplayCaptureDevice*>(&device))
            info.main_display = display->IsMainDisplay();
        if (info.name.empty())
            info.name = L"Default Monitor";
    } else if (kind == DeviceKindDeckLink) {
        // A card links to its own id.
        info.linked_id = info.id;
    }
}

} // namespace

int DeviceKindOf(const mmedia::IDeviceManager* manager)
{
    if (dynamic_cast<const DisplayDeviceManager*>(manager) != nullptr)
        return DeviceKindDisplay;
    if (dynamic_cast<const MacVideoDeviceManager*>(manager) != nullptr)
        return DeviceKindCamera;
    if (dynamic_cast<const MacAudioDeviceManager*>(manager) != nullptr)
        return DeviceKindAudioInput;
    // The camera and audio managers report their first devices from their common base's
    // constructor, where the object is not yet of the derived type.
    if (const auto* mac = dynamic_cast<const MacDeviceManagerBase*>(manager))
        return mac->MediaKind() == 1 ? DeviceKindCamera : DeviceKindAudioInput;
    // Any manager not recognised above is treated as a card.
    return DeviceKindDeckLink;
}

uint64_t ScoreMediaType(const MediaVideoFormat& v, const MediaAudioFormat& a, const MediaVideoFormat& t,
                        const MediaAudioFormat& ta, bool scoreAudio)
{
    const bool rates = v.frameDuration != 0 && t.frameDuration != 0;
    // From most to least significant the fields are: pixel preference, exact rate (1 bit), rate
    // closeness (4 bits), aspect (5), height (8), scan match, progressive match and audio flag (1
    // each), then channel closeness (3). Each value fits its width, so a higher field always
    // outweighs every lower one.
    uint64_t score = PixelPreference(v.pixelType);
    // Cross-multiplying tests for equal rates without division, so 30000/1000 equals 60000/2000
    // exactly.
    score = score << 1 | (rates && t.timescale * v.frameDuration == v.timescale * t.frameDuration ? 1 : 0);
    score = score << 4 | (rates ? RateCloseness(v, t) : 0);
    score = score << 5 | AspectCloseness(v.displayAspect, t.displayAspect);
    score = score << 8 | HeightCloseness(v.height, t.height);
    score = score << 1 | (v.scan == t.scan ? 1 : 0);
    score = score << 1 | (Progressive(v.scan) == Progressive(t.scan) ? 1 : 0);
    score = score << 1 | (scoreAudio && a.channels > 0xFFFFFF ? 1 : 0);
    // Only the low byte of each channel count is compared: 2 against a target of 2 scores 7, and 1
    // against 2 scores 6.
    const int c = std::abs(static_cast<int>(a.channels & 0xff) - static_cast<int>(ta.channels & 0xff));
    return score << 3 | (c <= 7 ? 7 - c : 0);
}

void ChooseDefaultSelection(SDeviceInfo& info)
{
    const MediaVideoFormat target = TargetVideo(info);
    const MediaAudioFormat targetAudio = TargetAudio(info);
    const bool card = info.kind == DeviceKindDeckLink;
    const bool scoreAudio = card || info.audio_only;
    bool first = true;
    uint64_t best = 0;
    for (const auto& input : info.inputs) {
        for (const auto& source : input.second.audio_inputs) {
            if (card)
                base::LogRecord(base::CFmtTxt<wchar_t>(L"Audio Input: %0%").Arg(source.second.name), utils::LogInfo);
            for (const auto& type : source.second.formats) {
                // A card gets its first type selected up front, so it has a selection even when
                // every score is 0.
                if (card && first)
                    Select(info, input.first, source.first, type.first, type.second);
                first = false;
                const uint64_t score =
                    ScoreMediaType(type.second.video_format, type.second.audio_format, target, targetAudio, scoreAudio);
                // The comparison is strict, so ties keep the earlier type in map order, and a
                // score of 0 never replaces the starting selection.
                if (score > best) {
                    Select(info, input.first, source.first, type.first, type.second);
                    best = score;
                }
            }
            // Sources that come after one named Embedded on the same input are not scored.
            if (source.second.name == kEmbeddedAudio)
                break;
        }
    }
}

void DescribeDevice(int kind, mmedia::ICaptureDevice& device, const char* uri, const wchar_t* name, SDeviceInfo& info)
{
    info = SDeviceInfo();
    info.is_active = true;
    info.kind = kind;
    info.id = uri;
    info.name = name != nullptr ? name : L"";
    info.is_available = true;
    info.format_detection = kind == DeviceKindDeckLink;
    DescribeKind(kind, device, info);
    const int inputs = device.GetInputCount();
    // A device with no inputs, or whose inputs offer no types, is marked unavailable and gets no
    // default selection.
    if (inputs < 1 || DescribeInputs(kind, device, inputs, info) == 0) {
        info.is_available = false;
        return;
    }
    ChooseDefaultSelection(info);
}

bool BuildDeviceInfo(mmedia::IDeviceManager* manager, const char* uri, const wchar_t* name, SDeviceInfo& info)
{
    try {
        // Failures in creation or in description throw and are caught below, leaving info partly
        // filled.
        base::CSharedComObj<mmedia::ICaptureDevice> device(manager->CreateCaptureDevice(uri));
        DescribeDevice(DeviceKindOf(manager), *device.Get(), uri, name, info);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace vl_fieldcast
