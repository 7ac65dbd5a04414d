// The stage observers of the capture frame source: hand-overs, the video drop rule, the ADTS
// header and the statistics.
#include <array>
#include <cstring>

#include "encoders/VideoEncoderAvcc.h"
#include "media/MediaAudioRawFrame.h"
#include "media/MediaEncodedAudio.h"
#include "media/MediaEncodedVideo.h"
#include "posix/Clock.h"
#include "vl_fieldcast/CCaptureFrameSource.h"
#include "vl_fieldcast/NetworkFrames.h"

namespace vl_fieldcast {
namespace {

// Moves frames between the capture stages and records each queue length it gets back in m_Context.
// Session video is thinned at half rate, then processed, encoded, put through the drop rule and
// sent. Session audio is converted, optionally encoded, given an ADTS header when it has none, and
// sent. Each stage pointer is read under its own mutex, and a missing stage drops the frame.
// Atomic frame and byte counters are drained about once a second by CalculateStats, which runs on
// each session video frame; GetStats reads the results.
constexpr uint64_t kProcessingLimit = 20;
constexpr uint64_t kEncoderLimit = 20;
// Queue limit for the audio encoder and the audio sender pushes, both raw and encoded.
constexpr uint64_t kAudioLimit = 300;
// Once the last recorded video sender queue length reaches this, the drop rule in
// OnFrameEncodeComplete starts skipping at the next key frame.
constexpr uint32_t kDropQueueLength = 51;
constexpr int64_t kHalfRateTicks = 6000;
constexpr size_t kAdtsHeaderSize = 7;
// Each rate's position in this table is its ADTS sampling frequency index: 48000 is 3, 44100 is 4.
constexpr std::array<uint64_t, 13> kSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                   22050, 16000, 12000, 11025, 8000,  7350};

// Clamps a queue length to uint32_t: any value above UINT32_MAX becomes UINT32_MAX.
uint32_t Length(uint64_t queued) { return static_cast<uint32_t>(std::min<uint64_t>(queued, UINT32_MAX)); }

// Zero when the stage does not exist.
uint64_t DropCount(const std::unique_ptr<MediaThread>& thread) { return thread ? thread->DropCount(0) : 0; }

// Exponential smoothing that takes the first sample as is while old is 0. Example: old 30 and
// value 20 give 28.
double Average(double old, double value) { return old == 0 ? value : 0.8 * old + 0.2 * value; }

} // namespace

void CCaptureFrameSource::BuildAdtsHeader(uint8_t header[7], uint64_t payloadSize, uint64_t sampleRate,
                                          uint64_t channels)
{
    // The frame length field counts the 7 header bytes plus the payload: a 100 byte payload gives
    // 107.
    const uint64_t length = payloadSize + kAdtsHeaderSize;
    uint64_t index = 0;
    // The index is the table position of the matching rate; with 48000, index is 3.
    for (size_t i = 0; i < kSampleRates.size(); ++i)
        if (kSampleRates[i] == sampleRate)
            index = i;
    // Bytes 0 and 1 start with the 12-bit ADTS sync word of all ones.
    header[0] = 0xFF;
    header[1] = 0xF9;
    // The sampling index and the high bit of the channel count fill byte 2: 48000 Hz stereo gives
    // 0x4C.
    header[2] = static_cast<uint8_t>(0x40 | (index << 2) | (channels >> 2));
    // The 13-bit length spans bytes 3 to 5: length 107 puts 0 in the low bits of byte 3, 0x0D in
    // byte 4 and 0x7F in byte 5.
    header[3] = static_cast<uint8_t>((channels << 6) | (length >> 11));
    header[4] = static_cast<uint8_t>(length >> 3);
    header[5] = static_cast<uint8_t>((length << 5) | 0x1F);
    header[6] = 0xF8;
}

bool CCaptureFrameSource::IsSessionVideo(const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(m_SessionIdsMutex);
    return deviceId == m_SessionVideoId;
}

bool CCaptureFrameSource::IsSessionAudio(const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(m_SessionIdsMutex);
    return deviceId == m_SessionAudioId;
}

