#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/NoCopy.h"
#include "mmedia/IDeviceManager.h"
#include "posix/CTimerTaskPool.h"
#include "utils/CDedicatedThreadQueue.h"
#include "utils/CMutex.h"
#include "vl_fieldcast/CCaptureDevice.h"
#include "vl_fieldcast/SCaptureDeviceParams.h"
#include "vl_fieldcast/SDeviceInfo.h"

namespace vl_fieldcast {

// The capture frame source's window on the devices: turns device reports into records, runs one
// capture device per URI for the session, the preview or both, polls devices that failed to open
// and restarts devices on a queue of its own.
class CDeviceHandler final : public mmedia::IDeviceManager::IObserver,
                             public CCaptureDevice::IObserver,
                             private base::CNoCopy {
public:
    enum EDevicePollMode : int {
        PollMonitoring = 0,
        PollCapture = 1,
        PollCaptureAndMonitoring = 2,
    };

    // Every call is made with the handler's observer mutex held.
    class IObserver {
    public:
        virtual void OnDevicePlugged(SDeviceInfo info) = 0;
        virtual void OnDeviceUnplugged(SDeviceInfo info) = 0;
        virtual void OnVideo(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId) = 0;
        virtual void OnPreviewVideo(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId) = 0;
        virtual void OnAudio(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId) = 0;
        virtual void OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                               const std::set<int>& detected) = 0;
        // True lets the handler restart the device on the detected media type.
        virtual bool OnInputMediaTypeDetected(const std::string& deviceId, int input, int audioSource,
                                              const std::set<int>& detected) = 0;
        virtual void OnDeviceCaptureSessionError(const std::string& deviceId) = 0;
        virtual void OnAudioPreview(const std::string& deviceId, const int32_t* samples, uint32_t frames) = 0;
        virtual void OnDeviceIsAvailable(const std::string& deviceId, EDevicePollMode mode) = 0;
        virtual void OnDeviceStopped(const std::string& deviceId, int64_t stopTime) = 0;
        // A device whose sound the session used stopped by itself and its restart did not bring
        // the sound back (it did not start, or its sound cannot be packed); restart queue thread.
        virtual void OnAudioCaptureLost(const std::string& deviceId) = 0;

    protected:
        ~IObserver() = default;
    };

    // The argument of a restart task.
    struct SRestartSessionContext {
        int media_type = -1; // -1: the current one
        CDeviceHandler* handler = nullptr;
        std::string device_id;
        bool notify_stopped = false;
        int64_t stop_time = 0;
    };

    // Builds the device manager, which reports every present device before this returns.
    explicit CDeviceHandler(IObserver* observer);
    ~CDeviceHandler();

    void DetachObserver();

    // What a session's start of its two devices achieved.
    struct SSessionDevices {
        bool video = false; // the video device runs for capture
        bool audio = false; // so does the audio device, and its sound is packed
    };

    // Whether the device runs for capture; a device that cannot be opened is reported (and a
    // camera or card polled) and gives false, so does one that is being polled.
    bool StartCaptureDevice(SCaptureDeviceParams& params);
    // The video device first; the audio device only when the video device runs.
    SSessionDevices StartCaptureDevice(SCaptureDeviceParams& video, SCaptureDeviceParams& audio);
    void StopCaptureSession();
    // Takes one device out of the session: stopped and released, or left to the preview.
    void StopCaptureDevice(const std::string& uri);
    void StartMonitoringSession(const std::map<std::string, std::shared_ptr<SDeviceInfo>>& devices,
                                SCaptureDeviceParams& params);
    void ChangeMonitoringParams(const std::shared_ptr<SDeviceInfo>& info, SCaptureDeviceParams& params);
    void StopMonitoringSession();
    void StopPollingDevices(EDevicePollMode mode);
    void UpdateDeviceSettings(const std::shared_ptr<SDeviceInfo>& info);
    void SetCaptureMouseCursor(bool capture);
    bool IsBlackmagicAudioDevice(const char* uri);

    // The device managers' reports.
    void OnDevicePlugged(mmedia::IDeviceManager* manager, const char* uri, unsigned kind, const wchar_t* name) override;
    void OnDeviceUnplugged(const char* uri) override;

    // The capture devices' reports.
    void OnVideo(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId) override;
    void OnPreviewVideo(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId) override;
    void OnAudio(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId) override;
    // Queued: the observer is asked on the restart queue, never on the device's thread.
    bool OnInputMediaTypeDetected(const std::string& deviceId, int input, int audioSource,
                                  const std::set<int>& detected) override;
    void OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                   const std::set<int>& detected) override;
    void OnPreviewRestartRequired(const std::string& deviceId, const std::set<int>& detected) override;
    void OnRestartRequired(const std::string& deviceId, int64_t stopTime) override;
    void OnAudioPreview(const std::string& deviceId, const int32_t* samples, uint32_t frames) override;

    // Whether a device runs for the URI, and for what; the poll mode of a polled URI.
    bool IsRunning(const std::string& deviceId, bool& capture, bool& monitoring);
    // Whether a device runs for the URI with its sound packed.
    bool PacksAudio(const std::string& deviceId);
    bool PollMode(const std::string& deviceId, EDevicePollMode& mode);

private:
    struct SManagerRelease {
        void operator()(mmedia::IDeviceManager* manager) const { manager->Release(); }
    };
    struct SPollContext {
        CDeviceHandler* handler;
        SCaptureDeviceParams params;
    };
    struct SDetectionContext {
        CDeviceHandler* handler;
        std::string device_id;
        int input;
        int audio_source;
        std::set<int> detected;
    };

    static bool IsCameraOrDeckLink(const SDeviceInfo& info);
    std::unique_ptr<CCaptureDevice> MakeDevice(const SCaptureDeviceParams& params, bool capture, bool monitoring);
    // Removes the devices that run only for the session (capture) or only for the preview; the
    // shared ones lose that side.
    void StopDevices(bool capture);
    // The same for one device, with the devices mutex held: false when it is to be removed.
    bool StopDeviceSide(CCaptureDevice& device, bool capture);
    // With the devices mutex held: restarts the device, and reports a sound the restart lost.
    void RestartDevice(CCaptureDevice& device, const SRestartSessionContext& context);
    void ReportStartFailure(const SCaptureDeviceParams& params, EDevicePollMode mode);
    // With the poll mutex held.
    void StartPolling(const SCaptureDeviceParams& params, EDevicePollMode mode);
    void RemovePollMode(const std::string& uri, EDevicePollMode mode);
    void SchedulePoll(SPollContext* context);
    static void PollTask(void* context);
    void Poll(SPollContext* context);
    void PostRestart(const std::string& uri, int mediaType, bool notifyStopped, int64_t stopTime);
    static void RestartSessionTask(void* context);
    static void DetectionTask(void* context);
    void RestartCaptureSession(const SRestartSessionContext& context);
    template <class F>
    void Notify(F call);

    IObserver* m_Observer;
    utils::CMutex m_ObserverMutex;
    std::unique_ptr<mmedia::IDeviceManager, SManagerRelease> m_DeviceManager;
    utils::CMutex m_PollMutex;
    utils::CMutex m_DevicesMutex;
    posix::CTimerTaskPool m_PollPool;
    std::unique_ptr<utils::CDedicatedThreadQueue> m_RestartQueue;
    std::map<std::string, EDevicePollMode> m_PollModes;
    std::map<std::string, std::unique_ptr<SPollContext>> m_PollContexts; // under the poll mutex
    std::map<std::string, std::unique_ptr<CCaptureDevice>> m_Devices;
};

} // namespace vl_fieldcast
