// The device side of the capture frame source: the device table, device reports, previews,
// settings, change time stamps and the "/info" body.
#include <functional>
#include <memory>
#include <vector>

#include "CaptureFrameSourceLog.h"
#include "StageSlots.h"
#include "base/TextConv.h"
#include "plist/CPlist.h"
#include "posix/Clock.h"
#include "vl_fieldcast/CCaptureFrameSource.h"
#include "vl_fieldcast/NetworkFrames.h"
#include "vl_fieldcast_settings/SFieldcastSettings.h"

namespace vl_fieldcast {

// Keeps the table of capture devices and reports its changes to the owner, runs the preview
// (monitoring) sessions, holds the settings and builds the "/info" plist body. Plug and unplug
// events are queued on m_DeviceEventQueue and applied later on that queue in arrival order. The
// plug and unplug handlers edit m_DeviceTable under m_DeviceTableMutex, renumber DeckLink devices
// that share a name, record a change time stamp and pass the owner a copy made under the lock.
// Monitoring requests go onto m_MonitoringQueue as heap contexts that RunTask frees.
// GetComputerInfo takes a snapshot of the settings, then of the table, and serializes both.
struct CCaptureFrameSource::STaskDeviceEventContext {
    CCaptureFrameSource* source;
    std::shared_ptr<SDeviceInfo> info;
};

struct CCaptureFrameSource::STaskMonitoringSessionEventContext {
    CCaptureFrameSource* source;
    DeviceMap devices;
};

struct CCaptureFrameSource::STaskChangeMonitoringParamsEventContext {
    CCaptureFrameSource* source;
    std::shared_ptr<SDeviceInfo> info;
};

namespace {

using Item = vl_plist::CPlist::CPlistItem;

// Height argument handed to the preview generator thread when StartPreviewGenerator creates it.
constexpr uint64_t kPreviewHeightLimit = 360;
// Previews keep only the newest pictures.
constexpr uint64_t kPreviewQueueLimit = 2;
// The only field MonitoringParams sets; every other monitoring parameter keeps its
// SCaptureDeviceParams default.
constexpr int64_t kMonitoringTimescale = 240000;
// Prefixed to the soundtap device uid when LinkedAudioDevice reports a display's audio.
const char* const kAudioUriScheme = "was://";

// Runs a queued task with its context, freed when the task ends.
template <class Context, class F>
void RunTask(void* raw, F body)
{
    // Takes ownership of the context that the queueing method allocated with new, so it is deleted
    // after the body returns and also when the body throws.
    const std::unique_ptr<Context> context(static_cast<Context*>(raw));
    body(*context);
}

// The current video device that "/info" names: the chosen one while it is listed, else a listed
// display (the main one first), else the first listed device; empty when none is listed.
std::string CurrentVideoDevice(const std::string& chosen, const std::vector<const SDeviceInfo*>& listed)
{
    // Preferences are tried in order, and each one scans the whole list, so preference rank wins
    // over list order. Example: chosen "X" is not listed and listed is [camera A, display B, main
    // display C]; the first rule matches nothing and the second returns C.
    const std::function<bool(const SDeviceInfo&)> preferences[] = {
        [&](const SDeviceInfo& info) { return info.id == chosen; },
        [](const SDeviceInfo& info) { return info.kind == DeviceKindDisplay && info.main_display; },
        [](const SDeviceInfo& info) { return info.kind == DeviceKindDisplay; },
        [](const SDeviceInfo&) { return true; },
    };
    for (const auto& preferred : preferences)
        for (const SDeviceInfo* info : listed)
            if (preferred(*info))
                return info->id;
    // Reached only when listed is empty, because the last preference accepts any device.
    return std::string();
}

// Log text for a set of indexes, in ascending set order with a space after each one: {3, 1} gives
// "1 3 ".
std::string IndexText(const std::set<int>& detected)
{
    std::string text;
    for (int index : detected)
        text += std::to_string(index) + " ";
    return text;
}

void LogDetection(const char* method, const std::string& deviceId, int input, int audioSource,
                  const std::set<int>& detected)
{
    LogInfo(Fmt("[CCaptureFrameSource::%0%] device: %1%, input index: %2%, audio source: %3%,  index: %4%")
                .Arg(method)
                .Arg(deviceId)
                .Arg(std::to_string(input))
                .Arg(std::to_string(audioSource))
                .Arg(IndexText(detected))
                .Str());
}

// Example: name L"Card" with k 2 gives L"Card [2]".
std::wstring NumberedName(const std::wstring& name, int k) { return name + L" [" + std::to_wstring(k) + L"]"; }

Item AudioEntry(const SDeviceInfo& info)
{
    Item entry(vl_plist::CPlist::Dict);
    entry.AddString("id", info.id);
    entry.AddString("name", base::WideToUtf8(info.name));
    return entry;
}

// Lossy UTF-8 to wide conversion, used only so narrow ids can go into wide log lines.
std::wstring WideText(const std::string& text)
{
    std::wstring wide;
    base::Utf8ToWideLossy(wide, text.data(), text.size());
    return wide;
}

// Maps a device kind to the "/info" type number: camera 1, DeckLink 2, any other kind 0.
int VideoType(int kind) { return kind == DeviceKindCamera ? 1 : kind == DeviceKindDeckLink ? 2 : 0; }

} // namespace

// Both stamps get the same host time when both flags are set; a call with both flags false changes
// nothing and logs nothing. m_StampGuard is taken before m_StampMutex, and the log runs after both
// are released.
void CCaptureFrameSource::StampChange(bool change, bool forceRestart)
{
    {
        Lock guard(m_StampGuard);
        Lock lock(m_StampMutex);
        const uint64_t now = static_cast<uint64_t>(posix::HostTime100ns());
        if (change)
            m_ChangeInfoStamp = now;
        if (forceRestart)
            m_ForceRestartStamp = now;
    }
    if (forceRestart)
        LogInfo("[CCaptureFrameSource] NEED FORCE RESTART");
}

// Reads both stamps under one lock, so the caller never sees one stamp from before a StampChange
// and the other from after it.
void CCaptureFrameSource::GetChangeTimestamps(uint64_t& changeInfo, uint64_t& forceRestart)
{
    Lock lock(m_StampMutex);
    changeInfo = m_ChangeInfoStamp;
    forceRestart = m_ForceRestartStamp;
}

// Compares against both session ids under m_SessionIdsMutex; DeviceUnplugged uses it to decide on
// a forced restart.
bool CCaptureFrameSource::IsSessionDevice(const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(m_SessionIdsMutex);
    return deviceId == m_SessionVideoId || deviceId == m_SessionAudioId;
}

void CCaptureFrameSource::OnDevicePlugged(SDeviceInfo info)
{
    // The info is moved into a shared_ptr held by a heap context; DevicePluggedTask frees the
    // context once the queue runs it.
    auto* context = new STaskDeviceEventContext{this, std::make_shared<SDeviceInfo>(std::move(info))};
    m_DeviceEventQueue->AppendTask(&DevicePluggedTask, context);
}

void CCaptureFrameSource::OnDeviceUnplugged(SDeviceInfo info)
{
    auto* context = new STaskDeviceEventContext{this, std::make_shared<SDeviceInfo>(std::move(info))};
    m_DeviceEventQueue->AppendTask(&DeviceUnpluggedTask, context);
}

void CCaptureFrameSource::DevicePluggedTask(void* raw)
{
    RunTask<STaskDeviceEventContext>(raw, [](STaskDeviceEventContext& c) { c.source->DevicePlugged(c.info); });
}

void CCaptureFrameSource::DeviceUnpluggedTask(void* raw)
{
    RunTask<STaskDeviceEventContext>(raw, [](STaskDeviceEventContext& c) { c.source->DeviceUnplugged(c.info); });
}

// The caller must hold m_DeviceTableMutex. Numbers follow the set's id order, and ids missing from
// the table are skipped without using up a number: ids {"a", "b"} with name L"Card" become "Card
// [1]" and "Card [2]".
void CCaptureFrameSource::NumberDeckLinkNames(const std::set<std::string>& ids, const std::wstring& name)
{
    int k = 1;
    for (const std::string& id : ids) {
        const auto found = m_DeviceTable.find(id);
        if (found == m_DeviceTable.end())
            continue;
        found->second->name = NumberedName(name, k);
        ++k;
    }
}

// Runs on the device event queue. The table keeps the given pointer and replaces any entry with
// the same id. A plug event repeated for an id already in its name group does not grow the group.
void CCaptureFrameSource::DevicePlugged(const std::shared_ptr<SDeviceInfo>& info)
{
    LogInfo(FmtW(L"[CCaptureFrameSource] Device Plugged [name = \"%0%\", id = \"%1%\"]")
                .Arg(info->name)
                .Arg(WideText(info->id))
                .Str());
    std::shared_ptr<SDeviceInfo> copy;
    {
        Lock table(m_DeviceTableMutex);
        m_DeviceTable[info->id] = info;
        if (info->kind == DeviceKindDeckLink) {
            // Copied by value because the numbering below overwrites info->name, and the base name
            // must stay the map key.
            const std::wstring name = info->name;
            std::set<std::string>& ids = m_DeckLinkNames[name];
            ids.insert(info->id);
            // The second device with a name renumbers the whole group, so the first device also
            // goes from "Card" to "Card [1]".
            if (ids.size() > 1)
                NumberDeckLinkNames(ids, name);
        }
        // The copy is taken after numbering and under the lock, so the owner receives the numbered
        // name without sharing the table's object.
        copy = std::make_shared<SDeviceInfo>(*info);
    }
    StampChange(true, false);
    Notify([&](IControl& owner) { owner.OnDeviceConfigurationChanged(copy, true); });
}

void CCaptureFrameSource::DeviceUnplugged(const std::shared_ptr<SDeviceInfo>& info)
{
    LogInfo(FmtW(L"[CCaptureFrameSource] Device UnPlugged [name = \"%0%\", id = \"%1%\"]")
                .Arg(info->name)
                .Arg(WideText(info->id))
                .Str());
    // Starts as the event's own info, so the owner is still told about an id the table does not
    // hold.
    std::shared_ptr<SDeviceInfo> removed = info;
    {
        Lock table(m_DeviceTableMutex);
        const auto found = m_DeviceTable.find(info->id);
        if (found != m_DeviceTable.end()) {
            // Copied before erase, so the notification carries the table's name, which may be a
            // numbered one.
            removed = std::make_shared<SDeviceInfo>(*found->second);
            if (found->second->kind == DeviceKindDeckLink)
                ForgetDeckLinkName(info->id);
            m_DeviceTable.erase(found);
        }
    }
    // A forced restart is requested only when the lost device is the session's video or audio
    // device.
    StampChange(true, IsSessionDevice(info->id));
    Notify([&](IControl& owner) { owner.OnDeviceConfigurationChanged(removed, false); });
}

// The caller must hold m_DeviceTableMutex. The method finds the first name group holding id and
// removes id from it. An emptied group is erased, a single survivor gets back the plain name, and
// a larger group is renumbered from 1. Example: removing the middle of "Card [1..3]" leaves "Card
// [1]" and "Card [2]".
void CCaptureFrameSource::ForgetDeckLinkName(const std::string& id)
{
    for (auto it = m_DeckLinkNames.begin(); it != m_DeckLinkNames.end(); ++it) {
        if (it->second.erase(id) == 0)
            continue;
        const std::wstring name = it->first;
        // Copied before the branches, because erasing it invalidates the iterator and its set.
        const std::set<std::string> ids = it->second;
        if (ids.empty()) {
            m_DeckLinkNames.erase(it);
        } else if (ids.size() == 1) {
            const auto left = m_DeviceTable.find(*ids.begin());
            if (left != m_DeviceTable.end())
                left->second->name = name;
        } else {
            NumberDeckLinkNames(ids, name);
        }
        return;
    }
}

// Returns false and leaves the table unchanged when the device, the input or the audio source is
// not found. With takeLargest, the default format becomes the largest detected index because the
// set is ordered: {2, 5, 7} gives 7. An empty set leaves the default alone.
bool CCaptureFrameSource::SetDetectedFormats(const std::string& deviceId, int input, int audioSource,
                                             const std::set<int>& detected, bool takeLargest)
{
    Lock table(m_DeviceTableMutex);
    const auto found = m_DeviceTable.find(deviceId);
    if (found == m_DeviceTable.end())
        return false;
    SDeviceInfo& info = *found->second;
    const auto in = info.inputs.find(input);
    if (in == info.inputs.end())
        return false;
    const auto source = in->second.audio_inputs.find(audioSource);
    if (source == in->second.audio_inputs.end())
        return false;
    source->second.detected_formats = detected;
    if (takeLargest && !detected.empty())
        info.default_format_index = *detected.rbegin();
    return true;
}

void CCaptureFrameSource::OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                                    const std::set<int>& detected)
{
    // This path keeps the default format and forces no restart. The lookup result is ignored, so
    // the owner is notified even when the device is unknown.
    LogDetection("OnMonitoringDeviceChanged", deviceId, input, audioSource, detected);
    SetDetectedFormats(deviceId, input, audioSource, detected, false);
    StampChange(true, false);
    Notify([&](IControl& owner) { owner.OnMonitoringDeviceChanged(deviceId, input, audioSource, detected); });
}

