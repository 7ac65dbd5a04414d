#pragma once

#include <cstdint>

#include "utils/CRetainableBase.h"

// Reference-counted base of every media frame.
class MediaFrame : public utils::CRetainableBase {
public:
    MediaFrame() = default;
    MediaFrame(std::int64_t timeStamp, std::int64_t duration) : m_TimeStamp(timeStamp), m_Duration(duration) {}

    std::int64_t TimeStamp() const noexcept { return m_TimeStamp; }
    std::int64_t Duration() const noexcept { return m_Duration; }
    void SetTimeStamp(std::int64_t timeStamp) noexcept { m_TimeStamp = timeStamp; }
    void SetDuration(std::int64_t duration) noexcept { m_Duration = duration; }

protected:
    std::int64_t m_TimeStamp = 0;
    std::int64_t m_Duration = 0;
};
