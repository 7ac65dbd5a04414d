#include "dnssd/DaemonVersion.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>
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
    while (*text && !std::isdigit(static_cast<unsigned char>(*text)))
        ++text;
    std::uint32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && std::isdigit(static_cast<unsigned char>(*text)); ++i) {
        while (std::isdigit(static_cast<unsigned char>(*text))) {
            parts[i] = parts[i] * 10 + static_cast<std::uint32_t>(*text - '0');
            if (parts[i] > 99)
                parts[i] = 99;
            ++text;
        }
        if (*text == '.')
            ++text;
    }
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

int GetDaemonVersion(std::uint32_t& version)
{
    version = 0;
    std::unique_ptr<AvahiSimplePoll, PollDeleter> poll(avahi_simple_poll_new());
    if (!poll)
        return AVAHI_ERR_NO_MEMORY;
    int error = 0;
    // Without AVAHI_CLIENT_NO_FAIL the client fails at once when no daemon is reachable.
    std::unique_ptr<AvahiClient, ClientDeleter> client(
        avahi_client_new(avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), nullptr, nullptr, &error));
    if (!client)
        return error != 0 ? error : AVAHI_ERR_FAILURE;
    const char* text = avahi_client_get_version_string(client.get());
    if (!text)
        return avahi_client_errno(client.get());
    version = ParseDaemonVersion(text);
    return 0;
}

} // namespace dnssd
