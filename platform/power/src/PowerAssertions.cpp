/*
 * Holds the screen-saver and power-management inhibits over D-Bus while a power assertion is
 * taken. TakePowerAssertions asks each of the two freedesktop services for an Inhibit and stores
 * the cookies it gets back. ReleasePowerAssertions sends UnInhibit for each nonzero cookie and
 * then zeroes it. The singleton CSessionBus runs every call under its mutex, opens one private
 * connection when first needed, and counts the held cookies so it can close the connection once
 * none is left. SetPowerBusAddressForTesting sends later connections to another bus and drops the
 * current connection together with its count.
 */
#include "power/PowerAssertions.h"
#include "power/PowerAssertionsTesting.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// Sent as both the application argument and the reason argument of each Inhibit call.
const char kAssertionName[] = "VElmora Mixdesk Fieldcast is running";
// Each blocking call waits at most two seconds; a timeout gives no reply and so a cookie of 0.
const int kCallTimeoutMs = 2000;

// Bus name, object path and interface of one inhibit service; the two services differ in all
// three, so each is stored whole.
struct SInhibitService {
    const char* name;
    const char* path;
    const char* interface;
};

const SInhibitService kScreenSaver = {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                      "org.freedesktop.ScreenSaver"};
const SInhibitService kPowerManagement = {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                                          "org.freedesktop.PowerManagement.Inhibit"};

// The inhibits live as long as the connection that asked for them, so one private connection is
// kept while any assertion is held.
class CSessionBus {
public:
    static CSessionBus& Instance()
    {
        static CSessionBus bus;
        return bus;
    }

    // Returns the granted cookie, or 0 when no bus is reachable, the message cannot be built, no
    // reply arrives or the reply holds no uint32. A nonzero cookie raises the held count. A 0
    // result closes the connection when nothing else is held, so a failed first call leaves no
    // connection open.
    uint32_t Inhibit(const SInhibitService& service)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!Connect())
            return 0;
        // dbus_message_append_args takes the address of each string pointer, so the strings need
        // named locals.
        const char* app = kAssertionName;
        const char* reason = kAssertionName;
        DBusMessage* call = dbus_message_new_method_call(service.name, service.path, service.interface, "Inhibit");
        if (!call)
            return 0;
        dbus_message_append_args(call, DBUS_TYPE_STRING, &app, DBUS_TYPE_STRING, &reason, DBUS_TYPE_INVALID);
        uint32_t cookie = 0;
        if (DBusMessage* reply = Call(call)) {
            dbus_uint32_t value = 0;
            // With a null DBusError, a reply of another shape is rejected without detail and
            // cookie stays 0.
            if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID))
                cookie = value;
            dbus_message_unref(reply);
        }
        dbus_message_unref(call);
        if (cookie != 0)
            ++m_Held;
        else
            DisconnectWhenIdle();
        return cookie;
    }

    // Sends UnInhibit whether or not a reply comes back. It then lowers the held count, never
    // below zero, and closes the connection when the count reaches zero. With no connection open,
    // as after SetAddress, nothing is sent and the count is left alone.
    void UnInhibit(const SInhibitService& service, uint32_t cookie)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Connection)
            return;
        DBusMessage* call = dbus_message_new_method_call(service.name, service.path, service.interface, "UnInhibit");
        if (call) {
            dbus_uint32_t value = cookie;
            dbus_message_append_args(call, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID);
            if (DBusMessage* reply = Call(call))
                dbus_message_unref(reply);
            dbus_message_unref(call);
        }
        if (m_Held > 0)
            --m_Held;
        DisconnectWhenIdle();
    }

    // Closes the current connection and zeroes the held count, because cookies taken on that
    // connection have nothing left to be sent on. The new address applies from the next Connect.
    void SetAddress(const std::string& address)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Disconnect();
        m_Held = 0;
        m_TestAddress = address;
    }

private:
    CSessionBus() = default;
    ~CSessionBus() { Disconnect(); }

    // The session bus's address, without ever starting a bus: empty when no session bus runs.
    std::string Address() const
    {
        // Lookup order: the test address, then DBUS_SESSION_BUS_ADDRESS, then a socket named bus
        // in XDG_RUNTIME_DIR. Example: with XDG_RUNTIME_DIR=/run/user/1000 and a socket there, the
        // result is "unix:path=/run/user/1000/bus".
        if (!m_TestAddress.empty())
            return m_TestAddress;
        if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            return address;
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
            const std::string socket = std::string(runtime) + "/bus";
            struct stat st {};
            if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
                return "unix:path=" + socket;
        }
        return {};
    }

    // Opens a private connection rather than the shared one and registers it with the bus; if
    // registration fails the connection is closed again. Returns false without trying when no
    // address is known.
    bool Connect()
    {
        if (m_Connection)
            return true;
        const std::string address = Address();
        if (address.empty())
            return false;
        DBusError error;
        dbus_error_init(&error);
        m_Connection = dbus_connection_open_private(address.c_str(), &error);
        if (m_Connection && !dbus_bus_register(m_Connection, &error))
            Disconnect();
        dbus_error_free(&error);
        // Keeps the process running if the bus goes away.
        if (m_Connection)
            dbus_connection_set_exit_on_disconnect(m_Connection, FALSE);
        return m_Connection != nullptr;
    }

    // Blocks for up to kCallTimeoutMs. Any error is discarded and shows only as a null reply. The
    // caller keeps ownership of call and must unref a non-null reply.
    DBusMessage* Call(DBusMessage* call)
    {
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_Connection, call, kCallTimeoutMs, &error);
        dbus_error_free(&error);
        return reply;
    }

    void DisconnectWhenIdle()
    {
        if (m_Held == 0)
            Disconnect();
    }

    // A private connection must be closed before its last unref.
    void Disconnect()
    {
        if (!m_Connection)
            return;
        dbus_connection_close(m_Connection);
        dbus_connection_unref(m_Connection);
        m_Connection = nullptr;
    }

    std::mutex m_Mutex;
    DBusConnection* m_Connection = nullptr;
    // Cookies granted on the current connection and not yet released.
    int m_Held = 0;
    std::string m_TestAddress;
};

// Skips a cookie of 0, which marks an inhibit that was never granted. Zeroes the cookie after
// sending, so a second release does nothing.
void Release(const SInhibitService& service, uint32_t& cookie)
{
    if (cookie == 0)
        return;
    CSessionBus::Instance().UnInhibit(service, cookie);
    cookie = 0;
}

} // namespace

// Resets both cookies first, so a failed Inhibit leaves 0 instead of an older value. The two
// requests are independent: one service can grant while the other fails.
void TakePowerAssertions(SPowerAssertions& assertions)
{
    assertions = SPowerAssertions();
    assertions.noDisplaySleep = CSessionBus::Instance().Inhibit(kScreenSaver);
    assertions.userIsActive = CSessionBus::Instance().Inhibit(kPowerManagement);
}

void ReleasePowerAssertions(SPowerAssertions& assertions)
{
    Release(kScreenSaver, assertions.noDisplaySleep);
    Release(kPowerManagement, assertions.userIsActive);
}

void SetPowerBusAddressForTesting(const std::string& address) { CSessionBus::Instance().SetAddress(address); }
