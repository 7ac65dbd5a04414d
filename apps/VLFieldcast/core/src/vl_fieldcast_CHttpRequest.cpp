/*
 * Parses an HTTP request that arrives in chunks. AppendData collects bytes until the blank line
 * that ends the head. ParseHead then reads the method, path and headers and sizes a body buffer
 * from Content-Length. Later bytes fill that buffer until the request is complete. The head is
 * capped at kMaxHeadSize and the body at kMaxBodySize, with a runtime_error beyond either.
 */
#include "vl_fieldcast/CHttpRequest.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace vl_fieldcast {
namespace {

const char kHeadEnd[] = "\r\n\r\n";

// Only spaces are trimmed, not tabs; all-blank text gives an empty string.
std::string TrimBlanks(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::uint64_t ReadContentLength(const std::string& value)
{
    try {
        std::istringstream stream(value);
        std::uint64_t length = 0;
        // Text that is no number reads as 0, a number out of range as the largest value.
        stream >> length;
        return length;
    } catch (const std::exception&) {
        throw std::runtime_error("CHttpResponse Content-Length");
    }
}

} // namespace

CHttpRequest::CHttpRequest() { m_Received.reserve(16384); }

void CHttpRequest::AppendData(const char* data, std::uint32_t length)
{
    if (!data)
        return;
    // Once the head is parsed, bytes go to the body; anything past Content-Length or after
    // completion is dropped.
    if (m_HeadParsed) {
        if (!m_Complete)
            AppendBody(data, length);
        return;
    }
    const std::size_t before = m_Received.size();
    // Keeps at most one byte beyond kMaxHeadSize in total, enough to tell an oversized head from
    // one that just fits.
    const std::size_t taken = std::min<std::size_t>(length, kMaxHeadSize + 1 - before);
    m_Received.insert(m_Received.end(), data, data + taken);
    const std::size_t headLength = ParseHead();
    if (headLength == 0) {
        if (m_Received.size() > kMaxHeadSize)
            throw std::runtime_error("CHttpRequest: head too large");
        return;
    }
    if (m_Complete)
        return;
    // Bytes of this chunk past the head start the body.
    const std::size_t headInChunk = headLength - before;
    // before was taken ahead of ParseHead, which empties m_Received. E.g. 100 bytes held and a
    // 130-byte head leave the first 30 bytes of this chunk as head.
    AppendBody(data + headInChunk, length - headInChunk);
}

void CHttpRequest::AppendBody(const char* data, std::size_t length)
{
    const std::uint64_t room = m_ContentLength - m_BodyCount;
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(length, room));
    std::memcpy(m_Body.data() + m_BodyCount, data, taken);
    m_BodyCount += taken;
    if (m_BodyCount == m_ContentLength)
        m_Complete = true;
}

// Returns the head's length including the final CRLF CRLF, or 0 while the head is incomplete.
std::size_t CHttpRequest::ParseHead()
{
    // The received bytes are text up to the first zero byte.
    const auto textEnd = std::find(m_Received.begin(), m_Received.end(), '\0');
    const auto headEnd = std::search(m_Received.begin(), textEnd, kHeadEnd, kHeadEnd + 4);
    if (headEnd == textEnd)
        return 0;
    const std::string head(m_Received.begin(), headEnd + 4);
    ParseMethod(head);
    ParseURI(head);
    ParseHeaders(head);
    if (m_ContentLength > kMaxBodySize)
        throw std::runtime_error("CHttpRequest: body too large");
    m_HeadParsed = true;
    // Assigning a fresh vector also frees the reserved head storage.
    m_Received = std::vector<char>();
    if (m_ContentLength == 0)
        m_Complete = true;
    else
        m_Body.assign(static_cast<std::size_t>(m_ContentLength), '\0');
    return head.size();
}

void CHttpRequest::ParseMethod(const std::string& head)
{
    const std::size_t blank = head.find(' ');
    if (blank == std::string::npos)
        throw std::runtime_error("CHttpResponse: ParseMethod");
    const std::string token = head.substr(0, blank);
    // Any other method leaves m_Method as it was.
    if (token == "GET")
        m_Method = MethodGet;
    else if (token == "POST")
        m_Method = MethodPost;
    else if (token == "PUT")
        m_Method = MethodPut;
}

void CHttpRequest::ParseURI(const std::string& head)
{
    // The path runs from the first '/' to the next space, query included: "GET /a?b=1 HTTP/1.1"
    // gives "/a?b=1".
    const std::size_t slash = head.find('/');
    if (slash == std::string::npos)
        throw std::runtime_error("CHttpResponse: ParseURI");
    const std::size_t blank = head.find(' ', slash);
    if (blank == std::string::npos)
        throw std::runtime_error("CHttpResponse: ParseURI end position");
    m_Path = head.substr(slash, blank - slash);
}

void CHttpRequest::ParseHeaders(const std::string& head)
{
    // Starts after the request line and ends at the blank line closing the head. Lines without a
    // colon are skipped. The name match is case-sensitive, and a later Content-Length replaces an
    // earlier one.
    std::size_t position = head.find("\r\n");
    if (position == std::string::npos)
        return;
    position += 2;
    while (head.size() - position >= 2) {
        const std::size_t lineEnd = head.find("\r\n", position);
        if (lineEnd == std::string::npos)
            break;
        const std::string line = head.substr(position, lineEnd - position);
        position = lineEnd + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = TrimBlanks(line.substr(0, colon));
        const std::string value = TrimBlanks(line.substr(colon + 1));
        if (name == "Content-Length")
            m_ContentLength = ReadContentLength(value);
        m_Headers.emplace(name, value);
    }
}

std::string CHttpRequest::GetHeader(const std::string& name) const
{
    const auto found = m_Headers.find(name);
    // An absent header and one with an empty value both give an empty string.
    return found == m_Headers.end() ? std::string() : found->second;
}

const char* CHttpRequest::GetBody() const
{
    // The buffer holds exactly Content-Length bytes with no terminating zero, and before
    // completion its unfilled tail is zeros.
    if (m_ContentLength == 0)
        throw std::runtime_error("CHttpRequest::GetBody");
    return m_Body.data();
}

} // namespace vl_fieldcast
