#pragma once

#include <net/if.h>

#include <cstdio>
#include <string>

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

// What a shell command prints on its standard output.
inline std::string Run(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof(buffer), pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

} // namespace loopback