void CCaptureFrameSource::OnVideo(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId)
{
    if (!IsSessionVideo(deviceId))
        return;
    ++m_Frames;
    if (m_Running) {
        const int64_t stamp = frame->GetTimestamp();
        // In half-rate mode, a frame later than the last accepted one by less than kHalfRateTicks
        // is skipped. With the last accepted at 0, a frame at 4000 is skipped and one at 8000 is
        // accepted. A timestamp at or before the last accepted one is always accepted.
        if (m_HalfRate && stamp > m_LastAcceptedTimestamp && stamp - m_LastAcceptedTimestamp < kHalfRateTicks)
            return;
        m_LastAcceptedTimestamp = stamp;
        std::lock_guard<std::mutex> lock(m_ProcessorMutex);
        if (m_ProcessorThread)
            m_Context.processingQueueLength = Length(m_ProcessorThread->PushFrame(0, frame, kProcessingLimit));
    }
    // Runs for every session video frame, even when not running, so the frame counter still feeds
    // the rate.
    CalculateStats();
}

void CCaptureFrameSource::OnAudio(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId)
{
    if (!IsSessionAudio(deviceId))
        return;
    std::lock_guard<std::mutex> lock(m_ConverterMutex);
    if (m_AudioConverter)
        m_AudioConverter->Convert(this, frame);
}

void CCaptureFrameSource::OnProcessedFrame(base::CSharedObj<MediaFrame>& frame)
{
    // Frames are dropped while videoEncoderType is 0.
    if (!m_Running || m_Context.videoEncoderType == 0)
        return;
    std::lock_guard<std::mutex> lock(m_VideoEncoderMutex);
    if (m_VideoEncoderThread)
        m_Context.encoderQueueLength = Length(m_VideoEncoderThread->PushFrame(0, frame, kEncoderLimit));
}

void CCaptureFrameSource::OnFrameEncodeComplete(base::CSharedObj<MediaFrame>&,
                                                base::CSharedObj<MediaEncodedVideo>& encoded)
{
    if (!m_Running)
        return;
    const bool key = (encoded->GetFlags() & 1) != 0;
    // The queue length here comes from the previous push. Dropping starts only on a key frame
    // while the queue is full, and it lasts until a key frame arrives with the queue below the
    // limit, so sent video always resumes on a key frame. Delta frames that arrive while the queue
    // is full but dropping has not started are still sent.
    if (m_Context.videoSenderQueueLength >= kDropQueueLength) {
        if (m_Dropping || key) {
            m_Dropping = true;
            ++m_Context.skippedVideoFrames;
            return;
        }
    } else if (m_Dropping) {
        if (!key) {
            ++m_Context.skippedVideoFrames;
            return;
        }
        m_Dropping = false;
    }
    // Counted before the sender check, so encoder bitrate includes frames lost for lack of a
    // sender.
    m_EncodedVideoBytes += static_cast<int64_t>(encoded->GetSize());
    std::lock_guard<std::mutex> lock(m_SenderMutex);
    if (!m_VideoSenderThread)
        return;
    const uint32_t length = Length(m_VideoSenderThread->PushFrame(0, encoded, MediaThread::kNoLimit));
    m_Context.videoSenderQueueLength = length;
    const uint32_t smoothed = m_Context.smoothedVideoSenderQueueLength;
    // Smoothed with weight 0.9 on the old value: 40 and a new 50 give 41. The first value is taken
    // as is.
    m_Context.smoothedVideoSenderQueueLength =
        smoothed == 0 ? length : static_cast<uint32_t>(0.9 * smoothed + 0.1 * length);
}

void CCaptureFrameSource::OnH264Avcc(base::CSharedObj<VideoEncoder::Avcc>& avcc, int32_t layer)
{
    // Only one AVCC record goes out while m_AvccSent is set.
    if (!m_Running || m_AvccSent)
        return;
    const base::CSharedObj<MediaFrame> frame(new AVCCMediaFrame(avcc->GetRecordSize(), avcc->GetRecord(), layer));
    PushToVideoSender(frame, MediaThread::kNoLimit);
    m_AvccSent = true;
}

