#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace vl_fieldcast {

// One reply: status line, header lines in name order ("Name:value") and a body, written to the
// connection's descriptor as one buffer.
class CHttpResponse {
public:
    class http_response_exception : public std::exception {
    public:
        http_response_exception(int error, std::string message) : m_Error(error), m_Message(std::move(message)) {}
        const char* what() const noexcept override { return m_Message.c_str(); }
        int GetError() const noexcept { return m_Error; }

    private:
        int m_Error;
        std::string m_Message;
    };

    explicit CHttpResponse(int fd) : m_Fd(fd) {}
    virtual ~CHttpResponse() = default;
    CHttpResponse(const CHttpResponse&) = delete;
    CHttpResponse& operator=(const CHttpResponse&) = delete;

    // 200, 404, 500 and 501 also set their reason text; other codes keep the current one.
    void SetStatus(std::uint16_t code);
    void SetContentLength(std::uint32_t length);
    // Copies the body length's worth of bytes from `body`.
    void SetBody(const void* body);
    void SetContentType(const std::string& type);
    // Adds the header unless one of that name exists.
    void SetHeader(const std::string& name, const std::string& value);
    void EnsureContentLength();

    // The whole reply as it goes on the wire.
    std::string Serialize() const;
    void Send();
    void SendPacket(const char* data, std::int32_t length);
    void SendNotFound();
    void SendOk();

private:
    int m_Fd;
    std::map<std::string, std::string> m_Headers;
    std::uint32_t m_BodyLength = 0;
    std::uint16_t m_Status = 0;
    std::string m_Reason;
    std::vector<char> m_Body;
};

} // namespace vl_fieldcast
