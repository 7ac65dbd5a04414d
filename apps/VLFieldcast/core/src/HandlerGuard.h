#pragma once

#include <exception>

#include "LogEscape.h"
#include "base/FmtTxt.h"
#include "utils/CWLogManager.h"
#include "vl_fieldcast/CHttpResponse.h"
#include "vl_fieldcast/ControlProtocol.h"

namespace vl_fieldcast {

// Runs a route handler's `body` on connection `fd`: a reply that cannot be sent is only logged,
// any other failure is logged and answered 500 with `code` and "exception".
template <class F>
void RunHandlerGuarded(int fd, const char* name, int code, F&& body)
{
    using Fmt = base::CFmtTxt<char>;
    try {
        body();
    } catch (const CHttpResponse::http_response_exception& error) {
        base::LogRecord(Fmt("[HTTP SERVER] %0% Error (http response) %1%").Arg(name).Arg(error.what()),
                        utils::LogError);
    } catch (const std::exception& error) {
        base::LogRecord(Fmt("[HTTP SERVER] %0% Error %1%").Arg(name).Arg(EscapeForLog(error.what())), utils::LogError);
        CHttpResponse response(fd);
        SendErrorReply(response, code, "exception", 500);
    }
}

} // namespace vl_fieldcast
