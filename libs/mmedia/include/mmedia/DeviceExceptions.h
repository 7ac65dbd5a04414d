#pragma once

#include <stdexcept>
#include <string>

namespace mmedia {

// Base of the device exceptions.
class CDeviceNA : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CDeviceNotExist : public CDeviceNA {
public:
    CDeviceNotExist() : CDeviceNA("no such multimedia device") {}
};

// A device that another process uses.
class CDeviceBusy : public CDeviceNA {
public:
    enum EKind { CAPTURE, STREAMING };

    explicit CDeviceBusy(const std::string& uri, EKind kind = CAPTURE)
        : CDeviceNA(std::string(kind == CAPTURE ? "capture device" : "streaming device") + " \"" + uri + "\" busy")
    {
    }
};

} // namespace mmedia

namespace decklink {

// The card library or one of its interfaces is missing.
class CNotSupported : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace decklink
