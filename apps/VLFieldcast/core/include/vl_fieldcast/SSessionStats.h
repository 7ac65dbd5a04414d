/*
 * Plain value holding one running session's figures: whether video and audio stream, frame and bit
 * rates for the encoders and the network, queue lengths as signed 32-bit counts, skip counts and
 * CPU usage.
 */
#pragma once

#include <cstdint>

namespace vl_fieldcast {

// Statistics of the running session, as the "/state" route reports them.
struct SSessionStats {
    bool video_streaming = false;
    bool audio_streaming = false;
    double video_fps = 0;
    double video_bitrate = 0;
    double audio_bitrate = 0;
    double video_network_bitrate = 0;
    double audio_network_bitrate = 0;
    std::int32_t video_processor_queue = 0;
    std::int32_t video_encoder_queue = 0;
    std::int32_t display_fps = 0;
    std::int32_t video_network_queue = 0;
    std::int32_t audio_network_queue = 0;
    std::int32_t audio_encoder_queue = 0;
    std::int32_t m_video_skip = 0;
    std::int32_t m_audio_skip = 0;
    std::int32_t m_cpu_usage = 0;
};

} // namespace vl_fieldcast
