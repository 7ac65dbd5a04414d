/*
 * Queries the local Avahi daemon through avahi-client. Each query builds an SClient, which opens a
 * simple poll and a client without callbacks, reads one value and frees both through the deleters.
 * ParseDaemonVersion and AlternativeServiceName are text work that need no daemon.
 */
#include "dnssd/DaemonVersion.h"

#include <avahi-client/client.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>

#include <cctype>
#include <memory>

namespace dnssd {
namespace {

struct PollDeleter {
    void operator()(AvahiSimplePoll* poll) const { avahi_simple_poll_free(poll); }
};

struct ClientDeleter {
    void operator()(AvahiClient* client) const { avahi_client_free(client); }
};

} // namespace

std::uint32_t ParseDaemonVersion(const char* text)
{
    if (!text)
        return 0;
    // Leading text such as "avahi " is skipped up to the first digit.
    while (*text && !std::isdigit(static_cast<unsigned char>(*text)))
        ++text;
    std::uint32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && std::isdigit(static_cast<unsigned char>(*text)); ++i) {
        while (std::isdigit(static_cast<unsigned char>(*text))) {
            parts[i] = parts[i] * 10 + static_cast<std::uint32_t>(*text - '0');
            // Each part is capped at 99 so that it cannot spill into the next: "0.123.1" gives
            // 9901.
            if (parts[i] > 99)
                parts[i] = 99;
            ++text;
        }
        // Only a dot leads to the next part; any other character ends the number, so "avahi 0.8"
        // gives 800.
        if (*text == '.')
            ++text;
    }
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

namespace {

// A client of the daemon for one question; fails at once when no daemon is reachable.
struct SClient {
    std::unique_ptr<AvahiSimplePoll, PollDeleter> poll{avahi_simple_poll_new()};
    std::unique_ptr<AvahiClient, ClientDeleter> client;
    // The error starts as no memory, which is the reported code when the poll cannot be allocated.
    int error = AVAHI_ERR_NO_MEMORY;

    SClient()
    {
        if (!poll)
            return;
        error = 0;
        client.reset(
            avahi_client_new(avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), nullptr, nullptr, &error));
        // A failed client must leave a non-zero code, because callers read 0 as a daemon that
        // answered.
        if (!client && error == 0)
            error = AVAHI_ERR_FAILURE;
    }
};

} // namespace

std::string DefaultServiceName()
{
    SClient daemon;
    const char* name = daemon.client ? avahi_client_get_host_name(daemon.client.get()) : nullptr;
    return name ? name : std::string();
}

std::string AlternativeServiceName(const std::string& name)
{
    if (name.empty())
        return name;
    char* alternative = avahi_alternative_service_name(name.c_str());
    const std::string result = alternative ? alternative : "";
    avahi_free(alternative);
    return result;
}

int GetDaemonVersion(std::uint32_t& version)
{
    // The version stays 0 on every failure path.
    version = 0;
    SClient daemon;
    if (!daemon.client)
        return daemon.error;
    AvahiClient* client = daemon.client.get();
    const char* text = avahi_client_get_version_string(client);
    if (!text)
        return avahi_client_errno(client);
    version = ParseDaemonVersion(text);
    return 0;
}

} // namespace dnssd
