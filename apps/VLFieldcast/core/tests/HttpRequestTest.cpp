/*
 * Drives CHttpRequest by feeding raw request bytes through AppendData and checks what it parses.
 * The checks cover completion once the head and Content-Length bytes of body have arrived, the
 * method, path, headers and body, and the runtime_error texts thrown for malformed or oversized
 * input. Each case builds a fresh request.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "vl_fieldcast/CHttpRequest.h"

using vl_fieldcast::CHttpRequest;

namespace {

void Feed(CHttpRequest& request, const std::string& bytes) { request.AppendData(bytes.data(), bytes.size()); }

// Feeds `bytes` in chunks of `chunk` bytes.
void FeedChunked(CHttpRequest& request, const std::string& bytes, std::size_t chunk)
{
    // The last chunk takes whatever is left. E.g. the 63-byte kPut with chunk 50 is fed as 50
    // bytes, then 13.
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        request.AppendData(bytes.data() + at, static_cast<std::uint32_t>(std::min(chunk, bytes.size() - at)));
}

// A 52-byte head plus an 11-byte body, 63 bytes in all. The Host line ends at byte 30 and the
// Content-Length line at byte 50. So chunk 49 splits inside that line's CRLF, 50 right after it,
// and 51 inside the blank line.
const std::string kPut = "PUT /start HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\nhello world";

} // namespace

TEST(HttpRequest, CompletesWhateverTheChunkSplit)
{
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 30u, 49u, 50u, 51u, 1000u}) {
        CHttpRequest request;
        FeedChunked(request, kPut, chunk);
        ASSERT_TRUE(request.IsComplete()) << "chunk " << chunk;
        EXPECT_EQ(request.GetMethod(), CHttpRequest::MethodPut);
        EXPECT_EQ(request.GetPath(), "/start");
        EXPECT_EQ(request.GetContentLength(), 11u);
        EXPECT_EQ(std::string(request.GetBody(), 11), "hello world");
        EXPECT_EQ(request.GetHeader("Host"), "x");
    }
}

TEST(HttpRequest, WaitsForTheLastBodyByte)
{
    CHttpRequest request;
    // 62 bytes: the whole head and 10 of the 11 body bytes.
    Feed(request, kPut.substr(0, kPut.size() - 1));
    EXPECT_FALSE(request.IsComplete());
    Feed(request, kPut.substr(kPut.size() - 1));
    EXPECT_TRUE(request.IsComplete());
}

TEST(HttpRequest, BytesPastTheBodyAreNotKept)
{
    CHttpRequest request;
    Feed(request, kPut + "EXTRA");
    ASSERT_TRUE(request.IsComplete());
    EXPECT_EQ(std::string(request.GetBody(), 11), "hello world");
    // Appending after completion leaves the body unchanged.
    Feed(request, "more");
    EXPECT_EQ(std::string(request.GetBody(), 11), "hello world");
}

struct SContentLengthCase {
    const char* headers;
    bool completeAfterHead;
    std::uint64_t length;
};

TEST(HttpRequest, ContentLengthForms)
{
    // Blanks around the value are trimmed and a non-number counts as zero. The name is matched
    // with its case, and of two Content-Length lines the later one wins.
    const SContentLengthCase cases[] = {
        {"", true, 0},
        {"Content-Length: 0\r\n", true, 0},
        {"Content-Length:   12  \r\n", false, 12},
        {"Content-Length: abc\r\n", true, 0},
        {"content-length: 12\r\n", true, 0},
        {"Content-Length: 3\r\nContent-Length: 5\r\n", false, 5},
    };
    for (const auto& item : cases) {
        CHttpRequest request;
        Feed(request, std::string("GET /info HTTP/1.1\r\n") + item.headers + "\r\n");
        EXPECT_EQ(request.IsComplete(), item.completeAfterHead) << item.headers;
        EXPECT_EQ(request.GetContentLength(), item.length) << item.headers;
    }
}

TEST(HttpRequest, LowerCaseContentLengthIsKeptAsHeader)
{
    CHttpRequest request;
    Feed(request, "GET /info HTTP/1.1\r\ncontent-length: 12\r\n\r\n");
    // Header lookup is case-sensitive: the value stays under the spelling it arrived with.
    EXPECT_EQ(request.GetHeader("content-length"), "12");
    EXPECT_EQ(request.GetHeader("Content-Length"), "");
}

TEST(HttpRequest, FirstValueOfARepeatedHeaderStays)
{
    CHttpRequest request;
    // The line without a colon is dropped, so only X-A is stored. Unlike Content-Length, a
    // repeated header keeps its first value.
    Feed(request, "GET /info HTTP/1.1\r\nX-A: one\r\nX-A: two\r\nNoColonLine\r\n\r\n");
    EXPECT_EQ(request.GetHeader("X-A"), "one");
    EXPECT_EQ(request.GetHeaders().size(), 1u);
}

TEST(HttpRequest, MethodsAndPaths)
{
    struct SCase {
        const char* line;
        std::int32_t method;
        const char* path;
    };
    // Methods are matched case-sensitively, and other methods parse as MethodNone yet still
    // complete. The path is kept as sent, query included, and an absolute URI keeps only what
    // follows the scheme's colon.
    const SCase cases[] = {
        {"GET /info HTTP/1.1", CHttpRequest::MethodGet, "/info"},
        {"POST /mirroring HTTP/1.1", CHttpRequest::MethodPost, "/mirroring"},
        {"PUT /stop HTTP/1.1", CHttpRequest::MethodPut, "/stop"},
        {"get /info HTTP/1.1", CHttpRequest::MethodNone, "/info"},
        {"DELETE /info HTTP/1.1", CHttpRequest::MethodNone, "/info"},
        {"GET /info?x=1 HTTP/1.1", CHttpRequest::MethodGet, "/info?x=1"},
        {"GET http://host/info HTTP/1.1", CHttpRequest::MethodGet, "//host/info"},
    };
    for (const auto& item : cases) {
        CHttpRequest request;
        Feed(request, std::string(item.line) + "\r\n\r\n");
        EXPECT_TRUE(request.IsComplete()) << item.line;
        EXPECT_EQ(request.GetMethod(), item.method) << item.line;
        EXPECT_EQ(request.GetPath(), item.path) << item.line;
    }
}

TEST(HttpRequest, MalformedHeads)
{
    struct SCase {
        const char* head;
        const char* error;
    };
    // Three heads each throw their own text: no space after the method, a target without a leading
    // slash, and no version after the target. In each case the request stays incomplete.
    const SCase cases[] = {
        {"GARBAGE\r\n\r\n", "CHttpResponse: ParseMethod"},
        {"GET info\r\n\r\n", "CHttpResponse: ParseURI"},
        {"GET /info\r\n\r\n", "CHttpResponse: ParseURI end position"},
    };
    for (const auto& item : cases) {
        CHttpRequest request;
        try {
            Feed(request, item.head);
            ADD_FAILURE() << "no error for " << item.head;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), item.error);
        }
        EXPECT_FALSE(request.IsComplete());
    }
}

TEST(HttpRequest, HeadWithoutBlankLineStaysIncomplete)
{
    CHttpRequest request;
    Feed(request, "GET /info HTTP/1.1\r\nHost: x\r\n");
    EXPECT_FALSE(request.IsComplete());
}

TEST(HttpRequest, OversizedHeadIsRefused)
{
    CHttpRequest request;
    // 100 such lines make 101,200 bytes of head, and the feed is expected to throw somewhere along
    // them.
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    Feed(request, "GET /info HTTP/1.1\r\n");
    EXPECT_THROW(
        {
            for (int i = 0; i < 100; ++i)
                Feed(request, line);
        },
        std::runtime_error);
    EXPECT_FALSE(request.IsComplete());
}

TEST(HttpRequest, OversizedBodyIsRefusedBeforeAllocation)
{
    // Each value is refused while only the head has arrived: one past kMaxBodySize, a negative
    // number, the largest 64-bit value, and one that overflows 64 bits.
    for (const char* value : {"1048577", "-1", "18446744073709551615", "99999999999999999999999"}) {
        CHttpRequest request;
        EXPECT_THROW(Feed(request, std::string("PUT /start HTTP/1.1\r\nContent-Length: ") + value + "\r\n\r\n"),
                     std::runtime_error)
            << value;
        EXPECT_FALSE(request.IsComplete());
    }
    CHttpRequest largest;
    // Exactly 1048576 is accepted and equals kMaxBodySize.
    Feed(largest, "PUT /start HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n");
    EXPECT_EQ(largest.GetContentLength(), CHttpRequest::kMaxBodySize);
}

TEST(HttpRequest, BodyIsRefusedWhenThereIsNone)
{
    CHttpRequest request;
    // With no Content-Length the body length is 0, and GetBody throws instead of returning a
    // pointer.
    Feed(request, "GET /info HTTP/1.1\r\n\r\n");
    try {
        request.GetBody();
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "CHttpRequest::GetBody");
    }
}

TEST(HttpRequest, NullChunkIsIgnored)
{
    CHttpRequest request;
    // A null pointer is skipped whatever its length, and the request still parses the bytes that
    // follow.
    request.AppendData(nullptr, 10);
    Feed(request, "GET /info HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(request.IsComplete());
}
