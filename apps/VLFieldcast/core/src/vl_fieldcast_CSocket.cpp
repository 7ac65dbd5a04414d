/*
 * Wraps an IPv4 TCP or UDP socket built from a getaddrinfo lookup, plus a way to adopt a bare
 * descriptor. Client factories resolve a host, and server factories use the wildcard address.
 * Connect (blocking or with a timeout), Bind and Listen then act on the first resolved address. A
 * failing system call throws CSocketError with its code, and the Bind and blocking-connect paths
 * close the descriptor first. The destructor closes the descriptor and frees the address under
 * m_Mutex.
 */
#include "vl_fieldcast/CSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/FmtTxt.h"
#include "base/SharedObj.h"
#include "utils/CWLogManager.h"

namespace vl_fieldcast {
namespace {

// Every failure in Bind reports this message.
const char* const kBindError = "CSocket connect (BlockningModeConnect)";

} // namespace

CSocket::CSocket(const std::string& host, std::uint16_t port, bool udp) : m_Host(host), m_Port(port)
{
    addrinfo hints{};
    // With AI_PASSIVE and an empty host, getaddrinfo yields the wildcard address for server
    // sockets; only the first result is used.
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_INET;
    hints.ai_socktype = udp ? SOCK_DGRAM : SOCK_STREAM;
    hints.ai_protocol = udp ? IPPROTO_UDP : IPPROTO_TCP;
    const std::string service = std::to_string(port);
    const int result = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &m_Address);
    if (result != 0) {
        m_Address = nullptr;
        // getaddrinfo returns its own EAI_* code, not errno, and the error carries that code.
        throw CSocketError("CSocket getaddrinfo", result);
    }
    // SOCK_CLOEXEC keeps the descriptor from leaking into child processes.
    m_Fd = socket(m_Address->ai_family, m_Address->ai_socktype | SOCK_CLOEXEC, m_Address->ai_protocol);
    if (m_Fd == -1) {
        const int error = errno;
        freeaddrinfo(m_Address);
        throw CSocketError("CSocket socket", error);
    }
}

// An adopted descriptor has no address, so Bind then throws EINVAL and GetSocketInfo throws
// EAI_FAIL.
CSocket::CSocket(int fd) : m_Fd(fd) {}

CSocket::~CSocket()
{
    // The descriptor and address are released under m_Mutex; close is skipped for -1.
    pthread_mutex_lock(m_Mutex);
    m_Connected = false;
    if (m_Fd != -1)
        ::close(m_Fd);
    m_Fd = -1;
    if (m_Address)
        freeaddrinfo(m_Address);
    pthread_mutex_unlock(m_Mutex);
}

CSocket* CSocket::CreateTcpClient(const std::string& host, std::uint16_t port)
{
    return new CSocket(host, port, false);
}

CSocket* CSocket::CreateTcpServer(std::uint16_t port) { return new CSocket(std::string(), port, false); }

CSocket* CSocket::CreateUdpClient(const std::string& host, std::uint16_t port) { return new CSocket(host, port, true); }

CSocket* CSocket::CreateUdpServer(std::uint16_t port) { return new CSocket(std::string(), port, true); }

void CSocket::CloseAndThrow(const char* text, int error)
{
    Close();
    throw CSocketError(text, error);
}

void CSocket::Connect(int timeoutSeconds)
{
    // Any timeout below 1 second, including 0 and negative values, selects the blocking connect.
    if (timeoutSeconds < 1)
        BlockningModeConnect();
    else
        NonBlockingModeConnect(timeoutSeconds);
}

void CSocket::BlockningModeConnect()
{
    // EISCONN counts as success, so reconnecting an already connected socket does not close it.
    if (::connect(m_Fd, m_Address->ai_addr, m_Address->ai_addrlen) == 0 || errno == EISCONN) {
        m_Connected = true;
        return;
    }
    CloseAndThrow("CSocket connect (BlockningModeConnect)", errno);
}