bool CCaptureFrameSource::OnInputMediaTypeDetected(const std::string& deviceId, int input, int audioSource,
                                                   const std::set<int>& detected)
{
    LogDetection("OnInputMediaTypeDetected", deviceId, input, audioSource, detected);
    // The largest detected format becomes the default before the pipeline restart; the change is
    // stamped only when the restart succeeds.
    SetDetectedFormats(deviceId, input, audioSource, detected, true);
    LogInfo("RestartCaptureSessionPipeline");
    const bool restarted = RestartCaptureSessionPipeline();
    if (restarted) {
        LogInfo("RestartCaptureSessionPipeline done");
        StampChange(true, false);
    } else {
        LogInfo("RestartCaptureSessionPipeline error");
    }
    return restarted;
}

void CCaptureFrameSource::OnDeviceCaptureSessionError(const std::string& deviceId)
{
    Notify([&](IControl& owner) { owner.OnDeviceCaptureSessionError(deviceId); });
}

void CCaptureFrameSource::OnAudioPreview(const std::string& deviceId, const int32_t* samples, uint32_t frames)
{
    Notify([&](IControl& owner) { owner.OnAudioPreview(deviceId, samples, frames); });
}

void CCaptureFrameSource::OnDeviceIsAvailable(const std::string& deviceId, CDeviceHandler::EDevicePollMode mode)
{
    LogInfo(Fmt("[CCaptureFrameSource::OnDeviceIsAvailable] %0%").Arg(deviceId).Str());
    // Monitoring polls only notify the owner. Capture polls only force a restart, and only while
    // the session runs and is not stopping. Any other poll mode does both.
    if (mode != CDeviceHandler::PollMonitoring && m_Running && !m_Stopping)
        StampChange(true, true);
    if (mode != CDeviceHandler::PollCapture)
        Notify([&](IControl& owner) { owner.OnDeviceIsAvailable(deviceId); });
}