void CCaptureFrameSource::OnAudioConvert(const base::CSharedObj<MediaFrame>&,
                                         const base::CSharedObj<MediaFrame>& converted)
{
    const auto raw = converted.DynamicCast<MediaAudioRawFrame>();
    if (!raw)
        return;
    std::lock_guard<std::mutex> lock(m_AudioStageMutex);
    // With the audio encoder on, raw audio goes to the encoder and OnEncodeComplete counts its
    // bytes; otherwise the raw bytes are counted here and sent directly, wrapped as generic
    // encoded audio.
    if (m_UseAudioEncoder) {
        if (m_AudioEncoderThread)
            m_Context.audioEncoderQueueLength = Length(m_AudioEncoderThread->PushFrame(0, raw, kAudioLimit));
        return;
    }
    m_AudioBytes += static_cast<int64_t>(raw->GetSize());
    if (!m_AudioSenderThread)
        return;
    const base::CSharedObj<MediaFrame> wrapped(
        new MediaEncodedAudioGeneric(raw->GetTimestamp(), raw->GetDuration(), raw->GetSize(), raw->GetData(), 0));
    m_Context.audioSenderQueueLength = Length(m_AudioSenderThread->PushFrame(0, wrapped, kAudioLimit));
}

void CCaptureFrameSource::OnEncodeComplete(base::CSharedObj<MediaEncodedAudio>& encoded)
{
    if (!m_Running)
        return;
    base::CSharedObj<MediaFrame> frame = encoded;
    const uint8_t* data = encoded->GetData();
    const uint64_t size = encoded->GetSize();
    uint64_t sent = size;
    // Data whose first 12 bits are all ones already starts with an ADTS sync word and is sent
    // unchanged. Anything else, including data shorter than 2 bytes, gets a new header in front of
    // a copy of the payload.
    if (size < 2 || data == nullptr || (data[0] << 8 | data[1]) < 0xFFF0) {
        sent = size + kAdtsHeaderSize;
        MediaBufferRef block = MediaBufferRef::Make(sent);
        BuildAdtsHeader(block.Payload(), size, m_Context.audioSampleRate, m_Context.audioChannelCount);
        if (size != 0)
            std::memcpy(block.Payload() + kAdtsHeaderSize, data, size);
        frame = base::CSharedObj<MediaFrame>(
            new MediaEncodedAudioGeneric(encoded->GetTimestamp(), encoded->GetDuration(), sent, std::move(block), 0));
    }
    m_AudioBytes += static_cast<int64_t>(sent);
    std::lock_guard<std::mutex> lock(m_AudioStageMutex);
    if (m_AudioSenderThread)
        m_Context.audioSenderQueueLength = Length(m_AudioSenderThread->PushFrame(0, frame, kAudioLimit));
}

void CCaptureFrameSource::OnBytesSent(uint64_t bytes, int stream)
{
    // Stream 0 is counted as video and stream 1 as audio; any other stream number is ignored.
    if (stream == 0)
        m_VideoBytesSent += static_cast<int64_t>(bytes);
    else if (stream == 1)
        m_AudioBytesSent += static_cast<int64_t>(bytes);
}

void CCaptureFrameSource::OnFrameSent(const base::CSharedObj<MediaFrame>& frame, int stream)
{
    // Only MediaDataFrame frames have their size counted.
    if (const auto* data = dynamic_cast<const MediaDataFrame*>(frame.Get()))
        OnBytesSent(data->GetSize(), stream);
}

void CCaptureFrameSource::ResetStats()
{
    // The first window starts with the session, not with the host clock's origin.
    m_LastCalculation = static_cast<uint64_t>(posix::HostTime100ns());
    // Clears the queue lengths as well, so smoothing and the drop rule start fresh.
    m_Frames = 0;
    m_EncodedVideoBytes = 0;
    m_AudioBytes = 0;
    m_VideoBytesSent = 0;
    m_AudioBytesSent = 0;
    m_VideoFrameRate = 0;
    m_VideoBitRate = 0;
    m_AudioBitRate = 0;
    m_VideoNetworkBitRate = 0;
    m_AudioNetworkBitRate = 0;
    m_VideoQueueDrops = 0;
    m_AudioQueueDrops = 0;
    m_Context.processingQueueLength = 0;
    m_Context.encoderQueueLength = 0;
    m_Context.videoSenderQueueLength = 0;
    m_Context.smoothedVideoSenderQueueLength = 0;
    m_Context.audioSenderQueueLength = 0;
    m_Context.audioEncoderQueueLength = 0;
    m_Context.skippedVideoFrames = 0;
    m_Context.displayedFrameRate = 0;
}

