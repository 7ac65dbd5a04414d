/*
 * Tests the power assertions against a dbus-daemon started for each test, with a fake service
 * answering Inhibit and UnInhibit. CTestBus forks the daemon and reads back its address and pid.
 * CFakeInhibitor connects to that bus, claims the service names, and on its own thread records
 * each granted cookie as an interface#cookie string. Each test points the assertions at the bus,
 * takes and releases them, and compares the cookies with what the fake holds. TearDown resets the
 * address so the next test starts from a fresh connection.
 */
#include "power/PowerAssertions.h"
#include "power/PowerAssertionsTesting.h"

#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A private session bus for one test, stopped by the destructor.
class CTestBus {
public:
    CTestBus()
    {
        // With --fork the daemon keeps running in the background; its address is printed on the
        // first line and its pid on the second, and both are read before pclose.
        FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!out)
            return;
        // If the first read fails the address stays empty and SetUp fails the test; a pid of 0
        // means the destructor sends no signal.
        char line[512] = {};
        if (fgets(line, sizeof line, out))
            m_Address = Trim(line);
        if (fgets(line, sizeof line, out))
            m_Pid = std::stoi(line);
        pclose(out);
    }
    ~CTestBus()
    {
        if (m_Pid > 0)
            kill(m_Pid, SIGTERM);
    }
    const std::string& Address() const { return m_Address; }

private:
    // Strips the line end that fgets keeps, so the address can go to libdbus unchanged.
    static std::string Trim(std::string s)
    {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }
    std::string m_Address;
    int m_Pid = 0;
};

