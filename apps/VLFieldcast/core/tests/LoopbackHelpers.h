#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace loopback {

// A connected TCP client on 127.0.0.1:port, or -1.
inline int Connect(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A socket of `type` bound to 127.0.0.1 with a port the system chose.
inline int BindLoopback(int type, std::uint16_t& port)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A listening TCP socket on 127.0.0.1.
inline int Listen(std::uint16_t& port)
{
    const int fd = BindLoopback(SOCK_STREAM, port);
    listen(fd, 16);
    return fd;
}

// A UDP socket on 127.0.0.1.
inline int BindUdp(std::uint16_t& port) { return BindLoopback(SOCK_DGRAM, port); }

inline bool SendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Bytes received until the peer closes, `limit` bytes arrive or `timeoutMs` passes.
inline std::string Receive(int fd, int timeoutMs = 5000, std::size_t limit = 1 << 20)
{
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    while (received.size() < limit) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd waiter{fd, POLLIN, 0};
        if (left <= 0 || poll(&waiter, 1, static_cast<int>(left)) != 1)
            break;
        const ssize_t n = recv(fd, buffer, std::min(sizeof(buffer), limit - received.size()), 0);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

// True when the peer has closed the connection within `timeoutMs`.
inline bool PeerClosed(int fd, int timeoutMs)
{
    Receive(fd, timeoutMs);
    pollfd waiter{fd, POLLIN, 0};
    char byte;
    return poll(&waiter, 1, 0) == 1 && recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// True when `bytes` hold a whole reply: its head and the Content-Length bytes after it.
inline bool WholeReply(const std::string& bytes)
{
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return false;
    const std::size_t field = bytes.find("Content-Length:");
    const std::size_t length = field < headEnd ? std::stoul(bytes.substr(field + 15)) : 0;
    return bytes.size() >= headEnd + 4 + length;
}

// One reply: bytes until it is whole, the peer closes or `timeoutMs` passes.
inline std::string ReceiveReply(int fd, int timeoutMs = 5000)
{
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    while (!WholeReply(received)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd waiter{fd, POLLIN, 0};
        if (left <= 0 || poll(&waiter, 1, static_cast<int>(left)) != 1)
            break;
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

// One request on a new connection and its reply.
inline std::string Exchange(std::uint16_t port, const std::string& request, int timeoutMs = 5000)
{
    const int fd = Connect(port);
    if (fd == -1)
        return "<no connection>";
    SendAll(fd, request);
    std::string reply = ReceiveReply(fd, timeoutMs);
    close(fd);
    return reply;
}

inline int CountEntries(const char* folder)
{
    int count = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

inline int ThreadCount() { return CountEntries("/proc/self/task"); }
inline int DescriptorCount() { return CountEntries("/proc/self/fd"); }

// Polls `condition` until it holds or `timeoutMs` passes.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace loopback
