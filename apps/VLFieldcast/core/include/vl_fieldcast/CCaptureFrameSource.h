#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/NoCopy.h"
#include "base/SharedObj.h"
#include "encoders/AudioEncoder.h"
#include "encoders/VideoEncoder.h"
#include "mac/MacAudioSystemNotifier.h"
#include "media/AudioConvertorThread.h"
#include "plist/CPlist.h"
#include "posix/CCpuUsageTracker.h"
#include "posix/CTimerTaskPool.h"
#include "utils/CDedicatedThreadQueue.h"
#include "utils/CMutex.h"
#include "utils/CWaitableCondition.h"
#include "utils/MediaThread.h"
#include "vl_fieldcast/CAudioEncoderThread.h"
#include "vl_fieldcast/CDeviceHandler.h"
#include "vl_fieldcast/CFieldcastPreviewVideoFrame.h"
#include "vl_fieldcast/CNetworkThread.h"
#include "vl_fieldcast/CUdpTimeThread.h"
#include "vl_fieldcast/CVideoEncoderThread.h"
#include "vl_fieldcast/CVideoPreviewGeneratorThread.h"
#include "vl_fieldcast/CVideoProcessingThread.h"
#include "vl_fieldcast/ControlProtocol.h"
#include "vl_fieldcast/IStageFailureObserver.h"
#include "vl_fieldcast/SDeviceInfo.h"
#include "vl_fieldcast/SPipelineContext.h"
#include "vl_fieldcast/SSessionStats.h"

namespace vl_fieldcast_settings {
struct SFieldcastSettings;
}

