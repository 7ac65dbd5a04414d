/*
 * Keeps the open capture devices keyed by URI, each serving a capture side, a monitoring side or
 * both, and relays their frames and events to one observer. Devices are opened through a device
 * manager made at construction, which tests can replace through a scoped factory. A device that
 * fails to open may be put on a poll list, depending on its kind. Polled devices are probed once a
 * second on a thread pool until one opens, and then the observer hears it is available. Restarts
 * asked for by devices run on a dedicated queue. m_DevicesMutex guards the device map, m_PollMutex
 * guards the poll modes and contexts, and m_ObserverMutex guards the observer pointer.
 */
#include "vl_fieldcast/CDeviceHandler.h"

#include <exception>
#include <iterator>
#include <stdexcept>

#include "base/FmtTxt.h"
#include "posix/Clock.h"
#include "utils/CWLogManager.h"
#include "vl_fieldcast/CDeviceHandlerTesting.h"
#include "vl_fieldcast/CDeviceManager.h"
#include "vl_fieldcast/DeviceInfoBuilder.h"

namespace device_handler_testing {
namespace {

// A function-local static, so the factory exists before any scoped override or manager creation
// uses it; an empty factory means the default manager is made.
ManagerFactory& Factory()
{
    static ManagerFactory factory;
    return factory;
}

} // namespace

// Saves the factory in force and installs the given one until this object is destroyed, so nested
// scopes restore in reverse order.
CScopedManagerFactory::CScopedManagerFactory(ManagerFactory factory) : m_Previous(Factory())
{
    Factory() = std::move(factory);
}

CScopedManagerFactory::~CScopedManagerFactory() { Factory() = std::move(m_Previous); }

// Asks the installed factory when one is set, otherwise makes the default routing manager; the
// caller takes ownership of the returned pointer.
mmedia::IDeviceManager* MakeManager(mmedia::IDeviceManager::IObserver* observer)
{
    if (Factory())
        return Factory()(observer);
    return new vl_fieldcast::CDeviceManager(observer);
}

} // namespace device_handler_testing

