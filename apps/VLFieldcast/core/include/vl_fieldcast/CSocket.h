#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "posix/CMutexGuard.h"
#include "utils/CRetainableBase.h"

struct addrinfo;

namespace vl_fieldcast {

// One IPv4 socket, TCP or UDP, client or server side. Descriptors are close-on-exec; every
// failure is thrown as CSocketError.
class CSocket : public utils::CRetainableBase {
public:
    class CSocketError : public std::exception {
    public:
        CSocketError(std::string text, std::int64_t code) : m_Text(std::move(text)), m_Code(code) {}
        const char* what() const noexcept override { return m_Text.c_str(); }
        std::int64_t GetCode() const noexcept { return m_Code; }

    private:
        std::string m_Text;
        std::int64_t m_Code;
    };

    // Resolves `host` (empty: the wildcard address) and makes the descriptor.
    CSocket(const std::string& host, std::uint16_t port, bool udp);
    // Takes over an existing descriptor; nothing resolved.
    explicit CSocket(int fd);
    ~CSocket() override;

    static CSocket* CreateTcpClient(const std::string& host, std::uint16_t port);
    static CSocket* CreateTcpServer(std::uint16_t port);
    static CSocket* CreateUdpClient(const std::string& host, std::uint16_t port);
    static CSocket* CreateUdpServer(std::uint16_t port);

    // Below 1 second a blocking connect, else a connect bounded by `timeoutSeconds`; the outcome
    // is IsConnected().
    void Connect(int timeoutSeconds);
    void BlockningModeConnect();
    void NonBlockingModeConnect(int timeoutSeconds);

    // Binds to the resolved address; for port 0 reads back the port the system chose.
    void Bind();
    void Listen();
    // Numeric host and port of the resolved address.
    std::pair<std::string, std::string> GetSocketInfo() const;
    void Close();
    // Ends both directions without closing: wakes a thread blocked in accept, recv or poll.
    void Shutdown();

    int GetFd() const noexcept { return m_Fd; }
    std::uint16_t GetPort() const noexcept { return m_Port; }
    bool IsConnected() const noexcept { return m_Connected; }
    void SetConnected(bool connected) noexcept { m_Connected = connected; }
    // The first resolved address, or null.
    const addrinfo* GetAddress() const noexcept { return m_Address; }

private:
    [[noreturn]] void CloseAndThrow(const char* text, int error);

    posix::CMutexGuard m_Mutex;
    int m_Fd = -1;
    std::string m_Host;
    addrinfo* m_Address = nullptr;
    std::uint16_t m_Port = 0;
    bool m_Connected = false;
};

// True when `port` can be bound now, false when it is in use; the probe socket is not kept.
bool AllocateTcpPort(std::uint16_t port, bool udp);

// Closes a raw descriptor through a socket object.
void CloseSocketFd(int fd);

} // namespace vl_fieldcast
