#pragma once

#include <cstddef>

#include "vl_fieldcast/CHttpServer.h"

namespace vl_fieldcast {

// Test seam: shorter connection time-outs and a smaller connection cap; call before Start.
struct CHttpServerTestAccess {
    static void SetLimits(CHttpServer& server, int idleTimeoutMs, int lingerTimeoutMs, std::size_t maxConnections)
    {
        server.m_IdleTimeoutMs = idleTimeoutMs;
        server.m_LingerTimeoutMs = lingerTimeoutMs;
        server.m_MaxConnections = maxConnections;
    }
};

} // namespace vl_fieldcast