void CCaptureFrameSource::OnDeviceStopped(const std::string& deviceId, int64_t stopTime)
{
    // When the session's video device stops, a service frame stamped with the current session time
    // goes to the video sender without a queue limit. The owner is notified for every device.
    if (m_Running && IsSessionVideo(deviceId)) {
        const base::CSharedObj<MediaFrame> packet(
            new SystemServiceNetworkFrame(static_cast<int64_t>(SessionTimeNow()), 1));
        PushToVideoSender(packet, MediaThread::kNoLimit);
    }
    Notify([&](IControl& owner) { owner.OnDeviceStopped(deviceId, stopTime); });
}

void CCaptureFrameSource::OnAudioCaptureLost(const std::string& deviceId)
{
    // On the handler's restart thread under its lock: the session is changed on a task of its own.
    if (m_Running && !m_Stopping && IsSessionAudio(deviceId))
        PostSessionTask(&CCaptureFrameSource::TurnVideoOnly);
}

void CCaptureFrameSource::OnPreviewVideo(const base::CSharedObj<MediaFrame>& frame, const std::string&)
{
    // Frames are dropped while no preview thread exists; the queue keeps at most
    // kPreviewQueueLimit frames.
    std::lock_guard<std::mutex> lock(m_PreviewMutex);
    if (m_PreviewThread)
        m_PreviewThread->PushFrame(0, frame, kPreviewQueueLimit);
}

