#pragma once

#include <atomic>
#include <cstdint>

#include "base/NoCopy.h"

namespace utils {

// Intrusive reference counting: the count is 1 after construction (the creator's reference);
// the release that takes it to 0 deletes the object.
class CRetainableBase : private base::CNoCopy {
public:
    CRetainableBase() = default;
    virtual ~CRetainableBase() = default;

    void Retain() noexcept { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

    void Release() noexcept
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) <= 1)
            delete this;
    }

    std::int64_t RefCount() const noexcept { return m_RefCount.load(std::memory_order_acquire); }

private:
    std::atomic<std::int64_t> m_RefCount{1};
};

} // namespace utils