namespace vl_fieldcast {

// Devices by id.
using DeviceMap = std::map<std::string, std::shared_ptr<SDeviceInfo>>;

// The streaming core: keeps the device table, builds and tears down one session's pipeline of
// stage threads and senders, moves media between the stages and runs the device previews.
class CCaptureFrameSource : public CVideoProcessingThread::IControl,
                            public AudioEncoder::EncodeCompleteObserver,
                            public VideoEncoder::FrameEncodeCompleteObserver,
                            public VideoEncoder::H264AvccObserver,
                            public CNetworkThread::IControl,
                            public CUdpTimeThread::IControl,
                            public CDeviceHandler::IObserver,
                            public AudioConvertorThread::Observer,
                            public CVideoPreviewGeneratorThread::IControl,
                            public MacAudioSystemNotifier::IObserver,
                            public IStageFailureObserver,
                            private base::CNoCopy {
public:
    // What the source reports to its owner; each call is made with the owner mutex held and only
    // while an owner is set. A handler must not call back into this object.
    class IControl {
    public:
        virtual void OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                               const std::set<int>& detected) = 0;
        // `info` is the caller's own copy of the table's record.
        virtual void OnDeviceConfigurationChanged(std::shared_ptr<SDeviceInfo> info, bool plugged) = 0;
        virtual void OnSessionStarted(const std::set<std::string>& deviceIds) = 0;
        virtual void OnSessionStopped() = 0;
        virtual void OnDeviceCaptureSessionError(const std::string& deviceId) = 0;
        virtual void OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>& preview) = 0;
        virtual void OnCurrentDevicesChanged(const std::string& videoDeviceId, const std::string& audioDeviceId) = 0;
        virtual void OnAudioPreview(const std::string& deviceId, const int32_t* samples, uint32_t frames) = 0;
        virtual void OnDeviceIsAvailable(const std::string& deviceId) = 0;
        virtual void OnDeviceStopped(const std::string& deviceId, int64_t stopTime) = 0;
        virtual void OnClientConnected(const std::string& clientName) = 0;
        virtual void OnClientDisconnected() = 0;
        virtual void OnCaptureFrameSourceStopped() = 0;
        virtual void OnSystemStopSent() = 0;
        virtual ~IControl() = default;
    };

    // Limits on what a switcher may ask of a session.
    static constexpr int64_t kMaxPictureSide = 8192;
    static constexpr int32_t kMaxVideoBitRate = 1000000; // kbit/s
    // The capture path carries one left/right pair.
    static constexpr int kMaxAudioChannels = 2;
    // How long a start waits for the time sender's first datagram.
    static constexpr uint32_t kFirstDatagramWaitMs = 5000;

    // Builds the device handler, whose devices are reported into the table as they are found.
    CCaptureFrameSource(IControl* owner, const std::string& encoderConfig);
    ~CCaptureFrameSource();

    // Starts a session: FieldcastOk, FieldcastBadNetworkParams (23) for parameters that cannot
    // stream, FieldcastSessionRunning (22) while a session streams, FieldcastStartException (15)
    // when the pipeline does not start (the start can then be tried again).
    int Start(const SNetworkParams& network, const SSessionParams& session);
    // Stops the session, if any; always raises OnClientDisconnected and OnCaptureFrameSourceStopped.
    void Stop();
    void ResetControl();
    void SendSystemStopPacket();
    // FieldcastSessionRunning while a session streams or stops, else FieldcastOk.
    int IsSessionRunning() const;
    // Whether a session streams.
    bool IsRunning() const { return m_Running; }
    // The instance id of the streaming session; empty while none streams.
    std::string RunningInstanceId();

    // Statistics of the running (or last) session, copied into `stats`.
    void GetStats(SSessionStats& stats);
    // The "/info" body.
    void GetComputerInfo(std::string& body);
    // Copies of the table's records into `devices` (other entries stay).
    void GetDevices(DeviceMap& devices);
    // Replaces the records of the given ids that are in the table by copies of the given ones.
    void UpdateDevices(const DeviceMap& devices);
    void GetChangeTimestamps(uint64_t& changeInfo, uint64_t& forceRestart);

    // Previews, each run as a task on the monitoring queue.
    void StartMonitoringSession(const DeviceMap& devices);
    void AttachMonitoringDevice(const std::shared_ptr<SDeviceInfo>& device);
    void StopMonitoringSession();
    void ChangeMonitoringParams(const std::shared_ptr<SDeviceInfo>& device);
    void UpdateDeviceSettings(const std::shared_ptr<SDeviceInfo>& device);

    void SetSettings(const vl_fieldcast_settings::SFieldcastSettings& settings);
    void SetPreviewArea(const SPreviewArea& area);
    // Takes only the cursor choice.
    void UpdateSessionParams(const SSessionParams& params);

    // CVideoProcessingThread::IControl
    void OnProcessedFrame(base::CSharedObj<MediaFrame>& frame) override;
    // AudioEncoder::EncodeCompleteObserver
    void OnEncodeComplete(base::CSharedObj<MediaEncodedAudio>& encoded) override;
    // VideoEncoder::FrameEncodeCompleteObserver
    void OnFrameEncodeComplete(base::CSharedObj<MediaFrame>& source,
                               base::CSharedObj<MediaEncodedVideo>& encoded) override;
    // VideoEncoder::H264AvccObserver
    void OnH264Avcc(base::CSharedObj<VideoEncoder::Avcc>& avcc, int32_t layer) override;
    // CNetworkThread::IControl
    void OnNetworkThreadError() override;
    void OnFrameSent(const base::CSharedObj<MediaFrame>& frame, int stream) override;
    void OnBytesSent(uint64_t bytes, int stream) override;
    void OnStopStream() override;
    void OnServicePacketSent() override;
    // CUdpTimeThread::IControl
    void OnFirstPacketSent() override;
    // CDeviceHandler::IObserver
    void OnDevicePlugged(SDeviceInfo info) override;
    void OnDeviceUnplugged(SDeviceInfo info) override;
    void OnVideo(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId) override;
    void OnPreviewVideo(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId) override;
    void OnAudio(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId) override;
    void OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                   const std::set<int>& detected) override;
    bool OnInputMediaTypeDetected(const std::string& deviceId, int input, int audioSource,
                                  const std::set<int>& detected) override;
    void OnDeviceCaptureSessionError(const std::string& deviceId) override;
    void OnAudioPreview(const std::string& deviceId, const int32_t* samples, uint32_t frames) override;
    void OnDeviceIsAvailable(const std::string& deviceId, CDeviceHandler::EDevicePollMode mode) override;
    void OnDeviceStopped(const std::string& deviceId, int64_t stopTime) override;
    void OnAudioCaptureLost(const std::string& deviceId) override;
    // AudioConvertorThread::Observer
    void OnAudioConvert(const base::CSharedObj<MediaFrame>& source,
                        const base::CSharedObj<MediaFrame>& converted) override;
    // CVideoPreviewGeneratorThread::IControl
    void OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>& preview) override;
    // MacAudioSystemNotifier::IObserver
    void OnDefaultInputDeviceChanged() override;
    // IStageFailureObserver: a stage that dies stops the session as a send error does.
    void OnStageFailed() override;

    // The 7-byte ADTS header of an AAC frame of `payloadSize` bytes.
    static void BuildAdtsHeader(uint8_t header[7], uint64_t payloadSize, uint64_t sampleRate, uint64_t channels);

