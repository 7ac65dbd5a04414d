/*
 * Keeps the list of requested sessions and decides which one may drive the single capture frame
 * source. SessionRequest adds a session under a fresh UUID, and StartSession starts the source for
 * a listed id. StopSession removes the entry and stops the source if that entry was streaming. The
 * source reports back through the On* callbacks, and each is passed on to the owner through
 * Notify. OnSessionStarted and OnCaptureFrameSourceStopped also set and clear the streaming id.
 * m_ListMutex guards the list. m_StreamingMutex guards the starting and streaming ids and is taken
 * while the list lock is held, never the other way round.
 */
#include "vl_fieldcast/CSessionController.h"

#include <algorithm>
#include <stdexcept>

#include "LogEscape.h"
#include "base/FmtTxt.h"
#include "utils/CWLogManager.h"

namespace vl_fieldcast {
namespace {

using Fmt = base::CFmtTxt<char>;

void Log(const Fmt& text, logrec level = utils::LogInfo) { base::LogRecord(text, level); }

} // namespace

// The source gets this controller as its control, so capture events arrive at the On* methods
// below.
CSessionController::CSessionController(IControl* owner, const SFieldcastConfig& config)
    : m_Owner(owner), m_Source(this, config.encoder_config)
{
}

CSessionController::~CSessionController()
{
    // Detaches from the source first, so no source callback can reach this controller once its
    // members are destroyed.
    m_Source.ResetControl();
    Log(Fmt("~CSessionController() done"));
}

std::string CSessionController::SessionRequest(const SSessionParams& params)
{
    Log(Fmt("[CSessionController] SessionRequest is starting"));
    // The UUID is made outside the lock, so a getrandom failure throws before the list is touched.
    CSession session(GenerateUUID(), params);
    {
        std::lock_guard<std::mutex> lock(m_ListMutex);
        PruneRequests();
        // A copy is stored and the local is used only for its id; pruning runs first, so the list
        // stays within its cap after the push.
        m_Sessions.push_back(session);
    }
    Log(Fmt("[CSessionController] SessionRequest has done"));
    return session.GetId();
}

std::string CSessionController::StreamingId()
{
    // This is called while m_ListMutex is held, which fixes the lock order as list first,
    // streaming second.
    std::lock_guard<std::mutex> lock(m_StreamingMutex);
    return m_StreamingId;
}

// Drops sessions that do not stream (never started, or ended) when they are too old, then the
// oldest of them beyond the cap, so the new one fits.
void CSessionController::PruneRequests()
{
    const std::int64_t now = WallClock100ns();
    const std::string streaming = StreamingId();
    // A session is idle unless it is both started and the one streaming; while no session streams,
    // the id is empty and every listed session is idle.
    const auto idle = [&streaming](const CSession& session) {
        return !session.IsStarted() || session.GetId() != streaming;
    };
    m_Sessions.remove_if([&](const CSession& session) {
        // Ages are in 100 ns ticks: a session made 45 s ago gives 450,000,000 / 10,000,000 = 45
        // seconds, compared with kMaxPendingAgeSeconds.
        return idle(session) && static_cast<std::uint64_t>(now - session.GetCreationTime()) / 10000000 >=
                                    static_cast<std::uint64_t>(kMaxPendingAgeSeconds);
    });
    auto pending = static_cast<std::size_t>(std::count_if(m_Sessions.begin(), m_Sessions.end(), idle));
    // Sessions are appended, so walking from the front drops the oldest idle ones first and skips
    // the streaming one. When pending equals kMaxPendingSessions, one is erased, leaving room for
    // the session about to be added.
    for (auto it = m_Sessions.begin(); pending >= kMaxPendingSessions && it != m_Sessions.end();) {
        if (!idle(*it)) {
            ++it;
            continue;
        }
        it = m_Sessions.erase(it);
        --pending;
    }
}

// Callers hold m_ListMutex. An unknown id is logged with the caller's format and escaped id, then
// thrown as runtime_error, and the callers' lock guards release the list.
std::list<CSession>::iterator CSessionController::Find(const std::string& sessionId, const char* notFoundLog)
{
    auto it = std::find_if(m_Sessions.begin(), m_Sessions.end(),
                           [&sessionId](const CSession& session) { return session.GetId() == sessionId; });
    if (it == m_Sessions.end()) {
        Log(Fmt(notFoundLog).Arg(EscapeForLog(sessionId)));
        throw std::runtime_error("Session is not found");
    }
    return it;
}

int CSessionController::StartSession(const std::string& sessionId, const SNetworkParams& params)
{
    const std::string client = EscapeForLog(params.clientName);
    const std::string address = EscapeForLog(params.address);
    Log(Fmt("[CSessionController] StartSession for %0% (%1%) is starting with session id %2%")
            .Arg(client)
            .Arg(address)
            .Arg(EscapeForLog(sessionId)));
    int result = FieldcastOk;
    {
        // The list lock stays held across the source start, so other session calls wait until it
        // returns.
        std::lock_guard<std::mutex> lock(m_ListMutex);
        auto session = Find(sessionId, "[***********Start Session***********]  Session %0% not found !!!");
        Log(Fmt("[***********Start Session***********]  session_id %0% ").Arg(sessionId));
        // The source reports FieldcastOk when nothing is running, so any other value means it is
        // busy.
        if (m_Source.IsSessionRunning() != FieldcastOk) {
            // A session that is being stopped cannot be started again until its stop has ended.
            if (sessionId == StreamingId() && m_Source.IsRunning()) {
                Log(Fmt("[CSessionController::StartSession] Error (session is already started), session id %0% ")
                        .Arg(sessionId));
            } else {
                Log(Fmt("[CSessionController::StartSession] Error (capture frame source is already started), "
                        "session id %0% ")
                        .Arg(sessionId));
                result = FieldcastSessionRunning;
            }
        } else {
            Log(Fmt("Capture Frame Source is starting"));
            // The id is published as starting so that OnSessionStarted, called back during the
            // start, can promote it to the streaming id. It is cleared afterwards whether Start
            // succeeded or not.
            SetStartingId(sessionId);
            result = m_Source.Start(params, session->GetParams());
            SetStartingId(std::string());
            if (result == FieldcastOk) {
                // The session is marked started only on success, which keeps it out of the idle
                // set that pruning removes.
                session->Start();
            } else {
                Log(Fmt("Capture Frame Source Start Error %0%").Arg(std::to_string(result)), utils::LogError);
            }
        }
    }
    Log(Fmt("[CSessionController] StartSession for %0% (%1%) has done with session id(%2%)")
            .Arg(client)
            .Arg(address)
            .Arg(sessionId));
    return result;
}

// The entry is erased whether or not it was started. An unknown id throws from Find, and every
// other path returns FieldcastOk.
int CSessionController::StopSession(const std::string& sessionId)
{
    Log(Fmt("[CSessionController] StopSession is starting with session id %0%").Arg(EscapeForLog(sessionId)));
    {
        std::lock_guard<std::mutex> lock(m_ListMutex);
        auto session = Find(sessionId, "[*******Stop Session***********] Session %0% not found");
        Log(Fmt("[***********Stop Session***********]  session_id %0% ").Arg(sessionId));
        if (session->IsStarted())
            session->Stop();
        else
            Log(Fmt("[***********Stop Session***********]  session_id %0% already stopped").Arg(sessionId));
        m_Sessions.erase(session);
        // The source is stopped only for the streaming session while it reports busy; the
        // streaming id is cleared later, in OnCaptureFrameSourceStopped.
        if (sessionId == StreamingId() && m_Source.IsSessionRunning() != FieldcastOk)
            m_Source.Stop();
    }
    Log(Fmt("[CSessionController] StopSession has done with session id %0%").Arg(sessionId));
    return FieldcastOk;
}

void CSessionController::ResetControl()
{
    // This uses the notification mutex, not the list or streaming locks.
    std::lock_guard<std::mutex> lock(m_NotificationMutex);
    m_Owner = nullptr;
}

void CSessionController::SetPreviewArea(const SPreviewArea& area) { m_Source.SetPreviewArea(area); }

void CSessionController::GetComputerInfo(std::string& info) { m_Source.GetComputerInfo(info); }

SSessionStats CSessionController::GetStats()
{
    SSessionStats stats;
    // The source fills a default-constructed stats value in place.
    m_Source.GetStats(stats);
    return stats;
}

void CSessionController::OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                                   const std::set<int>& detected)
{
    Notify([&](IControl& owner) { owner.OnMonitoringDeviceChanged(deviceId, input, audioSource, detected); });
}