void CCaptureFrameSource::OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>& preview)
{
    Notify([&](IControl& owner) { owner.OnPreviewFrame(preview); });
}

void CCaptureFrameSource::OnDefaultInputDeviceChanged()
{
    std::string audioId;
    {
        std::lock_guard<std::mutex> lock(m_SessionIdsMutex);
        audioId = m_SessionAudioId;
    }
    LogInfo(FmtW(L"[CCaptureFrameSource] OnAudioDeviceDefaultChanged [curr_audio_id = \"%0%\"]")
                .Arg(WideText(audioId))
                .Str());
    // The session audio id above is read only for the log; a forced restart follows only when
    // audio follows the system default.
    if (m_AudioFollowsDefault)
        StampChange(true, true);
}

// Previews.

SCaptureDeviceParams CCaptureFrameSource::MonitoringParams()
{
    // Every monitoring request builds fresh parameters that carry only the monitoring timescale.
    SCaptureDeviceParams params;
    params.timescale = kMonitoringTimescale;
    return params;
}

void CCaptureFrameSource::StartPreviewGenerator()
{
    // Stops any running generator first, so at most one exists. If creation throws, the failure is
    // logged and previews stay off.
    StopPreviewGenerator();
    try {
        PublishStage(m_PreviewMutex, m_Preview, m_PreviewThread,
                     std::make_unique<CVideoPreviewGeneratorThread>(this, kPreviewHeightLimit), nullptr);
    } catch (const std::exception& e) {
        LogError(Fmt("Video Preview Generator start failed %0%").Arg(e.what()).Str());
    }
}