private:
    struct STaskDeviceEventContext;
    struct STaskMonitoringSessionEventContext;
    struct STaskChangeMonitoringParamsEventContext;
    struct SStage;
    // What a queued task does to the session it was queued for, under the session mutex.
    using SessionAction = void (CCaptureFrameSource::*)();
    struct SSessionRequest {
        CCaptureFrameSource* source;
        uint64_t session;
        SessionAction action;
    };

    using Lock = utils::CAutoLock<utils::CMutex>;

    template <class F>
    void Notify(F call);
    uint64_t SessionTimeNow() const;
    void SetSessionIds(const std::string& video, const std::string& audio);
    bool IsSessionVideo(const std::string& deviceId);
    bool IsSessionAudio(const std::string& deviceId);
    bool IsSessionDevice(const std::string& deviceId);

    // Session pipeline.
    int CheckParams(const SNetworkParams& network, const SSessionParams& session) const;
    void FillContext();
    bool StartCaptureSession();
    void SetDisplayRate(SCaptureDeviceParams& video);
    std::shared_ptr<SDeviceInfo> ResolveAudioDevice();
    bool StartCaptureSessionPipeline(SCaptureDeviceParams& video, SCaptureDeviceParams* audio);
    void StartAudioConverter();
    void StopAudioConverter();
    void SetVideoTiming(const SCaptureDeviceParams& video);
    // Starts capture on the devices; false when the video device does not run. An audio device
    // that does not deliver sound leaves the session video-only.
    bool StartCaptureDevices(SCaptureDeviceParams& video, SCaptureDeviceParams* audio);
    // Stops the audio encoder, sender and converter and releases the audio device (unless it is
    // also the video device); the session goes on video-only.
    void StopAudioChain(const std::string& audioId);
    // The session's audio device died for good: the session goes on video-only.
    void TurnVideoOnly();
    bool StartVideoChain();
    bool StartSynchroPacketSender();
    bool StartProcessor();
    bool StartVideoEncoder();
    bool StartVideoNetworkStream();
    bool StartAudioEncoder();
    bool StartAudioNetworkStream();
    void StopUdpTimeService();
    void StopVideoProcessor();
    void StopVideoEncoder();
    void StopAudioEncoder();
    void StopVideoNetworkThread();
    void StopAudioNetworkThread();
    void StopStages();
    void StopCaptureSession();
    bool LockSessionForRestart();
    bool RestartCaptureSessionPipeline();
    bool RestartLocked();
    void SendServicePacket();
    void CancelServicePackets();
    void PushToVideoSender(const base::CSharedObj<MediaFrame>& frame, uint64_t limit);
    // Queues a stop of the current session, once per session.
    void PostStop();
    // Queues `action` for the current session, once per session and action.
    void PostSessionTask(SessionAction action);
    static void SessionTask(void* request);
    // Runs `action` only while the session numbered `session` streams.
    void RunForSession(uint64_t session, SessionAction action);
    void StopLocked();
    static void StopSentTask(void* self);
    static void ServicePacketTask(void* self);
    std::string GetDefaultAudioRenderDeviceUnicId();

    // Statistics.
    void ResetStats();
    void CalculateStats();

    // Device table, monitoring and settings.
    void StampChange(bool change, bool forceRestart);
    void NumberDeckLinkNames(const std::set<std::string>& ids, const std::wstring& name);
    void ForgetDeckLinkName(const std::string& id);
    void DevicePlugged(const std::shared_ptr<SDeviceInfo>& info);
    void DeviceUnplugged(const std::shared_ptr<SDeviceInfo>& info);
    static void DevicePluggedTask(void* context);
    static void DeviceUnpluggedTask(void* context);
    bool SetDetectedFormats(const std::string& deviceId, int input, int audioSource, const std::set<int>& detected,
                            bool takeLargest);
    void StartPreviewGenerator();
    void StopPreviewGenerator();
    static SCaptureDeviceParams MonitoringParams();
    static void StartMonitoringTask(void* context);
    static void AttachMonitoringTask(void* context);
    static void StopMonitoringTask(void* context);
    static void ChangeMonitoringParamsTask(void* context);
    static void UpdateDeviceSettingsTask(void* context);
    std::string GetDefaultAudioCaptureDeviceUnicId();
    std::string LinkedAudioDevice(const SDeviceInfo& info);
    static bool ReportedSize(const SDeviceInfo& info, uint64_t quality, uint64_t& width, uint64_t& height);
    // False when the device has no size to report and is left out.
    bool AppendVideoEntry(vl_plist::CPlist::CPlistItem& list, const SDeviceInfo& info, uint64_t quality);

    SPipelineContext m_Context;

    // Stages; each pair is published and taken down under its mutex, which the threads that push
    // into it hold while they push.
    std::mutex m_ProcessorMutex;
    std::unique_ptr<CVideoProcessingThread> m_Processor;
    std::unique_ptr<MediaThread> m_ProcessorThread;
    std::mutex m_VideoEncoderMutex;
    std::unique_ptr<CVideoEncoderThread> m_VideoEncoder;
    std::unique_ptr<MediaThread> m_VideoEncoderThread;
    std::mutex m_SenderMutex;
    std::unique_ptr<CNetworkThread> m_VideoSender;
    std::unique_ptr<MediaThread> m_VideoSenderThread;
    std::mutex m_AudioStageMutex; // the audio encoder and sender pairs
    std::unique_ptr<CAudioEncoderThread> m_AudioEncoder;
    std::unique_ptr<MediaThread> m_AudioEncoderThread;
    std::unique_ptr<CNetworkThread> m_AudioSender;
    std::unique_ptr<MediaThread> m_AudioSenderThread;
    std::mutex m_PreviewMutex;
    std::unique_ptr<CVideoPreviewGeneratorThread> m_Preview;
    std::unique_ptr<MediaThread> m_PreviewThread;
    std::unique_ptr<CUdpTimeThread> m_TimeSender;

    // Switcher.
    uint16_t m_VideoPort = 0;
    uint16_t m_TimePort = 0;
    uint16_t m_AudioPort = 0;
    std::string m_Address;
    std::string m_ClientName;
    std::string m_ClientId;
    std::string m_RunningInstanceId;

    SSessionParams m_SessionParams;
    std::atomic<bool> m_Running{false};
    std::atomic<uint64_t> m_SessionNumber{0}; // of the latest start, under the session mutex
    std::mutex m_SessionRequestsMutex;
    std::list<SSessionRequest> m_SessionRequests; // each entry is the argument of one queued task
    std::atomic<bool> m_Stopping{false};
    std::atomic<bool> m_AvccSent{false};
    bool m_Dropping = false; // only the video encoder thread touches it
    std::atomic<bool> m_UseAudioEncoder{false};

    IControl* m_Owner;
    utils::CWaitableCondition m_FirstDatagram{false};

    utils::CMutex m_StampGuard;
    utils::CMutex m_SessionMutex;
    utils::CMutex m_StampMutex;
    utils::CMutex m_NetworkMutex;
    utils::CMutex m_OwnerMutex;
    utils::CMutex m_DeviceTableMutex;
    utils::CMutex m_SettingsMutex;

    uint64_t m_ChangeInfoStamp = 0;
    uint64_t m_ForceRestartStamp = 0;

    DeviceMap m_DeviceTable;
    std::map<std::wstring, std::set<std::string>> m_DeckLinkNames;

    // Statistics.
    std::atomic<uint64_t> m_LastCalculation{0};
    std::atomic<int64_t> m_Frames{0};
    std::atomic<int64_t> m_EncodedVideoBytes{0};
    std::atomic<int64_t> m_AudioBytes{0};
    std::atomic<int64_t> m_VideoBytesSent{0};
    std::atomic<int64_t> m_AudioBytesSent{0};
    std::atomic<double> m_VideoFrameRate{0};
    std::atomic<double> m_VideoBitRate{0};
    std::atomic<double> m_AudioBitRate{0};
    std::atomic<double> m_VideoNetworkBitRate{0};
    std::atomic<double> m_AudioNetworkBitRate{0};
    std::atomic<int64_t> m_VideoQueueDrops{0};
    std::atomic<int64_t> m_AudioQueueDrops{0};
    std::atomic<bool> m_VideoOnly{false};

    // Settings.
    std::string m_CurrentVideoDeviceId;
    std::string m_CurrentAudioDeviceId;
    uint64_t m_QualityLines = 0;
    std::atomic<bool> m_HalfRate{false};
    int64_t m_LastAcceptedTimestamp = 0;
    std::string m_ComputerName;
    SPreviewArea m_PreviewArea;
    std::atomic<bool> m_AudioFollowsDefault{false};

    // The session's device ids as the media callbacks compare them.
    std::mutex m_SessionIdsMutex;
    std::string m_SessionVideoId;
    std::string m_SessionAudioId;

    std::mutex m_ConverterMutex;
    base::CSharedObj<AudioConvertorThread> m_AudioConverter;

    // Built last, destroyed first (with the queues finishing their tasks while the handler lives).
    std::unique_ptr<posix::CTimerTaskPool> m_ImmediatePool;
    std::unique_ptr<posix::CTimerTaskPool> m_ServicePool;
    // A service-packet task waits in m_ServicePool: at most one does, so the packets keep one rate.
    std::atomic<bool> m_ServiceTaskPending{false};
    std::unique_ptr<utils::CDedicatedThreadQueue> m_DeviceEventQueue;
    std::unique_ptr<utils::CDedicatedThreadQueue> m_MonitoringQueue;
    std::unique_ptr<CDeviceHandler> m_DeviceHandler;
    std::unique_ptr<posix::CCpuUsageTracker> m_CpuUsage;
    std::unique_ptr<MacAudioSystemNotifier> m_DefaultInputNotifier;
};

template <class F>
void CCaptureFrameSource::Notify(F call)
{
    Lock lock(m_OwnerMutex);
    if (m_Owner != nullptr)
        call(*m_Owner);
}

} // namespace vl_fieldcast