void CSocket::NonBlockingModeConnect(int timeoutSeconds)
{
    // The socket is switched to non-blocking for the connect, waited on with poll, then put back
    // in its earlier mode. If F_GETFL fails, flags 0 are used for both switches.
    int flags = fcntl(m_Fd, F_GETFL);
    if (flags == -1) {
        base::LogRecord(
            base::CFmtTxt<char>("[CSocket::NonBlockingModeConnect] fcntl F_GETFL error %0%").Arg(std::to_string(errno)),
            utils::LogInfo);
        flags = 0;
    }
    if (fcntl(m_Fd, F_SETFL, flags | O_NONBLOCK) == -1)
        throw CSocketError("CSocket connect (NonBlockingModeConnect) fcntl(F_SETFL)", errno);
    int error = 0;
    if (::connect(m_Fd, m_Address->ai_addr, m_Address->ai_addrlen) == 0) {
        m_Connected = true;
    } else if (errno == EINPROGRESS) {
        pollfd waiter{m_Fd, POLLOUT, 0};
        int ready;
        do {
            // The timeout is in seconds but poll takes milliseconds: 10 becomes 10,000. An EINTR
            // restarts the wait.
            ready = poll(&waiter, 1, timeoutSeconds * 1000);
        } while (ready == -1 && errno == EINTR);
        if (ready == -1)
            error = errno;
        else if (ready == 1)
            m_Connected = true;
    }
    // The earlier flags are restored before any throw, so later sends on this socket block again.
    fcntl(m_Fd, F_SETFL, flags);
    if (error != 0)
        throw CSocketError("CSocket connect (NonBlockingModeConnect)", error);
}

void CSocket::Bind()
{
    if (!m_Address)
        throw CSocketError(kBindError, EINVAL);
    // SO_REUSEADDR is set only for TCP, so a server can rebind its port while old connections
    // linger.
    if (m_Address->ai_socktype == SOCK_STREAM) {
        const int on = 1;
        setsockopt(m_Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    }
    if (::bind(m_Fd, m_Address->ai_addr, m_Address->ai_addrlen) != 0)
        CloseAndThrow(kBindError, errno);
    // With port 0 the kernel picks the port. getsockname reads it back in network order and ntohs
    // converts it, for example to 49152. It is stored in m_Port and also written into the saved
    // address, so GetSocketInfo reports the real port.
    if (m_Port != 0)
        return;
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    if (getsockname(m_Fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        CloseAndThrow(kBindError, errno);
    m_Port = ntohs(bound.sin_port);
    reinterpret_cast<sockaddr_in*>(m_Address->ai_addr)->sin_port = bound.sin_port;
}

void CSocket::Listen()
{
    // The listen queue holds up to 128 pending connections.
    if (::listen(m_Fd, 128) != 0)
        throw CSocketError("CSocket listen", errno);
}

std::pair<std::string, std::string> CSocket::GetSocketInfo() const
{
    // 1025 matches NI_MAXHOST, and the NI_NUMERIC* flags give a numeric address and port without a
    // name lookup.
    char host[1025] = {};
    char port[32] = {};
    const int result = m_Address ? getnameinfo(m_Address->ai_addr, m_Address->ai_addrlen, host, sizeof(host), port,
                                               sizeof(port), NI_NUMERICHOST | NI_NUMERICSERV)
                                 : EAI_FAIL;
    if (result != 0)
        throw CSocketError("getnameinfo error", result);
    return {host, port};
}

void CSocket::Close()
{
    // Close can be called more than once: the descriptor is reset to -1, and later calls do
    // nothing.
    if (m_Fd != -1) {
        ::close(m_Fd);
        m_Fd = -1;
        m_Connected = false;
    }
}

void CSocket::Shutdown()
{
    // Shutdown ends both directions but keeps the descriptor open, which can wake a thread blocked
    // on it; the descriptor is closed later by Close or the destructor.
    if (m_Fd != -1)
        ::shutdown(m_Fd, SHUT_RDWR);
}

// Reports whether `port` can be bound: false only for EADDRINUSE, and any other error is rethrown.
// The probe socket lives only for this call.
bool AllocateTcpPort(std::uint16_t port, bool udp)
{
    base::CSharedObj<CSocket> probe(udp ? CSocket::CreateUdpServer(port) : CSocket::CreateTcpServer(port));
    try {
        probe->Bind();
        return true;
    } catch (const CSocket::CSocketError& error) {
        if (error.GetCode() == EADDRINUSE)
            return false;
        throw;
    }
}

// The descriptor is adopted by a CSocket held in a CSharedObj; the CSocket destructor is what
// closes it.
void CloseSocketFd(int fd) { base::CSharedObj<CSocket> socket(new CSocket(fd)); }

} // namespace vl_fieldcast