namespace vl_fieldcast {
namespace {

using Lock = utils::CAutoLock<utils::CMutex>;
using Fmt = base::CFmtTxt<char>;

constexpr uint32_t kPollPeriodMs = 1000;
constexpr int kRestartImportance = 3;

void Log(const std::string& text) { base::LogRecord(text, utils::LogInfo); }

// The set is sorted ascending, so its last element is the largest: {2, 5, 9} gives 9. An empty set
// gives -1, which RestartDevice turns into a restart without a media type.
int LargestOf(const std::set<int>& detected) { return detected.empty() ? -1 : *detected.rbegin(); }

} // namespace

CDeviceHandler::CDeviceHandler(IObserver* observer) : m_Observer(observer)
{
    // This handler is the manager's observer, so plug and unplug reports come back through
    // OnDevicePlugged and OnDeviceUnplugged.
    m_DeviceManager.reset(device_handler_testing::MakeManager(this));
    m_RestartQueue = std::make_unique<utils::CDedicatedThreadQueue>(kRestartImportance);
}

CDeviceHandler::~CDeviceHandler()
{
    Log("~CDeviceHandler begin");
    // Poll tasks are cancelled first because each holds a raw pointer into m_PollContexts, which
    // is freed at the end.
    m_PollPool.CancelTasks();
    {
        Lock lock(m_DevicesMutex);
        for (auto& device : m_Devices)
            device.second->Detach();
    }
    Log("~CDeviceHandler done");
    // Queued restarts run before the devices go; no device reports reach this handler any more.
    m_RestartQueue.reset();
    m_Devices.clear();
    m_PollModes.clear();
    m_PollContexts.clear();
}

template <class F>
void CDeviceHandler::Notify(F call)
{
    // The observer lock is held for the whole callback, so once DetachObserver returns no
    // notification is running or can start; with a null observer the call reaches no one.
    Lock lock(m_ObserverMutex);
    if (m_Observer != nullptr)
        call(*m_Observer);
}

void CDeviceHandler::DetachObserver()
{
    Lock lock(m_ObserverMutex);
    m_Observer = nullptr;
}

// Camera and DeckLink devices are the kinds polled after a failed capture start.
bool CDeviceHandler::IsCameraOrDeckLink(const SDeviceInfo& info)
{
    return info.kind == DeviceKindCamera || info.kind == DeviceKindDeckLink;
}

std::unique_ptr<CCaptureDevice> CDeviceHandler::MakeDevice(const SCaptureDeviceParams& params, bool capture,
                                                           bool monitoring)
{
    return std::make_unique<CCaptureDevice>(m_DeviceManager.get(), this, params, capture, monitoring);
}

// Reports the failure, then puts the device on the poll list. A capture start polls any camera or
// DeckLink device, while a monitoring start polls only a DeckLink device. StartPolling expects
// m_PollMutex held, hence the lock.
void CDeviceHandler::ReportStartFailure(const SCaptureDeviceParams& params, EDevicePollMode mode)
{
    const std::string& uri = params.device->id;
    Notify([&](IObserver& observer) { observer.OnDeviceCaptureSessionError(uri); });
    const bool polled =
        mode == PollCapture ? IsCameraOrDeckLink(*params.device) : params.device->kind == DeviceKindDeckLink;
    if (polled) {
        Lock lock(m_PollMutex);
        StartPolling(params, mode);
    }
}

// Returns true when the device is open for capture afterwards. A camera or DeckLink device already
// in poll mode is not opened: its poll entry gains the capture side and false is returned. An
// existing monitoring-only device is detached and replaced by one opened with both sides set.
bool CDeviceHandler::StartCaptureDevice(SCaptureDeviceParams& params)
{
    const std::string uri = params.device->id;
    if (IsCameraOrDeckLink(*params.device)) {
        Lock lock(m_PollMutex);
        if (m_PollModes.count(uri) != 0) {
            StartPolling(params, PollCapture);
            Log(Fmt("[CDeviceHandler::StartCaptureDevice] %0% in poll mode").Arg(uri).Str());
            return false;
        }
    }
    try {
        Lock lock(m_DevicesMutex);
        auto found = m_Devices.find(uri);
        if (found == m_Devices.end()) {
            m_Devices[uri] = MakeDevice(params, true, false);
        } else if (!found->second->IsCapture()) {
            found->second->Detach();
            m_Devices.erase(found);
            m_Devices[uri] = MakeDevice(params, true, true);
        }
        // Also reached when the device already captures, which leaves it untouched.
        return true;
    } catch (const std::exception& e) {
        Log(Fmt("[CDeviceHandler] StartCaptureDevice - m_devices.insert FAILED for \"%0%\" - %1%")
                .Arg(uri)
                .Arg(e.what())
                .Str());
    }
    // Only reached after an exception. The devices lock is already released here, so the failure
    // report and poll setup hold just the poll lock.
    ReportStartFailure(params, PollCapture);
    return false;
}

// Audio is started only once video has started. started.audio also needs the audio device to pack
// audio, so an audio device that opened without packing gives false.
CDeviceHandler::SSessionDevices CDeviceHandler::StartCaptureDevice(SCaptureDeviceParams& video,
                                                                   SCaptureDeviceParams& audio)
{
    SSessionDevices started;
    started.video = StartCaptureDevice(video);
    if (started.video)
        started.audio = StartCaptureDevice(audio) && PacksAudio(audio.device->id);
    return started;
}

bool CDeviceHandler::PacksAudio(const std::string& uri)
{
    Lock lock(m_DevicesMutex);
    const auto found = m_Devices.find(uri);
    return found != m_Devices.end() && found->second->PacksAudio();
}

void CDeviceHandler::StopCaptureSession()
{
    StopPollingDevices(PollCapture);
    StopDevices(true);
}

// Drops one side from every device. A device that had only that side is detached and erased, and
// erase hands back the next iterator.
void CDeviceHandler::StopDevices(bool capture)
{
    Lock lock(m_DevicesMutex);
    for (auto it = m_Devices.begin(); it != m_Devices.end();)
        it = StopDeviceSide(*it->second, capture) ? std::next(it) : m_Devices.erase(it);
}

void CDeviceHandler::StopCaptureDevice(const std::string& uri)
{
    Lock lock(m_DevicesMutex);
    const auto found = m_Devices.find(uri);
    // Only capturing devices are touched, so a monitoring-only device is never stopped here.
    if (found != m_Devices.end() && found->second->IsCapture() && !StopDeviceSide(*found->second, true))
        m_Devices.erase(found);
}

// Returns true when the device keeps running for the other side. Returns false when it was
// detached and the caller must erase it. Example: capture true on a device that also monitors only
// clears capture and returns true.
bool CDeviceHandler::StopDeviceSide(CCaptureDevice& device, bool capture)
{
    const bool other = capture ? device.IsMonitoring() : device.IsCapture();
    if (!other) {
        device.Detach();
        return false;
    }
    if (capture)
        device.SetCapture(false);
    else
        device.SetMonitoring(false);
    return true;
}

void CDeviceHandler::StartMonitoringSession(const std::map<std::string, std::shared_ptr<SDeviceInfo>>& devices,
                                            SCaptureDeviceParams& params)
{
    for (const auto& entry : devices) {
        const SDeviceInfo& info = *entry.second;
        if (info.kind != DeviceKindDeckLink)
            continue;
        params.device = entry.second; // a failure in either branch names this entry
        try {
            Lock lock(m_DevicesMutex);
            const auto found = m_Devices.find(info.id);
            // A device not yet open is opened for monitoring only.
            if (found == m_Devices.end()) {
                m_Devices[info.id] = MakeDevice(params, false, true);
                continue;
            }
            CCaptureDevice& device = *found->second;
            // A device that already captures is shared only when it runs on the entry's default
            // video input and audio input. Otherwise the entry is skipped without a failure
            // report.
            if (device.Input() != info.default_input_index || device.AudioSource() != info.default_audio_input_index) {
                Log(Fmt("[StartMonitoringSession] %0% can not attached to current session").Arg(info.id).Str());
                continue;
            }
            device.SetMonitoring(true);
            // The observer hears the shared device's current input, audio source and formats while
            // the devices lock is still held.
            OnMonitoringDeviceChanged(info.id, device.Input(), device.AudioSource(), device.GetDetectedFormats());
            Log(Fmt("[StartMonitoringSession] %0% attached to current session").Arg(info.id).Str());
            continue;
        } catch (const std::exception& e) {
            Log(Fmt("[CDeviceHandler] StartMonitoringSession - m_devices.insert FAILED for \"%0%\" - %1%")
                    .Arg(info.id)
                    .Arg(e.what())
                    .Str());
        }
        // Only an exception reaches here; every other path continues to the next entry.
        ReportStartFailure(params, PollMonitoring);
    }
}

// Reopens a monitoring-only DeckLink device with new params and simply opens one not yet open; a
// device in capture use is refused.
void CDeviceHandler::ChangeMonitoringParams(const std::shared_ptr<SDeviceInfo>& info, SCaptureDeviceParams& params)
{
    if (info->kind != DeviceKindDeckLink)
        return;
    try {
        Lock lock(m_DevicesMutex);
        const auto found = m_Devices.find(info->id);
        if (found != m_Devices.end()) {
            if (found->second->IsCapture()) {
                Log(Fmt("[ChangeMonitoringParams] FAILED for %0%, devices has already run in stream mode")
                        .Arg(info->id)
                        .Str());
                return;
            }
            found->second->Detach();
            m_Devices.erase(found);
        }
        params.device = info;
        m_Devices[info->id] = MakeDevice(params, false, true);
        return;
    } catch (const std::exception& e) {
        Log(Fmt("[ChangeMonitoringParams] FAILED for %0%   %1%").Arg(info->id).Arg(e.what()).Str());
    }
    // The exception may come before params.device was set, so it is set again for the failure
    // report.
    params.device = info;
    ReportStartFailure(params, PollMonitoring);
}

void CDeviceHandler::StopMonitoringSession()
{
    StopPollingDevices(PollMonitoring);
    StopDevices(false);
}

// Caller holds m_PollMutex. Removing the entry's exact mode, or both modes, drops the entry.
// Removing one side from a PollCaptureAndMonitoring entry keeps the other, e.g. PollCapture leaves
// PollMonitoring. Any other pairing leaves the entry as it is.
void CDeviceHandler::RemovePollMode(const std::string& uri, EDevicePollMode mode)
{
    const auto found = m_PollModes.find(uri);
    if (found == m_PollModes.end())
        return;
    if (found->second == mode || mode == PollCaptureAndMonitoring)
        m_PollModes.erase(found);
    else if (found->second == PollCaptureAndMonitoring)
        found->second = mode == PollCapture ? PollMonitoring : PollCapture;
}

void CDeviceHandler::StopPollingDevices(EDevicePollMode mode)
{
    Log("[CDeviceHandler::StopPollingDevices]");
    Lock lock(m_PollMutex);
    // Keys are copied first because RemovePollMode may erase entries. Contexts stay, and each
    // pending task frees its own once it finds its entry gone.
    std::set<std::string> uris;
    for (const auto& entry : m_PollModes)
        uris.insert(entry.first);
    for (const std::string& uri : uris)
        RemovePollMode(uri, mode);
}

void CDeviceHandler::UpdateDeviceSettings(const std::shared_ptr<SDeviceInfo>& info)
{
    Lock lock(m_DevicesMutex);
    const auto found = m_Devices.find(info->id);
    if (found != m_Devices.end())
        found->second->UpdateAudioSettings(*info);
}

void CDeviceHandler::SetCaptureMouseCursor(bool capture)
{
    Lock lock(m_DevicesMutex);
    for (auto& device : m_Devices)
        if (device.second->IsCapture() && device.second->IsDisplay())
            device.second->SetCaptureMouseCursor(capture);
}

// Only the default routing manager knows Blackmagic audio devices; a manager from a test factory
// answers false.
bool CDeviceHandler::IsBlackmagicAudioDevice(const char* uri)
{
    const auto* routing = dynamic_cast<const CDeviceManager*>(m_DeviceManager.get());
    return routing != nullptr && routing->IsBlackmagicAudioDevice(uri);
}

// capture and monitoring are written only when true is returned.
bool CDeviceHandler::IsRunning(const std::string& deviceId, bool& capture, bool& monitoring)
{
    Lock lock(m_DevicesMutex);
    const auto found = m_Devices.find(deviceId);
    if (found == m_Devices.end())
        return false;
    capture = found->second->IsCapture();
    monitoring = found->second->IsMonitoring();
    return true;
}

bool CDeviceHandler::PollMode(const std::string& deviceId, EDevicePollMode& mode)
{
    Lock lock(m_PollMutex);
    const auto found = m_PollModes.find(deviceId);
    if (found == m_PollModes.end())
        return false;
    mode = found->second;
    return true;
}

// Caller holds m_PollMutex. A URI already polled for the other mode becomes
// PollCaptureAndMonitoring, and the same mode again changes nothing, so each URI has at most one
// poll task.
void CDeviceHandler::StartPolling(const SCaptureDeviceParams& params, EDevicePollMode mode)
{
    const std::string& uri = params.device->id;
    const auto found = m_PollModes.find(uri);
    if (found != m_PollModes.end()) {
        if (found->second != mode)
            found->second = PollCaptureAndMonitoring;
        return;
    }
    m_PollModes[uri] = mode;
    if (m_PollContexts.count(uri) != 0)
        return; // the task of an earlier entry is still due and takes this one over
    // The context holds a copy of params and is owned by m_PollContexts; the task gets only its
    // raw pointer. A task taking over a later entry keeps the params of the earlier one.
    auto context = std::make_unique<SPollContext>(SPollContext{this, params});
    SchedulePoll(context.get());
    m_PollContexts[uri] = std::move(context);
}

void CDeviceHandler::SchedulePoll(SPollContext* context)
{
    // Each task runs once, one poll period from now; Poll reschedules the same context while the
    // device stays unavailable.
    m_PollPool.AddTask(posix::AddMilliseconds(GetWallClock(), kPollPeriodMs), &CDeviceHandler::PollTask, context);
}

void CDeviceHandler::PollTask(void* context)
{
    auto* poll = static_cast<SPollContext*>(context);
    poll->handler->Poll(poll);
}

// Probes the device by opening it with neither side set and dropping it at once. Success ends
// polling and tells the observer which mode the device was polled for. Failure retries a period
// later while the URI is still wanted. Erasing the context frees context itself, so every such
// path returns right after.
void CDeviceHandler::Poll(SPollContext* context)
{
    // Copied by value because erasing the context below frees the params this would refer into.
    const std::string uri = context->params.device->id;
    EDevicePollMode mode;
    {
        Lock lock(m_PollMutex);
        const auto found = m_PollModes.find(uri);
        if (found == m_PollModes.end()) {
            m_PollContexts.erase(uri);
            return;
        }
        mode = found->second;
    }
    try {
        // The temporary device is destroyed at the end of this statement; only whether it could be
        // made matters.
        MakeDevice(context->params, false, false);
    } catch (const std::exception&) {
        Lock lock(m_PollMutex);
        if (m_PollModes.count(uri) == 0) {
            m_PollContexts.erase(uri);
            return;
        }
        try {
            SchedulePoll(context);
        } catch (const std::exception&) {
            m_PollContexts.erase(uri); // the handler is going
        }
        return;
    }
    {
        Lock lock(m_PollMutex);
        m_PollModes.erase(uri);
        m_PollContexts.erase(uri);
    }
    // mode is the one read before the probe, and the observer is told outside the poll lock.
    Notify([&](IObserver& observer) { observer.OnDeviceIsAvailable(uri, mode); });
}

void CDeviceHandler::OnDevicePlugged(mmedia::IDeviceManager* manager, const char* uri, unsigned, const wchar_t* name)
{
    SDeviceInfo info;
    // Devices whose information cannot be built are not reported.
    if (!BuildDeviceInfo(manager, uri, name, info))
        return;
    Notify([&](IObserver& observer) { observer.OnDevicePlugged(info); });
}

void CDeviceHandler::OnDeviceUnplugged(const char* uri)
{
    SDeviceInfo info;
    // Only the id is filled in; every other field keeps its default.
    info.id = uri;
    Notify([&](IObserver& observer) { observer.OnDeviceUnplugged(info); });
}

void CDeviceHandler::OnVideo(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId)
{
    Notify([&](IObserver& observer) { observer.OnVideo(frame, deviceId); });
}

void CDeviceHandler::OnPreviewVideo(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId)
{
    Notify([&](IObserver& observer) { observer.OnPreviewVideo(frame, deviceId); });
}

void CDeviceHandler::OnAudio(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId)
{
    Notify([&](IObserver& observer) { observer.OnAudio(frame, deviceId); });
}

void CDeviceHandler::OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                               const std::set<int>& detected)
{
    Notify([&](IObserver& observer) { observer.OnMonitoringDeviceChanged(deviceId, input, audioSource, detected); });
}

