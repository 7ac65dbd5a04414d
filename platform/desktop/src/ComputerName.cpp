/*
 * Finds a display name for the computer by trying the PRETTY_HOSTNAME line of a machine-info file,
 * then the hostname1 service over the system bus, then gethostname. Each step runs only when the
 * previous one gave an empty name, and a failure in any step counts as empty.
 */
#include "desktop/ComputerName.h"
#include "desktop/ComputerNameTesting.h"

#include <dbus/dbus.h>
#include <limits.h>
#include <unistd.h>

#include <fstream>

namespace {

const char kMachineInfo[] = "/etc/machine-info";
const int kCallTimeoutMs = 1000;
const std::string::size_type kMaxLine = 4096;

// A shell-style value: double quotes with backslash escapes, single quotes literal, bare words
// with backslash escapes.
std::string UnquoteValue(const std::string& raw)
{
    // Single quotes take the text literally, backslashes included. Otherwise outer double quotes
    // are dropped and each backslash keeps the character after it, so a quoted value with an
    // escaped inner quote yields that quote itself. A trailing lone backslash stays.
    if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'')
        return raw.substr(1, raw.size() - 2);
    std::string text = raw;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    std::string value;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        value += text[i];
    }
    return value;
}

std::string AskHostNameService()
{
    DBusError error;
    dbus_error_init(&error);
    // A private connection is used so that closing it affects no shared connection.
    // Exit-on-disconnect is turned off so that a dropped bus does not end the process.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    std::string name;
    if (bus) {
        dbus_connection_set_exit_on_disconnect(bus, FALSE);
        const char* interface = "org.freedesktop.hostname1";
        const char* property = "PrettyHostname";
        DBusMessage* call = dbus_message_new_method_call("org.freedesktop.hostname1", "/org/freedesktop/hostname1",
                                                         "org.freedesktop.DBus.Properties", "Get");
        if (call) {
            dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                     DBUS_TYPE_INVALID);
            // Properties.Get answers with a variant, and only a string inside it is taken; no
            // reply, a timeout after kCallTimeoutMs or any other type leaves the name empty.
            DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kCallTimeoutMs, &error);
            DBusMessageIter args, variant;
            if (reply && dbus_message_iter_init(reply, &args) &&
                dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
                dbus_message_iter_recurse(&args, &variant);
                if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
                    const char* value = nullptr;
                    dbus_message_iter_get_basic(&variant, &value);
                    name = value ? value : "";
                }
            }
            if (reply)
                dbus_message_unref(reply);
            dbus_message_unref(call);
        }
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
    dbus_error_free(&error);
    return name;
}

std::string HostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even if
    // gethostname truncates without a terminator.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace

std::string ReadPrettyHostName(const std::string& machineInfoPath)
{
    std::ifstream in(machineInfoPath);
    const std::string key = "PRETTY_HOSTNAME=";
    std::string line;
    std::string value;
    while (std::getline(in, line)) {
        // Over-long lines are skipped, a CR from CRLF files is removed, and only lines that start
        // exactly with the key count. The last matching line wins, and a missing file reads as no
        // lines.
        if (line.size() > kMaxLine)
            continue;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, key.size(), key) == 0)
            value = UnquoteValue(line.substr(key.size()));
    }
    return value;
}

std::string GetComputerNameFrom(const std::string& machineInfoPath, bool askHostNameService)
{
    std::string name = ReadPrettyHostName(machineInfoPath);
    if (name.empty() && askHostNameService)
        name = AskHostNameService();
    if (name.empty())
        name = HostName();
    return name;
}

std::string GetComputerName() { return GetComputerNameFrom(kMachineInfo, true); }
