/*
 * Runs one streaming session that sends captured video, and audio when it can, to a network
 * client. Start checks the parameters, fills the shared session context and builds the stages in
 * order: time sender, video processor, video encoder, video sender, then audio converter, encoder
 * and sender. After that it waits for the first time datagram and only then starts the capture
 * devices. Failure callbacks do not stop the session on their own thread; they post a stop tagged
 * with the session number, which RunForSession drops once that session has ended. m_SessionMutex
 * serializes start, stop and restart, and separate mutexes guard each stage slot, the network
 * fields, the device table and the converter.
 */
#include "vl_fieldcast/CCaptureFrameSource.h"

#include <pthread.h>

#include <algorithm>
#include <stdexcept>

#include "CaptureFrameSourceLog.h"
#include "StageSlots.h"
#include "base/ToString.h"
#include "media/MediaSampleType.h"
#include "posix/Clock.h"
#include "vl_fieldcast/CCaptureFrameSourceTesting.h"
#include "vl_fieldcast/EFieldcastErrors.h"
#include "vl_fieldcast/NetworkFrames.h"
#include "vl_fieldcast/VideoStageFormats.h"

namespace capture_frame_source_testing {
namespace {

// The wait that StartCaptureSessionPipeline gives the first datagram lives in a function-local
// atomic, so CScopedFirstDatagramWait can change it and a start on another thread always reads a
// whole value.
std::atomic<uint32_t>& FirstDatagramWaitMs()
{
    static std::atomic<uint32_t> ms{vl_fieldcast::CCaptureFrameSource::kFirstDatagramWaitMs};
    return ms;
}

} // namespace

// The exchange installs the new wait and keeps the old one in a single step, so nested scopes
// restore their values in reverse order.
CScopedFirstDatagramWait::CScopedFirstDatagramWait(uint32_t ms) : m_Previous(FirstDatagramWaitMs().exchange(ms)) {}

// Puts back the wait that was in force when this scope began, not the compiled-in default.
CScopedFirstDatagramWait::~CScopedFirstDatagramWait() { FirstDatagramWaitMs() = m_Previous; }

} // namespace capture_frame_source_testing