void CCaptureFrameSource::StopPreviewGenerator() { DeleteStage(m_PreviewMutex, m_PreviewThread, m_Preview); }

void CCaptureFrameSource::StartMonitoringSession(const DeviceMap& devices)
{
    // The device map is copied into the context, so later edits to the caller's map do not reach
    // the queued task.
    m_MonitoringQueue->AppendTask(&StartMonitoringTask, new STaskMonitoringSessionEventContext{this, devices});
}

void CCaptureFrameSource::AttachMonitoringDevice(const std::shared_ptr<SDeviceInfo>& device)
{
    // Sends one device through the same handler start call, but AttachMonitoringTask does not
    // start the preview generator.
    m_MonitoringQueue->AppendTask(&AttachMonitoringTask,
                                  new STaskMonitoringSessionEventContext{this, DeviceMap{{device->id, device}}});
}

void CCaptureFrameSource::StopMonitoringSession()
{
    m_MonitoringQueue->AppendTask(&StopMonitoringTask, new STaskMonitoringSessionEventContext{this, DeviceMap()});
}

void CCaptureFrameSource::ChangeMonitoringParams(const std::shared_ptr<SDeviceInfo>& device)
{
    m_MonitoringQueue->AppendTask(&ChangeMonitoringParamsTask,
                                  new STaskChangeMonitoringParamsEventContext{this, device});
}

