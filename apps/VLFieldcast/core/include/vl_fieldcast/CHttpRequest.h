#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vl_fieldcast {

// Gathers one request from the chunks received on a connection: finds the end of the head, parses
// the request line and the header lines, then collects a body of the declared Content-Length.
// Heads are capped at kMaxHeadSize bytes and bodies at kMaxBodySize; beyond either the reader
// throws std::runtime_error before it allocates anything from the peer's numbers.
class CHttpRequest {
public:
    enum EMethod : std::int32_t { MethodNone = 0, MethodGet = 1, MethodPost = 2, MethodPut = 3 };

    static constexpr std::size_t kMaxHeadSize = 64 * 1024;
    static constexpr std::uint64_t kMaxBodySize = 1024 * 1024;

    CHttpRequest();
    CHttpRequest(const CHttpRequest&) = delete;
    CHttpRequest& operator=(const CHttpRequest&) = delete;

    // Takes one received chunk; a null chunk is ignored. Throws std::runtime_error for a malformed
    // or oversized head or an oversized body.
    void AppendData(const char* data, std::uint32_t length);

    // A copy of the first value received for `name`, or empty.
    std::string GetHeader(const std::string& name) const;
    // The body, GetContentLength() bytes; throws std::runtime_error "CHttpRequest::GetBody" when
    // the content length is 0.
    const char* GetBody() const;

    bool IsComplete() const noexcept { return m_Complete; }
    std::int32_t GetMethod() const noexcept { return m_Method; }
    const std::string& GetPath() const noexcept { return m_Path; }
    std::uint64_t GetContentLength() const noexcept { return m_ContentLength; }
    const std::map<std::string, std::string>& GetHeaders() const noexcept { return m_Headers; }

private:
    // Offset just past the head, or 0 while it is incomplete.
    std::size_t ParseHead();
    void ParseMethod(const std::string& head);
    void ParseURI(const std::string& head);
    void ParseHeaders(const std::string& head);
    void AppendBody(const char* data, std::size_t length);

    std::vector<char> m_Received;
    std::vector<char> m_Body;
    std::uint64_t m_BodyCount = 0;
    std::uint64_t m_ContentLength = 0;
    bool m_Complete = false;
    bool m_HeadParsed = false;
    std::string m_Path;
    std::int32_t m_Method = MethodNone;
    std::map<std::string, std::string> m_Headers;
};

} // namespace vl_fieldcast
