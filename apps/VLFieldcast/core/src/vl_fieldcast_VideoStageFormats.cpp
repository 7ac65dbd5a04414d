/*
 * Derives the encoder stage's input format and encoder settings from the pipeline context. The
 * encoder type picks the pixel layout: MPT_Uyvy for MJPEG and MPT_Yuv12 for all others. The aspect
 * is reduced from the context's width and height. MakeVideoEncoderSetting returns a new H.264,
 * platform H.264 or MJPEG setting inside a reference, or an empty reference for an unknown type,
 * which the encoder thread takes to mean no encoder.
 */
#include "vl_fieldcast/VideoStageFormats.h"

#include <numeric>

#include "base/FmtTxt.h"
#include "media/MediaPixelType.h"
#include "utils/CWLogManager.h"

namespace vl_fieldcast {
namespace {

constexpr int kEncoderH264 = 1;
constexpr int kEncoderMjpeg = 2;
constexpr int kEncoderH264Platform = 3;

void LogStart(const char* format, const SPipelineContext& context)
{
    base::LogRecord(base::CFmtTxt<char>(format).Arg(std::to_string(context.width)).Arg(std::to_string(context.height)),
                    utils::LogInfo);
}

VideoEncoder::SettingRef MakeH264Setting(const SPipelineContext& context, VideoEncoder::SettingH264* setting)
{
    // The setting is wrapped before its fields are filled and is returned through the wrapper.
    VideoEncoder::SettingRef handle(setting);
    setting->profile_idc = 100;
    setting->speed = 4;
    setting->keyframes = 120;
    setting->settings_text = context.encoderConfig;
    setting->layer_count = 0;
    setting->output_mode = VideoEncoder::SettingH264::START_CODES;
    LogStart("[ENCODER] Try To Start Video H264 Encoder %0%x%1% ", context);
    return handle;
}

} // namespace

uint32_t DisplayAspect(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0)
        return 0;
    const uint64_t g = std::gcd(width, height);
    // 1280x720 reduces by a gcd of 80 to 16:9, giving 0x00100009; a zero side gives 0.
    return static_cast<uint32_t>((width / g) << 16 | (height / g));
}

bool EncoderTakesPictures(int encoderType, int64_t width, int64_t height)
{
    const bool evenWidth = width % 2 == 0;
    switch (encoderType) {
    // Type 0 accepts any size, and unknown types accept none.
    case 0:
        return true;
    case kEncoderMjpeg:
        // MJPEG needs only an even width, while both H.264 types also need an even height:
        // 1366x768 passes and 1365x768 does not.
        return evenWidth;
    case kEncoderH264:
    case kEncoderH264Platform:
        return evenWidth && height % 2 == 0;
    default:
        return false;
    }
}

int32_t EncoderInputPixelType(int encoderType) { return encoderType == kEncoderMjpeg ? MPT_Uyvy : MPT_Yuv12; }

MediaVideoFormat EncoderInputFormat(const SPipelineContext& context)
{
    return MediaVideoFormat(EncoderInputPixelType(context.videoEncoderType), 0,
                            DisplayAspect(context.width, context.height), context.width, context.height,
                            context.timescale, static_cast<uint64_t>(context.frameDuration));
}

VideoEncoder::SettingRef MakeVideoEncoderSetting(const SPipelineContext& context)
{
    const MediaVideoFormat format = EncoderInputFormat(context);
    switch (context.videoEncoderType) {
    case kEncoderH264:
        return MakeH264Setting(context, new VideoEncoder::SettingH264(format, context.videoBitRate));
    case kEncoderH264Platform:
        return MakeH264Setting(context, new VideoEncoder::SettingH264Mf(format, context.videoBitRate));
    case kEncoderMjpeg:
        LogStart("[ENCODER] Try To Start Video MJPG Encoder %0%x%1% ", context);
        return VideoEncoder::SettingRef(new VideoEncoder::SettingMjpg(format, context.videoBitRate, 0, 10000, true));
    default:
        utils::LogText(utils::LogInfo, "[ENCODER] Video Encoder type NOT FOUND !!!!!!!!");
        return VideoEncoder::SettingRef();
    }
}

} // namespace vl_fieldcast
