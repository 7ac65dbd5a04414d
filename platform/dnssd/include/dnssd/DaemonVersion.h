#pragma once

#include <cstdint>
#include <string>

namespace dnssd {

// Asks the DNS-SD daemon for its version, as major * 10000 + minor * 100 + patch. Returns 0 when
// the daemon answered, else a non-zero error code (no daemon, no message bus).
int GetDaemonVersion(std::uint32_t& version);

// A version text such as "avahi 0.8" or "0.8.1" as major * 10000 + minor * 100 + patch; 0 when
// the text holds no number.
std::uint32_t ParseDaemonVersion(const char* text);

// The name the daemon gives a service registered without one (the host name), or empty when no
// daemon answers.
std::string DefaultServiceName();

// The name to try after `name` collided: "name #2", "name #3"...
std::string AlternativeServiceName(const std::string& name);

} // namespace dnssd
