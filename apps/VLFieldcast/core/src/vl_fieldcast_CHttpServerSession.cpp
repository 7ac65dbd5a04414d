// The session routes: "/mirroring", "/start", "/stop", "/update".
#include <exception>

#include "HandlerGuard.h"
#include "LogEscape.h"
#include "base/FmtTxt.h"
#include "utils/CWLogManager.h"
#include "vl_fieldcast/CHttpRequest.h"
#include "vl_fieldcast/CHttpResponse.h"
#include "vl_fieldcast/CHttpServer.h"
#include "vl_fieldcast/EFieldcastErrors.h"

namespace vl_fieldcast {
namespace {

using Fmt = base::CFmtTxt<char>;

void Log(logrec level, const Fmt& text) { base::LogRecord(text, level); }

// Sends a 200 with an empty body, echoing the session and instance ids as headers.
void SendSessionOk(int fd, const std::string& sessionId, const std::string& instanceId)
{
    CHttpResponse response(fd);
    response.SetStatus(200);
    response.SetContentLength(0);
    // Safe only because the length was set to 0 just before, so the null pointer is never read.
    response.SetBody(nullptr);
    response.SetHeader(kSessionHeader, sessionId);
    response.SetHeader(kInstanceHeader, instanceId);
    response.Send();
}

} // namespace

void CHttpServer::OnMirroringPost(SClientContext& context, const CHttpRequest& request)
{
    Log(utils::LogInfo, Fmt("[HTTP SERVER] OnMirroringPost..."));
    const std::string version = request.GetHeader(kVersionHeader);
    // The version is checked before the guarded block. A missing header gives
    // FieldcastNoProtocolVersion and any other mismatch gives FieldcastWrongProtocolVersion, both
    // with status 500.
    if (version != kProtocolVersion) {
        Log(utils::LogError,
            Fmt("[HTTP SERVER] OnMirroringPost (Wrong Protocol Version: %0%)").Arg(EscapeForLog(version)));
        CHttpResponse response(context.fd);
        if (version.empty())
            SendErrorReply(response, FieldcastNoProtocolVersion, "Protocol version not found", 500);
        else
            SendErrorReply(response, FieldcastWrongProtocolVersion, "Wrong Protocol Version", 500);
        return;
    }
    RunHandlerGuarded(context.fd, "OnMirroringPost", FieldcastMirroringException, [&] {
        const std::string instanceId = request.GetHeader(kInstanceHeader);
        // The packet header carries at most kMaxInstanceIdLength bytes of the id.
        if (instanceId.empty() || instanceId.size() > kMaxInstanceIdLength) {
            Log(utils::LogInfo, Fmt("[HTTP SERVER] OnMirroringPost Send Response error %0%")
                                    .Arg(std::to_string(FieldcastUndefinedError)));
            CHttpResponse response(context.fd);
            SendErrorReply(response, FieldcastUndefinedError, "Undefined Error", 500);
            return;
        }
        const int running = CallControl(0, [](IControl& control) { return control.IsSessionRunning(); });
        // A result of 0 means no session is running. FieldcastSessionRunning gets the busy reply,
        // and any other value is returned to the caller as the error code.
        if (running == FieldcastSessionRunning) {
            Log(utils::LogInfo,
                Fmt("[HTTP SERVER] OnMirroringPost Send Response 503 - Another Session Already Running"));
            std::string clientId;
            {
                std::lock_guard<std::mutex> lock(m_ClientMutex);
                // The id is copied under m_ClientMutex so the reply is built and sent without
                // holding the lock.
                clientId = m_SessionClientId;
            }
            CHttpResponse response(context.fd);
            SendSessionBusyReply(response, clientId);
            return;
        }
        if (running != 0) {
            Log(utils::LogInfo,
                Fmt("[HTTP SERVER] OnMirroringPost Send Response error %0%").Arg(std::to_string(running)));
            CHttpResponse response(context.fd);
            SendErrorReply(response, running, "Undefined Error", 500);
            return;
        }
        SSessionParams params;
        const std::string body = BodyText(request);
        Log(utils::LogInfo, Fmt("[HTTP SERVER] OnMirroringPost request from %0% %1%")
                                .Arg(EscapeForLog(instanceId))
                                .Arg(EscapeForLog(body)));
        ParseSessionParams(request, params);
        // Set after parsing, so the header's instance id is what SessionRequest receives.
        params.instanceId = instanceId;
        const std::string sessionId =
            CallControl(std::string(), [&params](IControl& control) { return control.SessionRequest(params); });
        // The session id returned by the control is sent back in the session header.
        SendSessionOk(context.fd, sessionId, instanceId);
        Log(utils::LogInfo, Fmt("[HTTP SERVER] OnMirroringPost Send Response 200 "));
    });
}

void CHttpServer::OnStartPut(SClientContext& context, const CHttpRequest& request)
{
    RunHandlerGuarded(context.fd, "OnStartPut", FieldcastStartException, [&] {
        Log(utils::LogInfo, Fmt("[HTTP SERVER] OnStartPut..."));
        const std::string sessionId = request.GetHeader(kSessionHeader);
        // One response object serves every early error reply below.
        CHttpResponse response(context.fd);
        if (sessionId.empty()) {
            Log(utils::LogError, Fmt("[HTTP SERVER] OnStartPut (Session value not found)"));
            SendErrorReply(response, FieldcastNoSessionValue, "Session value not found", 500);
            return;
        }
        // Starting needs a body, since the network parameters are parsed from it.
        if (request.GetContentLength() == 0) {
            Log(utils::LogError, Fmt("[HTTP SERVER] OnStartPut (Content-Length: 0)"));
            SendErrorReply(response, FieldcastNoContent, "Content-Length: 0", 500);
            return;
        }
        const std::string instanceId = request.GetHeader(kInstanceHeader);
        Log(utils::LogInfo, Fmt("[HTTP SERVER] OnStartPut request from %0% %1%")
                                .Arg(EscapeForLog(instanceId))
                                .Arg(EscapeForLog(BodyText(request))));
        SNetworkParams params;
        ParseNetworkParams(request, params);
        // The connection's own address replaces any address parsed from the body.
        params.address = context.address;
        const int code = CallControl(0, [&](IControl& control) { return control.StartSession(sessionId, params); });
        if (code != 0) {
            SendErrorReply(response, code, "start session error", 500);
            return;
        }
        // The client is recorded only after StartSession succeeds. IsSessionClient later checks
        // heartbeats against this record.
        SetSessionClient(context.address, params.clientId);
        SendSessionOk(context.fd, sessionId, instanceId);
    });
}

void CHttpServer::OnStopPut(SClientContext& context, const CHttpRequest& request)
{
    RunHandlerGuarded(context.fd, "OnStopPut", FieldcastStopException, [&] {
        Log(utils::LogInfo, Fmt("[HTTP SERVER] OnStopPut"));
        const std::string sessionId = request.GetHeader(kSessionHeader);
        if (sessionId.empty()) {
            Log(utils::LogError, Fmt("[HTTP SERVER] OnStopPut (Session value not found)"));
            CHttpResponse response(context.fd);
            SendErrorReply(response, FieldcastNoSessionValue, "Session value not found", 500);
            return;
        }
        // The result of StopSession is ignored; the client gets a 200 whatever it returns.
        CallControl(0, [&sessionId](IControl& control) { return control.StopSession(sessionId); });
        const std::string instanceId = request.GetHeader(kInstanceHeader);
        Log(utils::LogInfo, Fmt("[HTTP SERVER] OnStopPut request from %0%").Arg(EscapeForLog(instanceId)));
        SendSessionOk(context.fd, sessionId, instanceId);
    });
}

void CHttpServer::OnUpdate(SClientContext& context, const CHttpRequest& request)
{
    RunHandlerGuarded(context.fd, "OnUpdate", FieldcastUpdateException, [&] {
        Log(utils::LogInfo, Fmt("[HTTP SERVER] OnUpdate..."));
        // An empty body is refused before any parameters are parsed or passed on.
        if (request.GetContentLength() == 0) {
            Log(utils::LogError, Fmt("[HTTP SERVER] OnUpdate (Content-Length: 0)"));
            CHttpResponse response(context.fd);
            SendErrorReply(response, FieldcastNoContent, "Content-Length: 0", 500);
            return;
        }
        SSessionParams params;
        ParseSessionParams(request, params);
        CallControl(0, [&params](IControl& control) {
            control.UpdateSessionParams(params);
            // The lambda returns 0 only to give CallControl a result type; UpdateSessionParams
            // itself returns nothing used here.
            return 0;
        });
        // SendOk adds Content-Length 0 because none was set.
        CHttpResponse(context.fd).SendOk();
    });
}

} // namespace vl_fieldcast
