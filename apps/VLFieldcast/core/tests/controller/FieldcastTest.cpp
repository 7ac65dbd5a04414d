#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "../LogCapture.h"
#include "../LoopbackDnssd.h"
#include "../LoopbackHelpers.h"
#include "../QuietShell.h"
#include "../device/DeviceEnvironment.h"
#include "vl_fieldcast/CFieldcast.h"
#include "vl_fieldcast/CSocket.h"

namespace {

using vl_fieldcast::CFieldcast;

// Keeps the device reports and preview areas that reach the shell.
class CRecordingShell : public fieldcast_test::CQuietShell {
public:
    void OnDeviceConfigurationChanged(const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device, bool plugged) override
    {
        m_Waiter.Change([&] { m_Reports.push_back({device, plugged}); });
    }
    void OnMonitorSettingsAreaChanged(const vl_fieldcast::SPreviewArea& area) override
    {
        m_Waiter.Change([&] { m_Areas.push_back(area); });
    }
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>& frame) override
    {
        m_Waiter.Change([&] { m_Previews.insert(frame->DeviceId()); });
    }

    struct SReport {
        std::shared_ptr<vl_fieldcast::SDeviceInfo> device;
        bool plugged;
    };

    // The first report about a device of `kind`.
    bool WaitForReport(int kind, bool plugged, SReport& found)
    {
        return m_Waiter.WaitFor([&] {
            for (const SReport& report : m_Reports)
                if (report.plugged == plugged && report.device->kind == kind) {
                    found = report;
                    return true;
                }
            return false;
        });
    }
    std::size_t Count()
    {
        auto lock = m_Waiter.Lock();
        return m_Reports.size();
    }
    // Whether a preview of `deviceId` arrived; `tick` runs while waiting.
    template <class Tick>
    bool WaitForPreview(const std::string& deviceId, Tick tick)
    {
        return m_Waiter.WaitFor([&] {
            tick();
            return m_Previews.count(deviceId) != 0;
        });
    }
    bool WaitForArea(vl_fieldcast::SPreviewArea& area)
    {
        return m_Waiter.WaitFor([&] {
            if (!m_Areas.empty())
                area = m_Areas.back();
            return !m_Areas.empty();
        });
    }

private:
    fieldcast_test::CWaiter m_Waiter;
    std::vector<SReport> m_Reports;
    std::vector<vl_fieldcast::SPreviewArea> m_Areas;
    std::set<std::string> m_Previews;
};

// The resolved avahi-browse line of our service type on loopback at `port`, or empty.
std::string Browse(std::uint16_t port)
{
    return loopback::ResolvedLine("_velmora._tcp", {";lo;IPv4;", ";" + std::to_string(port) + ";"});
}

// A port that was free a moment ago, from the kernel's ephemeral range.
std::uint16_t FreePort()
{
    std::uint16_t port = 0;
    close(loopback::Listen(port));
    return port;
}

