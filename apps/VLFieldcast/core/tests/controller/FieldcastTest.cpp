#include <gtest/gtest.h>

#include <net/if.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "../LoopbackHelpers.h"
#include "../device/DeviceEnvironment.h"
#include "vl_fieldcast/CBonjourPublisherTesting.h"
#include "vl_fieldcast/CFieldcast.h"
#include "vl_fieldcast/CSocket.h"

namespace {

using vl_fieldcast::CFieldcast;

// Keeps what the core reports about devices; every other notification is ignored.
class CRecordingShell : public CFieldcast::IControl {
public:
    void OnClientConnected(const std::string&) override {}
    void OnClientDisconnected() override {}
    void OnCaptureFrameSourceStopped() override {}
    void OnStreamingError() override {}
    void OnMonitoringDeviceChanged(const std::string&, int, int, const std::set<int>&) override {}
    void OnDeviceIsAvailable(const std::string&) override {}
    void OnDeviceConfigurationChanged(const std::shared_ptr<vl_fieldcast::SDeviceInfo>& device, bool plugged) override
    {
        m_Waiter.Change([&] { m_Reports.push_back({device, plugged}); });
    }
    void OnSessionStarted(const std::set<std::string>&) override {}
    void OnSessionStopped() override {}
    void OnDeviceCaptureSessionError(const std::string&) override {}
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>&) override {}
    void OnCurrentDevicesChanged(const std::string&, const std::string&) override {}
    void OnAudioPreview(const std::string&, const std::int32_t*, std::uint32_t) override {}
    void OnMonitorSettingsAreaChanged(const vl_fieldcast::SPreviewArea&) override {}
    void OnDeviceStopped(const std::string&, std::int64_t) override {}
    void OnSystemStopSent() override {}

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

private:
    fieldcast_test::CWaiter m_Waiter;
    std::vector<SReport> m_Reports;
};

class CLoopbackOnly {
public:
    CLoopbackOnly() { dns_service::CBonjourPublisherTestAccess::SetInterfaceIndex(if_nametoindex("lo")); }
    ~CLoopbackOnly() { dns_service::CBonjourPublisherTestAccess::SetInterfaceIndex(0); }
};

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
    CLoopbackOnly m_Loopback;
    CRecordingShell m_Shell;
};

// Two taken ports in a row: the search serves on the third, and the listener is bound by the time
// the service is published.
TEST_F(FieldcastTest, PortSearchSkipsPortsInUse)
{
    std::uint16_t base = 0;
    const int probe = loopback::Listen(base);
    close(probe);
    int taken[2] = {Occupy(base), Occupy(static_cast<std::uint16_t>(base + 1))};
    ASSERT_TRUE(taken[0] >= 0 && taken[1] >= 0) << "ports " << base << " and " << base + 1 << " not both free";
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