void CDeviceHandler::OnAudioPreview(const std::string& deviceId, const int32_t* samples, uint32_t frames)
{
    Notify([&](IObserver& observer) { observer.OnAudioPreview(deviceId, samples, frames); });
}

bool CDeviceHandler::OnInputMediaTypeDetected(const std::string& deviceId, int input, int audioSource,
                                              const std::set<int>& detected)
{
    // The observer's decision and the restart run on the restart queue's thread rather than the
    // caller's. DetectionTask takes ownership of the context, and true is returned before anything
    // is decided.
    m_RestartQueue->AppendTask(&CDeviceHandler::DetectionTask,
                               new SDetectionContext{this, deviceId, input, audioSource, detected});
    return true;
}

void CDeviceHandler::DetectionTask(void* context)
{
    // Owns the context from here, so it is freed on every return.
    const std::unique_ptr<SDetectionContext> detection(static_cast<SDetectionContext*>(context));
    CDeviceHandler& handler = *detection->handler;
    // Defaults to true, so with no observer attached the restart still happens.
    bool restart = true;
    handler.Notify([&](IObserver& observer) {
        restart = observer.OnInputMediaTypeDetected(detection->device_id, detection->input, detection->audio_source,
                                                    detection->detected);
    });
    if (!restart) {
        Log("[CDeviceHandler::OnInputMediaTypeDetected] error");
        return;
    }
    SRestartSessionContext restartContext;
    restartContext.handler = &handler;
    restartContext.device_id = detection->device_id;
    restartContext.media_type = LargestOf(detection->detected);
    handler.RestartCaptureSession(restartContext);
}

