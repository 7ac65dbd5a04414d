#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "media/MediaVideoFormat.h"

namespace vl_fieldcast {

// What the stages of one session share: its settings, written before the stages start, and the
// queue lengths they report while it runs. Owned by the capture frame source; never moved.
struct SPipelineContext {
    explicit SPipelineContext(std::string encoderConfig = std::string()) : encoderConfig(std::move(encoderConfig)) {}
    SPipelineContext(const SPipelineContext&) = delete;
    SPipelineContext& operator=(const SPipelineContext&) = delete;

    std::string encoderConfig;
    std::atomic<std::uint32_t> processingQueueLength{0};
    std::atomic<std::uint32_t> encoderQueueLength{0};
    std::uint32_t displayedFrameRate = 0;
    std::atomic<std::uint32_t> videoSenderQueueLength{0};
    std::atomic<std::uint32_t> smoothedVideoSenderQueueLength{0};
    std::atomic<std::uint32_t> audioSenderQueueLength{0};
    std::atomic<std::uint32_t> audioEncoderQueueLength{0};
    std::atomic<std::uint32_t> skippedVideoFrames{0};
    std::uint64_t timescale = 240000;
    bool useServicePackets = false;
    int servicePacketIntervalMs = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    int frameDuration = 0;
    bool captureCursor = false;
    bool useBlt = false;
    int videoEncoderType = 0;
    int videoBitRate = 0;
    std::uint64_t audioSampleRate = 0;
    std::uint64_t audioChannelCount = 0;
    int audioSampleType = 0;
    // The switcher's instance id, copied into packet headers and time datagrams.
    std::string sessionText;
    MediaVideoFormat captureFormat;
    // Host time in 100-ns units at which the session started.
    std::uint64_t sessionStart = 0;
};

// Session time in 1/240000 s of the host time `now100ns`.
inline std::uint64_t SessionTime(const SPipelineContext& context, std::uint64_t now100ns)
{
    return (now100ns - context.sessionStart) * 24 / 1000;
}

} // namespace vl_fieldcast