void CCaptureFrameSource::UpdateDeviceSettings(const std::shared_ptr<SDeviceInfo>& device)
{
    m_MonitoringQueue->AppendTask(&UpdateDeviceSettingsTask, new STaskChangeMonitoringParamsEventContext{this, device});
}

void CCaptureFrameSource::StartMonitoringTask(void* raw)
{
    RunTask<STaskMonitoringSessionEventContext>(raw, [](STaskMonitoringSessionEventContext& c) {
        // The generator starts before the monitoring session, so it already exists when previews
        // arrive; OnPreviewVideo drops frames while m_PreviewThread is empty.
        c.source->StartPreviewGenerator();
        SCaptureDeviceParams params = MonitoringParams();
        c.source->m_DeviceHandler->StartMonitoringSession(c.devices, params);
    });
}

void CCaptureFrameSource::AttachMonitoringTask(void* raw)
{
    RunTask<STaskMonitoringSessionEventContext>(raw, [](STaskMonitoringSessionEventContext& c) {
        SCaptureDeviceParams params = MonitoringParams();
        c.source->m_DeviceHandler->StartMonitoringSession(c.devices, params);
    });
}

void CCaptureFrameSource::StopMonitoringTask(void* raw)
{
    RunTask<STaskMonitoringSessionEventContext>(raw, [](STaskMonitoringSessionEventContext& c) {
        // The generator stops before the handler's session, in the reverse of the start order.
        c.source->StopPreviewGenerator();
        c.source->m_DeviceHandler->StopMonitoringSession();
    });
}

void CCaptureFrameSource::ChangeMonitoringParamsTask(void* raw)
{
    RunTask<STaskChangeMonitoringParamsEventContext>(raw, [](STaskChangeMonitoringParamsEventContext& c) {
        SCaptureDeviceParams params = MonitoringParams();
        c.source->m_DeviceHandler->ChangeMonitoringParams(c.info, params);
    });
}

void CCaptureFrameSource::UpdateDeviceSettingsTask(void* raw)
{
    RunTask<STaskChangeMonitoringParamsEventContext>(raw, [](STaskChangeMonitoringParamsEventContext& c) {
        c.source->m_DeviceHandler->UpdateDeviceSettings(c.info);
    });
}

// Table and settings.

void CCaptureFrameSource::GetDevices(DeviceMap& devices)
{
    // Deep-copies each entry into the caller's map: keys already present are overwritten, and keys
    // the table lacks are kept.
    Lock table(m_DeviceTableMutex);
    for (const auto& entry : m_DeviceTable)
        devices[entry.first] = std::make_shared<SDeviceInfo>(*entry.second);
}

// Only ids already in the table are updated, and null entries are skipped, so no device is ever
// added here. A forced restart is requested only while running and only when is_active flips on
// the session's video device.
void CCaptureFrameSource::UpdateDevices(const DeviceMap& devices)
{
    bool activeChanged = false;
    {
        Lock table(m_DeviceTableMutex);
        for (const auto& entry : devices) {
            const auto found = m_DeviceTable.find(entry.first);
            if (found == m_DeviceTable.end() || !entry.second)
                continue;
            if (found->second->is_active != entry.second->is_active && IsSessionVideo(entry.first))
                activeChanged = true;
            // The table stores its own copy, so later edits by the caller do not reach it.
            found->second = std::make_shared<SDeviceInfo>(*entry.second);
        }
    }
    StampChange(true, m_Running && activeChanged);
}

