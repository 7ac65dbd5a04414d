/*
 * Exercises CHttpServer over real loopback TCP. The fixture starts a server on a port the system
 * picks, with a CFakeControl attached. Each test sends raw request text built by Request and
 * Plist, splits the reply with ParseReply, reads error bodies with StatusCode, and checks what the
 * fake recorded under its mutex. Tests outside the fixture build their own server to check limits,
 * shutdown, leaks, log escaping, and how a failing accept is handled.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <future>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FakeControl.h"
#include "LogCapture.h"
#include "LoopbackHelpers.h"
#include "plist/CPlist.h"
#include "posix/CTimerTaskPool.h"
#include "vl_fieldcast/CHttpServer.h"
#include "vl_fieldcast/CHttpServerTesting.h"

using vl_fieldcast::CHttpServer;

namespace {

// The accepted protocol version header. The cases below show 0.55 and 1 refused with code 9.
const std::string kVersion = "X-Velmora-Fieldcast-Protocol-Version: 0.59\r\n";

// Builds the request text. A Content-Length line is added only for a non-empty body, and the head
// always ends in a blank line. E.g. Request("GET /x HTTP/1.1") gives the line, its CRLF and one
// more CRLF.
std::string Request(const std::string& line, const std::string& headers = "", const std::string& body = "")
{
    std::string text = line + "\r\n" + headers;
    if (!body.empty())
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

std::string Plist(const std::string& members)
{
    // Wraps the given key and value elements in one plist dict document.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + members + "</dict></plist>";
}

struct SReply {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
    std::string raw;
};

SReply ParseReply(const std::string& raw)
{
    SReply reply;
    reply.raw = raw;
    // Leaves status 0 and no headers when the text lacks an HTTP/1.1 status line or a blank line
    // ending the head.
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || headEnd == std::string::npos)
        return reply;
    // The three digits after the 9-byte "HTTP/1.1 " prefix.
    reply.status = std::stoi(raw.substr(9, 3));
    std::size_t at = raw.find("\r\n") + 2;
    while (at < headEnd) {
        const std::size_t end = raw.find("\r\n", at);
        const std::string line = raw.substr(at, end - at);
        const std::size_t colon = line.find(':');
        // The value is everything after the first colon. It matches the server's headers exactly
        // because they carry no space there. A repeated name keeps its last value.
        reply.headers[line.substr(0, colon)] = line.substr(colon + 1);
        at = end + 2;
    }
    reply.body = raw.substr(headEnd + 4);
    return reply;
}

// The statusCode of an error reply's body, or -1.
std::int64_t StatusCode(const SReply& reply, std::string* message = nullptr)
{
    // Any parse failure or missing key, as with an empty success body, yields -1. statusMessage is
    // read first, so message may be filled even when -1 is returned.
    try {
        vl_plist::CPlist document;
        const auto root = document.Parse(reply.body.c_str());
        if (message)
            *message = root.members.at("statusMessage").GetString();
        return root.members.at("statusCode").GetInteger();
    } catch (const std::exception&) {
        return -1;
    }
}

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The control is attached before Start, and port 0 lets the system choose. GetPort then
        // reports the port actually bound.
        m_Server.SetControl(&m_Control);
        m_Server.Start(0);
        m_Port = static_cast<std::uint16_t>(m_Server.GetPort());
    }
    void TearDown() override
    {
        m_Server.ClearControl();
        m_Server.Stop();
    }

    // Sends one request through loopback::Exchange and parses the raw reply text it returns.
    SReply Ask(const std::string& request) { return ParseReply(loopback::Exchange(m_Port, request)); }

    CFakeControl m_Control;
    CHttpServer m_Server;
    std::uint16_t m_Port = 0;
};

} // namespace

TEST_F(HttpServerTest, RouteByMethodMatrix)
{
    const std::vector<std::string> paths = {"/state", "/info",      "/mirroring", "/start",
                                            "/stop",  "/heartbeat", "/update"};
    // Every path is tried with every method. Only the listed pairs may reach a handler, and any
    // status other than 404, such as a handler's 500, still counts as routed.
    const std::map<std::string, std::vector<std::string>> served = {
        {"/state", {"GET"}}, {"/info", {"GET"}}, {"/mirroring", {"POST"}},
        {"/start", {"PUT"}}, {"/stop", {"PUT"}}, {"/heartbeat", {"GET", "PUT"}},
        {"/update", {"PUT"}}};
    for (const auto& path : paths) {
        // Lower-case get and DELETE are never served by any path.
        for (const std::string method : {"GET", "POST", "PUT", "DELETE", "get"}) {
            const SReply reply = Ask(Request(method + " " + path + " HTTP/1.1", kVersion));
            const auto& methods = served.at(path);
            const bool routed = std::find(methods.begin(), methods.end(), method) != methods.end();
            EXPECT_EQ(reply.status == 404, !routed) << method << " " << path << ": " << reply.raw;
        }
    }
    // A query string stops /info from matching, giving a bare 404 with an empty body.
    EXPECT_EQ(Ask(Request("GET /info?x=1 HTTP/1.1", kVersion)).raw,
              "HTTP/1.1 404 Not Found\r\nContent-Length:0\r\n\r\n");
    // An unknown path gets 404 even without a version header, so routing is decided before the
    // version check.
    EXPECT_EQ(Ask(Request("GET /nothing HTTP/1.1")).status, 404);
}

struct SHandlerCase {
    const char* name;
    std::string request;
    int status;
    int code; // -1: no error body
    const char* message;
};

TEST_F(HttpServerTest, HandlerCodes)
{
    const std::string session = "X-Velmora-Session-ID: session-1\r\n";
    const std::string instance = "X-Velmora-Instance-ID: inst\r\n";
    const std::string ports = Plist("<key>videoStreamPort</key><integer>5000</integer>");
    // The cases cover these error codes: 8 for a missing and 9 for a wrong version, 10 for a
    // missing session, and 11 for a missing or 99-byte instance ID. 12 means no statistics, and 5
    // an empty body on /start or /update. A missing session is reported before a missing body. A
    // failure thrown while parsing the body, or by the core, gives message "exception" with code
    // 13 on /mirroring, 15 on /start, 16 on /stop, 19 on /heartbeat and 20 on /update.
    const SHandlerCase cases[] = {
        {"heartbeat without version", Request("GET /heartbeat HTTP/1.1", "", Plist("")), 500, 8,
         "Protocol version not found"},
        {"heartbeat old version",
         Request("GET /heartbeat HTTP/1.1", "X-Velmora-Fieldcast-Protocol-Version: 0.55\r\n", Plist("")), 500, 9,
         "Wrong Protocol Version"},
        {"heartbeat without body", Request("GET /heartbeat HTTP/1.1", kVersion), 500, 19, "exception"},
        {"heartbeat", Request("PUT /heartbeat HTTP/1.1", kVersion, Plist("")), 200, -1, ""},
        {"info old version", Request("GET /info HTTP/1.1", "X-Velmora-Fieldcast-Protocol-Version: 0.55\r\n"), 500, 9,
         "Wrong Protocol Version"},
        {"info without version", Request("GET /info HTTP/1.1"), 500, 8, "Protocol version not found"},
        {"state without session", Request("GET /state HTTP/1.1"), 500, 10, "Session value not found"},
        {"state without statistics", Request("GET /state HTTP/1.1", session), 500, 12, "inner error"},
        {"mirroring without version", Request("POST /mirroring HTTP/1.1", instance, Plist("")), 500, 8,
         "Protocol version not found"},
        {"mirroring wrong version",
         Request("POST /mirroring HTTP/1.1", "X-Velmora-Fieldcast-Protocol-Version: 1\r\n" + instance, Plist("")), 500,
         9, "Wrong Protocol Version"},
        {"mirroring without instance", Request("POST /mirroring HTTP/1.1", kVersion, Plist("")), 500, 11,
         "Undefined Error"},
        {"mirroring instance of 99 bytes",
         Request("POST /mirroring HTTP/1.1", kVersion + "X-Velmora-Instance-ID: " + std::string(99, 'i') + "\r\n",
                 Plist("")),
         500, 11, "Undefined Error"},
        {"mirroring width as text",
         Request("POST /mirroring HTTP/1.1", kVersion + instance, Plist("<key>width</key><string>1</string>")), 500, 13,
         "exception"},
        {"mirroring without body", Request("POST /mirroring HTTP/1.1", kVersion + instance), 500, 13, "exception"},
        {"start without session", Request("PUT /start HTTP/1.1", "", ports), 500, 10, "Session value not found"},
        {"start without body or session", Request("PUT /start HTTP/1.1"), 500, 10, "Session value not found"},
        {"start without body", Request("PUT /start HTTP/1.1", session), 500, 5, "Content-Length: 0"},
        {"start unknown session", Request("PUT /start HTTP/1.1", "X-Velmora-Session-ID: unknown\r\n", ports), 500, 15,
         "exception"},
        {"start body not a plist", Request("PUT /start HTTP/1.1", session, "<html/>"), 500, 15, "exception"},
        {"stop without session", Request("PUT /stop HTTP/1.1"), 500, 10, "Session value not found"},
        {"stop unknown session", Request("PUT /stop HTTP/1.1", "X-Velmora-Session-ID: unknown\r\n"), 500, 16,
         "exception"},
        {"update without body", Request("PUT /update HTTP/1.1"), 500, 5, "Content-Length: 0"},
        {"update bad body", Request("PUT /update HTTP/1.1", "", "<plist><array/></plist>"), 500, 20, "exception"},
        {"update", Request("PUT /update HTTP/1.1", "", Plist("<key>captureMouseCursor</key><integer>0</integer>")), 200,
         -1, ""},
    };
    for (const auto& item : cases) {
        SReply reply = Ask(item.request);
        EXPECT_EQ(reply.status, item.status) << item.name << ": " << reply.raw;
        std::string message;
        EXPECT_EQ(StatusCode(reply, &message), item.code) << item.name;
        // Error replies carry a plist body and Content-Type text/xml, and successful ones here
        // have none. Every reply's Content-Length matches its body.
        if (item.code != -1) {
            EXPECT_EQ(message, item.message) << item.name;
            EXPECT_EQ(reply.headers["Content-Type"], "text/xml") << item.name;
        } else {
            EXPECT_EQ(reply.headers.count("Content-Type"), 0u) << item.name;
        }
        EXPECT_EQ(reply.headers["Content-Length"], std::to_string(reply.body.size())) << item.name;
    }
    // The last case sent captureMouseCursor 0, recorded as false. With is needed because
    // lastUpdate is a plain field.
    EXPECT_TRUE(m_Control.With([this] { return !m_Control.lastUpdate.captureMouseCursor; }));
}

TEST_F(HttpServerTest, MirroringReplyAndParameters)
{
    const std::string body =
        Plist("<key>width</key><integer>1920</integer><key>captureMouseCursor</key><integer>7</integer>"
              "<key>videoDeviceId</key><string>display://1</string><key>mixdeskParams</key><dict>"
              "<key>scanType</key><string>ITB</string><key>relativeWidth</key><integer>1280</integer>"
              "<key>relativeHeight</key><integer>720</integer></dict>");
    // 98 bytes is accepted, while the 99-byte case above is refused with code 11.
    const std::string id(98, 'k');
    const SReply reply =
        Ask(Request("POST /mirroring HTTP/1.1", kVersion + "X-Velmora-Instance-ID: " + id + "\r\n", body));
    // The reply echoes the instance ID and adds the session ID returned by SessionRequest, with no
    // body.
    EXPECT_EQ(reply.raw, "HTTP/1.1 200 OK\r\nContent-Length:0\r\nX-Velmora-Instance-ID:" + id +
                             "\r\nX-Velmora-Session-ID:session-1\r\n\r\n");
    m_Control.With([&] {
        const auto& params = m_Control.lastSession;
        EXPECT_EQ(params.width, 1920);
        // Absent keys: height stays 0 and video_encoder_bitrate takes 5000.
        EXPECT_EQ(params.height, 0);
        // Any nonzero integer, here 7, turns the flag on.
        EXPECT_TRUE(params.captureMouseCursor);
        EXPECT_EQ(params.video_encoder_bitrate, 5000);
        EXPECT_EQ(params.instanceId, id);
        EXPECT_EQ(params.videoDeviceId, "display://1");
        EXPECT_TRUE(params.mixdeskParams.present);
        // The scan type string "ITB" maps to 1.
        EXPECT_EQ(params.mixdeskParams.scanType, 1);
        // 1280x720 is divided by their common divisor 80 to give 16:9, packed as width << 16 |
        // height.
        EXPECT_EQ(params.mixdeskParams.relativeAspect, (16u << 16) | 9u);
        return 0;
    });
}

TEST_F(HttpServerTest, MixdeskScanAndAspectForms)
{
    struct SCase {
        const char* members;
        std::int32_t scan;
        std::uint32_t aspect;
    };
    // Scan names are case-sensitive, so "itb" gives 0 while "IBT" gives 2. 1920x1080 reduces by
    // 120 to 16:9. A zero or missing side leaves the aspect at 0.
    const SCase cases[] = {
        {"<key>scanType</key><string>itb</string>", 0, 0},
        {"<key>scanType</key><string>IBT</string><key>relativeWidth</key><integer>1920</integer>"
         "<key>relativeHeight</key><integer>1080</integer>",
         2, (16u << 16) | 9u},
        {"<key>relativeWidth</key><integer>0</integer><key>relativeHeight</key><integer>720</integer>", 0, 0},
        {"<key>relativeWidth</key><integer>1280</integer>", 0, 0},
    };
    for (const auto& item : cases) {
        const std::string body = Plist(std::string("<key>mixdeskParams</key><dict>") + item.members + "</dict>");
        // /update needs neither a version nor a session header, so only the mixdesk dict varies
        // between cases.
        ASSERT_EQ(Ask(Request("PUT /update HTTP/1.1", "", body)).status, 200);
        m_Control.With([&] {
            EXPECT_EQ(m_Control.lastUpdate.mixdeskParams.scanType, item.scan) << item.members;
            EXPECT_EQ(m_Control.lastUpdate.mixdeskParams.relativeAspect, item.aspect) << item.members;
            return 0;
        });
    }
}

// How a route carries one integer field, and what the server handed on for it.
struct SIntegerField {
    // The route picks the request shape and, by its position, the error code in failureCode.
    // recorded reads back what the fake stored.
    enum ERoute { Mirroring, Update, Start, Heartbeat, Mixdesk } route;
    const char* key;
    std::int64_t lowest;
    std::int64_t highest;
    std::int64_t (*recorded)(const CFakeControl&);
};

TEST_F(HttpServerTest, IntegersThatDoNotFitTheirFieldFailTheRequest)
{
    using I32 = std::numeric_limits<std::int32_t>;
    const std::int64_t u8 = 255, u16 = 65535, u32 = 4294967295;
    const SIntegerField fields[] = {
        {SIntegerField::Mirroring, "audioChannelCount", 0, u8,
         [](const CFakeControl& c) -> std::int64_t { return c.lastSession.audioChannelCount; }},
        {SIntegerField::Mirroring, "video_encoder_type", I32::min(), I32::max(),
         [](const CFakeControl& c) -> std::int64_t { return c.lastSession.video_encoder_type; }},
        {SIntegerField::Mirroring, "video_encoder_bitrate", I32::min(), I32::max(),
         [](const CFakeControl& c) -> std::int64_t { return c.lastSession.video_encoder_bitrate; }},
        {SIntegerField::Mirroring, "max_fps", I32::min(), I32::max(),
         [](const CFakeControl& c) -> std::int64_t { return c.lastSession.max_fps; }},
        {SIntegerField::Mirroring, "servicePacketsIntervalMsec", I32::min(), I32::max(),
         [](const CFakeControl& c) -> std::int64_t { return c.lastSession.servicePacketsIntervalMsec; }},
        {SIntegerField::Update, "audioChannelCount", 0, u8,
         [](const CFakeControl& c) -> std::int64_t { return c.lastUpdate.audioChannelCount; }},
        {SIntegerField::Update, "video_encoder_bitrate", I32::min(), I32::max(),
         [](const CFakeControl& c) -> std::int64_t { return c.lastUpdate.video_encoder_bitrate; }},
        // Both aspect keys carry the value: equal sides give 1:1.
        {SIntegerField::Mixdesk, "relativeWidth", 0, u32,
         [](const CFakeControl& c) -> std::int64_t { return c.lastSession.mixdeskParams.relativeAspect; }},
        {SIntegerField::Start, "videoStreamPort", 0, u16,
         [](const CFakeControl& c) -> std::int64_t { return c.lastNetwork.videoStreamPort; }},
        {SIntegerField::Start, "timeServicePort", 0, u16,
         [](const CFakeControl& c) -> std::int64_t { return c.lastNetwork.timeServicePort; }},
        {SIntegerField::Start, "audioStreamPort", 0, u16,
         [](const CFakeControl& c) -> std::int64_t { return c.lastNetwork.audioStreamPort; }},
        {SIntegerField::Heartbeat, "areaX", I32::min(), I32::max(),
         [](const CFakeControl& c) -> std::int64_t { return c.lastArea.areaX; }},
        {SIntegerField::Heartbeat, "areaHeight", I32::min(), I32::max(),
         [](const CFakeControl& c) -> std::int64_t { return c.lastArea.areaHeight; }},
    };
    // Sends the value under key on the field's route. /start carries a session ID that the fake
    // accepts, and /heartbeat nests the key inside previewArea.
    const auto ask = [this](const SIntegerField& field, std::int64_t value) {
        const std::string member =
            std::string("<key>") + field.key + "</key><integer>" + std::to_string(value) + "</integer>";
        switch (field.route) {
        case SIntegerField::Mirroring:
            return Ask(Request("POST /mirroring HTTP/1.1", kVersion + "X-Velmora-Instance-ID: i\r\n", Plist(member)));
        case SIntegerField::Update:
            return Ask(Request("PUT /update HTTP/1.1", "", Plist(member)));
        case SIntegerField::Start:
            return Ask(Request("PUT /start HTTP/1.1", "X-Velmora-Session-ID: s\r\n", Plist(member)));
        case SIntegerField::Heartbeat:
            return Ask(Request("PUT /heartbeat HTTP/1.1", kVersion,
                               Plist("<key>previewArea</key><dict>" + member + "</dict>")));
        case SIntegerField::Mixdesk:
            // Mixdesk falls through to the request after the switch, which puts the same value on
            // both relative sides of a /mirroring body.
            break;
        }
        const std::string height = "<key>relativeHeight</key><integer>" + std::to_string(value) + "</integer>";
        return Ask(Request("POST /mirroring HTTP/1.1", kVersion + "X-Velmora-Instance-ID: i\r\n",
                           Plist("<key>mixdeskParams</key><dict>" + member + height + "</dict>")));
    };
    // Indexed by ERoute. Mixdesk keys travel in /mirroring, so they share its 13.
    const int failureCode[] = {13, 20, 15, 19, 13};
    // Sums every core call these routes can make. It reads without With because the counters are
    // atomic.
    const auto calls = [this] {
        return m_Control.sessionRequests + m_Control.updates + m_Control.starts + m_Control.previewAreas;
    };
    for (const SIntegerField& field : fields) {
        SReply reply = ask(field, field.highest);
        ASSERT_EQ(reply.status, 200) << field.key << " " << field.highest << ": " << reply.raw;
        // Equal sides reduce to 1:1, packed as 65537.
        const std::int64_t expected = field.route == SIntegerField::Mixdesk ? (1 << 16 | 1) : field.highest;
        EXPECT_EQ(m_Control.With([&] { return field.recorded(m_Control); }), expected) << field.key;
        // Probes one past each end; when the lowest is 0, the low probe is -1. E.g. for
        // audioChannelCount, 255 is accepted, while 256 and -1 are refused with 13.
        const std::int64_t outside[] = {field.highest + 1, field.lowest == 0 ? -1 : field.lowest - 1};
        for (const std::int64_t value : outside) {
            const auto before = calls();
            reply = ask(field, value);
            std::string message;
            EXPECT_EQ(StatusCode(reply, &message), failureCode[field.route]) << field.key << " " << value;
            EXPECT_EQ(message, "exception") << field.key << " " << value;
            // A refused value must fail before any core call is made.
            EXPECT_EQ(calls(), before) << field.key << " " << value << " reached the core";
        }
    }
}

TEST_F(HttpServerTest, StartStopAndBusyRule)
{
    const std::string session = "X-Velmora-Session-ID: s-9\r\nX-Velmora-Instance-ID: inst\r\n";
    // Client ID A is recorded with this start. It is checked later against heartbeats and in the
    // busy reply.
    const std::string start =
        Plist("<key>videoStreamPort</key><integer>6000</integer><key>audioStreamPort</key><integer>6001</integer>"
              "<key>timeServicePort</key><integer>6002</integer><key>clientId</key><string>A</string>");
    SReply reply = Ask(Request("PUT /start HTTP/1.1", session, start));
    // The success reply echoes both ID headers and has no body.
    EXPECT_EQ(reply.raw,
              "HTTP/1.1 200 OK\r\nContent-Length:0\r\nX-Velmora-Instance-ID:inst\r\nX-Velmora-Session-ID:s-9\r\n\r\n");
    m_Control.With([&] {
        EXPECT_EQ(m_Control.lastStartId, "s-9");
        EXPECT_EQ(m_Control.lastNetwork.videoStreamPort, 6000);
        EXPECT_EQ(m_Control.lastNetwork.audioStreamPort, 6001);
        EXPECT_EQ(m_Control.lastNetwork.timeServicePort, 6002);
        EXPECT_EQ(m_Control.lastNetwork.address, "127.0.0.1");
        // From here IsSessionRunning reports 22, which the following requests treat as a session
        // already running.
        m_Control.running = 22;
        return 0;
    });
    // A later start without a client id keeps the earlier one.
    EXPECT_EQ(Ask(Request("PUT /start HTTP/1.1", session, Plist(""))).status, 200);
    m_Control.With([&] {
        // The ports absent from the empty plist are passed on as 0.
        EXPECT_EQ(m_Control.lastNetwork.videoStreamPort, 0);
        return 0;
    });

    reply = Ask(Request("POST /mirroring HTTP/1.1", kVersion + "X-Velmora-Instance-ID: i\r\n", Plist("")));
    // A new mirroring request while a session runs gets 503 with an empty reason. The body's
    // statusCode is the running value, and clientId names the earlier client.
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.raw.substr(0, 15), "HTTP/1.1 503 \r\n");
    EXPECT_EQ(StatusCode(reply), 22);
    vl_plist::CPlist document;
    EXPECT_EQ(document.Parse(reply.body.c_str()).members.at("clientId").GetString(), "A");

    const std::string beat = "PUT /heartbeat HTTP/1.1";
    EXPECT_EQ(Ask(Request(beat, kVersion, Plist("<key>clientId</key><string>A</string>"))).status, 200);
    // A heartbeat naming another client is refused, while one naming the same client or none
    // passes.
    reply = Ask(Request(beat, kVersion, Plist("<key>clientId</key><string>B</string>")));
    EXPECT_EQ(reply.status, 503);
    std::string message;
    EXPECT_EQ(StatusCode(reply, &message), 22);
    EXPECT_EQ(message, "Another Session Already Started");
    EXPECT_EQ(Ask(Request(beat, kVersion, Plist(""))).status, 200);

    m_Control.With([&] {
        m_Control.running = 3;
        return 0;
    });
    // Any other nonzero running value, here 3, is returned as the error code of a heartbeat
    // without a client ID.
    reply = Ask(Request(beat, kVersion, Plist("")));
    EXPECT_EQ(StatusCode(reply, &message), 3);
    EXPECT_EQ(message, "Undefined Error");

    m_Control.With([&] {
        m_Control.running = 0;
        m_Control.startResult = 23;
        return 0;
    });
    // A nonzero StartSession result becomes the reply's error code.
    reply = Ask(Request("PUT /start HTTP/1.1", session, start));
    EXPECT_EQ(StatusCode(reply, &message), 23);
    EXPECT_EQ(message, "start session error");

    reply = Ask(Request("PUT /stop HTTP/1.1", session));
    EXPECT_EQ(reply.raw,
              "HTTP/1.1 200 OK\r\nContent-Length:0\r\nX-Velmora-Instance-ID:inst\r\nX-Velmora-Session-ID:s-9\r\n\r\n");
    // stops is atomic, so it is read here without With.
    EXPECT_EQ(m_Control.stops, 1);
}

TEST_F(HttpServerTest, HeartbeatFromAnotherAddressWhileBusy)
{
    EXPECT_EQ(Ask(Request("PUT /start HTTP/1.1", "X-Velmora-Session-ID: s\r\n", Plist(""))).status, 200);
    m_Control.With([&] {
        m_Control.running = 22;
        return 0;
    });
    // 127.0.0.2 is loopback too, but another address than the session's.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7f000002);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_Port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof(server)), 0);
    loopback::SendAll(fd, Request("GET /heartbeat HTTP/1.1", kVersion, Plist("")));
    const SReply reply = ParseReply(loopback::ReceiveReply(fd));
    close(fd);
    // A heartbeat without a client ID passes from the session's own address. This one comes from
    // another address and gets the busy reply with 22.
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(StatusCode(reply), 22);
}

TEST_F(HttpServerTest, StatusRouteBodies)
{
    vl_fieldcast::SSessionStats stats;
    stats.video_streaming = true;
    stats.video_fps = 29.5;
    stats.m_video_skip = 4;
    m_Control.With([&] {
        // Without stats set, /state fails with code 12, as in HandlerCodes.
        m_Control.stats = stats;
        return 0;
    });
    // /state accepts any session ID value.
    SReply reply = Ask(Request("GET /state HTTP/1.1", "X-Velmora-Session-ID: anything\r\n"));
    ASSERT_EQ(reply.status, 200);
    vl_plist::CPlist document;
    auto root = document.Parse(reply.body.c_str());
    // All 16 fields are sent, booleans as 0 or 1 and video_fps as a real.
    EXPECT_EQ(root.members.size(), 16u);
    EXPECT_DOUBLE_EQ(root.members.at("video_fps").GetReal(), 29.5);
    EXPECT_EQ(root.members.at("video_streaming").GetInteger(), 1);
    EXPECT_EQ(root.members.at("audio_streaming").GetInteger(), 0);
    EXPECT_EQ(root.members.at("m_video_skip").GetInteger(), 4);

    reply = Ask(Request("GET /info HTTP/1.1", kVersion));
    // The info text goes out as is, 19 bytes, with no Content-Type.
    EXPECT_EQ(reply.raw, "HTTP/1.1 200 OK\r\nContent-Length:19\r\n\r\n<plist>info</plist>");

    reply = Ask(Request("GET /heartbeat HTTP/1.1", kVersion,
                        Plist("<key>previewArea</key><dict><key>areaX</key><integer>10</integer>"
                              "<key>areaHeight</key><integer>480</integer></dict>")));
    ASSERT_EQ(reply.status, 200);
    root = document.Parse(reply.body.c_str());
    // These timestamps come from the fake's GetChangeTimestamps.
    EXPECT_EQ(root.members.at("changeInfoTimestamp").GetInteger(), 1234567890123);
    EXPECT_EQ(root.members.at("forceRestartTimestamp").GetInteger(), 7);
    m_Control.With([&] {
        EXPECT_EQ(m_Control.previewAreas, 1);
        EXPECT_EQ(m_Control.lastArea.areaX, 10);
        // Coordinates missing from previewArea are passed on as 0.
        EXPECT_EQ(m_Control.lastArea.areaY, 0);
        EXPECT_EQ(m_Control.lastArea.areaHeight, 480);
        return 0;
    });
    EXPECT_EQ(Ask(Request("GET /heartbeat HTTP/1.1", kVersion, Plist(""))).status, 200);
    // A heartbeat without previewArea does not call SetPreviewArea, so the count stays 1.
    EXPECT_EQ(m_Control.previewAreas, 1);
}

TEST_F(HttpServerTest, RejectedHeadsGet500AndTheConnectionCloses)
{
    // Four heads are sent: a request line without spaces, a negative length, a length over the
    // 1048576 body limit, and a 70,000-byte header line with no end. Each gets a bare 500, and
    // then the server closes the connection.
    for (const std::string& head :
         {std::string("NOBLANKS\r\n\r\n"), std::string("PUT /start HTTP/1.1\r\nContent-Length: -1\r\n\r\n"),
          std::string("PUT /start HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n"),
          "GET /info HTTP/1.1\r\nX: " + std::string(70000, 'a')}) {
        const int fd = loopback::Connect(m_Port);
        loopback::SendAll(fd, head);
        EXPECT_EQ(loopback::ReceiveReply(fd), "HTTP/1.1 500 Internal Server Error\r\nContent-Length:0\r\n\r\n")
            << head.substr(0, 40);
        EXPECT_TRUE(loopback::PeerClosed(fd, 2000));
        close(fd);
    }
}

TEST_F(HttpServerTest, ARequestIsDispatchedOncePerConnection)
{
    const std::string request =
        Request("POST /mirroring HTTP/1.1", kVersion + "X-Velmora-Instance-ID: i\r\n", Plist(""));
    const int fd = loopback::Connect(m_Port);
    loopback::SendAll(fd, request);
    const std::string first = loopback::ReceiveReply(fd);
    // After the first reply, more requests on the same connection get nothing back within the
    // wait, and SessionRequest is called once.
    loopback::SendAll(fd, request);
    loopback::SendAll(fd, request);
    EXPECT_EQ(loopback::Receive(fd, 300), "");
    close(fd);
    EXPECT_EQ(ParseReply(first).status, 200);
    EXPECT_EQ(m_Control.sessionRequests, 1);
}

TEST_F(HttpServerTest, AnExceptionEscapingAHandlerClosesItsConnection)
{
    m_Control.With([&] {
        // GetComputerInfo, reached through /info, now throws an int, which no std::exception
        // handler catches.
        m_Control.throwForeign = true;
        return 0;
    });
    const int fd = loopback::Connect(m_Port);
    loopback::SendAll(fd, Request("GET /info HTTP/1.1", kVersion));
    // The connection ends without a checked reply, and the server still answers a new connection
    // afterwards.
    EXPECT_TRUE(loopback::PeerClosed(fd, 5000));
    close(fd);
    EXPECT_EQ(Ask(Request("GET /heartbeat HTTP/1.1", kVersion, Plist(""))).status, 200);
}

TEST_F(HttpServerTest, ControlCallsNeverOverlap)
{
    // Eight heartbeats run in parallel. Enter counts a call before taking the lock, so maxInside
    // of 1 means no control call even waited on another.
    std::vector<std::future<int>> replies;
    for (int i = 0; i < 8; ++i)
        replies.push_back(std::async(std::launch::async, [this] {
            return Ask(Request("PUT /heartbeat HTTP/1.1", kVersion, Plist(""))).status;
        }));
    for (auto& reply : replies)
        EXPECT_EQ(reply.get(), 200);
    EXPECT_EQ(m_Control.maxInside, 1);
}

TEST(HttpServer, IdleAndLingeringConnectionsAreClosed)
{
    CHttpServer server;
    // The third limit is the connection cap, as the next test shows. With the first two at 200,
    // the server is expected to close both a connection that never sends and one left open after
    // its reply.
    vl_fieldcast::CHttpServerTestAccess::SetLimits(server, 200, 200, 64);
    server.Start(0);
    const auto port = static_cast<std::uint16_t>(server.GetPort());
    const int idle = loopback::Connect(port);
    EXPECT_TRUE(loopback::PeerClosed(idle, 3000));
    close(idle);
    const int lingering = loopback::Connect(port);
    loopback::SendAll(lingering, Request("GET /nothing HTTP/1.1"));
    EXPECT_EQ(ParseReply(loopback::ReceiveReply(lingering)).status, 404);
    EXPECT_TRUE(loopback::PeerClosed(lingering, 3000));
    close(lingering);
    server.Stop();
}

TEST(HttpServer, ConnectionsBeyondTheCapAreClosed)
{
    CHttpServer server;
    // Two connections are allowed, and the two held ones never send anything.
    vl_fieldcast::CHttpServerTestAccess::SetLimits(server, 5000, 5000, 2);
    server.Start(0);
    const auto port = static_cast<std::uint16_t>(server.GetPort());
    const int first = loopback::Connect(port);
    const int second = loopback::Connect(port);
    // Once both held connections have their threads, a third one is refused.
    bool refused = false;
    // Each attempt waits briefly for the close. Up to 50 attempts leave time for the held
    // connections' threads to start.
    for (int attempt = 0; attempt < 50 && !refused; ++attempt) {
        const int third = loopback::Connect(port);
        refused = loopback::PeerClosed(third, 200);
        close(third);
    }
    EXPECT_TRUE(refused);
    close(first);
    close(second);
    // Once the held connections close a slot frees up; this polls until a request is answered.
    EXPECT_TRUE(loopback::WaitFor(
        [port] { return ParseReply(loopback::Exchange(port, Request("GET /nothing HTTP/1.1"), 500)).status == 404; }));
    server.Stop();
}

TEST(HttpServer, StartReportsAPortInUse)
{
    std::uint16_t port = 0;
    // Listen fills port with the port it bound.
    const int holder = loopback::Listen(port);
    CHttpServer server;
    // The holder listens on 127.0.0.1 only; the server's wildcard bind conflicts with it.
    try {
        server.Start(port);
        ADD_FAILURE() << "bound a port in use";
    } catch (const vl_fieldcast::CSocket::CSocketError& error) {
        EXPECT_EQ(error.GetCode(), EADDRINUSE);
    }
    // Stop is still called after a failed Start.
    server.Stop();
    close(holder);
}

TEST(HttpServer, StopWakesBlockedConnectionsAndReturns)
{
    CHttpServer server;
    server.Start(0);
    const auto port = static_cast<std::uint16_t>(server.GetPort());
    std::vector<int> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(loopback::Connect(port));
        loopback::SendAll(clients.back(), "GET /info HTTP/1.1\r\n"); // incomplete head: recv blocks
    }
    // Stop runs on another thread, so a hang shows up as a timeout instead of blocking the test.
    auto stopped = std::async(std::launch::async, [&server] { server.Stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    for (int fd : clients) {
        EXPECT_TRUE(loopback::PeerClosed(fd, 2000));
        close(fd);
    }
    // The listening socket is gone too, so a new connect fails.
    EXPECT_EQ(loopback::Connect(port), -1);
}

TEST(HttpServer, StopWithoutStartChangesNothing)
{
    CHttpServer server;
    // Stop before any Start is harmless, and a later Start still binds a port.
    server.Stop();
    server.Start(0);
    EXPECT_NE(server.GetPort(), 0);
    server.Stop();
}

TEST(HttpServer, NoThreadOrDescriptorLeftAfterConnectAndCloseLoop)
{
    CHttpServer server;
    server.Start(0);
    const auto port = static_cast<std::uint16_t>(server.GetPort());
    const auto connectAndClose = [port] {
        for (int i = 0; i < 100; ++i) {
            const int fd = loopback::Connect(port);
            // Even rounds send a request before closing; odd ones close at once.
            if (i % 2 == 0)
                loopback::SendAll(fd, Request("GET /nothing HTTP/1.1"));
            close(fd);
        }
    };
    // The shared timer thread and its workers are brought up first, so that only the server's own
    // threads come and go.
    std::atomic<bool> ran{false};
    posix::CTimerTaskPool timers;
    timers.AddTask(
        posix::CTimespec(0, 0), [](void* flag) { *static_cast<std::atomic<bool>*>(flag) = true; }, &ran);
    ASSERT_TRUE(loopback::WaitFor([&ran] { return ran.load(); }));
    const int threads = loopback::ThreadCount();
    const int descriptors = loopback::DescriptorCount();
    for (int round = 0; round < 3; ++round) {
        connectAndClose();
        // Each round must end with thread and descriptor counts back at or below the baseline.
        EXPECT_TRUE(loopback::WaitFor(
            [&] { return loopback::ThreadCount() <= threads && loopback::DescriptorCount() <= descriptors; }, 10000))
            << loopback::ThreadCount() << " threads from " << threads << ", " << loopback::DescriptorCount()
            << " descriptors from " << descriptors;
    }
    server.Stop();
}

TEST(HttpServer, RequestTextInLogLinesIsCappedAndEscaped)
{
    CLogCapture log;
    CFakeControl control;
    CHttpServer server;
    server.SetControl(&control);
    server.Start(0);
    const auto port = static_cast<std::uint16_t>(server.GetPort());
    // The value holds a line break, a line imitating a log record's prefix, an escape sequence and
    // 5000 more characters.
    const std::string forged =
        "\r\n2026.01.01 00:00:00.000 (Thread ID=1) [ERROR] forged\x1b[2J" + std::string(5000, 'z');
    const std::string body = Plist("<key>clientName</key><string>" + forged + "</string>");
    EXPECT_EQ(ParseReply(loopback::Exchange(port, Request("POST /mirroring HTTP/1.1",
                                                          kVersion + "X-Velmora-Instance-ID: i\r\n", body)))
                  .status,
              200);
    // A version header holding control bytes is refused with 500. Its text must also reach the log
    // without control characters.
    EXPECT_EQ(ParseReply(loopback::Exchange(port, Request("POST /mirroring HTTP/1.1",
                                                          "X-Velmora-Fieldcast-Protocol-Version: \x01\x02\r\n", body)))
                  .status,
              500);
    server.ClearControl();
    server.Stop();
    // The log needs at least one record per request and the forged text in exactly one record.
    // Every record must stay under 1200 characters with no control character.
    const auto records = log.Matching(L"[HTTP SERVER] OnMirroringPost");
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(log.Matching(L"forged").size(), 1u);
    for (const auto& record : log.Records()) {
        EXPECT_LT(record.size(), 1200u);
        for (wchar_t c : record)
            ASSERT_FALSE(c < 0x20 || c == 0x7f) << "control character in a log record";
    }
}

TEST(HttpServer, AFailingAcceptBacksOffInsteadOfSpinning)
{
    CHttpServer server;
    server.Start(0);
    const auto port = static_cast<std::uint16_t>(server.GetPort());
    const int descriptors = loopback::DescriptorCount();
    // A first request settles the server, and the descriptor count must fall back before the limit
    // is worked out.
    EXPECT_EQ(ParseReply(loopback::Exchange(port, Request("GET /nothing HTTP/1.1"))).status, 404);
    ASSERT_TRUE(loopback::WaitFor([descriptors] { return loopback::DescriptorCount() <= descriptors; }));
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    // The connection waits in the backlog while no descriptor can be made for it.
    const int first = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // New descriptors take the lowest free number: a limit at it leaves none to make.
    const int lowestFree = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    close(lowestFree);
    rlimit tight = saved;
    // E.g. if the socket got 9, descriptors 0 to 8 are in use, and a limit of 9 leaves no number
    // free.
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The waiting accept holds the descriptor it reserved before the limit: the first connection
    // takes it, the second one waits.
    ASSERT_EQ(connect(first, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    loopback::SendAll(client, Request("GET /nothing HTTP/1.1"));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    // Nothing may arrive while descriptors are exhausted.
    const std::string early = loopback::Receive(client, 600, 1);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // The limit is restored before any expectation, so a failure does not leave the process short
    // of descriptors.
    setrlimit(RLIMIT_NOFILE, &saved);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    // Processor time of the whole process, user plus system, over the wait.
    const double cpu =
        seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
    EXPECT_EQ(early, "");
    // An accept loop retrying without pause would use about as much processor time as wall time.
    EXPECT_LT(cpu, wall / 4) << cpu << " s of processor time in " << wall << " s";
    // Once descriptors are available again the waiting connection is served.
    EXPECT_EQ(ParseReply(loopback::ReceiveReply(client)).status, 404);
    close(client);
    close(first);
    server.Stop();
}