void CDeviceHandler::OnPreviewRestartRequired(const std::string& deviceId, const std::set<int>& detected)
{
    Log(Fmt("RESTART_CAPTURE_PREVIEW_SESSION %0%").Arg(deviceId).Str());
    // Preview restarts report no stop to the observer and carry a stop time of 0.
    PostRestart(deviceId, LargestOf(detected), false, 0);
}

void CDeviceHandler::OnRestartRequired(const std::string& deviceId, int64_t stopTime)
{
    // -1 restarts without a media type, and the observer is told the device stopped at stopTime.
    PostRestart(deviceId, -1, true, stopTime);
}

void CDeviceHandler::PostRestart(const std::string& uri, int mediaType, bool notifyStopped, int64_t stopTime)
{
    // RestartSessionTask takes ownership of this context and frees it after the restart.
    auto* context = new SRestartSessionContext{mediaType, this, uri, notifyStopped, stopTime};
    m_RestartQueue->AppendTask(&CDeviceHandler::RestartSessionTask, context);
}

void CDeviceHandler::RestartSessionTask(void* context)
{
    Log("[CDeviceHandler::RestartSessionTask]");
    const std::unique_ptr<SRestartSessionContext> restart(static_cast<SRestartSessionContext*>(context));
    restart->handler->RestartCaptureSession(*restart);
}

