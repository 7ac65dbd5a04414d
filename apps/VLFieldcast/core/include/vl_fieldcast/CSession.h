#pragma once

#include <cstdint>
#include <string>

#include "vl_fieldcast/ControlProtocol.h"

namespace vl_fieldcast {

// One session a switcher asked for, by the id that "/mirroring" gave it.
class CSession {
public:
    CSession(std::string id, const SSessionParams& params);

    // Marks the session started; logs only the change.
    void Start();
    void Stop();

    const std::string& GetId() const noexcept { return m_Id; }
    // Wall clock in 100-ns units when the record was made.
    std::int64_t GetCreationTime() const noexcept { return m_CreationTime; }
    bool IsStarted() const noexcept { return m_Started; }
    const SSessionParams& GetParams() const noexcept { return m_Params; }

private:
    std::string m_Id;
    std::int64_t m_CreationTime;
    bool m_Started = false;
    SSessionParams m_Params;
};

// The wall clock in 100-ns units.
std::int64_t WallClock100ns();

// A new RFC 4122 version 4 UUID from the system's random source, upper-case text.
std::string GenerateUUID();

} // namespace vl_fieldcast
