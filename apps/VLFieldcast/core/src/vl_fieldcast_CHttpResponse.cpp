/*
 * Builds an HTTP/1.1 reply and writes it to a socket descriptor. The setters fill in the status,
 * the reason and a header map. Serialize joins these with CRLF and makes the body exactly the
 * length given to SetContentLength. Send writes that string through SendPacket, which loops until
 * every byte is out or throws. SetContentLength must come before SetBody, because SetBody copies
 * m_BodyLength bytes from its pointer.
 */
#include "vl_fieldcast/CHttpResponse.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "base/FmtTxt.h"
#include "utils/CWLogManager.h"

namespace vl_fieldcast {

void CHttpResponse::SetStatus(std::uint16_t code)
{
    m_Status = code;
    // Codes other than these four keep whatever reason was set before.
    switch (code) {
    case 200:
        m_Reason = "OK";
        break;
    case 404:
        m_Reason = "Not Found";
        break;
    case 500:
        m_Reason = "Internal Server Error";
        break;
    case 501:
        m_Reason = "Not Implemented";
        break;
    default:
        break;
    }
}

void CHttpResponse::SetContentLength(std::uint32_t length)
{
    m_BodyLength = length;
    // Uses operator[], so a second call replaces the header. SetHeader, by contrast, keeps the
    // first value.
    m_Headers["Content-Length"] = std::to_string(length);
}

void CHttpResponse::SetBody(const void* body)
{
    m_Body.clear();
    // With a zero length the pointer is never read, so SetBody(nullptr) is fine after
    // SetContentLength(0).
    if (m_BodyLength != 0) {
        const char* bytes = static_cast<const char*>(body);
        m_Body.assign(bytes, bytes + m_BodyLength);
    }
}

void CHttpResponse::SetContentType(const std::string& type) { m_Headers["Content-Type"] = type; }

// emplace leaves an existing header untouched, so a repeated name keeps its first value.
void CHttpResponse::SetHeader(const std::string& name, const std::string& value) { m_Headers.emplace(name, value); }

void CHttpResponse::EnsureContentLength()
{
    // emplace fails if Content-Length is already set, so an earlier SetContentLength and its body
    // survive. Only a reply with no length gets "0".
    if (m_Headers.emplace("Content-Length", "0").second)
        m_BodyLength = 0;
}

std::string CHttpResponse::Serialize() const
{
    std::string reply = "HTTP/1.1 " + std::to_string(m_Status) + " " + m_Reason;
    // Each header goes out as name:value with no space after the colon, in the map's iteration
    // order.
    for (const auto& header : m_Headers)
        reply += "\r\n" + header.first + ":" + header.second;
    reply += "\r\n\r\n";
    // Exactly the body length goes out: a missing body as zeros, a longer one cut.
    const std::size_t copied = std::min<std::size_t>(m_Body.size(), m_BodyLength);
    reply.append(m_Body.data(), copied);
    reply.append(m_BodyLength - copied, '\0');
    return reply;
}

void CHttpResponse::Send()
{
    const std::string reply = Serialize();
    SendPacket(reply.data(), static_cast<std::int32_t>(reply.size()));
}

void CHttpResponse::SendPacket(const char* data, std::int32_t length)
{
    while (length > 0) {
        // MSG_NOSIGNAL makes a closed peer show up as an error return rather than a SIGPIPE. A
        // partial send advances data and loops for the rest.
        const ssize_t sent = ::send(m_Fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            base::LogRecord(base::CFmtTxt<char>("[HttpResponse] send error %0%").Arg(std::to_string(error)),
                            utils::LogError);
            // The exception carries the saved errno, not a value read after logging.
            throw http_response_exception(error, "CHttpResponse: SendPacket SOCKET_ERROR");
        }
        data += sent;
        length -= static_cast<std::int32_t>(sent);
    }
}

void CHttpResponse::SendNotFound()
{
    SetStatus(404);
    EnsureContentLength();
    Send();
}

void CHttpResponse::SendOk()
{
    SetStatus(200);
    EnsureContentLength();
    Send();
}

} // namespace vl_fieldcast