// Looks the device up a second time because the locks are dropped around the stop notification; a
// device removed in between is not restarted. For a camera or DeckLink device any poll entry is
// cleared for both modes first.
void CDeviceHandler::RestartCaptureSession(const SRestartSessionContext& context)
{
    bool cameraOrCard = false;
    {
        Lock lock(m_DevicesMutex);
        const auto found = m_Devices.find(context.device_id);
        if (found == m_Devices.end())
            return;
        cameraOrCard = found->second->IsCameraOrDeckLink();
    }
    if (cameraOrCard) {
        if (context.notify_stopped)
            Notify([&](IObserver& observer) { observer.OnDeviceStopped(context.device_id, context.stop_time); });
        Lock lock(m_PollMutex);
        RemovePollMode(context.device_id, PollCaptureAndMonitoring);
    }
    Log(Fmt("[CDeviceHandler::RestartCaptureSession] for %0%").Arg(context.device_id).Str());
    Lock lock(m_DevicesMutex);
    const auto found = m_Devices.find(context.device_id);
    if (found != m_Devices.end())
        RestartDevice(*found->second, context);
}

void CDeviceHandler::RestartDevice(CCaptureDevice& device, const SRestartSessionContext& context)
{
    // Recorded before the restart so that a capture device that stops packing audio can be
    // reported.
    const bool packed = device.IsCapture() && device.PacksAudio();
    try {
        if (context.media_type < 0)
            device.RestartCapture();
        else
            device.RestartCapture(context.media_type);
    } catch (const std::exception& e) {
        Log(Fmt("[CDeviceHandler::RestartCaptureSession] %0% %1%").Arg(context.device_id).Arg(e.what()).Str());
    }
    // Only a device still capturing after the restart reports its audio as lost.
    if (packed && device.IsCapture() && !device.PacksAudio())
        Notify([&](IObserver& observer) { observer.OnAudioCaptureLost(context.device_id); });
}

} // namespace vl_fieldcast
