#pragma once

#include <cstring>
#include <string>

namespace mmedia {

constexpr const char* DEVICE_URI_SEPARATOR = "://";

// Splits a device URI at its first "://". False (and nothing assigned) for a null text or one
// without the separator: such a text names no device.
inline bool SplitDeviceUri(const char* uri, std::string& scheme, std::string& identifier)
{
    if (uri == nullptr)
        return false;
    const char* separator = std::strstr(uri, DEVICE_URI_SEPARATOR);
    if (separator == nullptr)
        return false;
    scheme.assign(uri, separator);
    identifier.assign(separator + std::strlen(DEVICE_URI_SEPARATOR));
    return true;
}

} // namespace mmedia