// Answers Inhibit and UnInhibit under the names it owns, as a desktop's services do.
class CFakeInhibitor {
public:
    // Registers on the bus and asks for each name without queueing; errors are ignored and show up
    // in the tests as missing replies. The thread starts even when the connection failed, and then
    // exits at once.
    CFakeInhibitor(const std::string& address, const std::vector<std::string>& names)
    {
        DBusError error;
        dbus_error_init(&error);
        m_Connection = dbus_connection_open_private(address.c_str(), &error);
        if (m_Connection && dbus_bus_register(m_Connection, &error)) {
            for (const std::string& name : names)
                dbus_bus_request_name(m_Connection, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
        }
        dbus_error_free(&error);
        m_Thread = std::thread([this] { Run(); });
    }
    // Stops and joins the thread before closing the connection that thread reads.
    ~CFakeInhibitor()
    {
        m_Stop = true;
        m_Thread.join();
        if (m_Connection) {
            dbus_connection_close(m_Connection);
            dbus_connection_unref(m_Connection);
        }
    }
    // Returns a copy taken under the lock, because Handle changes the set on the fake's thread.
    std::set<std::string> Held()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Held;
    }

private:
    // Waits up to 20 ms per round for bus traffic, so the destructor's stop flag is seen within
    // about that time. Each round handles every queued message.
    void Run()
    {
        while (!m_Stop && m_Connection) {
            dbus_connection_read_write(m_Connection, 20);
            while (DBusMessage* message = dbus_connection_pop_message(m_Connection)) {
                Handle(message);
                dbus_message_unref(message);
            }
        }
    }
    // Signals are skipped. Every method call gets a reply, an empty one for methods other than
    // Inhibit and UnInhibit, so the caller never waits out its timeout. Example: the first Inhibit
    // on the ScreenSaver interface records "org.freedesktop.ScreenSaver#7".
    void Handle(DBusMessage* message)
    {
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return;
        const std::string interface = dbus_message_get_interface(message);
        DBusMessage* reply = dbus_message_new_method_return(message);
        if (dbus_message_is_method_call(message, interface.c_str(), "Inhibit")) {
            dbus_uint32_t cookie = ++m_NextCookie;
            dbus_message_append_args(reply, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Held.insert(interface + "#" + std::to_string(cookie));
        } else if (dbus_message_is_method_call(message, interface.c_str(), "UnInhibit")) {
            dbus_uint32_t cookie = 0;
            dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Held.erase(interface + "#" + std::to_string(cookie));
        }
        dbus_connection_send(m_Connection, reply, nullptr);
        dbus_connection_flush(m_Connection);
        dbus_message_unref(reply);
    }

    DBusConnection* m_Connection = nullptr;
    std::atomic<bool> m_Stop{false};
    // Starts at 6 so the first cookie is 7; cookies never equal the 0 that means not granted. They
    // are shared across both names, so the two services never hand out the same cookie.
    std::atomic<unsigned> m_NextCookie{6};
    std::mutex m_Mutex;
    std::set<std::string> m_Held;
    std::thread m_Thread;
};

const char kScreenSaver[] = "org.freedesktop.ScreenSaver";
const char kPowerManagement[] = "org.freedesktop.PowerManagement";

class PowerAssertionsTest : public testing::Test {
protected:
    // Needs a running daemon; without one, every test stops here.
    void SetUp() override { ASSERT_FALSE(m_Bus.Address().empty()) << "dbus-daemon could not be started"; }
    // An empty address sends later connections back to the session bus and closes the connection
    // to this test's daemon before the fixture stops it.
    void TearDown() override { SetPowerBusAddressForTesting(std::string()); }
    CTestBus m_Bus;
};

TEST_F(PowerAssertionsTest, TakesBothInhibitsAndReleasesThem)
{
    CFakeInhibitor inhibitor(m_Bus.Address(), {kScreenSaver, kPowerManagement});
    SetPowerBusAddressForTesting(m_Bus.Address());

    SPowerAssertions pair;
    TakePowerAssertions(pair);
    EXPECT_NE(pair.noDisplaySleep, 0u);
    EXPECT_NE(pair.userIsActive, 0u);
    // PowerManagement answers on its .Inhibit interface, so its key carries that interface rather
    // than the bus name.
    const std::set<std::string> expected = {"org.freedesktop.ScreenSaver#" + std::to_string(pair.noDisplaySleep),
                                            "org.freedesktop.PowerManagement.Inhibit#" +
                                                std::to_string(pair.userIsActive)};
    EXPECT_EQ(inhibitor.Held(), expected);

    ReleasePowerAssertions(pair);
    EXPECT_EQ(pair.noDisplaySleep, 0u);
    EXPECT_EQ(pair.userIsActive, 0u);
    EXPECT_TRUE(inhibitor.Held().empty());
}

TEST_F(PowerAssertionsTest, MissingServiceLeavesItsIdZeroAndReleaseSkipsIt)
{
    // Only the ScreenSaver name is owned, so the bus answers the PowerManagement call with an
    // error and that cookie stays 0.
    CFakeInhibitor inhibitor(m_Bus.Address(), {kScreenSaver});
    SetPowerBusAddressForTesting(m_Bus.Address());

    SPowerAssertions pair;
    TakePowerAssertions(pair);
    EXPECT_NE(pair.noDisplaySleep, 0u);
    EXPECT_EQ(pair.userIsActive, 0u);
    EXPECT_EQ(inhibitor.Held().size(), 1u);

    // Release must skip the 0 cookie and still send UnInhibit for the granted one.
    ReleasePowerAssertions(pair);
    EXPECT_TRUE(inhibitor.Held().empty());
}

TEST_F(PowerAssertionsTest, WithoutBusNothingIsTaken)
{
    // A socket path that does not exist makes Connect fail, so neither Inhibit reaches any bus.
    SetPowerBusAddressForTesting("unix:path=/nonexistent/fieldcast-test-bus");
    SPowerAssertions pair;
    // A stale value checks that TakePowerAssertions resets the record instead of keeping the old
    // value.
    pair.noDisplaySleep = 42;
    TakePowerAssertions(pair);
    EXPECT_EQ(pair.noDisplaySleep, 0u);
    EXPECT_EQ(pair.userIsActive, 0u);
    // With both cookies 0, release returns without touching any bus.
    ReleasePowerAssertions(pair);
}

} // namespace
