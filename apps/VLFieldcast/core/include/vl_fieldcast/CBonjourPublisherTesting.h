#pragma once

#include <cstdint>

#include "vl_fieldcast/CBonjourPublisher.h"

namespace dns_service {

// Test seam: the interface index that registrations use (0: all interfaces).
struct CBonjourPublisherTestAccess {
    static void SetInterfaceIndex(std::uint32_t index) { CBonjourPublisher::s_InterfaceIndex = index; }
};

} // namespace dns_service
