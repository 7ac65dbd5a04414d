#pragma once

#include <net/if.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "utils_test/CommandOutput.h"
#include "vl_fieldcast/CBonjourPublisherTesting.h"

namespace loopback {

// Registrations made while it lives stay on the loopback interface.
class CLoopbackOnly {
public:
    CLoopbackOnly() { dns_service::CBonjourPublisherTestAccess::SetInterfaceIndex(if_nametoindex("lo")); }
    ~CLoopbackOnly() { dns_service::CBonjourPublisherTestAccess::SetInterfaceIndex(0); }
    CLoopbackOnly(const CLoopbackOnly&) = delete;
    CLoopbackOnly& operator=(const CLoopbackOnly&) = delete;
};

// The first line of `avahi-browse -rtp <type>` that resolves a service on loopback and holds
// every one of `marks`, or empty; the browse is asked up to ten times.
inline std::string ResolvedLine(const std::string& type, const std::vector<std::string>& marks)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::istringstream output(utils_test::CommandOutput("avahi-browse -rtp " + type + " 2>/dev/null"));
        for (std::string line; std::getline(output, line);) {
            const auto holds = [&](const std::string& mark) { return line.find(mark) != std::string::npos; };
            if (line.rfind("=;lo;", 0) == 0 && std::all_of(marks.begin(), marks.end(), holds))
                return line;
        }
    }
    return "";
}

} // namespace loopback