void CSessionController::OnDeviceConfigurationChanged(std::shared_ptr<SDeviceInfo> device, bool plugged)
{
    Notify([&](IControl& owner) { owner.OnDeviceConfigurationChanged(device, plugged); });
}

void CSessionController::SetStartingId(const std::string& sessionId)
{
    std::lock_guard<std::mutex> lock(m_StreamingMutex);
    m_StartingId = sessionId;
}

void CSessionController::OnSessionStarted(const std::set<std::string>& deviceIds)
{
    {
        std::lock_guard<std::mutex> lock(m_StreamingMutex);
        // Only the id set by StartSession around m_Source.Start becomes the streaming id; a start
        // callback outside that window copies an empty string.
        m_StreamingId = m_StartingId;
    }
    Notify([&](IControl& owner) { owner.OnSessionStarted(deviceIds); });
}

void CSessionController::OnSessionStopped()
{
    Notify([](IControl& owner) { owner.OnSessionStopped(); });
}

void CSessionController::OnDeviceCaptureSessionError(const std::string& deviceId)
{
    Notify([&](IControl& owner) { owner.OnDeviceCaptureSessionError(deviceId); });
}

void CSessionController::OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>& frame)
{
    Notify([&](IControl& owner) { owner.OnPreviewFrame(frame); });
}

