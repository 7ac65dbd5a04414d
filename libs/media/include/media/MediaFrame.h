#pragma once

#include <cstdint>

#include "utils/CRetainableBase.h"

// Reference-counted base of every media frame.
class MediaFrame : public utils::CRetainableBase {
public:
    MediaFrame() = default;
    MediaFrame(std::int64_t timeStamp, std::int64_t duration) : m_TimeStamp(timeStamp), m_Duration(duration) {}

    // Units are set by the stream (host 100-ns units, device ticks or sample positions).
    std::int64_t GetTimestamp() const noexcept { return m_TimeStamp; }
    void SetTimestamp(std::int64_t timestamp) noexcept { m_TimeStamp = timestamp; }
    std::int64_t GetDuration() const noexcept { return m_Duration; }
    void SetDuration(std::int64_t duration) noexcept { m_Duration = duration; }

protected:
    std::int64_t m_TimeStamp = 0;
    std::int64_t m_Duration = 0;
};