void CCaptureFrameSource::CalculateStats()
{
    const uint64_t now = static_cast<uint64_t>(posix::HostTime100ns());
    // The host clock counts 100 ns units, so dividing by 1e7 gives seconds; a window of one second
    // or less skips the whole update.
    const double d = static_cast<double>(now - m_LastCalculation) / 1e7;
    if (d <= 1)
        return;
    {
        std::lock_guard<std::mutex> lock(m_AudioStageMutex);
        m_AudioQueueDrops = static_cast<int64_t>(DropCount(m_AudioEncoderThread) + DropCount(m_AudioSenderThread));
    }
    uint64_t videoDrops = 0;
    {
        std::lock_guard<std::mutex> lock(m_ProcessorMutex);
        videoDrops = DropCount(m_ProcessorThread);
    }
    {
        std::lock_guard<std::mutex> lock(m_SenderMutex);
        videoDrops += DropCount(m_VideoSenderThread);
    }
    m_VideoQueueDrops = static_cast<int64_t>(videoDrops);
    m_LastCalculation = now;
    // bytes*8/1024 per second: 256000 bytes over 2 s gives 1000. The exchange resets each counter,
    // so the next window counts only new bytes.
    const auto kbits = [d](std::atomic<int64_t>& bytes) {
        return static_cast<double>(bytes.exchange(0)) * 8 / 1024 / d;
    };
    m_VideoFrameRate = Average(m_VideoFrameRate, static_cast<double>(m_Frames.exchange(0)) / d);
    m_VideoBitRate = Average(m_VideoBitRate, kbits(m_EncodedVideoBytes));
    m_AudioBitRate = Average(m_AudioBitRate, kbits(m_AudioBytes));
    m_VideoNetworkBitRate = Average(m_VideoNetworkBitRate, kbits(m_VideoBytesSent));
    m_AudioNetworkBitRate = Average(m_AudioNetworkBitRate, kbits(m_AudioBytesSent));
}

void CCaptureFrameSource::GetStats(SSessionStats& stats)
{
    stats.video_streaming = true;
    stats.audio_streaming = !m_VideoOnly;
    stats.video_fps = m_VideoFrameRate;
    stats.video_bitrate = m_VideoBitRate;
    stats.audio_bitrate = m_AudioBitRate;
    stats.video_network_bitrate = m_VideoNetworkBitRate;
    stats.audio_network_bitrate = m_AudioNetworkBitRate;
    stats.video_processor_queue = static_cast<int32_t>(m_Context.processingQueueLength);
    stats.video_encoder_queue = static_cast<int32_t>(m_Context.encoderQueueLength);
    stats.display_fps = static_cast<int32_t>(m_Context.displayedFrameRate);
    stats.video_network_queue = static_cast<int32_t>(m_Context.videoSenderQueueLength);
    stats.audio_network_queue = static_cast<int32_t>(m_Context.audioSenderQueueLength);
    stats.audio_encoder_queue = static_cast<int32_t>(m_Context.audioEncoderQueueLength);
    // Video skips add queue drops to the frames removed by the drop rule.
    stats.m_video_skip = static_cast<int32_t>(m_VideoQueueDrops + m_Context.skippedVideoFrames);
    stats.m_audio_skip = static_cast<int32_t>(m_AudioQueueDrops);
    const posix::CCpuUsageTracker::SCpuTimes usage = m_CpuUsage->GetCpuUsage();
    // CPU use in percent of elapsed time, or 0 when no time has elapsed.
    stats.m_cpu_usage =
        usage.elapsed == 0 ? 0 : static_cast<int32_t>((usage.user + usage.system) * 100 / usage.elapsed);
}

} // namespace vl_fieldcast