namespace vl_fieldcast {
namespace {

constexpr int kQueueImportance = 2;
// Rate handed to the time sender thread.
constexpr int kDatagramsPerSecond = 35;
// Timescale written into both device parameter sets just before the capture devices start.
constexpr int64_t kSessionTimescale = 240000;
constexpr int kAudioRate = 48000;
// Sample-type codes for the converter: it turns kPcm32f input into kPcm16 output, and the context
// advertises kPcm16.
constexpr int32_t kPcm16 = 16;
constexpr int32_t kPcm32f = 320;
// Highest frame rate SetDisplayRate lets a display device keep from its capture format.
constexpr int64_t kMaxDisplayRate = 60;
// Shortest period allowed between two service packets, used when the configured interval rounds
// down to zero.
constexpr uint32_t kServiceIntervalFloorMs = 100;
// Length of each timed lock attempt in LockSessionForRestart, so the loop can recheck the session
// state between tries.
constexpr uint32_t kRestartLockStepMs = 20;

// Both bounds are inclusive.
bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

// A type of 0 stands for H.264 above 800 x 600.
int EffectiveEncoderType(const SSessionParams& p)
{
    // For example, type 0 at 1024 x 768 becomes 1, while type 0 at 800 x 600 stays 0; any nonzero
    // type passes through unchanged.
    return p.video_encoder_type == 0 && (p.width > 800 || p.height > 600) ? 1 : p.video_encoder_type;
}

} // namespace

CCaptureFrameSource::CCaptureFrameSource(IControl* owner, const std::string& encoderConfig)
    : m_Context(encoderConfig), m_Owner(owner)
{
    // The immediate pool runs posted session tasks and stop-sent notifications. The service pool
    // only times service packets, so CancelTasks on it never drops a posted stop.
    m_ImmediatePool = std::make_unique<posix::CTimerTaskPool>();
    m_ServicePool = std::make_unique<posix::CTimerTaskPool>();
    m_DeviceEventQueue = std::make_unique<utils::CDedicatedThreadQueue>(kQueueImportance);
    m_MonitoringQueue = std::make_unique<utils::CDedicatedThreadQueue>(kQueueImportance);
    m_DeviceHandler = std::make_unique<CDeviceHandler>(this);
    m_CpuUsage = std::make_unique<posix::CCpuUsageTracker>(1, 0, 50000000);
    m_DefaultInputNotifier = MacAudioSystemNotifier::Create(this);
}

CCaptureFrameSource::~CCaptureFrameSource()
{
    // Detached before Stop, so the teardown below runs with no observer set on the handler.
    m_DeviceHandler->DetachObserver();
    Stop();
    // No sender is left to ask for a stop or a service packet.
    m_ImmediatePool.reset();
    m_ServicePool.reset();
    StopPreviewGenerator();
    LogInfo("~CCaptureFrameSource() done");
    // The queues go before the second preview stop, which is what lets that stop catch a start
    // still waiting on them.
    m_MonitoringQueue.reset();
    m_DeviceEventQueue.reset();
    StopPreviewGenerator(); // a start that was still queued
    m_DefaultInputNotifier.reset();
    StopAudioConverter();
    m_CpuUsage.reset();
    // The handler goes last, after every step above that calls into it.
    m_DeviceHandler.reset();
}

void CCaptureFrameSource::ResetControl()
{
    // m_Owner is cleared under m_OwnerMutex, the mutex that guards it.
    Lock lock(m_OwnerMutex);
    m_Owner = nullptr;
}

uint64_t CCaptureFrameSource::SessionTimeNow() const
{
    // Host time in 100 ns units is converted through the context, whose sessionStart is set when
    // the pipeline starts.
    return SessionTime(m_Context, static_cast<uint64_t>(posix::HostTime100ns()));
}

int CCaptureFrameSource::IsSessionRunning() const
{
    // m_Stopping is set before m_Running is cleared in StopLocked, so a stop in progress still
    // reports the session as running.
    return m_Running || m_Stopping ? FieldcastSessionRunning : FieldcastOk;
}

std::string CCaptureFrameSource::RunningInstanceId()
{
    // Start and StopLocked write the id under m_NetworkMutex, so a copy is taken under the same
    // lock.
    Lock lock(m_NetworkMutex);
    return m_RunningInstanceId;
}

int CCaptureFrameSource::CheckParams(const SNetworkParams& network, const SSessionParams& session) const
{
    // A start is refused if the address is empty, the video and audio ports are equal, a picture
    // side is outside 1..kMaxPictureSide, the bitrate is outside 1..kMaxVideoBitRate, there are
    // more than kMaxAudioChannels channels, or the encoder (after the type-0 mapping) does not
    // take that picture size.
    const bool bad = network.address.empty() || network.videoStreamPort == network.audioStreamPort ||
                     !InRange(session.width, 1, kMaxPictureSide) || !InRange(session.height, 1, kMaxPictureSide) ||
                     !InRange(session.video_encoder_bitrate, 1, kMaxVideoBitRate) ||
                     session.audioChannelCount > kMaxAudioChannels ||
                     !EncoderTakesPictures(EffectiveEncoderType(session), session.width, session.height);
    return bad ? FieldcastBadNetworkParams : FieldcastOk;
}

int CCaptureFrameSource::Start(const SNetworkParams& network, const SSessionParams& session)
{
    Lock lock(m_SessionMutex);
    // A refused start leaves the streaming session's parameters alone.
    if (m_Running)
        return FieldcastSessionRunning;
    // The display name is copied inside the network lock, so the connect notification at the end
    // can use it without the lock.
    std::string clientName;
    {
        // The network fields and session parameters are stored before CheckParams runs, so a start
        // rejected for bad parameters still leaves the new values in place.
        Lock net(m_NetworkMutex);
        m_VideoPort = network.videoStreamPort;
        m_TimePort = network.timeServicePort;
        m_AudioPort = network.audioStreamPort;
        m_Address = network.address;
        m_ClientName = network.clientName;
        m_ClientId = network.clientId;
        clientName = m_ClientName.empty() ? m_Address : m_ClientName;
    }
    m_SessionParams = session;
    SetSessionIds(session.videoDeviceId, session.audioDeviceId);
    if (CheckParams(network, session) != FieldcastOk)
        return FieldcastBadNetworkParams;
    ++m_SessionNumber; // the stages of this start report under its number
    ResetStats();
    // Cleared for every start; the audio steps set it again if audio cannot run.
    m_VideoOnly = false;
    // FillContext also writes the effective encoder type back into m_SessionParams.
    FillContext();
    // Cleared before the pipeline waits, so only a datagram from this start can release that wait.
    m_FirstDatagram.SetFalse();
    const bool started = StartCaptureSession();
    if (started) {
        Lock net(m_NetworkMutex);
        // The instance id is published only when the session actually started.
        m_RunningInstanceId = m_Context.sessionText;
    }
    m_Running = started;
    LogInfo(Fmt("[CCaptureFrameSource] Desktop Frame Source has started %0%").Arg(started ? "OK" : "ERROR").Str());
    if (!started)
        return FieldcastStartException;
    Notify([&](IControl& owner) { owner.OnClientConnected(clientName); });
    return FieldcastOk;
}

void CCaptureFrameSource::SetSessionIds(const std::string& video, const std::string& audio)
{
    std::lock_guard<std::mutex> lock(m_SessionIdsMutex);
    m_SessionVideoId = video;
    m_SessionAudioId = audio;
}

void CCaptureFrameSource::FillContext()
{
    SSessionParams& p = m_SessionParams;
    m_Context.sessionText = p.instanceId;
    m_Context.width = static_cast<uint64_t>(p.width);
    m_Context.height = static_cast<uint64_t>(p.height);
    m_Context.captureCursor = p.captureMouseCursor;
    m_Context.useBlt = p.use_capture_blt;
    p.video_encoder_type = EffectiveEncoderType(p);
    m_Context.videoEncoderType = p.video_encoder_type;
    m_Context.videoBitRate = p.video_encoder_bitrate;
    m_Context.useServicePackets = p.useServicePackets;
    m_Context.servicePacketIntervalMs = p.servicePacketsIntervalMsec;
    m_UseAudioEncoder = p.useAudioEncoder;
}

bool CCaptureFrameSource::StartCaptureSession()
{
    // The table is locked for look-ups only: the device handler's threads take it inside their
    // own locks, which the pipeline start takes in turn.
    SCaptureDeviceParams videoParams;
    {
        Lock table(m_DeviceTableMutex);
        const auto video = m_DeviceTable.find(m_SessionParams.videoDeviceId);
        // A video device that is unknown or inactive fails the start before any stage is built.
        if (video == m_DeviceTable.end() || !video->second->is_active)
            return false;
        videoParams.device = video->second;
        // GetDefaultVideoFormat can throw; the error is logged and the start fails while the table
        // lock is still held.
        try {
            m_Context.captureFormat = video->second->GetDefaultVideoFormat();
        } catch (const std::exception& e) {
            LogError(Fmt("CCaptureFrameSource::StartCaptureSession %0%").Arg(e.what()).Str());
            return false;
        }
    }
    {
        Lock settings(m_SettingsMutex);
        m_CurrentVideoDeviceId = m_SessionParams.videoDeviceId;
        m_CurrentAudioDeviceId = m_SessionParams.audioDeviceId;
    }
    Notify([&](IControl& owner) {
        owner.OnCurrentDevicesChanged(m_SessionParams.videoDeviceId, m_SessionParams.audioDeviceId);
    });
    // Only display devices get a display rate. Other devices take their timing from the capture
    // format in SetVideoTiming.
    if (videoParams.device->kind == DeviceKindDisplay)
        SetDisplayRate(videoParams);
    const std::shared_ptr<SDeviceInfo> audio = ResolveAudioDevice();
    // Set again because ResolveAudioDevice may have replaced an empty audio id with the default
    // device's id.
    SetSessionIds(m_SessionParams.videoDeviceId, m_SessionParams.audioDeviceId);
    // With no audio device the pipeline starts video-only.
    if (!audio) {
        LogInfo(Fmt("CCaptureFrameSource::StartCaptureSession StartCaptureSession %0%")
                    .Arg(m_SessionParams.videoDeviceId)
                    .Str());
        return StartCaptureSessionPipeline(videoParams, nullptr);
    }
    SCaptureDeviceParams audioParams;
    audioParams.device = audio;
    LogInfo(Fmt("CCaptureFrameSource::StartCaptureSession StartCaptureSession %0%, %1%")
                .Arg(m_SessionParams.videoDeviceId)
                .Arg(m_SessionParams.audioDeviceId)
                .Str());
    return StartCaptureSessionPipeline(videoParams, &audioParams);
}

void CCaptureFrameSource::SetDisplayRate(SCaptureDeviceParams& video)
{
    const MediaVideoFormat& format = m_Context.captureFormat;
    // Any nonzero max_fps is forced to 30 fps, stored as an interval of 33 in a scale of 1000.
    if (m_SessionParams.max_fps != 0) {
        m_SessionParams.max_fps = 30;
        video.display_interval_scale = 1000;
        video.display_interval = 33;
    } else if (format.timescale != 0 && format.frameDuration != 0 &&
               format.timescale <= static_cast<uint64_t>(kMaxDisplayRate) * format.frameDuration) {
        video.display_interval_scale = static_cast<int64_t>(format.timescale);
        video.display_interval = static_cast<int64_t>(format.frameDuration);
    } else {
        video.display_interval_scale = kMaxDisplayRate * 1000;
        video.display_interval = 1000;
    }
    video.capture_mouse_cursor = m_Context.captureCursor;
    video.display_option = m_Context.useBlt;
}

std::shared_ptr<SDeviceInfo> CCaptureFrameSource::ResolveAudioDevice()
{
    // "none" means no audio. An empty id means the session follows the default input, and the
    // resolved id is written back into the session parameters. Only presence in the table is
    // checked here, not is_active.
    m_AudioFollowsDefault = false;
    std::string& id = m_SessionParams.audioDeviceId;
    if (id == "none")
        return nullptr;
    if (id.empty()) {
        m_AudioFollowsDefault = true;
        id = GetDefaultAudioRenderDeviceUnicId();
        if (id.empty()) {
            LogInfo("CCaptureFrameSource::StartCaptureSession default audio device is not found");
            return nullptr;
        }
    }
    Lock table(m_DeviceTableMutex);
    const auto found = m_DeviceTable.find(id);
    if (found == m_DeviceTable.end()) {
        LogInfo(Fmt("CCaptureFrameSource::StartCaptureSession audio device %0% is not found").Arg(id).Str());
        return nullptr;
    }
    return found->second;
}

std::string CCaptureFrameSource::GetDefaultAudioRenderDeviceUnicId()
{
    return DefaultAudioInputUri("CCaptureFrameSource::GetDefaultAudioRenderDeviceUnicId");
}

void CCaptureFrameSource::StartAudioConverter()
{
    const int channels = m_SessionParams.audioChannelCount;
    LogInfo(Fmt("[SOURCE] Start AUDIO converter from %0%, %1%, %2% to %3%, %4%, %5%")
                .Arg(std::to_string(kAudioRate))
                .Arg(std::to_string(channels))
                .Arg(SampleTypeToString(kPcm32f))
                .Arg(std::to_string(kAudioRate))
                .Arg(std::to_string(channels))
                .Arg(SampleTypeToString(kPcm16))
                .Str());
    try {
        // The converter goes from 48000 Hz 32-bit float to 48000 Hz 16-bit with the same channel
        // count, and runs on its own thread at critical importance.
        const base::CSharedObj<AudioConvertor> converter(
            new AudioConvertor(kAudioRate, kPcm32f, channels, kAudioRate, kPcm16, channels, true));
        base::CSharedObj<AudioConvertorThread> thread(
            new AudioConvertorThread(converter, base::eTaskImportanceCritical));
        // The mutex is held only for the swap, so StopAudioConverter can take the thread out and
        // stop it without holding the lock.
        std::lock_guard<std::mutex> lock(m_ConverterMutex);
        m_AudioConverter = std::move(thread);
    } catch (const std::exception& e) {
        LogError(Fmt("[AUDIO SOURCE] audio convertor create failed %0%").Arg(e.what()).Str());
        // A converter that cannot be built turns the session video-only instead of failing it.
        m_VideoOnly = true;
    }
    // These audio fields are filled even when the converter failed.
    m_Context.audioSampleRate = kAudioRate;
    m_Context.audioChannelCount = static_cast<uint64_t>(channels);
    m_Context.audioSampleType = kPcm16;
}

void CCaptureFrameSource::StopAudioConverter()
{
    base::CSharedObj<AudioConvertorThread> converter;
    {
        std::lock_guard<std::mutex> lock(m_ConverterMutex);
        // The thread is taken out under the lock and stopped outside it. A second call finds the
        // slot empty and does nothing.
        converter = std::move(m_AudioConverter);
    }
    if (converter)
        converter->Stop();
}

void CCaptureFrameSource::SetVideoTiming(const SCaptureDeviceParams& video)
{
    // Display devices use the interval from SetDisplayRate; other devices use the capture format's
    // timescale and frame duration.
    if (video.device->kind != DeviceKindDisplay) {
        m_Context.timescale = m_Context.captureFormat.timescale;
        m_Context.frameDuration = static_cast<int>(m_Context.captureFormat.frameDuration);
        return;
    }
    m_Context.timescale = static_cast<uint64_t>(video.display_interval_scale);
    m_Context.frameDuration = static_cast<int>(video.display_interval);
}

bool CCaptureFrameSource::StartCaptureSessionPipeline(SCaptureDeviceParams& video, SCaptureDeviceParams* audio)
{
    LogInfo("StartCaptureSessionPipeline");
    // Audio stages start only when a device was resolved. Each later audio failure only turns the
    // session video-only.
    if (audio != nullptr)
        StartAudioConverter();
    else
        m_VideoOnly = true;
    SetVideoTiming(video);
    // sessionStart is taken after the timing is set and before any stage starts; it becomes the
    // devices' start_time below.
    m_Context.sessionStart = static_cast<uint64_t>(posix::HostTime100ns());
    if (!StartVideoChain())
        return false;
    if (!m_VideoOnly && !StartAudioEncoder())
        m_VideoOnly = true;
    if (!m_VideoOnly && !StartAudioNetworkStream()) {
        StopAudioEncoder();
        m_VideoOnly = true;
    }
    // OnFirstPacketSent releases this wait. Without a datagram in time, every stage is torn down
    // and the start fails.
    if (!m_FirstDatagram.Wait(capture_frame_source_testing::FirstDatagramWaitMs())) {
        LogError("StartCaptureSessionPipeline ERROR the time sender did not start");
        StopStages();
        return false;
    }
    video.timescale = kSessionTimescale;
    video.start_time = static_cast<int64_t>(m_Context.sessionStart);
    video.output_channels = m_SessionParams.audioChannelCount;
    // Audio parameters go to the devices only if audio survived the stage starts.
    if (!StartCaptureDevices(video, m_VideoOnly ? nullptr : audio)) {
        LogError("StartCaptureSessionPipeline ERROR the video device did not start");
        // The device handler is stopped as well, in case some device had started before the
        // failure.
        m_DeviceHandler->StopCaptureSession();
        StopStages();
        return false;
    }
    std::set<std::string> ids{video.device->id};
    if (audio != nullptr && m_VideoOnly)
        StopAudioChain(std::string()); // its device never started
    else if (audio != nullptr)
        ids.insert(audio->device->id);
    // Reports the ids of the devices that were started, which is the audio device only if audio is
    // still on.
    Notify([&](IControl& owner) { owner.OnSessionStarted(ids); });
    // Sends the first service packet; each later one is armed by OnServicePacketSent.
    if (m_Context.useServicePackets)
        SendServicePacket();
    return true;
}

bool CCaptureFrameSource::StartCaptureDevices(SCaptureDeviceParams& video, SCaptureDeviceParams* audio)
{
    if (audio == nullptr)
        return m_DeviceHandler->StartCaptureDevice(video);
    // The audio device takes its timescale, start time and channel count from the video
    // parameters, so both devices share one time base.
    audio->timescale = kSessionTimescale;
    audio->start_time = video.start_time;
    audio->output_channels = video.output_channels;
    const CDeviceHandler::SSessionDevices started = m_DeviceHandler->StartCaptureDevice(video, *audio);
    // Audio failing while video starts only drops the audio chain; the result depends on the video
    // device alone.
    if (started.video && !started.audio) {
        LogError(
            Fmt("StartCaptureSessionPipeline ERROR the audio device %0% did not start").Arg(audio->device->id).Str());
        StopAudioChain(audio->device->id);
    }
    return started.video;
}

void CCaptureFrameSource::StopAudioChain(const std::string& audioId)
{
    StopAudioEncoder();
    StopAudioNetworkThread();
    StopAudioConverter();
    // The device is not stopped when IsSessionVideo says the same id serves as the session's video
    // device.
    if (!audioId.empty() && !IsSessionVideo(audioId))
        m_DeviceHandler->StopCaptureDevice(audioId);
    m_VideoOnly = true; // once nothing is sent any more
}

void CCaptureFrameSource::TurnVideoOnly()
{
    // Does nothing if audio is already off, so repeated reports stop the chain once.
    if (m_VideoOnly)
        return;
    std::string audioId;
    {
        std::lock_guard<std::mutex> lock(m_SessionIdsMutex);
        // Read under m_SessionIdsMutex, the mutex SetSessionIds writes under.
        audioId = m_SessionAudioId;
    }
    LogError(Fmt("[CCaptureFrameSource] the audio device %0% stopped and did not come back: the session goes on "
                 "video-only")
                 .Arg(audioId)
                 .Str());
    StopAudioChain(audioId);
}

bool CCaptureFrameSource::StartVideoChain()
{
    // Each failure stops the stages that started before it, so a failed chain leaves nothing
    // running.
    if (!StartSynchroPacketSender())
        return false;
    if (!StartProcessor()) {
        StopUdpTimeService();
        return false;
    }
    if (!StartVideoEncoder()) {
        StopVideoProcessor();
        StopUdpTimeService();
        return false;
    }
    if (!StartVideoNetworkStream()) {
        StopVideoProcessor();
        StopVideoEncoder();
        StopUdpTimeService();
        return false;
    }
    return true;
}

void CCaptureFrameSource::StopStages()
{
    // Stops every stage whether or not it started; this is used both for failed starts and for a
    // normal stop.
    StopAudioConverter();
    StopVideoProcessor();
    StopVideoEncoder();
    StopAudioEncoder();
    StopUdpTimeService();
    StopVideoNetworkThread();
    StopAudioNetworkThread();
}

namespace {

// Runs a stage start; a std::exception is logged as "<name> ERROR <text>" and gives false.
template <class F>
bool TryStart(const char* name, F start)
{
    try {
        start();
        return true;
    } catch (const std::exception& e) {
        LogError(Fmt("%0% ERROR %1%").Arg(name).Arg(e.what()).Str());
        return false;
    }
}

} // namespace

bool CCaptureFrameSource::StartSynchroPacketSender()
{
    return TryStart("StartSynchroPacketSender", [&] {
        // The time sender has no slot mutex; StopUdpTimeService resets it directly.
        m_TimeSender = std::make_unique<CUdpTimeThread>(m_Address, m_TimePort, kDatagramsPerSecond, m_Context, this);
    });
}

bool CCaptureFrameSource::StartProcessor()
{
    return TryStart("StartProcessor", [&] {
        // Each stage is published under its own slot mutex, except the audio encoder and audio
        // sender, which share m_AudioStageMutex.
        PublishStage(m_ProcessorMutex, m_Processor, m_ProcessorThread,
                     std::make_unique<CVideoProcessingThread>(this, this), &m_Context);
    });
}

bool CCaptureFrameSource::StartVideoEncoder()
{
    return TryStart("StartVideoEncoder", [&] {
        PublishStage(m_VideoEncoderMutex, m_VideoEncoder, m_VideoEncoderThread,
                     std::make_unique<CVideoEncoderThread>(this, this, this), &m_Context);
    });
}

bool CCaptureFrameSource::StartVideoNetworkStream()
{
    return TryStart("StartVideoNetworkStream", [&] {
        // m_SenderMutex also guards PushToVideoSender, so pushes cannot overlap the sender's
        // deletion.
        PublishStage(m_SenderMutex, m_VideoSender, m_VideoSenderThread,
                     std::make_unique<CNetworkThread>(m_Address, m_VideoPort, this), &m_Context);
    });
}

bool CCaptureFrameSource::StartAudioEncoder()
{
    return TryStart("StartAudioEncoder", [&] {
        PublishStage(m_AudioStageMutex, m_AudioEncoder, m_AudioEncoderThread,
                     std::make_unique<CAudioEncoderThread>(this, this), &m_Context);
    });
}

bool CCaptureFrameSource::StartAudioNetworkStream()
{
    return TryStart("StartAudioNetworkStream", [&] {
        PublishStage(m_AudioStageMutex, m_AudioSender, m_AudioSenderThread,
                     std::make_unique<CNetworkThread>(m_Address, m_AudioPort, this), &m_Context);
    });
}

void CCaptureFrameSource::StopUdpTimeService()
{
    m_TimeSender.reset();
    LogInfo("StopUdpTimeService Done");
}

void CCaptureFrameSource::StopVideoProcessor()
{
    DeleteStage(m_ProcessorMutex, m_ProcessorThread, m_Processor);
    LogInfo("StopVideoProcessor Done");
}

void CCaptureFrameSource::StopVideoEncoder()
{
    DeleteStage(m_VideoEncoderMutex, m_VideoEncoderThread, m_VideoEncoder);
    LogInfo("StopVideoEncoder Done");
}

void CCaptureFrameSource::StopAudioEncoder()
{
    DeleteStage(m_AudioStageMutex, m_AudioEncoderThread, m_AudioEncoder);
    LogInfo("StopAudioEncoder Done");
}

void CCaptureFrameSource::StopVideoNetworkThread()
{
    DeleteStage(m_SenderMutex, m_VideoSenderThread, m_VideoSender);
    LogInfo("StopVideoNetworkThread Done");
}

void CCaptureFrameSource::StopAudioNetworkThread()
{
    DeleteStage(m_AudioStageMutex, m_AudioSenderThread, m_AudioSender);
    LogInfo("StopAudioNetworkThread Done");
}

void CCaptureFrameSource::StopCaptureSession()
{
    // Pending service packets are cancelled before the devices and stages stop, and again
    // afterwards.
    CancelServicePackets();
    m_DeviceHandler->StopCaptureSession();
    LogInfo("DeviceHandler::StopCaptureSession Done");
    StopStages();
    // The video sender may have re-armed the timer until it was gone.
    CancelServicePackets();
    Notify([](IControl& owner) { owner.OnSessionStopped(); });
}

void CCaptureFrameSource::Stop()
{
    Lock lock(m_SessionMutex);
    StopLocked();
}

void CCaptureFrameSource::RunForSession(uint64_t session, SessionAction action)
{
    Lock lock(m_SessionMutex);
    // Requests from an ended session are dropped. For example, a stop posted under session 3 that
    // runs after session 4 started leaves session 4 alone.
    if (!m_Running || m_SessionNumber != session) {
        LogInfo("[CCaptureFrameSource] the session asked for has already ended");
        return;
    }
    (this->*action)();
}

// A stop with no session running (one that a failure stopped already) raises nothing.
void CCaptureFrameSource::StopLocked()
{
    if (!m_Running)
        return;
    Notify([](IControl& owner) { owner.OnClientDisconnected(); });
    m_AvccSent = false;
    // m_Stopping is set before m_Running is cleared, so IsSessionRunning never reports idle
    // mid-stop, and LockSessionForRestart stops retrying.
    m_Stopping = true;
    m_Running = false;
    StopCaptureSession();
    LogInfo("Desktop Frame Source has stopped");
    // Reset so the next start waits for a fresh first datagram.
    m_FirstDatagram.SetFalse();
    {
        Lock net(m_NetworkMutex);
        m_RunningInstanceId.clear();
    }
    // Cleared only after the whole teardown and the instance id reset are done.
    m_Stopping = false;
    Notify([](IControl& owner) { owner.OnCaptureFrameSourceStopped(); });
}

bool CCaptureFrameSource::LockSessionForRestart()
{
    // A stop or start holds the session mutex while it waits for the device threads, one of which
    // may be the caller: give up once no session streams.
    while (m_Running && !m_Stopping) {
        // pthread_mutex_timedlock takes an absolute wall-clock deadline, so each attempt waits up
        // to 20 ms past now. The loop rechecks the flags between attempts.
        const posix::CTimespec due = posix::AddMilliseconds(GetWallClock(), kRestartLockStepMs);
        const timespec abs = due.ToTimespec();
        if (pthread_mutex_timedlock(m_SessionMutex.Native(), &abs) == 0)
            return true;
    }
    return false;
}

bool CCaptureFrameSource::RestartCaptureSessionPipeline()
{
    if (!LockSessionForRestart())
        return false;
    const bool result = RestartLocked();
    // The lock was taken through the native handle rather than a guard, so it is released by hand.
    m_SessionMutex.Unlock();
    return result;
}

bool CCaptureFrameSource::RestartLocked()
{
    // A stop may have run while the lock was being taken.
    if (!m_Running)
        return false;
    LogInfo("[CCaptureFrameSource::RestartCaptureSessionPipeline] start");
    // Only the processor and the video encoder are rebuilt; the time sender, the network senders
    // and the devices keep running.
    StopVideoProcessor();
    StopVideoEncoder();
    {
        Lock table(m_DeviceTableMutex);
        const auto found = m_DeviceTable.find(m_SessionParams.videoDeviceId);
        // If the device is still active, its timing is refreshed from its current default format.
        // Otherwise, or if the call throws, the old timing stays.
        if (found != m_DeviceTable.end() && found->second->is_active) {
            try {
                m_Context.captureFormat = found->second->GetDefaultVideoFormat();
                m_Context.timescale = m_Context.captureFormat.timescale;
                m_Context.frameDuration = static_cast<int>(m_Context.captureFormat.frameDuration);
            } catch (const std::exception& e) {
                LogError(Fmt("[CCaptureFrameSource::RestartCaptureSessionPipeline] %0%").Arg(e.what()).Str());
            }
        }
    }
    if (!StartProcessor()) {
        // A failure posts a stop instead of stopping here. The posted task is dropped if this
        // session ends before it runs.
        PostStop();
        return false;
    }
    if (!StartVideoEncoder()) {
        StopVideoProcessor();
        PostStop();
        return false;
    }
    LogInfo("[CCaptureFrameSource::RestartCaptureSessionPipeline] done");
    return true;
}

void CCaptureFrameSource::PushToVideoSender(const base::CSharedObj<MediaFrame>& frame, uint64_t limit)
{
    std::lock_guard<std::mutex> lock(m_SenderMutex);
    // With no sender in the slot, the frame is dropped.
    if (m_VideoSenderThread)
        m_VideoSenderThread->PushFrame(0, frame, limit);
}

void CCaptureFrameSource::SendServicePacket()
{
    // Queued behind the waiting pictures: a service packet never costs a picture.
    PushToVideoSender(base::CSharedObj<MediaFrame>(new SystemServiceNetworkFrame(0, 0)), MediaThread::kNoLimit);
}

void CCaptureFrameSource::CancelServicePackets()
{
    // Clearing the flag lets the next OnServicePacketSent arm the timer again.
    m_ServicePool->CancelTasks();
    m_ServiceTaskPending = false;
}

void CCaptureFrameSource::ServicePacketTask(void* self)
{
    auto* source = static_cast<CCaptureFrameSource*>(self);
    // Cleared before sending, so the callback for this packet can arm the next one.
    source->m_ServiceTaskPending = false;
    source->SendServicePacket();
}

// A device stop's packet arms the timer only when no task waits, so each stop does not start a
// chain of packets of its own.
void CCaptureFrameSource::OnServicePacketSent()
{
    if (!m_Context.useServicePackets) {
        CancelServicePackets();
        return;
    }
    // The exchange both tests and sets the flag, so two callbacks at once cannot arm two timers.
    if (m_ServiceTaskPending.exchange(true))
        return;
    const int interval = std::max(m_Context.servicePacketIntervalMs, 0);
    // The interval is rounded down to whole seconds, with 100 ms as the floor. For example, 2500
    // gives 2000, while 800 or any negative value gives 100.
    const uint32_t ms = std::max<uint32_t>(static_cast<uint32_t>(interval / 1000) * 1000, kServiceIntervalFloorMs);
    try {
        m_ServicePool->AddTask(posix::AddMilliseconds(GetWallClock(), ms), &ServicePacketTask, this);
    } catch (const std::exception& e) {
        // A failed arm clears the flag, so a later packet can try again.
        m_ServiceTaskPending = false;
        LogInfo(Fmt("[CCaptureFrameSource] OnServicePacketSent %0%").Arg(e.what()).Str());
    }
}

void CCaptureFrameSource::SendSystemStopPacket()
{
    LogInfo("[CCaptureFrameSource] SendSystemStopPacket");
    // Pushed with a limit of 1, unlike service packets, which use kNoLimit.
    PushToVideoSender(base::CSharedObj<MediaFrame>(new SystemStopNetworkFrame()), 1);
}

void CCaptureFrameSource::SessionTask(void* request)
{
    // The request points into m_SessionRequests, so it is copied before its entry is erased. The
    // action then runs without m_SessionRequestsMutex held, so it can post again.
    const SSessionRequest task = *static_cast<SSessionRequest*>(request);
    {
        std::lock_guard<std::mutex> lock(task.source->m_SessionRequestsMutex);
        task.source->m_SessionRequests.remove_if([&](const SSessionRequest& r) { return &r == request; });
    }
    task.source->RunForSession(task.session, task.action);
}

void CCaptureFrameSource::StopSentTask(void* self)
{
    // Runs on the immediate pool, so the owner is notified off the thread that reported the stop.
    static_cast<CCaptureFrameSource*>(self)->Notify([](IControl& owner) { owner.OnSystemStopSent(); });
}

void CCaptureFrameSource::PostStop() { PostSessionTask(&CCaptureFrameSource::StopLocked); }

void CCaptureFrameSource::PostSessionTask(SessionAction action)
{
    // Tagging the request with the current session number lets RunForSession ignore it once that
    // session has ended.
    const uint64_t session = m_SessionNumber;
    std::lock_guard<std::mutex> lock(m_SessionRequestsMutex);
    // A request for the same session and action that is already queued is not queued a second
    // time.
    for (const SSessionRequest& queued : m_SessionRequests)
        if (queued.session == session && queued.action == action)
            return; // once per session
    m_SessionRequests.push_back(SSessionRequest{this, session, action});
    try {
        // The pool gets a pointer to the queued entry, and SessionTask erases that entry. If
        // AddTask throws, the entry is removed again here.
        m_ImmediatePool->AddTask(posix::CTimespec(0, 0), &SessionTask, &m_SessionRequests.back());
    } catch (const std::exception& e) {
        m_SessionRequests.pop_back();
        LogError(Fmt("[CCaptureFrameSource] PostSessionTask %0%").Arg(e.what()).Str());
    }
}

// Releases the first-datagram wait in StartCaptureSessionPipeline.
void CCaptureFrameSource::OnFirstPacketSent() { m_FirstDatagram.SetTrue(); }

void CCaptureFrameSource::OnNetworkThreadError()
{
    LogInfo("[CCaptureFrameSource] OnNetworkThreadError");
    // Posted rather than run inline; repeated errors in one session queue a single stop.
    PostStop();
}

void CCaptureFrameSource::OnStageFailed()
{
    LogInfo("[CCaptureFrameSource] OnStageFailed");
    PostStop();
}

void CCaptureFrameSource::OnStopStream()
{
    LogInfo("[CCaptureFrameSource] OnStopStream");
    // The owner's notification is posted to the immediate pool instead of being made on the
    // calling thread.
    m_ImmediatePool->AddTask(posix::CTimespec(0, 0), &StopSentTask, this);
}

} // namespace vl_fieldcast
