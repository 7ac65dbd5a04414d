/*
 * Checks what CHttpResponse produces. Serialize gives the status line, headers and body as text,
 * while Send and SendNotFound write them to a socket. Here that socket is one end of a Unix
 * socketpair, read from the other end. Responses built only to serialize get descriptor -1.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LoopbackHelpers.h"
#include "vl_fieldcast/CHttpResponse.h"

using vl_fieldcast::CHttpResponse;

namespace {

// A connected pair of stream sockets, closed at the end.
struct SPair {
    // -1 marks an end that is already closed. Tests that close an end themselves reset it, so the
    // destructor does not close it twice.
    int fds[2] = {-1, -1};
    SPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
    ~SPair()
    {
        for (int fd : fds)
            if (fd != -1)
                close(fd);
    }
};

} // namespace

TEST(HttpResponse, StatusLinesAndReasons)
{
    struct SCase {
        std::uint16_t code;
        const char* wire;
    };
    // A code without a known reason phrase, such as 503, keeps the space after the code and no
    // text.
    const SCase cases[] = {
        {200, "HTTP/1.1 200 OK\r\n\r\n"},
        {404, "HTTP/1.1 404 Not Found\r\n\r\n"},
        {500, "HTTP/1.1 500 Internal Server Error\r\n\r\n"},
        {501, "HTTP/1.1 501 Not Implemented\r\n\r\n"},
        {503, "HTTP/1.1 503 \r\n\r\n"},
    };
    for (const auto& item : cases) {
        CHttpResponse response(-1);
        response.SetStatus(item.code);
        EXPECT_EQ(response.Serialize(), item.wire);
    }
}

TEST(HttpResponse, NotFoundOnTheWire)
{
    SPair pair;
    CHttpResponse(pair.fds[0]).SendNotFound();
    // Closing the writing end lets Receive see end of stream and return the whole reply.
    close(pair.fds[0]);
    pair.fds[0] = -1;
    EXPECT_EQ(loopback::Receive(pair.fds[1]), "HTTP/1.1 404 Not Found\r\nContent-Length:0\r\n\r\n");
}

TEST(HttpResponse, HeadersInNameOrderWithoutBlank)
{
    CHttpResponse response(-1);
    response.SetStatus(200);
    response.SetContentLength(4);
    response.SetBody("body");
    response.SetHeader("X-Velmora-Session-ID", "s");
    response.SetHeader("X-Velmora-Instance-ID", "i");
    response.SetContentType("text/xml");
    // Headers come out sorted by name, not in the order they were set, with no space after the
    // colon.
    EXPECT_EQ(response.Serialize(),
              "HTTP/1.1 200 OK\r\nContent-Length:4\r\nContent-Type:text/xml\r\nX-Velmora-Instance-ID:i\r\n"
              "X-Velmora-Session-ID:s\r\n\r\nbody");
}

TEST(HttpResponse, SetHeaderKeepsReplaceSettersReplace)
{
    CHttpResponse response(-1);
    response.SetStatus(200);
    response.SetHeader("X-A", "first");
    response.SetHeader("X-A", "second");
    response.SetContentType("a");
    response.SetContentType("b");
    response.SetContentLength(1);
    response.SetContentLength(0);
    response.EnsureContentLength();
    // SetHeader keeps the first value of a name, while SetContentType and SetContentLength replace
    // theirs. EnsureContentLength leaves the zero set here.
    EXPECT_EQ(response.Serialize(), "HTTP/1.1 200 OK\r\nContent-Length:0\r\nContent-Type:b\r\nX-A:first\r\n\r\n");
}

TEST(HttpResponse, SendToAVanishedPeerThrowsWithoutSignal)
{
    signal(SIGPIPE, SIG_DFL); // a SIGPIPE would end the test process
    SPair pair;
    close(pair.fds[1]);
    pair.fds[1] = -1;
    CHttpResponse response(pair.fds[0]);
    response.SetStatus(200);
    response.SetContentLength(0);
    try {
        // With the peer gone the write fails with EPIPE, which the exception carries through
        // GetError.
        response.Send();
        ADD_FAILURE() << "no error";
    } catch (const CHttpResponse::http_response_exception& error) {
        EXPECT_STREQ(error.what(), "CHttpResponse: SendPacket SOCKET_ERROR");
        EXPECT_EQ(error.GetError(), EPIPE);
    }
}
