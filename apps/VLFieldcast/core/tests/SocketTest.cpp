/*
 * Tests CSocket and the free helpers AllocateTcpPort and CloseSocketFd against real loopback
 * sockets. Each socket is made by a CSocket factory and held through the shared handle. A server
 * bound to port 0 reads back the port the kernel chose. Client tests cover connecting to a
 * listener, a refused port and a peer that never answers. Connect(0) blocks, while a positive
 * argument bounds the wait in seconds; the one-second bound below is checked against about 900 ms.
 * The last tests check that closing leaves the descriptor at -1 and really releases it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "LoopbackHelpers.h"
#include "base/SharedObj.h"
#include "vl_fieldcast/CSocket.h"

using vl_fieldcast::CSocket;
using Handle = base::CSharedObj<CSocket>;

TEST(Socket, WildcardServerOnPortZeroLearnsItsPort)
{
    // Port 0 lets the kernel pick a port, which Bind then reads back.
    Handle server(CSocket::CreateTcpServer(0));
    server->Bind();
    EXPECT_NE(server->GetPort(), 0);
    EXPECT_EQ(server->GetSocketInfo().first, "0.0.0.0");
    EXPECT_EQ(server->GetSocketInfo().second, std::to_string(server->GetPort()));
    // Close-on-exec must be set, so the descriptor is not inherited across exec.
    EXPECT_NE(fcntl(server->GetFd(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(Socket, AllocateTcpPortProbesWithoutHolding)
{
    // The count taken here is compared at the end to prove that probing left no descriptor open.
    const int before = loopback::DescriptorCount();
    std::uint16_t port = 0;
    const int holder = loopback::Listen(port);
    // While another socket listens on the port, the probe fails.
    EXPECT_FALSE(vl_fieldcast::AllocateTcpPort(port, false));
    close(holder);
    EXPECT_TRUE(vl_fieldcast::AllocateTcpPort(port, false));
    // A second success shows the first probe did not keep the port.
    EXPECT_TRUE(vl_fieldcast::AllocateTcpPort(port, false));
    EXPECT_EQ(loopback::DescriptorCount(), before);
}

TEST(Socket, ConnectsAtOnceToAListener)
{
    std::uint16_t port = 0;
    const int listener = loopback::Listen(port);
    // 0 takes the blocking connect path and 10 the bounded one; both must finish connected against
    // a live listener.
    for (int timeout : {0, 10}) {
        Handle client(CSocket::CreateTcpClient("127.0.0.1", port));
        EXPECT_FALSE(client->IsConnected());
        client->Connect(timeout);
        EXPECT_TRUE(client->IsConnected()) << timeout;
    }
    close(listener);
}

TEST(Socket, BlockingConnectToAClosedPortThrowsAndCloses)
{
    std::uint16_t port = 0;
    // The listener is closed at once, so nothing listens on the port and a connect is refused.
    close(loopback::Listen(port));
    Handle client(CSocket::CreateTcpClient("127.0.0.1", port));
    try {
        client->Connect(0);
        // Reached only if Connect returned instead of throwing.
        ADD_FAILURE();
    } catch (const CSocket::CSocketError& error) {
        EXPECT_STREQ(error.what(), "CSocket connect (BlockningModeConnect)");
        EXPECT_EQ(error.GetCode(), ECONNREFUSED);
    }
    // A failed connect closes the socket, leaving the descriptor at -1.
    EXPECT_EQ(client->GetFd(), -1);
}

TEST(Socket, BoundedConnectToAPeerThatDoesNotAnswerReturnsUnconnected)
{
    // A listener that never accepts, its queue filled: further handshakes go unanswered.
    std::uint16_t port = 0;
    const int listener = loopback::Listen(port);
    // Listening again with a backlog of 0 shrinks the queue, so a few unaccepted connections fill
    // it.
    listen(listener, 0);
    std::vector<Handle> fillers;
    bool stalled = false;
    for (int i = 0; i < 16 && !stalled; ++i) {
        Handle client(CSocket::CreateTcpClient("127.0.0.1", port));
        const auto start = std::chrono::steady_clock::now();
        client->Connect(1);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        stalled = !client->IsConnected();
        if (stalled) {
            // A stalled connect must have waited out its one-second bound; 900 ms leaves room for
            // timer slack.
            EXPECT_GE(elapsed, std::chrono::milliseconds(900));
        }
        // Every client is kept alive so its queued connection keeps the backlog full.
        fillers.push_back(client);
    }
    EXPECT_TRUE(stalled);
    close(listener);
}

TEST(Socket, CloseIsIdempotent)
{
    // A UDP client needs no peer, so Close can be tried without any connect.
    Handle socket(CSocket::CreateUdpClient("127.0.0.1", 9));
    socket->Close();
    EXPECT_EQ(socket->GetFd(), -1);
    socket->Close();
    EXPECT_EQ(socket->GetFd(), -1);
}

TEST(Socket, CloseSocketFdClosesTheDescriptor)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    vl_fieldcast::CloseSocketFd(fd);
    // F_GETFD on a closed descriptor fails with -1, which shows CloseSocketFd really closed it.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}
