#pragma once

#include <cstdint>

namespace mmedia {

class ISessionObserver {
public:
    // One pairing of the device clock (device ticks) with the host clock (100-ns units).
    virtual void OnEvent(int64_t deviceTime, int64_t hostTime) = 0;
    virtual void OnFailed() = 0;
    virtual void OnStopped() = 0;

protected:
    ~ISessionObserver() = default;
};

} // namespace mmedia