// A TCP listener on every address at `port`, or -1 when the port is taken.
int Occupy(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class FieldcastTest : public ::testing::Test {
protected:
    fieldcast_test::CDeviceEnvironment m_Environment{false};
    loopback::CLoopbackOnly m_Loopback;
    CRecordingShell m_Shell;
};

// Three ports in a row below the kernel's ephemeral range, which the connections of tests running
// beside this one draw from: the first two held, the third free a moment ago; 0 when no such run
// turned up.
std::uint16_t TwoTakenBeforeAFreePort(int (&taken)[2])
{
    for (std::uint16_t base = static_cast<std::uint16_t>(20000 + getpid() % 4000 * 3); base < 32760; base += 3) {
        taken[0] = Occupy(base);
        taken[1] = Occupy(static_cast<std::uint16_t>(base + 1));
        const int third = Occupy(static_cast<std::uint16_t>(base + 2));
        if (third >= 0)
            close(third);
        if (taken[0] >= 0 && taken[1] >= 0 && third >= 0)
            return base;
        for (int fd : taken)
            if (fd >= 0)
                close(fd);
    }
    return 0;
}

// Two taken ports in a row: the search serves on the third, and the listener is bound by the time
// the service is published.
TEST_F(FieldcastTest, PortSearchSkipsPortsInUse)
{
    int taken[2] = {-1, -1};
    const std::uint16_t base = TwoTakenBeforeAFreePort(taken);
    ASSERT_NE(base, 0) << "no three free ports in a row";
    CFieldcast core("_velmora._tcp", &m_Shell, vl_fieldcast::SFieldcastConfig{});
    core.Start("", base);
    EXPECT_EQ(base + 2, core.GetPort());
    const int client = loopback::Connect(core.GetPort());
    EXPECT_GE(client, 0);
    close(client);
    close(taken[0]);
    close(taken[1]);
}

TEST_F(FieldcastTest, PortSearchEndsAt65535)
{
    const int taken = Occupy(65535);
    ASSERT_GE(taken, 0) << "port 65535 is not free";
    CFieldcast core("_velmora._tcp", &m_Shell, vl_fieldcast::SFieldcastConfig{});
    EXPECT_THROW(core.Start("", 65535), std::runtime_error);
    EXPECT_EQ(0, core.GetPort());
    close(taken);
}

std::size_t CardsKnown(CFieldcast& core)
{
    vl_fieldcast::DeviceMap devices;
    core.GetDevices(devices);
    std::size_t cards = 0;
    for (const auto& device : devices)
        cards += device.second->kind == vl_fieldcast::DeviceKindDeckLink ? 1 : 0;
    return cards;
}

// Device reports reach the shell as its own copies while it is attached, and never afterwards:
// once the core is gone (its queues drained), no report came after the detach.
TEST_F(FieldcastTest, ShellHearsOfDevicesUntilItDetaches)
{
    auto core = std::make_unique<CFieldcast>("_velmora._tcp", &m_Shell, vl_fieldcast::SFieldcastConfig{});
    decklink_sim::SCardSpec spec;
    spec.displayModes = {fieldcast_test::CardMode()};
    decklink_sim::CSimDeckLink::Instance().Plug(spec);
    CRecordingShell::SReport plugged;
    ASSERT_TRUE(m_Shell.WaitForReport(vl_fieldcast::DeviceKindDeckLink, true, plugged));
    plugged.device->name = L"changed by the shell";
    vl_fieldcast::DeviceMap devices;
    core->GetDevices(devices);
    ASSERT_EQ(1u, devices.count(plugged.device->id));
    EXPECT_NE(L"changed by the shell", devices[plugged.device->id]->name);
    devices[plugged.device->id]->name = L"changed in the map";
    vl_fieldcast::DeviceMap again;
    core->GetDevices(again);
    EXPECT_NE(L"changed in the map", again[plugged.device->id]->name);

    core->StopMonitoring();
    const std::size_t reports = m_Shell.Count();
    spec.modelName = "DeckLink Sim Two";
    decklink_sim::CSimDeckLink::Instance().Plug(spec);
    EXPECT_TRUE(fieldcast_test::CWaiter().WaitFor([&] { return CardsKnown(*core) == 2; }));
    core.reset();
    EXPECT_EQ(reports, m_Shell.Count());
}

// The "alias" key is published only for a non-empty alias. Each core serves on a port of its own,
// so a record of an earlier one still in avahi's cache cannot answer for it.
TEST_F(FieldcastTest, AliasKeyOnlyWithAnAlias)
{
    for (const std::string alias : {"", "vl-controller-test"}) {
        CFieldcast core("_velmora._tcp", &m_Shell, vl_fieldcast::SFieldcastConfig{});
        core.Start(alias, FreePort());
        const std::string line = Browse(core.GetPort());
        ASSERT_FALSE(line.empty()) << "avahi-browse did not resolve port " << core.GetPort();
        EXPECT_NE(std::string::npos, line.find("\"protocol=0.59\"")) << line;
        EXPECT_EQ(alias.empty(), line.find("\"alias=") == std::string::npos) << line;
        const std::string expected = alias.empty() ? "" : "\"alias=" + alias + "\"";
        EXPECT_TRUE(expected.empty() || line.find(expected) != std::string::npos) << line;
    }
}

std::string Repeat(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// A TXT value as avahi-browse prints it: bytes outside printable ASCII as a backslash and three
// decimal digits.
std::string AsBrowsed(const std::string& text)
{
    std::string printed;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\%03u", byte);
        printed += byte >= 0x20 && byte < 0x7f ? std::string(1, c) : std::string(escaped);
    }
    return printed;
}

// A computer name longer than a TXT entry holds is published cut at a character boundary, so
// that "alias=" and the name fill at most 255 bytes; the log says so once.
TEST_F(FieldcastTest, ALongAliasIsPublishedShortened)
{
    const std::string u = "\xc3\xbc";        // two bytes
    const std::string euro = "\xe2\x82\xac"; // three bytes
    const struct {
        std::string alias;
        std::string published;
    } cases[] = {
        {std::string(249, 'n'), std::string(249, 'n')},
        {std::string(300, 'n'), std::string(249, 'n')},
        {Repeat(u, 300), Repeat(u, 124)},
        {"a" + Repeat(euro, 299), "a" + Repeat(euro, 82)},
    };
    for (const auto& item : cases) {
        CLogCapture log;
        {
            CFieldcast core("_velmora._tcp", &m_Shell, vl_fieldcast::SFieldcastConfig{});
            core.Start(item.alias, FreePort());
            const std::string line = Browse(core.GetPort());
            ASSERT_FALSE(line.empty()) << "avahi-browse did not resolve port " << core.GetPort();
            EXPECT_NE(std::string::npos, line.find("\"alias=" + AsBrowsed(item.published) + "\"")) << line;
            EXPECT_NE(std::string::npos, line.find("\"protocol=0.59\"")) << line;
        }
        const bool shortened = item.alias != item.published;
        EXPECT_EQ(log.Matching(L"published shortened").size(), shortened ? 1u : 0u) << item.alias.size();
        EXPECT_EQ(log.Matching(L"add TXT record key").size(), 0u) << item.alias.size();
    }
}

// A heartbeat's preview area climbs the whole ladder to the shell.
TEST_F(FieldcastTest, HeartbeatAreaReachesTheShell)
{
    CFieldcast core("_velmora._tcp", &m_Shell, vl_fieldcast::SFieldcastConfig{});
    core.Start("", 40000);
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>clientId</key><string>test</string><key>previewArea</key><dict>"
                             "<key>areaX</key><integer>8</integer><key>areaY</key><integer>16</integer>"
                             "<key>areaWidth</key><integer>320</integer><key>areaHeight</key><integer>180</integer>"
                             "</dict></dict></plist>";
    const std::string reply =
        loopback::Exchange(core.GetPort(), "PUT /heartbeat HTTP/1.1\r\nX-Velmora-Fieldcast-Protocol-Version: "
                                           "0.59\r\nContent-Length: " +
                                               std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(0u, reply.rfind("HTTP/1.1 200", 0)) << reply;
    vl_fieldcast::SPreviewArea area;
    ASSERT_TRUE(m_Shell.WaitForArea(area));
    EXPECT_TRUE(area.present);
    EXPECT_EQ(8, area.areaX);
    EXPECT_EQ(16, area.areaY);
    EXPECT_EQ(320, area.areaWidth);
    EXPECT_EQ(180, area.areaHeight);
}

// The monitoring session previews the capture card through the device handler: pictures with
// their sound, as the card delivers them, reach the shell as preview pictures.
TEST(FieldcastPreviewTest, CardPreviewsReachTheShell)
{
    fieldcast_test::CDeviceEnvironment environment(true);
    CRecordingShell shell;
    CFieldcast core("_velmora._tcp", &shell, vl_fieldcast::SFieldcastConfig{});
    CRecordingShell::SReport card;
    ASSERT_TRUE(shell.WaitForReport(vl_fieldcast::DeviceKindDeckLink, true, card));
    core.StartMonitoringSession({{card.device->id, card.device}});
    decklink_sim::SFrameSpec frame;
    frame.audioSamples = 1920;
    EXPECT_TRUE(shell.WaitForPreview(card.device->id, [&] { environment.Card()->Deliver(frame); }));
    core.StopMonitoringSession();
}

TEST(WStringToUtf8, CodeUnitsBecomeUtf8)
{
    const struct {
        std::wstring text;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {std::wstring(1, static_cast<wchar_t>(0xe9)), "\xc3\xa9"},
        {L"Cam 1", "Cam 1"},
        {std::wstring(1, static_cast<wchar_t>(0x1f3a5)), "\xf0\x9f\x8e\xa5"},
        {std::wstring(1, static_cast<wchar_t>(0xd800)), "\xef\xbf\xbd"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xef\xbf\xbd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.utf8, vl_fieldcast::WStringToUtf8(c.text));
}

} // namespace