void CSessionController::OnCurrentDevicesChanged(const std::string& videoDeviceId, const std::string& audioDeviceId)
{
    Notify([&](IControl& owner) { owner.OnCurrentDevicesChanged(videoDeviceId, audioDeviceId); });
}

void CSessionController::OnAudioPreview(const std::string& deviceId, const std::int32_t* samples, std::uint32_t frames)
{
    Notify([&](IControl& owner) { owner.OnAudioPreview(deviceId, samples, frames); });
}

void CSessionController::OnDeviceIsAvailable(const std::string& deviceId)
{
    Notify([&](IControl& owner) { owner.OnDeviceIsAvailable(deviceId); });
}

void CSessionController::OnDeviceStopped(const std::string& deviceId, std::int64_t stopTime)
{
    Notify([&](IControl& owner) { owner.OnDeviceStopped(deviceId, stopTime); });
}

void CSessionController::OnClientConnected(const std::string& clientName)
{
    Notify([&](IControl& owner) { owner.OnClientConnected(clientName); });
}

void CSessionController::OnClientDisconnected()
{
    Notify([](IControl& owner) { owner.OnClientDisconnected(); });
}

void CSessionController::OnCaptureFrameSourceStopped()
{
    {
        std::lock_guard<std::mutex> lock(m_StreamingMutex);
        // Once the source has stopped, no session streams, so every listed session counts as idle
        // for pruning.
        m_StreamingId.clear();
    }
    Notify([](IControl& owner) { owner.OnCaptureFrameSourceStopped(); });
}

void CSessionController::OnSystemStopSent()
{
    Notify([](IControl& owner) { owner.OnSystemStopSent(); });
}

} // namespace vl_fieldcast
