// The status routes: "/heartbeat", "/state", "/info".
#include <exception>

#include "HandlerGuard.h"
#include "LogEscape.h"
#include "base/FmtTxt.h"
#include "plist/CPlist.h"
#include "utils/CWLogManager.h"
#include "vl_fieldcast/CHttpRequest.h"
#include "vl_fieldcast/CHttpResponse.h"
#include "vl_fieldcast/CHttpServer.h"
#include "vl_fieldcast/EFieldcastErrors.h"

namespace vl_fieldcast {
namespace {

using Fmt = base::CFmtTxt<char>;

void Log(logrec level, const Fmt& text) { base::LogRecord(text, level); }

// 0 when the version header is right, else the error reply's code.
int CheckVersion(const std::string& version)
{
    if (version.empty())
        return FieldcastNoProtocolVersion;
    return version == kProtocolVersion ? 0 : FieldcastWrongProtocolVersion;
}

void SendVersionError(int fd, int code)
{
    CHttpResponse response(fd);
    // Only the message text depends on the code; both cases are sent with status 500.
    if (code == FieldcastNoProtocolVersion)
        SendErrorReply(response, code, "Protocol version not found", 500);
    else
        SendErrorReply(response, code, "Wrong Protocol Version", 500);
}

} // namespace

void CHttpServer::OnHeartBeatGet(SClientContext& context, const CHttpRequest& request)
{
    RunHandlerGuarded(context.fd, "OnHeartBeatGet", FieldcastHeartbeatException, [&] {
        // Session state is read before the version check, so a control error takes precedence over
        // a version error.
        const int running = CallControl(0, [](IControl& control) { return control.IsSessionRunning(); });
        if (running != 0 && running != FieldcastSessionRunning) {
            CHttpResponse response(context.fd);
            SendErrorReply(response, running, "Undefined Error", 500);
            return;
        }
        const int versionError = CheckVersion(request.GetHeader(kVersionHeader));
        if (versionError != 0) {
            SendVersionError(context.fd, versionError);
            return;
        }
        SPreviewArea area;
        std::string clientId;
        ParsePreviewArea(request, area, clientId);
        // While a session runs, only the recorded client passes. Any other client gets a 503
        // carrying FieldcastSessionRunning.
        if (running == FieldcastSessionRunning && !IsSessionClient(context.address, clientId)) {
            CHttpResponse response(context.fd);
            SendErrorReply(response, FieldcastSessionRunning, "Another Session Already Started", 503);
            return;
        }
        // The preview area is forwarded only when the request carried one.
        if (area.present)
            CallControl(0, [&area](IControl& control) {
                control.SetPreviewArea(area);
                return 0;
            });
        // These stay 0 unless GetChangeTimestamps sets them.
        std::uint64_t changeInfo = 0;
        std::uint64_t forceRestart = 0;
        CallControl(0, [&](IControl& control) {
            control.GetChangeTimestamps(changeInfo, forceRestart);
            return 0;
        });
        vl_plist::CPlist document;
        vl_plist::CPlist::CPlistItem dict(vl_plist::CPlist::Dict);
        // The unsigned timestamps are stored as signed 64-bit plist integers.
        dict.AddInteger("changeInfoTimestamp", static_cast<std::int64_t>(changeInfo));
        dict.AddInteger("forceRestartTimestamp", static_cast<std::int64_t>(forceRestart));
        document.root = dict;
        CHttpResponse response(context.fd);
        SendPlistReply(response, document, 200, std::string());
    });
}

void CHttpServer::OnGetStatsInfo(SClientContext& context, const CHttpRequest& request)
{
    RunHandlerGuarded(context.fd, "OnGetStatsInfo", FieldcastStateException, [&] {
        CHttpResponse response(context.fd);
        // Only the presence of the session header is checked, not its value.
        if (request.GetHeader(kSessionHeader).empty()) {
            Log(utils::LogError, Fmt("[HTTP SERVER] OnGetStatsInfo (Session value not found)"));
            SendErrorReply(response, FieldcastNoSessionValue, "Session value not found", 500);
            return;
        }
        const std::optional<SSessionStats> stats =
            CallControl(std::optional<SSessionStats>(), [](IControl& control) { return control.GetStatsInfo(); });
        // An empty optional from the control becomes FieldcastInnerError.
        if (!stats) {
            SendErrorReply(response, FieldcastInnerError, "inner error", 500);
            return;
        }
        SendStatsReply(response, *stats);
    });
}

void CHttpServer::OnGetInfo(SClientContext& context, const CHttpRequest& request)
{
    // The version is checked outside the guard, and the failure log includes the peer's address
    // and host.
    const std::string version = request.GetHeader(kVersionHeader);
    const int versionError = CheckVersion(version);
    if (versionError != 0) {
        Log(utils::LogError, Fmt("[HTTP SERVER] OnGetInfo (Wrong Protocol Version: %0%) from %1% (%2%)")
                                 .Arg(EscapeForLog(version))
                                 .Arg(context.address)
                                 .Arg(context.host));
        SendVersionError(context.fd, versionError);
        return;
    }
    RunHandlerGuarded(context.fd, "OnGetInfo", FieldcastInfoException, [&] {
        std::string info;
        CallControl(0, [&info](IControl& control) {
            control.GetComputerInfo(info);
            return 0;
        });
        CHttpResponse response(context.fd);
        response.SetStatus(200);
        // The length must be set before SetBody, which copies exactly that many bytes from info.
        response.SetContentLength(static_cast<std::uint32_t>(info.size()));
        response.SetBody(info.data());
        response.Send();
    });
}

} // namespace vl_fieldcast