// encoder_hd 0, 1 and 2 pick 1080, 720 and 480 lines; any other value keeps the current lines and
// counts as no change. A forced restart needs the session running plus a change in lines or half
// rate; device ids, name and preview area never force one.
void CCaptureFrameSource::SetSettings(const vl_fieldcast_settings::SFieldcastSettings& settings)
{
    Lock lock(m_SettingsMutex);
    m_CurrentVideoDeviceId = settings.video_current_device_id;
    m_CurrentAudioDeviceId = settings.audio_current_device_id;
    bool changed = false;
    const uint64_t lines[] = {1080, 720, 480};
    if (settings.encoder_hd >= 0 && settings.encoder_hd <= 2) {
        changed = m_QualityLines != lines[settings.encoder_hd];
        m_QualityLines = lines[settings.encoder_hd];
    }
    // Half rate applies when encoder_speed is 0; OnVideo then thins session frames.
    const bool halfRate = settings.encoder_speed == 0;
    changed = changed || halfRate != m_HalfRate;
    m_HalfRate = halfRate;
    m_ComputerName = settings.comp_name;
    m_PreviewArea = settings.monitor_settings_area;
    // Called while m_SettingsMutex is still held.
    StampChange(true, m_Running && changed);
}

void CCaptureFrameSource::SetPreviewArea(const SPreviewArea& area)
{
    Lock lock(m_SettingsMutex);
    // Only the area changes, and no change time is stamped.
    m_PreviewArea = area;
}

void CCaptureFrameSource::UpdateSessionParams(const SSessionParams& params)
{
    m_DeviceHandler->SetCaptureMouseCursor(params.captureMouseCursor);
}

std::string CCaptureFrameSource::GetDefaultAudioCaptureDeviceUnicId()
{
    return DefaultAudioInputUri("CCaptureFrameSource::GetDefaultAudioCaptureDeviceUnicId");
}

// "/info".

std::string CCaptureFrameSource::LinkedAudioDevice(const SDeviceInfo& info)
{
    // Displays report the soundtap device URI or "none". Cameras without a linked id report the
    // default audio input. Every other device reports linked_id, which may be empty.
    if (info.kind == DeviceKindDisplay) {
        const std::string uid = IsSoundtapDevicePresent() ? GetSoundtapDeviceUid() : std::string();
        return uid.empty() ? std::string("none") : kAudioUriScheme + uid;
    }
    if (info.kind == DeviceKindCamera && info.linked_id.empty())
        return GetDefaultAudioCaptureDeviceUnicId();
    return info.linked_id;
}

// Returns the native size when quality is 0. Otherwise the height is capped at quality, and the
// width follows the aspect ratio packed in displayAspect (numerator in bits 16-30, denominator in
// bits 0-14), rounded down to even. Example: 1920x1080 at 16:9 with quality 720 gives 1280x720.
// Returns false when the denominator is 0.
bool CCaptureFrameSource::ReportedSize(const SDeviceInfo& info, uint64_t quality, uint64_t& width, uint64_t& height)
{
    const MediaVideoFormat format = info.GetDefaultVideoFormat();
    width = format.width;
    height = format.height;
    if (quality == 0)
        return true;
    const uint64_t h = std::min(quality, format.height);
    const uint64_t num = (format.displayAspect >> 16) & 0x7FFF;
    const uint64_t den = format.displayAspect & 0x7FFF;
    if (den == 0) {
        LogInfo(Fmt("[CCaptureFrameSource] GetComputerInfo  ERROR ( aspect_height == 0) for %0%").Arg(info.id).Str());
        return false;
    }
    uint64_t w = num * h / den & ~uint64_t(1);
    uint64_t lines = h;
    // When GetScan() is nonzero, the line count is rounded down to a multiple of 4: 722 becomes
    // 720.
    if (format.GetScan() != 0)
        lines &= ~uint64_t(3);
    // A width or height that comes out as 0 falls back to the native value.
    width = w != 0 ? w : format.width;
    height = lines != 0 ? lines : format.height;
    return true;
}

void CCaptureFrameSource::GetComputerInfo(std::string& body)
{
    // Settings are copied under m_SettingsMutex first, so the table scan below never holds both
    // locks at once.
    uint64_t quality = 0;
    std::string videoCurrent;
    std::string audioCurrent;
    std::string name;
    SPreviewArea area;
    {
        Lock lock(m_SettingsMutex);
        quality = m_QualityLines;
        videoCurrent = m_CurrentVideoDeviceId;
        audioCurrent = m_CurrentAudioDeviceId;
        name = m_ComputerName;
        area = m_PreviewArea;
    }
    Item videoDevices(vl_plist::CPlist::Array);
    Item audioDevices(vl_plist::CPlist::Array);
    {
        Lock table(m_DeviceTableMutex);
        std::vector<const SDeviceInfo*> listed;
        for (const auto& entry : m_DeviceTable) {
            const SDeviceInfo& info = *entry.second;
            // Devices that are inactive or unavailable appear in neither list.
            if (!info.is_active || !info.is_available)
                continue;
            // Audio-only devices go only to the audio list, except those the handler reports as
            // Blackmagic audio devices, which are left out.
            if (info.audio_only) {
                if (!m_DeviceHandler->IsBlackmagicAudioDevice(info.id.c_str()))
                    audioDevices.AppendItem(AudioEntry(info));
                continue;
            }
            // DeckLink devices are listed as audio as well as video.
            if (info.kind == DeviceKindDeckLink)
                audioDevices.AppendItem(AudioEntry(info));
            if (AppendVideoEntry(videoDevices, info, quality))
                listed.push_back(&info);
        }
        // Must run while the table lock is held, because listed points into table entries.
        videoCurrent = CurrentVideoDevice(videoCurrent, listed);
    }
    Item root(vl_plist::CPlist::Dict);
    root.AddString("CompName", name);
    Item preview(vl_plist::CPlist::Dict);
    preview.AddInteger("areaX", area.areaX);
    preview.AddInteger("areaY", area.areaY);
    preview.AddInteger("areaWidth", area.areaWidth);
    preview.AddInteger("areaHeight", area.areaHeight);
    root.AddItem("previewArea", preview);
    root.AddItem("videoDevices", videoDevices);
    root.AddItem("audioDevices", audioDevices);
    root.AddString("videoCurrentDevice", videoCurrent);
    root.AddString("audioCurrentDevice", audioCurrent);
    vl_plist::CPlist document;
    document.root = root;
    body = document.Serialize();
}

bool CCaptureFrameSource::AppendVideoEntry(vl_plist::CPlist::CPlistItem& list, const SDeviceInfo& info,
                                           uint64_t quality)
{
    uint64_t width = 0;
    uint64_t height = 0;
    try {
        if (!ReportedSize(info, quality, width, height))
            return false;
    } catch (const std::exception& e) {
        // One device without a usable format leaves only itself out.
        LogError(Fmt("[CCaptureFrameSource] GetComputerInfo ERROR %0% for %1%").Arg(e.what()).Arg(info.id).Str());
        return false;
    }
    // Width and height are the reported, quality-capped size from ReportedSize, not always the
    // native format size.
    Item entry(vl_plist::CPlist::Dict);
    entry.AddInteger("type", VideoType(info.kind));
    entry.AddString("id", info.id);
    entry.AddString("name", base::WideToUtf8(info.name));
    entry.AddInteger("width", static_cast<int64_t>(width));
    entry.AddInteger("height", static_cast<int64_t>(height));
    entry.AddString("linkedAudioDevice", LinkedAudioDevice(info));
    list.AppendItem(entry);
    return true;
}

} // namespace vl_fieldcast
